#include "transfer/CurlArguments.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;
using Request = CurlArguments::Request;

Request base() {
    Request r;
    r.url = "http://h/f.zip";
    r.output = "f.zip";
    r.headerFile = "/tmp/heads";
    return r;
}

// The download's fixed tail after the options a row adds.
Args tail() {
    return {"--globoff", "--fail", "--no-buffer", "-D", "/tmp/heads", "--url", "http://h/f.zip"};
}

Args join(Args head, const Args& rest) {
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
}

struct DownloadRow {
    const char* name;
    std::function<void(Request&)> set;
    Args args;
    std::string config;
};

void PrintTo(const DownloadRow& row, std::ostream* os) {
    *os << row.name;
}

const DownloadRow kDownloads[] = {
    {"Plain", [](Request&) {},
     join({"-q", "-o", "f.zip", "-L", "-H", "Accept-Language: ja,en-us"}, tail()), ""},
    {"ResumeContinuesTheFile", [](Request& r) { r.resume = true; },
     join({"-q", "-C", "-", "-o", "f.zip", "-L", "-H", "Accept-Language: ja,en-us"}, tail()), ""},
    {"SegmentAsksForItsRangeAndNeverResumes",
     [](Request& r) {
         r.range = "4001-8000";
         r.resume = true;
     },
     join({"-q", "-r", "4001-8000", "-o", "f.zip", "-L", "-H", "Accept-Language: ja,en-us"},
          tail()),
     ""},
    {"SegmentNamesTheVersionOfTheFile",
     [](Request& r) {
         r.range = "4001-8000";
         r.ifRange = "\"v1\"";
     },
     join({"-q", "-r", "4001-8000", "-H", "If-Range: \"v1\"", "-o", "f.zip", "-L", "-H",
           "Accept-Language: ja,en-us"},
          tail()),
     ""},
    {"ContinuedSegmentAppendsAndAsksItsRangeItself",
     [](Request& r) {
         r.range = "4301-8000";
         r.continueAt = "4301";
         r.ifRange = "\"v1\"";
     },
     join({"-q", "-C", "4301", "-H", "Range: bytes=4301-8000", "-H", "If-Range: \"v1\"", "-o",
           "f.zip", "-L", "-H", "Accept-Language: ja,en-us"},
          tail()),
     ""},
    {"ResumeNamesTheVersionOfTheFileOnDisk",
     [](Request& r) {
         r.resume = true;
         r.ifRange = "\"v1\"";
     },
     join({"-q", "-C", "-", "-H", "If-Range: \"v1\"", "-o", "f.zip", "-L", "-H",
           "Accept-Language: ja,en-us"},
          tail()),
     ""},
    {"AnFtpVersionIsNeverSentAsIfRange",
     [](Request& r) {
         r.resume = true;
         r.ifRange = "ftp:20240101000000:1000";
     },
     join({"-q", "-C", "-", "-o", "f.zip", "-L", "-H", "Accept-Language: ja,en-us"}, tail()), ""},
    {"NoIfRangeWithoutARangeOrResume", [](Request& r) { r.ifRange = "\"v1\""; },
     join({"-q", "-o", "f.zip", "-L", "-H", "Accept-Language: ja,en-us"}, tail()), ""},
    {"FormTextIsSentRawSoAnAtSignUploadsNothing", [](Request& r) { r.form = "@/etc/passwd"; },
     join({"-q", "--data-raw", "@/etc/passwd", "-o", "f.zip", "-L", "-H",
           "Accept-Language: ja,en-us"},
          tail()),
     ""},
    {"RedirectsForbiddenGiveNoFollow", [](Request& r) { r.followRedirects = false; },
     join({"-q", "-o", "f.zip", "-H", "Accept-Language: ja,en-us"}, tail()), ""},
    {"ProxyRefererAndAgentInTheirOrder",
     [](Request& r) {
         r.proxy = "px";
         r.proxyPort = 8080;
         r.referer = "http://r/";
         r.userAgent = "UA 1";
     },
     join({"-q", "-o", "f.zip", "-L", "-x", "px:8080", "-e", "http://r/", "-A", "UA 1", "-H",
           "Accept-Language: ja,en-us"},
          tail()),
     ""},
    {"ARefererCarriesNoCredentials", [](Request& r) { r.referer = "http://u:p%40w@r/a/"; },
     join({"-q", "-o", "f.zip", "-L", "-e", "http://r/a/", "-H", "Accept-Language: ja,en-us"},
          tail()),
     ""},
    {"HeaderSetWithEmptyLanguageAndAcceptSlots",
     [](Request& r) {
         r.customHeaderCheck = true;
         r.customHeaderUse[2] = r.customHeaderUse[3] = true;
     },
     join({"-q", "-o", "f.zip", "-L", "-H", "Accept-Language: ja,en-us", "-H", "Accept: */*"},
          tail()),
     ""},
    {"HeaderSetWithSlotsOffSendsNoRefererAgentOrLanguage",
     [](Request& r) {
         r.customHeaderCheck = true;
         r.referer = "http://r/";
         r.userAgent = "UA";
         r.customHeader[3] = "Accept-Language: fr";
     },
     join({"-q", "-o", "f.zip", "-L"}, tail()), ""},
    {"EmptySlotFourIsStillSent",
     [](Request& r) {
         r.customHeaderCheck = true;
         r.customHeaderUse[4] = true;
     },
     join({"-q", "-o", "f.zip", "-L", "-H", ""}, tail()), ""},
    {"BlockLinesSplitAtCRLFOnly",
     [](Request& r) {
         r.customHeaderCheck = true;
         r.customHeaderUse[7] = true;
         r.customHeader[7] = "X-A: 1\r\n\r\nX-B: 2\rX-C: 3";
     },
     join({"-q", "-o", "f.zip", "-L", "-H", "X-A: 1", "-H", "X-B: 2X-C: 3"}, tail()), ""},
    {"LineBreaksNeverEndAHeaderEarly",
     [](Request& r) {
         r.referer = "http://r/\r\nX-Evil: 1";
         r.customHeaderCheck = true;
         r.customHeaderUse[1] = r.customHeaderUse[5] = true;
         r.customHeader[5] = "X-Ok: 1\nX-Evil: 2";
     },
     join({"-q", "-o", "f.zip", "-L", "-e", "http://r/X-Evil: 1", "-H", "X-Ok: 1X-Evil: 2"},
          tail()),
     ""},
    {"AHeaderThatWouldReadALocalFileIsLeftOut",
     [](Request& r) {
         r.customHeaderCheck = true;
         r.customHeaderUse[4] = r.customHeaderUse[6] = true;
         r.customHeader[4] = "@/etc/passwd";
         r.customHeader[6] = "X-Mail: a@b";
     },
     join({"-q", "-o", "f.zip", "-L", "-H", "X-Mail: a@b"}, tail()), ""},
    {"NoHeaderAsksForACompressedBody",
     [](Request& r) {
         r.customHeaderCheck = true;
         r.customHeaderUse[4] = r.customHeaderUse[7] = true;
         r.customHeader[4] = "Accept-Encoding: gzip,deflate";
         r.customHeader[7] = "X-A: 1\r\naccept-encoding: br";
     },
     join({"-q", "-o", "f.zip", "-L", "-H", "X-A: 1"}, tail()), ""},
    {"CredentialLinesOfTheSetStopCurlAtARedirect",
     [](Request& r) {
         r.customHeaderCheck = true;
         r.customHeaderUse[7] = true;
         r.customHeader[7] = "X-A: 1\r\nProxy-Authorization: Basic P";
     },
     join({"-q", "-o", "f.zip", "-L", "--max-redirs", "0", "-H", "X-A: 1", "-H",
           "Proxy-Authorization: Basic P"},
          tail()),
     ""},
    // Through a proxy the set's Proxy-Authorization line is the proxy's
    // alone: a proxy header, which curl puts on a CONNECT too, and no header
    // for the origin, at any origin.
    {"ThroughAProxyItsPasswordIsAProxyHeader",
     [](Request& r) {
         r.proxy = "127.0.0.1";
         r.proxyPort = 8080;
         r.customHeaderCheck = true;
         r.customHeaderUse[7] = true;
         r.customHeader[7] = "X-A: 1\r\nProxy-Authorization: Basic P";
         r.customCredentials = false;
     },
     join({"-q", "-o", "f.zip", "-L", "-x", "127.0.0.1:8080", "-H", "X-A: 1", "-K", "-"}, tail()),
     "proxy-header = \"Proxy-Authorization: Basic P\"\n"},
    {"OffTheFirstOriginTheSetsCredentialLinesStayBehind",
     [](Request& r) {
         r.customHeaderCheck = true;
         r.customHeaderUse[4] = r.customHeaderUse[7] = true;
         r.customHeader[4] = "Cookie: s=4";
         r.customHeader[7] = "X-A: 1\r\nAuthorization: Bearer T";
         r.customCredentials = false;
     },
     join({"-q", "-o", "f.zip", "-L", "-H", "X-A: 1"}, tail()), ""},
    {"CookiesAndCredentialsGoToStandardInput",
     [](Request& r) {
         r.cookies = {"a=1", "b=\"2\"", "c=3"};
         r.sendCredentials = true;
         r.id = "bob";
         r.pass = "p\"a:s\\s\nx";
     },
     join({"-q", "-o", "f.zip", "-L", "-H", "Accept-Language: ja,en-us", "-K", "-"}, tail()),
     "header = \"Cookie: a=1; b=\\\"2\\\"; c=3; \"\nuser = \"bob:p\\\"a:s\\\\s\\nx\"\n"},
    {"CredentialsNotToBeSentAreNot",
     [](Request& r) {
         r.id = "bob";
         r.pass = "secret";
     },
     join({"-q", "-o", "f.zip", "-L", "-H", "Accept-Language: ja,en-us"}, tail()), ""},
    {"TimeOutAndRate",
     [](Request& r) {
         r.connectTimeout = 30;
         r.limitSpeed = "100";
     },
     join({"-q", "-o", "f.zip", "-L", "-H", "Accept-Language: ja,en-us", "--connect-timeout", "30",
           "--limit-rate", "100K"},
          tail()),
     ""},
};

class CurlArgumentsDownload : public ::testing::TestWithParam<DownloadRow> {};

TEST_P(CurlArgumentsDownload, EveryValueIsOneArgumentInTheSettingsOrder) {
    Request r = base();
    GetParam().set(r);
    const CurlArguments::Command c = CurlArguments::Download(r);
    EXPECT_EQ(c.args, GetParam().args);
    EXPECT_EQ(c.config, GetParam().config);
}

INSTANTIATE_TEST_SUITE_P(Table, CurlArgumentsDownload, ::testing::ValuesIn(kDownloads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CurlArgumentsProbe, HeadAndSilentWithTheRefererBeforeTheProxy) {
    Request r = base();
    r.proxy = "px";
    r.proxyPort = 3128;
    r.referer = "http://r/";
    r.userAgent = "UA";
    r.connectTimeout = 5;
    r.cookies = {"a=1"};
    r.range = "0-10";
    r.form = "x=1";
    const CurlArguments::Command c = CurlArguments::Probe(r);
    EXPECT_EQ(c.args, (Args{"-q", "-I", "-s", "-e", "http://r/", "-x", "px:3128", "-A", "UA", "-H",
                            "Accept-Language: ja,en-us", "-K", "-", "--connect-timeout", "5",
                            "--globoff", "--url", "http://h/f.zip"}));
    EXPECT_EQ(c.config, "header = \"Cookie: a=1; \"\n");

    // The probe never follows a redirect: the engine resolves it.
    r = base();
    EXPECT_EQ(CurlArguments::Probe(r).args,
              (Args{"-q", "-I", "-s", "-H", "Accept-Language: ja,en-us", "--globoff", "--url",
                    "http://h/f.zip"}));
}

TEST(CurlArgumentsConfig, ValuesAreQuotedWithCurlsEscapes) {
    EXPECT_EQ(CurlArguments::ConfigValue("plain"), "\"plain\"");
    EXPECT_EQ(CurlArguments::ConfigValue("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(CurlArguments::ConfigValue("l1\nl2\rt\tv\v"), "\"l1\\nl2\\rt\\tv\\v\"");
    EXPECT_EQ(CurlArguments::ConfigValue(std::string("n\0ul", 4)), "\"nul\"");
    EXPECT_EQ(CurlArguments::ConfigValue("$(touch p) `x` 'y'"), "\"$(touch p) `x` 'y'\"");
}

} // namespace
