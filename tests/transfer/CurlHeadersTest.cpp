#include "transfer/CurlHeaders.h"
#include "transfer/CurlProbe.h"

#include <gtest/gtest.h>

namespace {

struct StatusRow {
    const char* name;
    const char* line;
    // 0 stands for a line that is not a status line.
    int status;
};

void PrintTo(const StatusRow& row, std::ostream* os) {
    *os << row.name;
}

// The name may be in either case and the reason may be missing, but a version is required and the
// code must have exactly three digits: 20 and 2000 both give 0.
const StatusRow kStatusLines[] = {
    {"Http11", "HTTP/1.1 200 OK", 200},
    {"Http10", "HTTP/1.0 404 Not Found", 404},
    {"Http2WithoutReason", "HTTP/2 200", 200},
    {"Http2Redirect", "HTTP/2 302 ", 302},
    {"Http3", "HTTP/3 401", 401},
    {"LowerCaseName", "http/1.1 206 Partial Content", 206},
    {"TwoBlanks", "HTTP/1.1  503 Service Unavailable", 503},
    {"NoVersion", "HTTP/ 200 OK", 0},
    {"TwoDigits", "HTTP/1.1 20 OK", 0},
    {"FourDigits", "HTTP/1.1 2000 OK", 0},
    {"NotHttp", "ICY 200 OK", 0},
    {"Empty", "", 0},
};

class CurlHeadersStatus : public ::testing::TestWithParam<StatusRow> {};

TEST_P(CurlHeadersStatus, TheCodeFollowsTheVersion) {
    EXPECT_EQ(CurlHeaders::StatusOf(GetParam().line), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Table, CurlHeadersStatus, ::testing::ValuesIn(kStatusLines),
                         [](const auto& info) { return std::string(info.param.name); });

// A proxy's tunnel, an interim answer, a redirect curl followed and the file.
const std::string kChain = "HTTP/1.1 200 Connection established\r\n"
                           "\r\n"
                           "HTTP/1.1 100 Continue\r\n"
                           "\r\n"
                           "HTTP/2 302\r\n"
                           "location: /b.zip\r\n"
                           "\r\n"
                           "HTTP/2 200\r\n"
                           "content-length: 1234\r\n"
                           "content-type:  application/zip \r\n"
                           "\r\n";

TEST(CurlHeaders, BlocksAreTheSameHoweverTheOutputIsCut) {
    // The cuts include both ends, where one piece is empty, and the middle of each CRLF, where the
    // LF opening the second piece must not count as another line end.
    for (std::size_t cut = 0; cut <= kChain.size(); ++cut) {
        SCOPED_TRACE(cut);
        CurlHeaders h;
        h.Feed(std::string_view(kChain).substr(0, cut));
        h.Feed(std::string_view(kChain).substr(cut));
        h.Finish();
        // An assertion, because the lines below index the blocks. Their order is the tunnel at 0,
        // the interim answer at 1, the redirect at 2 and the file at 3.
        ASSERT_EQ(h.Blocks().size(), 4u);
        EXPECT_EQ(h.Blocks()[2].Value("Location"), "/b.zip");
        // The blanks around the value are trimmed, and names match in any letter case.
        EXPECT_EQ(h.Blocks()[3].Value("Content-Type"), "application/zip");
        EXPECT_EQ(h.Blocks()[3].Value("CONTENT-LENGTH"), "1234");
    }
}

TEST(CurlHeaders, TheTunnelAndInterimAnswersAreNotTheAnswer) {
    CurlHeaders h;
    h.Feed(kChain);
    // With a tunnel, block 0 is passed over as the proxy's and block 1 as interim, which leaves 2.
    EXPECT_EQ(h.FirstAnswer(true), 2);
    // Without a tunnel the proxy's line would be the answer.
    EXPECT_EQ(h.FirstAnswer(false), 0);
    EXPECT_EQ(h.LastAnswer(), 3);

    // A proxy that refuses the tunnel: its answer is all there is.
    CurlHeaders refused;
    refused.Feed("HTTP/1.1 200 Connection established\r\n\r\n");
    // The tunnel's block is passed over only if an answer follows it; standing alone, it is
    // returned.
    EXPECT_EQ(refused.FirstAnswer(true), 0);

    CurlHeaders interimOnly;
    interimOnly.Feed("HTTP/1.1 100 Continue\r\n\r\n");
    // -1 means that no block is an answer, so the result must be checked before it is used as an
    // index.
    EXPECT_EQ(interimOnly.FirstAnswer(false), -1);
    EXPECT_EQ(interimOnly.LastAnswer(), -1);
}

TEST(CurlHeaders, LinesMayEndInLineFeedOrCarriageReturnAlone) {
    // In the third text a new status line alone has to open the second block, and its last line
    // has no line end, so only Finish can tell that it is complete.
    for (const char* text : {"HTTP/1.1 200 OK\nA: 1\n\nHTTP/1.1 404 Not Found\nB: 2\n",
                             "HTTP/1.1 200 OK\rA: 1\r\rHTTP/1.1 404 Not Found\rB: 2\r",
                             // No blank line between the blocks.
                             "HTTP/1.1 200 OK\r\nA: 1\r\nHTTP/1.1 404 Not Found\r\nB: 2"}) {
        SCOPED_TRACE(text);
        CurlHeaders h;
        h.Feed(text);
        h.Finish();
        ASSERT_EQ(h.Blocks().size(), 2u);
        EXPECT_EQ(h.Blocks()[0].Value("a"), "1");
        EXPECT_FALSE(h.Blocks()[0].Has("B"));
        EXPECT_EQ(h.Blocks()[1].status, 404);
        EXPECT_EQ(h.Blocks()[1].Value("b"), "2");
    }
}

TEST(CurlHeaders, AnEndlessHeadStopsBeingRead) {
    CurlHeaders h;
    h.Feed("HTTP/1.1 200 OK\r\n");
    // Each line is 1009 bytes: 7 for the name and blank, 1000 of padding and 2 for the line end.
    // Twice the limit is fed in all.
    const std::string line = "X-Pad: " + std::string(1000, 'p') + "\r\n";
    for (std::size_t fed = 0; fed < 2 * CurlHeaders::kMaxBytes; fed += line.size())
        h.Feed(line);
    ASSERT_EQ(h.Blocks().size(), 1u);
    // The division rounds down, and the 1 allows for a line that crosses the limit.
    EXPECT_LE(h.Blocks()[0].fields.size(), CurlHeaders::kMaxBytes / line.size() + 1);
}

// The whole output of one probe and what must be read from it. Empty texts stand for headers that
// are missing.
struct ProbeRow {
    const char* name;
    std::string output;
    // Whether the first block may be a proxy's answer to CONNECT, to be passed over.
    bool tunnel;
    int status;
    // Tells a missing length from a length of 0; the rows without one expect 0 in length.
    bool hasLength;
    double length;
    const char* dispositionName;
    const char* location;
};

void PrintTo(const ProbeRow& row, std::ostream* os) {
    *os << row.name;
}

// Only the first answer counts: in the followed redirect the status is 302 and the second block's
// length of 9 is not reported. Through the tunnel the proxy's 200 is passed over, so 404 and its
// length of 5 are read.
const ProbeRow kProbes[] = {
    {"LengthWithoutBlank", "HTTP/1.1 200 OK\r\nContent-Length:123\r\n\r\n", false, 200, true, 123,
     "", ""},
    {"LengthWithTwoBlanks", "HTTP/1.1 200 OK\r\ncontent-length:   4567  \r\n\r\n", false, 200, true,
     4567, "", ""},
    {"NoLength", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", false, 200, false, 0, "",
     ""},
    {"QuotedFileNameWithBlank",
     "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"a b.zip\"\r\n\r\n", false, 200,
     false, 0, "a b.zip", ""},
    {"FollowedRedirectTakesTheFirstBlocksLocation",
     "HTTP/1.1 302 Found\r\nLocation: /next/x.zip\r\n\r\nHTTP/1.1 200 OK\r\n"
     "Content-Length: 9\r\n\r\n",
     false, 302, false, 0, "", "/next/x.zip"},
    // Servers write a space in a path as it stands.
    {"LocationKeepsItsBlanks", "HTTP/1.1 301 Moved\r\nLOCATION: /a b.zip \r\n\r\n", false, 301,
     false, 0, "", "/a b.zip"},
    {"Http2ThroughATunnel",
     "HTTP/1.1 200 Connection established\r\n\r\nHTTP/2 404\r\ncontent-length: 5\r\n\r\n", true,
     404, true, 5, "", ""},
    {"NoStatusLine", "curl: (6) Could not resolve host\n", false, 0, false, 0, "", ""},
    // A chunked answer's length is its chunks': a Content-Length beside them
    // announces nothing.
    {"ChunkedBesideALength",
     "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n", false, 200,
     false, 0, "", ""},
};

class CurlProbeAnswers : public ::testing::TestWithParam<ProbeRow> {};

TEST_P(CurlProbeAnswers, TheFirstAnswerIsRead) {
    const ProbeRow& row = GetParam();
    const CurlProbe::Answer a = CurlProbe::Read(row.output, row.tunnel);
    EXPECT_EQ(a.status, row.status);
    EXPECT_EQ(a.hasLength, row.hasLength);
    EXPECT_DOUBLE_EQ(a.length, row.length);
    EXPECT_EQ(a.dispositionName, row.dispositionName);
    EXPECT_EQ(a.location, row.location);
}

INSTANTIATE_TEST_SUITE_P(Table, CurlProbeAnswers, ::testing::ValuesIn(kProbes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CurlProbe, CookiesInResponseOrderAndTheLastModifiedDate) {
    const CurlProbe::Answer a = CurlProbe::Read("HTTP/1.1 200 OK\r\n"
                                                "Set-Cookie: a=1; Path=/\r\n"
                                                "set-cookie: b=2\r\n"
                                                "Last-Modified: Sat, 01 Jan 2005 10:00:00 GMT\r\n"
                                                "\r\n",
                                                false);
    // Only the pair before the first semicolon is kept, so "a=1; Path=/" gives "a=1".
    EXPECT_EQ(a.cookies, (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(a.lastModified, "Sat, 01 Jan 2005 10:00:00 GMT");
}

// The version the probe saw is the first answer's, not a later one's.
TEST(CurlProbe, TheValidatorIsTheFirstAnswers) {
    const CurlProbe::Answer a = CurlProbe::Read("HTTP/1.1 200 OK\r\n"
                                                "ETag: \"v1\"\r\n"
                                                "\r\n"
                                                "HTTP/1.1 200 OK\r\n"
                                                "ETag: \"v2\"\r\n"
                                                "\r\n",
                                                false);
    // The tag keeps its quotes, the form in which If-Range has to send it.
    EXPECT_EQ(a.validator, "\"v1\"");
    // HTTP allows only strong tags in If-Range, so a weak one is reported as no validator.
    EXPECT_EQ(CurlProbe::Read("HTTP/1.1 200 OK\r\nETag: W/\"weak\"\r\n\r\n", false).validator, "")
        << "a weak tag names no one version";
}

// What the probe of an ftp:// URL shows: curl's lines for MDTM and SIZE
// (through an HTTP proxy, the proxy's answer) name the file's version only
// when both are there and readable.
struct FtpProbeRow {
    const char* name;
    const char* output;
    // Built as "ftp:", the time as fourteen digits, a colon and the size: 31 Dec 2024 23:59:58
    // with 7 bytes gives ftp:20241231235958:7.
    const char* version;
    // Does not depend on the version: a size without a readable time still gives a length.
    bool hasLength;
    double length;
};

void PrintTo(const FtpProbeRow& row, std::ostream* os) {
    *os << row.name;
}

// A size of 10x is refused outright and not read as 10. When the proxy answers 502, the date and
// the length of 120 belong to its error page, so neither is used; after a 200 they are taken as
// the file's.
const FtpProbeRow kFtpProbes[] = {
    {"TimeAndSize",
     "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\nContent-Length: 1000\r\n"
     "Accept-ranges: bytes\r\n",
     "ftp:20240101000000:1000", true, 1000},
    {"LinesEndedByLineFeeds", "last-modified: Tue, 31 Dec 2024 23:59:58 GMT\ncontent-length: 7\n",
     "ftp:20241231235958:7", true, 7},
    {"NoMDTM", "Content-Length: 1000\r\nAccept-ranges: bytes\r\n", "", true, 1000},
    {"NoSize", "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n", "", false, 0},
    {"UnreadableTime", "Last-Modified: yesterday\r\nContent-Length: 1000\r\n", "", true, 1000},
    {"SizeNotANumber", "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\nContent-Length: 10x\r\n",
     "", false, 0},
    {"ProxyAnswered200",
     "HTTP/1.1 200 OK\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n"
     "Content-Length: 5\r\n\r\n",
     "ftp:20240101000000:5", true, 5},
    {"ProxyRefused",
     "HTTP/1.1 502 Bad Gateway\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n"
     "Content-Length: 120\r\n\r\n",
     "", false, 0},
    {"Nothing", "", "", false, 0},
};

class CurlProbeFtp : public ::testing::TestWithParam<FtpProbeRow> {};

TEST_P(CurlProbeFtp, TheTimeAndSizeNameTheVersion) {
    const FtpProbeRow& row = GetParam();
    const CurlProbe::FtpAnswer a = CurlProbe::ReadFtp(row.output);
    EXPECT_EQ(a.version, row.version);
    EXPECT_EQ(a.hasLength, row.hasLength);
    EXPECT_DOUBLE_EQ(a.length, row.length);
}

INSTANTIATE_TEST_SUITE_P(Table, CurlProbeFtp, ::testing::ValuesIn(kFtpProbes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
