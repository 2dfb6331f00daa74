#include "common/MimeTypes.h"

#include "common/myNTFCF.h"
#include "runtime/Text.h"

namespace myglobal {

namespace {

struct MimeRow {
    std::string_view major;
    std::string_view minor;
    std::string_view extension;
};

// Tried in this order. "java-archiver" and "vnd" are the names as the program
// has always matched them.
constexpr MimeRow kMimeTable[] = {
    {"text", "html", "html"},
    {"text", "sgml", "sgml"},
    {"text", "tab-separated-values", "tsv"},
    {"text", "plain", "txt"},
    {"text", "xml", "xml"},
    {"application", "pdf", "pdf"},
    {"application", "postscript", "ps"},
    {"application", "rtf", "rtf"},
    {"application", "x-tex", "tex"},
    {"application", "java-archiver", "jar"},
    {"application", "mac-compactpro", "cpt"},
    {"application", "gzip", "gz"},
    {"application", "x-gzip", "gz"},
    {"application", "mac-binhex40", "hqx"},
    {"application", "x-sh", "sh"},
    {"application", "x-shar", "shar"},
    {"application", "x-stuffit", "sit"},
    {"application", "x-tar", "tar"},
    {"application", "x-compress", "z"},
    {"application", "zip", "zip"},
    {"application", "x-zip-compressed", "zip"},
    {"application", "x-director", "swa"},
    {"application", "mspowerpoint", "ppt"},
    {"application", "ppt", "ppt"},
    {"application", "x-shockwave-flash", "swf"},
    {"application", "x-perl", "pl"},
    {"application", "activexdocument", "vdb"},
    {"image", "x-bmp", "bmp"},
    {"image", "x-ms-bmp", "bmp"},
    {"image", "cgm", "cgm"},
    {"image", "jpeg", "jpg"},
    {"image", "x-targa", "tga"},
    {"image", "tiff", "tif"},
    {"image", "x-bitmap", "bmp"},
    {"audio", "basic", "au"},
    {"audio", "midi", "mid"},
    {"audio", "x-midi", "mid"},
    {"audio", "mpeg", "mp3"},
    {"audio", "x-mpeg", "mp3"},
    {"audio", "x-pn-realaudio-plugin", "rpm"},
    {"audio", "x-pn-realaudio", "rm"},
    {"video", "x-ms-asf", "asf"},
    {"video", "x-msvideo", "avi"},
    {"video", "vnd", "viv"},
    {"video", "mpeg", "mpg"},
    {"video", "x-mpeg", "mpg"},
};

bool isAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

// The fallback becomes part of a file name, so server text that is no plain
// token (parameters, blanks, slashes, quotes) gives no extension at all.
bool isExtensionToken(std::string_view s) {
    if (s.empty() || !isAlnum(s.front()) || !isAlnum(s.back()))
        return false;
    for (const char c : s)
        if (!isAlnum(c) && c != '+' && c != '-' && c != '.' && c != '_')
            return false;
    return true;
}

} // namespace

std::string TypeTableExtension(std::string_view value) {
    std::string major = rt::Lowercase(myNTFCF::MG_nthField(value, "/", 1));
    const std::string minor = rt::Lowercase(myNTFCF::MG_nthField(value, "/", 2));
    if (major == "vide")
        major = "video";
    for (const MimeRow& row : kMimeTable)
        if (row.major == major && row.minor == minor)
            return std::string(row.extension);
    return {};
}

std::string MG_ContentType(std::string_view value) {
    if (std::string listed = TypeTableExtension(value); !listed.empty())
        return listed;
    const std::string minor = rt::Lowercase(myNTFCF::MG_nthField(value, "/", 2));
    const std::string_view fallback =
        std::string_view(minor).starts_with("x-") ? std::string_view(minor).substr(2) : minor;
    return isExtensionToken(fallback) ? std::string(fallback) : std::string();
}

} // namespace myglobal
