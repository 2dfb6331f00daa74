#include "common/MimeTypes.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct MimeCase {
    const char* value;
    const char* want;
};

// Every row of the program's MIME table, "vide" rows included.
const MimeCase kTableRows[] = {
    {"text/html", "html"},
    {"text/sgml", "sgml"},
    {"text/tab-separated-values", "tsv"},
    {"text/plain", "txt"},
    {"text/xml", "xml"},
    {"application/pdf", "pdf"},
    {"application/postscript", "ps"},
    {"application/rtf", "rtf"},
    {"application/x-tex", "tex"},
    {"application/java-archiver", "jar"},
    {"application/mac-compactpro", "cpt"},
    {"application/gzip", "gz"},
    {"application/x-gzip", "gz"},
    {"application/mac-binhex40", "hqx"},
    {"application/x-sh", "sh"},
    {"application/x-shar", "shar"},
    {"application/x-stuffit", "sit"},
    {"application/x-tar", "tar"},
    {"application/x-compress", "z"},
    {"application/zip", "zip"},
    {"application/x-zip-compressed", "zip"},
    {"application/x-director", "swa"},
    {"application/mspowerpoint", "ppt"},
    {"application/ppt", "ppt"},
    {"application/x-shockwave-flash", "swf"},
    {"application/x-perl", "pl"},
    {"application/activexdocument", "vdb"},
    {"image/x-bmp", "bmp"},
    {"image/x-ms-bmp", "bmp"},
    {"image/cgm", "cgm"},
    {"image/jpeg", "jpg"},
    {"image/x-targa", "tga"},
    {"image/tiff", "tif"},
    {"image/x-bitmap", "bmp"},
    {"audio/basic", "au"},
    {"audio/midi", "mid"},
    {"audio/x-midi", "mid"},
    {"audio/mpeg", "mp3"},
    {"audio/x-mpeg", "mp3"},
    {"audio/x-pn-realaudio-plugin", "rpm"},
    {"audio/x-pn-realaudio", "rm"},
    {"video/x-ms-asf", "asf"},
    {"vide/x-ms-asf", "asf"},
    {"video/x-msvideo", "avi"},
    {"vide/x-msvideo", "avi"},
    {"video/vnd", "viv"},
    {"vide/vnd", "viv"},
    {"video/mpeg", "mpg"},
    {"vide/mpeg", "mpg"},
    {"video/x-mpeg", "mpg"},
    {"vide/x-mpeg", "mpg"},
};

TEST(MimeTypes, EveryTableRowGivesItsExtension) {
    for (const MimeCase& c : kTableRows)
        EXPECT_EQ(myglobal::MG_ContentType(c.value), c.want) << c.value;
}

// A downloaded file takes an extension from its type only where the table
// names one: the subtype of any other type is no extension.
TEST(MimeTypes, OnlyTheTableGivesADownloadItsExtension) {
    for (const MimeCase& c : kTableRows)
        EXPECT_EQ(myglobal::TypeTableExtension(c.value), c.want) << c.value;
    for (const char* outside : {"application/octet-stream", "image/png", "text/css",
                                "application/x-foo", "text/html; charset=utf-8", "jpeg", ""})
        EXPECT_EQ(myglobal::TypeTableExtension(outside), "") << outside;
}

struct NamedMimeCase {
    const char* name;
    const char* value;
    const char* want;
};

const NamedMimeCase kCases[] = {
    {"UpperCase", "IMAGE/JPEG", "jpg"},
    {"MixedCaseVide", "Vide/MPEG", "mpg"},
    {"NamesAsWritten", "application/java-archive", "java-archive"},
    {"FallbackMinorType", "text/css", "css"},
    {"FallbackLosesLeadingX", "application/x-foo", "foo"},
    {"FallbackLowerCased", "Image/PNG", "png"},
    {"FallbackOfAnyMajorType", "model/vrml", "vrml"},
    {"FallbackTokenWithPunctuation", "application/vnd.ms-excel", "vnd.ms-excel"},
    {"FallbackPlus", "image/svg+xml", "svg+xml"},
    {"ThirdFieldDropped", "audio/basic/extra", "au"},
    {"NoSlash", "jpeg", ""},
    {"Empty", "", ""},
    {"NoMinorType", "image/", ""},
    {"OnlyX", "application/x-", ""},
    // Parameters and other server text never become part of a file name.
    {"ParametersGiveNothing", "text/html; charset=utf-8", ""},
    {"UnknownTypeWithParameters", "application/x-foo;name=a.exe", ""},
    {"Blank", "text/my type", ""},
    {"Quote", "text/\"x\"", ""},
    {"Backslash", "text/a\\b", ""},
    {"LeadingDot", "text/.hidden", ""},
    {"TrailingDot", "text/x.", ""},
    {"NonAscii", "text/\xC3\xA9t\xC3\xA9", ""},
};

class ContentTypeTable : public testing::TestWithParam<NamedMimeCase> {};

TEST_P(ContentTypeTable, GivesTheExtension) {
    EXPECT_EQ(myglobal::MG_ContentType(GetParam().value), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(MimeTypes, ContentTypeTable, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
