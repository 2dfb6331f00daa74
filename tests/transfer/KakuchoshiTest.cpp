/*
 * Checks that MG_KakuchoshiHanbetu names a file's extension from its first bytes alone, and
 * answers an empty string when nothing matches. Three tables feed three tests: sample files read
 * from disk, bare "ftyp" heads built for one brand each, and hand-made heads where two signatures
 * compete or one is cut short, misplaced or in another letter case. Each test walks its table and
 * compares the answer with the row's extension, so a new case needs only a new row.
 */
#include "transfer/Kakuchoshi.h"
#include "runtime/FolderItem.h"

#include <gtest/gtest.h>
#include <string>

using namespace std::string_literals;

namespace {

using Kakuchoshi::MG_KakuchoshiHanbetu;

struct FixtureCase {
    const char* file;
    // Without a dot; "" means that no signature may be recognized.
    const char* extension;
};

// One head per signature, in the order the tests run (tests/data/filetypes).
const FixtureCase kFixtures[] = {
    {"mp4-codec-name.bin", "mp4"},
    {"mp4-ftyp-isom.bin", "mp4"},
    {"doc-compound.bin", "doc"},
    {"xls-compound-biff.bin", "xls"},
    {"xls-compound-fdffff.bin", "xls"},
    {"ppt-compound-006e1e.bin", "ppt"},
    {"ppt-compound-a0461d.bin", "ppt"},
    {"html-page.bin", "html"},
    {"eps-postscript.bin", "eps"},
    {"ai-postscript.bin", "ai"},
    {"ai-pdf-creator.bin", "ai"},
    {"ai-pdf-percent-creator.bin", "ai"},
    {"ai-pdf-creatortool.bin", "ai"},
    {"qxd-quarkxpress.bin", "qxd"},
    {"jpg-jfif.bin", "jpg"},
    {"jpg-exif.bin", "jpg"},
    {"gif-89a.bin", "gif"},
    {"gif-87a.bin", "gif"},
    {"bmp-bitmap.bin", "bmp"},
    {"psd-photoshop.bin", "psd"},
    {"png-image.bin", "png"},
    {"pdf-document.bin", "pdf"},
    {"zip-archive.bin", "zip"},
    {"lzh-archive.bin", "lzh"},
    {"tgz-named-tar.bin", "tgz"},
    {"gz-named-file.bin", "gz"},
    {"dmg-zlib-koly.bin", "dmg"},
    {"rar-archive.bin", "rar"},
    {"exe-program.bin", "exe"},
    {"wmv-asf-header.bin", "wmv"},
    {"wmv-avi-stream.bin", "wmv"},
    {"flv-video.bin", "flv"},
    {"swf-flash.bin", "swf"},
    {"divx-avi-stream.bin", "divx"},
    {"avi-mjpg-stream.bin", "avi"},
    {"mpg-mpeg1-pack.bin", "mpg"},
    {"mpg-mpeg2-pack.bin", "mpg"},
    {"mp3-id3.bin", "mp3"},
    {"rtf-document.bin", "rtf"},
    {"sit-stuffit.bin", "sit"},
    {"sitx-stuffit-x.bin", "sitx"},
    {"dmg-zlib-5e.bin", "dmg"},
    {"dmg-zlib-da.bin", "dmg"},
    {"dmg-zlib-01.bin", "dmg"},
    {"dmg-disk-imags.bin", "dmg"},
    {"img-bd-at-1025.bin", "img"},
    {"dwg-ac1015.bin", "dwg"},
    {"dwg-ac150.bin", "dwg"},
    {"dwg-ac210.bin", "dwg"},
    {"dmg-disk-image-plist.bin", "dmg"},
    {"none-mpeg-audio-frame.bin", ""},
    {"none-plain-text.bin", ""},
};

std::string readHead(const std::string& name) {
    const rt::FolderItem item(std::string(BM_TEST_DATA_DIR) + "/filetypes/" + name);
    const auto stream = item.OpenAsBinaryFile(false);
    // Up to 2048 bytes are asked for. A file that can't be opened gives an empty string, which the
    // caller has to tell apart from a real head.
    return stream ? stream->Read(2048) : std::string();
}

TEST(Kakuchoshi, EachSignatureNamesItsExtension) {
    for (const auto& c : kFixtures) {
        SCOPED_TRACE(c.file);
        const std::string head = readHead(c.file);
        // An empty head also yields "", so without this check a missing sample would pass for the
        // rows that expect no extension. The assertion ends the whole test, so later rows don't
        // run.
        ASSERT_FALSE(head.empty());
        EXPECT_EQ(MG_KakuchoshiHanbetu(head), c.extension);
    }
}

struct BrandCase {
    const char* name;
    // Exactly four characters, spaces included ("qt  "), because mediaHead doesn't pad it.
    std::string brand;
    std::string extension;
};

// The major brand after "ftyp", padded as in a real box.
std::string mediaHead(const std::string& brand, const std::string& rest = "") {
    // The s suffix keeps the zero bytes; a plain literal would end at the first one. The brand
    // lands at offset 8, four more bytes follow it, and rest begins at offset 16. The length field
    // stays 0x18 whatever rest holds.
    return "\x00\x00\x00\x18"s + "ftyp" + brand + "\x00\x00\x02\x00"s + rest;
}

// The last row shows that "ftyp" alone is not enough: a brand outside the list gives "".
const BrandCase kBrands[] = {
    {"isom", "isom", "mp4"},
    {"mp42", "mp42", "mp4"},
    {"mp41", "mp41", "mp4"},
    {"avc1", "avc1", "mp4"},
    {"iso2", "iso2", "mp4"},
    {"mmp4 alone", "mmp4", "mp4"},
    {"mp71", "mp71", "mp4"},
    {"MSNV", "MSNV", "mp4"},
    {"MDAS", "MDAS", "mp4"},
    {"MDS", "MDS ", "mp4"},
    {"MDX", "MDX ", "mp4"},
    {"3g2", "3g2a", "3g2"},
    {"3ge", "3ge6", "3gp"},
    {"3gp", "3gp4", "3gp"},
    {"3gg", "3gg6", "3gp"},
    {"3gs", "3gs7", "3gp"},
    {"dvr", "dvr1", "dvb"},
    {"F4V", "F4V ", "f4v"},
    {"F4P", "F4P ", "f4p"},
    {"F4A", "F4A ", "f4a"},
    {"F4B", "F4B ", "f4b"},
    {"JP2 in capitals", "JP2 ", "jp2"},
    {"jp2 in small letters", "jp2 ", "jp2"},
    {"jpm", "jpm ", "jpm"},
    {"jpx", "jpx ", "jpx"},
    {"KDDI", "KDDI", "3g2"},
    {"M4A", "M4A ", "m4a"},
    {"M4B", "M4B ", "m4b"},
    {"M4P", "M4P ", "m4p"},
    {"M4V", "M4V ", "m4v"},
    {"M4VH", "M4VH", "m4v"},
    {"M4VP", "M4VP", "m4v"},
    {"qt", "qt  ", "mov"},
    {"unknown brand", "abcd", ""},
};

TEST(Kakuchoshi, TheMajorBrandOfAMediaFileNamesItsExtension) {
    for (const auto& c : kBrands) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MG_KakuchoshiHanbetu(mediaHead(c.brand)), c.extension);
    }
}

struct HeadCase {
    const char* name;
    // A std::string, since heads may hold zero bytes that would end a C string.
    std::string head;
    std::string extension;
};

// Puts streamStart at offset 512, right after three FF bytes at 509 to 511, then fills with FF up
// to length. With length 529 and a three-byte streamStart, 14 filler bytes follow. A length below
// 512 plus the size of streamStart would cut it off.
std::string compoundDocument(std::size_t length, const std::string& streamStart) {
    std::string head = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s;
    head.resize(509, '\0');
    head += "\xFF\xFF\xFF" + streamStart;
    head.resize(length, '\xFF');
    return head;
}

// Rows with two signatures fix which one wins: the codec name beats PNG although it stands later,
// but at offset 508 (8 signature bytes and 500 spaces) it no longer counts. Likewise Apple_HFS at
// offset 2058 is out of reach, and the compound document cut to 256 bytes has lost the bytes at
// 512 that would tell its kind.
const HeadCase kEdges[] = {
    {"empty head", "", ""},
    {"start of a GIF signature only", "GIF8", ""},
    {"GIF signature in small letters", "gif89a\x01\x00", "gif"},
    {"html tag in mixed case", "<Html><body>", ""},
    {"html tag in capitals", "<HTML><BODY>", "html"},
    {"codec name before a PNG signature", "\x89PNG\r\n\x1A\n...H.264/MPEG-4 AVC"s, "mp4"},
    {"codec name past byte 500", "\x89PNG\r\n\x1A\n"s + std::string(500, ' ') + "H.264/MPEG-4",
     "png"},
    {"mmp4 with a 3GPP brand further on", mediaHead("mmp4", "mmp43gp5"), "3gp"},
    {"unlisted brand in a page", mediaHead("abcd", "<html>"), "html"},
    {"compound document with FF only", compoundDocument(529, ""), ""},
    {"compound document cut to 256 bytes", compoundDocument(529, "\xEC\xA5\xC1").substr(0, 256),
     ""},
    {"PDF holding a page", "%PDF-1.4 <html>", "html"},
    {"PDF creator tool behind another element", "%PDF-1.4 :CreatorTool><b>Adobe Illustrator</b>",
     "pdf"},
    {"JFIF marker without JFIF but with Exif", "\xFF\xD8\xFF\xE0\x00\x10XXXX Exif"s, ""},
    {"gzip without a stored name", "\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03tar"s, ""},
    {"disk image without Apple_HFS", "koly disk image", ""},
    {"Apple_HFS past byte 2048", "disk image" + std::string(2048, ' ') + "Apple_HFS", ""},
    {"AutoCAD AC2.22", "AC2.22", ""},
};

TEST(Kakuchoshi, EdgesOfTheOrderAndOfTheTwoKindsOfTest) {
    for (const auto& c : kEdges) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MG_KakuchoshiHanbetu(c.head), c.extension);
    }
}

} // namespace
