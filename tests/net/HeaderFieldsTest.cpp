#include "net/HeaderFields.h"
#include "net/ContentDisposition.h"
#include "runtime/TextEncoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

TEST(HeaderFields, FoldWritesEveryLetterCaseFormInLowerCaseKeepingLengths) {
    const std::string text = "CONTENT-LENGTH: 1\r\nContent-Length: 2\r\ncontent-LENGTH: 3\r\nX: y";
    const std::string folded = HeaderFields::Fold(text, "Content-Length:");
    EXPECT_EQ(folded, "content-length: 1\r\ncontent-length: 2\r\ncontent-length: 3\r\nX: y");
    EXPECT_EQ(folded.size(), text.size());
    EXPECT_EQ(HeaderFields::Fold("nothing here", "Set-Cookie:"), "nothing here");
    EXPECT_EQ(HeaderFields::Fold("<Meta x <META y <META\tz", "<META "), "<meta x <meta y <META\tz");
}

struct LengthCase {
    const char* name;
    const char* headers;
    bool invalid;
};
void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}

const LengthCase kLengths[] = {
    {"One", "Content-Length: 5\r\n", false},
    {"SameTwice", "Content-Length: 5\r\ncontent-length: 5\r\n", false},
    {"SameTwiceInOneLine", "Content-Length: 5, 5\r\n", false},
    {"SameWithLeadingZero", "Content-Length: 5\r\nContent-Length: 005\r\n", false},
    {"LengthOfAnotherName", "Content-Length: 5\r\nX-Content-Length: 9\r\n", false},
    // The last or the negative one was believed: the answer is refused.
    {"TwoDifferent", "Content-Length: 5\r\nContent-Length: 16\r\n", true},
    {"TwoDifferentInOneLine", "Content-Length: 5, 16\r\n", true},
    {"Negative", "Content-Length: -5\r\n", true},
    {"NegativeAfterAGoodOne", "Content-Length: 5\r\nCONTENT-LENGTH: -1\r\n", true},
    {"ExponentForm", "Content-Length: 1e3\r\n", true},
    {"Empty", "Content-Length: \r\n", true},
    {"Word", "Content-Length: abc\r\n", true},
};

class ContentLengthCases : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ContentLengthCases, DisagreeingOrNegativeLengthsAreInvalid) {
    const LengthCase& c = GetParam();
    const auto n = HeaderFields::ContentLength(std::string("HTTP/1.1 200 OK\r\n") + c.headers +
                                               "Server: x\r\n\r\n");
    EXPECT_TRUE(n.found);
    EXPECT_EQ(n.invalid, c.invalid);
}

INSTANTIATE_TEST_SUITE_P(Heads, ContentLengthCases, ::testing::ValuesIn(kLengths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderFields, ContentLengthIsReadFromThirtyBytesAfterTheName) {
    EXPECT_EQ(HeaderFields::ContentLength("HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 5000\r\n\r\n").value,
              5000);
    EXPECT_TRUE(HeaderFields::ContentLength("HTTP/1.1 200 OK\r\nContent-length: 0\r\n\r\n").found);
    EXPECT_FALSE(HeaderFields::ContentLength("HTTP/1.1 200 OK\r\nServer: x\r\n\r\n").found);
    // Without a space after the colon the next space-separated word is read.
    const auto noSpace =
        HeaderFields::ContentLength("HTTP/1.1 200 OK\r\nContent-Length:1000\r\nServer: x\r\n\r\n");
    EXPECT_TRUE(noSpace.found);
    EXPECT_EQ(noSpace.value, 0);
}

TEST(HeaderFields, ContentRangeGivesTheFirstAndLastByteAndTheWholeSize) {
    const auto r = HeaderFields::ContentRange(
        "HTTP/1.1 206 Partial Content\r\ncontent-range: bytes 500-999/1000\r\n\r\n");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.first, 500);
    EXPECT_EQ(r.last, 999);
    EXPECT_EQ(r.total, 1000);
    // A file past 1 GB: the line is longer than 50 bytes.
    const auto large = HeaderFields::ContentRange(
        "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 536870912-1073741823/1073741824"
        "\r\nContent-Length: 536870912\r\n\r\n");
    EXPECT_EQ(large.first, 536870912);
    EXPECT_EQ(large.last, 1073741823);
    EXPECT_EQ(large.total, 1073741824);
    const auto none = HeaderFields::ContentRange("HTTP/1.1 206 Partial Content\r\n\r\n");
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.total, 0);
}

TEST(HeaderFields, ChunkedTypeDateAndCookies) {
    const std::string head = "HTTP/1.1 200 OK\r\n"
                             "TRANSFER-ENCODING: chunked\r\n"
                             "Content-Type:  image/jpeg \r\n"
                             "LAST-MODIFIED: Tue, 15 Nov 1994 08:12:31 GMT\r\n"
                             "Set-Cookie: a=1; path=/\r\n"
                             "SET-COOKIE: b=2\r\n\r\n";
    EXPECT_TRUE(HeaderFields::Chunked(head));
    EXPECT_FALSE(HeaderFields::Chunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n"));
    EXPECT_EQ(HeaderFields::ContentType(head), "image/jpeg");
    EXPECT_EQ(HeaderFields::LastModified(head), "Tue, 15 Nov 1994 08:12:31 GMT");
    EXPECT_EQ(HeaderFields::SetCookieValues(head),
              (std::vector<std::string>{"a=1; path=/", "b=2"}));
}

struct LocationCase {
    const char* name;
    const char* head;
    bool found;
    const char* value;
};
void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

const LocationCase kLocations[] = {
    {"Plain", "HTTP/1.1 302 Found\r\nLocation: http://h/a\r\n\r\n", true, "http://h/a"},
    {"LowerCase", "HTTP/1.1 302 Found\r\nlocation: /a\r\n\r\n", true, "/a"},
    {"UpperCase", "HTTP/1.1 302 Found\r\nLOCATION: a.zip\r\n\r\n", true, "a.zip"},
    // Servers write a space in a path as it stands: it is part of the value.
    {"ValueKeepsItsSpaces", "HTTP/1.1 302 Found\r\nLocation: /a.zip extra\r\n\r\n", true,
     "/a.zip extra"},
    {"BlanksAroundTheValueAreNoPartOfIt", "HTTP/1.1 302 Found\r\nLocation:  /a b \t\r\n\r\n", true,
     "/a b"},
    {"NoBlankAfterTheName", "HTTP/1.1 302 Found\r\nLocation:/a\r\n\r\n", true, "/a"},
    {"OtherSpellingIsNotRead", "HTTP/1.1 302 Found\r\nLoCaTiOn: /a\r\n\r\n", false, ""},
    {"ContentLocationIsNotTheLocation",
     "HTTP/1.1 302 Found\r\nLocation: /real\r\nContent-Location: /other\r\n\r\n", true, "/real"},
    {"OnlyContentLocation", "HTTP/1.1 302 Found\r\nContent-Location: /other\r\n\r\n", false, ""},
    {"WordInsideAnotherValue", "HTTP/1.1 302 Found\r\nX-Note: see Location: /no\r\n\r\n", false,
     ""},
};

class HeaderFieldsLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(HeaderFieldsLocation, IsTheValueOfTheLocationLine) {
    const LocationCase& c = GetParam();
    const auto t = HeaderFields::Location(c.head);
    EXPECT_EQ(t.found, c.found);
    EXPECT_EQ(t.value, c.value);
}

INSTANTIATE_TEST_SUITE_P(Heads, HeaderFieldsLocation, ::testing::ValuesIn(kLocations),
                         [](const auto& info) { return std::string(info.param.name); });

struct DispositionCase {
    const char* name;
    std::string value;
    std::string fileName;
};
void PrintTo(const DispositionCase& c, std::ostream* os) {
    *os << c.name;
}

// "資料.zip" in UTF-8, Shift_JIS and EUC-JP; "ソ" (0x83 0x5C in Shift_JIS)
// ends in the byte of "\".
const std::string kShiftJisName = "\x8E\x91\x97\xBF.zip";
const std::string kEucJpName = "\xBB\xF1\xCE\xC1.zip";
const std::string kShiftJisSo = "\x83\x5C\x83\x74\x83\x67.zip"; // ソフト.zip

const DispositionCase kDispositions[] = {
    {"QuotedWithSpaceAndMoreParameters", "attachment; filename=\"my file.zip\"; size=5",
     "my file.zip"},
    {"Unquoted", "attachment; filename=a.txt", "a.txt"},
    {"NameInAnyLetterCase", "attachment; FileName=B.txt", "B.txt"},
    {"TrimmedAndCutAtTheLineEnd", "attachment; filename=  c.bin  \r\nX-Other: filename=d", "c.bin"},
    {"WithoutType", "filename=t.txt", "t.txt"},
    // The server's text as it stands: making it a safe name is the caller's.
    {"PathKeptForTheCaller", "attachment; filename=\"../../x\"", "../../x"},
    // No name, or one that cleans to nothing: the URL's name is kept (it
    // became empty and the download failed with error 4).
    {"AttachmentWithoutName", "attachment", ""},
    {"InlineWithoutName", "inline", ""},
    {"EmptyName", "attachment; filename=\"\"", ""},
    {"NameOfDots", "attachment; filename=\"..\"", ""},
    {"NameOfSlashes", "attachment; filename=\"a/\"", ""},
    {"NameOfControls", "attachment; filename=\"\x01\x02\"", ""},
    // A quoted ";" belongs to the name; a backslash escapes the next byte.
    {"QuotedSemicolonKept", "attachment; filename=\"a;b.zip\"; size=3", "a;b.zip"},
    {"EscapedQuote", "attachment; filename=\"say \\\"hi\\\".txt\"", "say \"hi\".txt"},
    {"UnclosedQuoteRunsToTheLineEnd", "attachment; filename=\"open.zip\r\nX: y", "open.zip"},
    // RFC 8187: decoded, and preferred over filename wherever it stands.
    {"ExtendedUtf8", "attachment; filename*=UTF-8''%E8%B3%87%E6%96%99.zip", "資料.zip"},
    {"ExtendedPreferredOverPlain",
     "attachment; filename=\"fallback.zip\"; filename*=utf-8'ja'%E8%B3%87%E6%96%99.zip",
     "資料.zip"},
    {"ExtendedBeforePlain",
     "attachment; filename*=UTF-8''%E8%B3%87%E6%96%99.zip; filename=\"fallback.zip\"", "資料.zip"},
    {"ExtendedLatin1", "attachment; filename*=iso-8859-1'en'%E9t%E9.txt", "été.txt"},
    {"ExtendedShiftJis", "attachment; filename*=Shift_JIS''%8E%91%97%BF.zip", "資料.zip"},
    {"ExtendedWithoutCharsetFallsBack", "attachment; filename=f.zip; filename*=''x.zip", "f.zip"},
    {"ExtendedWithoutQuotesFallsBack", "attachment; filename=f.zip; filename*=x.zip", "f.zip"},
    {"ExtendedCleaningToNothingFallsBack", "attachment; filename=f.zip; filename*=UTF-8''%2E%2E",
     "f.zip"},
    {"ExtendedAlone", "attachment; filename*=UTF-8''a%20b.txt", "a b.txt"},
    // Bytes that are no UTF-8 under a UTF-8 label are guessed like a legacy
    // name; what is left undecodable becomes U+FFFD, never invalid UTF-8.
    {"ExtendedUtf8LabelOnShiftJis", "attachment; filename*=UTF-8''%8E%91%97%BF.zip", "資料.zip"},
    // A name in a Japanese legacy encoding is read as UTF-8.
    {"ShiftJisName", "attachment; filename=\"" + kShiftJisName + "\"", "資料.zip"},
    {"ShiftJisNameUnquoted", "attachment; filename=" + kShiftJisName, "資料.zip"},
    {"EucJpName", "attachment; filename=\"" + kEucJpName + "\"", "資料.zip"},
    {"ShiftJisSecondByteIsNoBackslash", "attachment; filename=\"" + kShiftJisSo + "\"",
     "ソフト.zip"},
};

class ContentDispositionCases : public ::testing::TestWithParam<DispositionCase> {};

TEST_P(ContentDispositionCases, GivesTheServersFileName) {
    const DispositionCase& c = GetParam();
    EXPECT_EQ(ContentDisposition::FileNameOfValue(c.value), c.fileName);
    const auto n = ContentDisposition::FileName(
        std::string("HTTP/1.1 200 OK\r\ncontent-DISPOSITION: ") + c.value + "\r\n\r\n");
    EXPECT_EQ(n.found, !c.fileName.empty());
    EXPECT_EQ(n.fileName, c.fileName);
}

INSTANTIATE_TEST_SUITE_P(Values, ContentDispositionCases, ::testing::ValuesIn(kDispositions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContentDisposition, AHeadWithoutTheHeaderHasNone) {
    EXPECT_FALSE(ContentDisposition::FileName("HTTP/1.1 200 OK\r\n\r\n").found);
}

// Whatever the bytes, the name is UTF-8: a cut escape under a UTF-8 label
// gave invalid UTF-8.
TEST(ContentDisposition, TheNameIsAlwaysUtf8) {
    for (const std::string value :
         {"attachment; filename*=UTF-8''%E8%B3.zip", "attachment; filename*=UTF-8''%C3%28.zip",
          "attachment; filename=\"\xE8\xB3.zip\"", "attachment; filename=\x80\xFF.zip"}) {
        const std::string name = ContentDisposition::FileNameOfValue(value);
        EXPECT_TRUE(rt::IsValidUTF8(name)) << value;
        EXPECT_TRUE(name.ends_with(".zip")) << value;
    }
}

// Only 256 bytes were read: a long Japanese name was cut inside a character
// and lost its extension.
TEST(ContentDisposition, TheWholeValueIsRead) {
    std::string longName;
    for (int i = 0; i < 120; ++i)
        longName += "あ";
    longName += ".zip";
    const auto n = ContentDisposition::FileName("HTTP/1.1 200 OK\r\nContent-Disposition: "
                                                "attachment; filename=\"" +
                                                longName + "\"\r\nX: y\r\n\r\n");
    ASSERT_TRUE(n.found);
    EXPECT_EQ(n.fileName, longName);
}

} // namespace

namespace {

struct ValidatorCase {
    const char* name;
    const char* headers;
    const char* validator;
};
void PrintTo(const ValidatorCase& c, std::ostream* os) {
    *os << c.name;
}

const char kDate[] = "Date: Thu, 17 Dec 2026 10:00:00 GMT\r\n";

const ValidatorCase kValidators[] = {
    {"StrongETag", "ETag: \"5f3-abc\"\r\n", "\"5f3-abc\""},
    {"ETagBeforeADate",
     "ETag: \"v1\"\r\nLast-Modified: Thu, 17 Dec 2026 09:00:00 GMT\r\nDate: Thu, 17 Dec 2026 "
     "10:00:00 GMT\r\n",
     "\"v1\""},
    {"NameInAnyCase", "etag:   \"v2\"  \r\n", "\"v2\""},
    {"WeakETagGivesWayToAStrongDate",
     "ETag: W/\"v1\"\r\nLast-Modified: Thu, 17 Dec 2026 09:59:58 GMT\r\nDate: Thu, 17 Dec 2026 "
     "10:00:00 GMT\r\n",
     "Thu, 17 Dec 2026 09:59:58 GMT"},
    {"WeakETagAlone", "ETag: W/\"v1\"\r\n", ""},
    {"DateOfTheSameSecondIsWeak",
     "Last-Modified: Thu, 17 Dec 2026 10:00:00 GMT\r\nDate: Thu, 17 Dec 2026 10:00:00 GMT\r\n", ""},
    {"LastModifiedWithoutDate", "Last-Modified: Thu, 17 Dec 2026 09:00:00 GMT\r\n", ""},
    {"UnreadableDate", "Last-Modified: yesterday\r\nDate: Thu, 17 Dec 2026 10:00:00 GMT\r\n", ""},
    {"OnlyAtTheStartOfALine", "X-ETag: \"no\"\r\n", ""},
    {"None", "Content-Length: 5\r\n", ""},
};

class RangeValidatorCases : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(RangeValidatorCases, NamesTheVersionOnlyWhenStrong) {
    const ValidatorCase& c = GetParam();
    const std::string head = std::string("HTTP/1.1 206 Partial Content\r\n") + c.headers +
                             (std::string(c.headers).find("Date:") == std::string::npos &&
                                      std::string(c.name) != "LastModifiedWithoutDate"
                                  ? kDate
                                  : "") +
                             "\r\n";
    EXPECT_EQ(HeaderFields::RangeValidator(head), c.validator);
}
INSTANTIATE_TEST_SUITE_P(Heads, RangeValidatorCases, ::testing::ValuesIn(kValidators),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
