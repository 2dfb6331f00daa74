/*
 * Names a file's type from its leading bytes through one fixed sequence of tests, where the first
 * hit decides. The public function hands the head to detect, which cuts it to 2048 bytes and tries
 * searches, helper functions and signature tables in turn. Helpers and tables answer "no match"
 * with an empty view, and detect then goes on, so the order of the tests is part of the result.
 * Every non-empty answer is a string literal, so none points into the caller's buffer.
 */
#include "transfer/Kakuchoshi.h"

#include "runtime/Thread.h"

#include <initializer_list>

using namespace std::string_view_literals;

namespace Kakuchoshi {

namespace {

// The folding also reaches binary signature bytes that happen to be letter codes: 0x4D in a value
// matches 0x6D in the file too.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The equality test: same length, bytes equal with ASCII letters folded.
bool equal(std::string_view bytes, std::string_view value) {
    if (bytes.size() != value.size())
        return false;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (lowerAscii(bytes[i]) != lowerAscii(value[i]))
            return false;
    return true;
}

// The search test: byte for byte, letter case included.
bool contains(std::string_view bytes, std::string_view value) {
    return bytes.find(value) != std::string_view::npos;
}

// Bytes `from` to `to` (1-based, inclusive) of `s`, or what `s` holds of them.
std::string_view bytesAt(std::string_view s, std::size_t from, std::size_t to) {
    // substr throws when its start lies past the end, so such a range is answered here. `from` has
    // to be at least 1, since 0 would wrap in from - 1. Bytes 5 to 8 become substr(4, 4).
    if (from > s.size())
        return {};
    return s.substr(from - 1, to - from + 1);
}

// `width` has to equal the length of `brand`, or the row can never match. A width of 3 leaves the
// fourth brand byte open: "3gp" accepts "3gp4" and "3gp5" alike.
struct Brand {
    std::size_t width; // compared against bytes 9 to 8 + width
    std::string_view brand;
    std::string_view result;
};

// The major brand of an ISO base media file ("ftyp" box at bytes 5 to 8), in
// the order the entries are tried. "mmp4" is handled apart: it names 3GPP
// files as well as MPEG-4 ones.
constexpr Brand kBrands[] = {
    {4, "isom", "mp4"}, {4, "mp42", "mp4"}, {4, "mp41", "mp4"}, {4, "avc1", "mp4"},
    {4, "iso2", "mp4"}, {4, "mmp4", ""},    {4, "mp71", "mp4"}, {4, "MSNV", "mp4"},
    {4, "MDAS", "mp4"}, {3, "MDS", "mp4"},  {3, "MDX", "mp4"},  {3, "3g2", "3g2"},
    {3, "3ge", "3gp"},  {3, "3gp", "3gp"},  {3, "3gg", "3gp"},  {3, "3gs", "3gp"},
    {3, "dvr", "dvb"},  {3, "F4V", "f4v"},  {3, "F4P", "f4p"},  {3, "F4A", "f4a"},
    {3, "F4B", "f4b"},  {3, "JP2", "jp2"},  {3, "jpm", "jpm"},  {3, "jpx", "jpx"},
    {4, "KDDI", "3g2"}, {3, "M4A", "m4a"},  {3, "M4B", "m4b"},  {3, "M4P", "m4p"},
    {3, "M4V", "m4v"},  {2, "qt", "mov"},
};

std::string_view brandFamily(std::string_view first500) {
    for (const Brand& b : kBrands) {
        if (!equal(bytesAt(first500, 9, 8 + b.width), b.brand))
            continue;
        // The empty result in the "mmp4" row must not be returned: detect would take it for an
        // unknown brand.
        if (b.brand != "mmp4")
            return b.result;
        for (std::string_view mark : {"3gp"sv, "3g2a"sv, "3ge"sv, "3gg"sv, "3gr"sv, "3gs"sv})
            if (contains(first500, mark))
                return "3gp";
        return "mp4";
    }
    return {};
}

// An office document in the compound file format: the stream that follows
// the 512-byte header, past any FF padding, tells Word, Excel and PowerPoint
// apart.
std::string_view compoundDocument(std::string_view head) {
    // Twenty bytes, the first three still header. If those three are FF and EC A5 C1 follows, the
    // walk stops at i = 3 and the mark is bytes 513 to 515: "doc". A head under 510 bytes gives an
    // empty window and no answer.
    const std::string_view window = bytesAt(head, 510, 529);
    std::size_t i = 0;
    while (i < window.size() && window[i] == '\xFF') {
        ++i;
        rt::yieldToLoop();
    }
    if (i == window.size())
        return {};
    const std::string_view mark = window.substr(i, 3);
    if (equal(mark, "\xEC\xA5\xC1"sv))
        return "doc";
    if (equal(mark, "\x09\x08\x10"sv) || equal(mark, "\xFD\xFF\xFF"sv))
        return "xls";
    // The sv suffix keeps the full length of a literal with a zero byte in it; a view built from
    // the plain pointer would end before that byte.
    if (equal(mark, "\x00\x6E\x1E"sv) || equal(mark, "\xA0\x46\x1D"sv))
        return "ppt";
    return {};
}

// A PDF that Illustrator wrote (its .ai files are PDF files).
bool illustratorPdf(std::string_view first2048) {
    if (contains(first2048, "/Creator (Adobe Illustrator") ||
        contains(first2048, "%%Creator: Adobe Illustrator"))
        return true;
    const std::string_view tag = ":CreatorTool>";
    const std::size_t at = first2048.find(tag);
    if (at == std::string_view::npos)
        return false;
    // Takes at most 30 bytes after the first such tag, cut at the "<" that follows the tool's
    // name; without a "<" the whole piece is kept.
    std::string_view tool = first2048.substr(at + tag.size(), 30);
    tool = tool.substr(0, tool.find('<'));
    return contains(tool, "Adobe Illustrator");
}

bool drawing(std::string_view head) {
    const std::string_view first6 = head.substr(0, 6);
    return equal(first6.substr(0, 2), "AC") &&
           (equal(first6, "AC1.50") || equal(first6, "AC2.10") ||
            equal(first6.substr(0, 4), "AC10"));
}

// Rows that only compare a fixed range with one value, in their place in the
// order of the tests.
struct Signature {
    std::size_t from;
    std::string_view value;
    std::string_view result;
};

bool matches(std::string_view head, const Signature& s) {
    // The end follows from the value's length: {3, "-lh5-"} compares bytes 3 to 7. A row with an
    // empty value would match every head.
    return equal(bytesAt(head, s.from, s.from + s.value.size() - 1), s.value);
}

constexpr Signature kImagesToArchives[] = {
    {1, "GIF89a", "gif"},
    {1, "GIF87a", "gif"},
    {1, "BM", "bmp"},
    {1, "8BPS", "psd"},
    {1, "\x89PNG\x0D\x0A\x1A", "png"},
    {1, "%PDF-", "pdf"},
    {1, "PK\x03\x04", "zip"},
    {3, "-lh5-", "lzh"},
};

constexpr Signature kDiskImagesToVideo[] = {
    {1, "\x78\x01\x73\x0D\x62\x62", "dmg"},
    {1, "Rar!", "rar"},
    {1, "\x4D\x5A\x90\x00\x03\x00\x00\x00\x04\x00"sv, "exe"},
    {1, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9", "wmv"},
};

constexpr Signature kFlash[] = {
    {1, "FLV\x01\x05", "flv"},
    {1, "FWS\x04", "swf"},
};

// The two-byte rows are the loosest signatures, so they close the last table, after the longer
// values that begin with the same bytes.
constexpr Signature kMpegToDiskImages[] = {
    {1, "\x00\x00\x01\xBA\x21\x00\x01"sv, "mpg"},
    {1, "\x00\x00\x01\xBA\x44\x00\x04"sv, "mpg"},
    {1, "ID3", "mp3"},
    {1, "{\\rtf", "rtf"},
    {1, "StuffIt ", "sit"},
    {1, "StuffIt!", "sitx"},
    {1, "\x78\x5E\x73\x0D\x62\x62\x60\x60", "dmg"},
    {1, "\x78\xDA", "dmg"},
    {1, "\x78\x01", "dmg"},
};

template <std::size_t N>
std::string_view firstSignature(std::string_view head, const Signature (&rows)[N]) {
    for (const Signature& s : rows)
        if (matches(head, s))
            return s.result;
    return {};
}

bool containsAny(std::string_view bytes, std::initializer_list<std::string_view> values) {
    for (std::string_view v : values)
        if (contains(bytes, v))
            return true;
    return false;
}

std::string_view detect(std::string_view head) {
    head = head.substr(0, 2048);
    const std::string_view first256 = head.substr(0, 256);
    const std::string_view first500 = head.substr(0, 500);
    const std::string_view first2048 = head;

    if (contains(first500, "H.264/MPEG-4"))
        return "mp4";
    if (equal(bytesAt(head, 5, 8), "ftyp"))
        if (const auto r = brandFamily(first500); !r.empty())
            return r;
    if (equal(head.substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        if (const auto r = compoundDocument(head); !r.empty())
            return r;
    if (contains(first500, "<html>") || contains(first500, "<HTML>"))
        return "html";
    if (equal(head.substr(0, 11), "%!PS-Adobe-"))
        return contains(head.substr(0, 23), "EPSF-") ? "eps" : "ai";
    // Has to come before kImagesToArchives, whose "%PDF-" row would answer "pdf" for these files
    // too.
    if (equal(head.substr(0, 5), "%PDF-") && illustratorPdf(first2048))
        return "ai";
    if (equal(head.substr(0, 8), "\x00\x00\x4D\x4D\x58\x50\x52\x61"sv))
        return "qxd";
    if (equal(head.substr(0, 4), "\xFF\xD8\xFF\xE0")) {
        // A JFIF header; without "JFIF" in its place no later search for Exif
        // is made.
        if (equal(bytesAt(head, 7, 10), "JFIF"))
            return "jpg";
    } else if (contains(first256, "JPEG8BIM") || contains(first256, "Exif")) {
        return "jpg";
    }
    if (const auto r = firstSignature(head, kImagesToArchives); !r.empty())
        return r;
    // With 08 as the fourth byte, a gzip header stores the original file name from byte 11 on, so
    // 25 bytes show its first 15: "backup.tar" gives "tgz", while a name with "tar" further along
    // gives "gz".
    if (equal(head.substr(0, 4), "\x1F\x8B\x08\x08"))
        return contains(head.substr(0, 25), "tar") ? "tgz" : "gz";
    if (const auto r = firstSignature(head, kDiskImagesToVideo); !r.empty())
        return r;
    if (contains(first500, "vidsWMV") || contains(first500, "vidswmv"))
        return "wmv";
    if (const auto r = firstSignature(head, kFlash); !r.empty())
        return r;
    if (containsAny(first500, {"vidsDIVX", "vidsdivx", "DX50"}))
        return "divx";
    if (containsAny(first500, {"vidsmjpg", "XVID", "vidsx264", "vidsmp43", "vidsMP43"}))
        return "avi";
    if (const auto r = firstSignature(head, kMpegToDiskImages); !r.empty())
        return r;
    if (contains(first500, "disk imagS") && contains(first500, "HFS"))
        return "dmg";
    // Needs a head of at least 1026 bytes; from a shorter one "img" is never returned.
    if (equal(bytesAt(head, 1025, 1026), "BD"))
        return "img";
    if (drawing(head))
        return "dwg";
    if (contains(first2048, "disk image") && contains(first2048, "Apple_HFS"))
        return "dmg";
    return {};
}

} // namespace

std::string MG_KakuchoshiHanbetu(std::string_view head) {
    return std::string(detect(head));
}

} // namespace Kakuchoshi
