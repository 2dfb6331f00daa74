#include "net/DownloadTarget.h"
#include "net/DownloadErrors.h"
#include "net/FileNameGuess.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct TargetCase {
    const char* name;
    const char* url;
    const char* proxy;
    int proxyPort;
    int error;
    bool secure;
    const char* host;
    const char* trueHost;
    int truePort;
    const char* target;
    const char* rawFileName;
};
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

const TargetCase kTargets[] = {
    {"RootPath", "http://h.test/", "", 0, 0, false, "h.test", "h.test", 0, "/", ""},
    {"NothingBehindTheHost", "http://h.test", "", 0, DownloadErrors::BadURL, false, "h.test",
     "h.test", 0, "", ""},
    {"SchemeInCapitals", "HTTP://Host.Test/a.zip", "", 0, 0, false, "Host.Test", "Host.Test", 0,
     "/a.zip", "a.zip"},
    {"Port", "http://h.test:8080/d/a.zip", "", 0, 0, false, "h.test", "h.test", 8080, "/d/a.zip",
     "a.zip"},
    {"Https", "https://h.test:8443/a", "", 0, 0, true, "h.test", "h.test", 8443, "/a", "a"},
    {"PortWithoutPath", "http://h.test:8080", "", 0, 0, false, "h.test", "h.test", 8080, "/", ""},
    {"Query", "http://h.test/get.cgi?id=5", "", 0, 0, false, "h.test", "h.test", 0, "/get.cgi?id=5",
     "get.cgi?id=5"},
    {"Proxy", "http://h.test/a", "proxy.test", 3128, 0, false, "proxy.test", "h.test", 0,
     "http://h.test/a", "a"},
    {"HttpsThroughProxyAsksForThePath", "https://h.test/a", "proxy.test", 3128, 0, true,
     "proxy.test", "h.test", 0, "/a", "a"},
    {"ProxyWithoutPort", "http://h.test/a", "proxy.test", 0, DownloadErrors::ProxyHalfGiven, false,
     "", "", 0, "", ""},
    {"PortWithoutProxy", "http://h.test/a", "", 8080, DownloadErrors::ProxyHalfGiven, false, "", "",
     0, "", ""},
    {"NoScheme", "h.test/a", "", 0, DownloadErrors::BadURL, false, "", "", 0, "", ""},
    {"EmptyPortTakesTheSchemes", "http://h.test:/a", "", 0, 0, false, "h.test", "h.test", 0, "/a",
     "a"},
    {"HighestPort", "http://h.test:65535/a", "", 0, 0, false, "h.test", "h.test", 65535, "/a", "a"},
    // A port past 65535 or of another form is refused, never converted from
    // a double to an int.
    {"PortPast65535", "http://h.test:65536/a", "", 0, DownloadErrors::BadURL, false, "h.test",
     "h.test", 0, "", ""},
    {"PortOfElevenDigits", "http://h.test:99999999999/a", "", 0, DownloadErrors::BadURL, false,
     "h.test", "h.test", 0, "", ""},
    {"PortInExponentForm", "http://h.test:1e400/a", "", 0, DownloadErrors::BadURL, false, "h.test",
     "h.test", 0, "", ""},
    {"PortZero", "http://h.test:0/a", "", 0, DownloadErrors::BadURL, false, "h.test", "h.test", 0,
     "", ""},
    {"PortWithLetters", "http://h.test:80x/a", "", 0, DownloadErrors::BadURL, false, "h.test",
     "h.test", 0, "", ""},
    {"BadPortThroughAProxy", "http://h.test:99999999999/a", "proxy.test", 3128,
     DownloadErrors::BadURL, false, "proxy.test", "h.test", 0, "", ""},
    // The authority as a browser reads it: an IPv6 host keeps its brackets
    // (the Host line's form; the socket connects without them), a query
    // may follow the port at once, and the fragment is never asked for.
    {"IPv6Host", "http://[::1]:8080/f.bin", "", 0, 0, false, "[::1]", "[::1]", 8080, "/f.bin",
     "f.bin"},
    {"IPv6HostWithoutPort", "https://[2001:db8::1]/f.bin", "", 0, 0, true, "[2001:db8::1]",
     "[2001:db8::1]", 0, "/f.bin", "f.bin"},
    {"IPv6HostThroughAProxy", "http://[::1]:8080/f.bin#x", "proxy.test", 3128, 0, false,
     "proxy.test", "[::1]", 8080, "http://[::1]:8080/f.bin", "f.bin"},
    {"QueryRightAfterThePort", "http://h.test:8080?q=1", "", 0, 0, false, "h.test", "h.test", 8080,
     "/?q=1", "?q=1"},
    {"QueryRightAfterTheHost", "http://h.test?q=1", "", 0, 0, false, "h.test", "h.test", 0, "/?q=1",
     "?q=1"},
    {"FragmentIsNeverAskedFor", "http://h.test/dl.cgi?name=x.zip#top", "", 0, 0, false, "h.test",
     "h.test", 0, "/dl.cgi?name=x.zip", "dl.cgi?name=x.zip"},
    {"OnlyAFragmentBehindTheHost", "http://h.test#top", "", 0, DownloadErrors::BadURL, false,
     "h.test", "h.test", 0, "", ""},
    {"AtInTheQueryIsNoUser", "http://h.test?r=a@b.test/x", "", 0, 0, false, "h.test", "h.test", 0,
     "/?r=a@b.test/x", "x"},
    // Another scheme is used as written, over plain HTTP.
    {"Ftp", "ftp://f.test/a.zip", "", 0, 0, false, "f.test", "f.test", 0, "/a.zip", "a.zip"},
};

class DownloadTargetCases : public ::testing::TestWithParam<TargetCase> {};

TEST_P(DownloadTargetCases, SplitsTheUrl) {
    const TargetCase& c = GetParam();
    const auto s = DownloadTarget::Parse(c.url, c.proxy, c.proxyPort, false);
    ASSERT_EQ(s.error, c.error);
    if (c.error == DownloadErrors::ProxyHalfGiven)
        return;
    EXPECT_EQ(s.secure, c.secure);
    EXPECT_EQ(s.host, c.host);
    EXPECT_EQ(s.trueHost, c.trueHost);
    EXPECT_EQ(s.truePort, c.truePort);
    if (c.error != 0)
        return;
    EXPECT_EQ(s.target, c.target);
    EXPECT_EQ(s.rawFileName, c.rawFileName);
}

INSTANTIATE_TEST_SUITE_P(Urls, DownloadTargetCases, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DownloadTarget, CredentialsBeforeTheHost) {
    auto s = DownloadTarget::Parse("http://user:pa%3As@h.test/d/a.zip", "", 0, false);
    EXPECT_TRUE(s.credentials);
    EXPECT_EQ(s.id, "user");
    EXPECT_EQ(s.pass, "pa:s");
    EXPECT_EQ(s.work, "http://h.test/d/a.zip");
    EXPECT_EQ(s.trueHost, "h.test");
    EXPECT_EQ(s.target, "/d/a.zip");
    s = DownloadTarget::Parse("http://user:pass@h.test/a", "proxy", 3128, false);
    EXPECT_EQ(s.target, "http://h.test/a");
    s = DownloadTarget::Parse("https://user@h.test/a", "", 0, false);
    EXPECT_TRUE(s.credentials);
    EXPECT_EQ(s.pass, "");
    s = DownloadTarget::Parse("http://h.test/mail@x/a", "", 0, false);
    EXPECT_FALSE(s.credentials);
}

TEST(DownloadTarget, SchemesThatNameASecureTransport) {
    for (const char* secure : {"https", "HTTPS", "ftps", "ttps", "tps", "ps", "wss", "sftp", "ssh"})
        EXPECT_TRUE(DownloadTarget::NamesSecureTransport(secure)) << secure;
    for (const char* plain : {"http", "ftp", "ttp", "hxyp", ""})
        EXPECT_FALSE(DownloadTarget::NamesSecureTransport(plain)) << plain;
}

TEST(DownloadTarget, PortOfReadsOnlyAPort) {
    EXPECT_EQ(DownloadTarget::PortOf(""), 0);
    EXPECT_EQ(DownloadTarget::PortOf("80"), 80);
    EXPECT_EQ(DownloadTarget::PortOf("0080"), 80);
    EXPECT_EQ(DownloadTarget::PortOf("65535"), 65535);
    const std::string bads[] = {"65536", "99999999999", "1e400", "1e3",
                                "-1",    "+80",         "0",     " 80",
                                "80 ",   "8 0",         "0x50",  std::string(400, '9')};
    for (const std::string& bad : bads)
        EXPECT_EQ(DownloadTarget::PortOf(bad), -1) << bad;
}

TEST(DownloadTarget, AnotherSchemeKeepsTheSecurityOfTheLastStart) {
    EXPECT_TRUE(DownloadTarget::Parse("ftp://f.test/a", "", 0, true).secure);
    EXPECT_FALSE(DownloadTarget::Parse("http://f.test/a", "", 0, true).secure);
}

TEST(FileNameGuess, ReplacesTheCharactersNamesCannotHold) {
    EXPECT_EQ(FileNameGuess::Clean("a:b.txt", 0), "a:b.txt");
    EXPECT_EQ(FileNameGuess::Clean("a:b*c.txt", 1), "a b c.txt");
    EXPECT_EQ(FileNameGuess::Clean("get.php?id=5&f=x.zip", 1), "get.php id 5&f x.zip");
    EXPECT_EQ(FileNameGuess::Clean("a\xC2\xA5"
                                   "b\\c<>\"/",
                                   1),
              "a b\\c    ");
}

TEST(DownloadErrors, ReasonTextsOfStatuses) {
    EXPECT_EQ(DownloadErrors::StatusReason(404), "404 Not Found");
    EXPECT_EQ(DownloadErrors::StatusReason(414), "414 Request-URI Too Long");
    EXPECT_EQ(DownloadErrors::StatusReason(416), "416 Requested Range Not Satisfiable");
    EXPECT_EQ(DownloadErrors::StatusReason(505), "505 HTTP Version Not Supported");
    for (const int none : {0, -1, 200, 206, 302, 399, 418, 499, 506})
        EXPECT_EQ(DownloadErrors::StatusReason(none), "") << none;
    EXPECT_EQ(DownloadErrors::Meaning(18), "");
    for (int code = DownloadErrors::kFirstCode; code <= DownloadErrors::kLastCode; ++code)
        EXPECT_NE(DownloadErrors::Meaning(code), "") << code;
}

// Every failure an engine reports names its cause: a status without a
// reason text of its own by its number, an answer whose head is unusable by
// that; the codes with a text of their own need none.
TEST(DownloadErrors, EveryFailureReasonNamesItsCause) {
    const struct {
        const char* name;
        int code;
        int status;
        const char* reason;
    } cases[] = {
        {"StatusWithAReasonText", DownloadErrors::Status404, 404, "404 Not Found"},
        {"StatusWithoutOne", DownloadErrors::BadStatus, 429, "429"},
        {"CloudflareStatus", DownloadErrors::BadStatus, 521, "521"},
        {"SuccessThatIsNoAnswer", DownloadErrors::BadStatus, 204, "204"},
        {"OddRedirect", DownloadErrors::BadStatus, 399, "399"},
        {"WholeFileForARange", DownloadErrors::BadStatus, 200, "200"},
        {"RefusedTunnel", DownloadErrors::BadStatus, 407, "407 Proxy Authentication Required"},
        {"HeadThatCannotBeUsed", DownloadErrors::BadStatus, 0, "ヘッダ Error"},
        {"CodeWithItsOwnText", DownloadErrors::TimeOut, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadErrors::FailureReason(c.code, c.status), c.reason) << c.name;
}

} // namespace
