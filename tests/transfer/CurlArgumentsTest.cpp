/*
 * Compares the argument vector and the standard-input configuration that CurlArguments builds from
 * a request with texts written out in full. A download row changes a few settings of one common
 * base request, and the table test builds the command and checks both outputs whole. The probe
 * tests start from the same base, so a difference between probe and download lies in the builder
 * and not in the input. The last test pins the quoting that the configuration lines depend on.
 */
#include "transfer/CurlArguments.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;
using Request = CurlArguments::Request;

// These values come back in tail() and in the "-o f.zip" of the rows, so a change here must be
// made there too. Settings left alone keep the defaults of Request; the Plain row shows that these
// include following redirects.
Request base() {
    Request r;
    r.url = "http://h/f.zip";
    r.output = "f.zip";
    r.headerFile = "/tmp/heads";
    return r;
}

// The download's fixed tail after the options a row adds.
Args tail() {
    // --globoff stops curl from expanding brackets and braces in the URL, and --fail makes an HTTP
    // error fail the run instead of saving the error page as the file.
    return {"--globoff", "--fail", "--no-buffer", "-D", "/tmp/heads", "--url", "http://h/f.zip"};
}

// The head is taken by value, so the row's list is extended in a copy.
Args join(Args head, const Args& rest) {
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
}

// One case: what to change in the base request, and the complete output expected from it.
struct DownloadRow {
    const char* name;
    std::function<void(Request&)> set;
    Args args;
    // Empty goes together with a missing "-K -" in args: with nothing to configure, curl is not
    // told to read its standard input.
    std::string config;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be shown as
// raw bytes.
void PrintTo(const DownloadRow& row, std::ostream* os) {
    *os << row.name;
}

// The header lines the settings ask for reach curl through the configuration
// it reads on its standard input, never in the argument vector that every
// user of the machine can read: the fixed Accept-Language line as every line
// of a header set, where the user may put a token in any.
const std::string kLanguage = "header = \"Accept-Language: ja,en-us\"\n";

// kLanguage has to stay defined above this table: both are initialised at run time in the order
// they stand, and the rows copy it.
const DownloadRow kDownloads[] = {
    {"Plain", [](Request&) {}, join({"-q", "-o", "f.zip", "-L", "-K", "-"}, tail()), kLanguage},
    {"ResumeContinuesTheFile", [](Request& r) { r.resume = true; },
     join({"-q", "-C", "-", "-o", "f.zip", "-L", "-K", "-"}, tail()), kLanguage},
    // From the end the file had when its bytes were checked, not the end
    // curl finds when it starts.
    {"ResumeGoesOnFromTheCheckedEnd",
     [](Request& r) {
         // continueAt takes the place of the "-" that resume alone gives to -C.
         r.resume = true;
         r.continueAt = "150000";
     },
     join({"-q", "-C", "150000", "-o", "f.zip", "-L", "-K", "-"}, tail()), kLanguage},
    {"SegmentAsksForItsRangeAndNeverResumes",
     [](Request& r) {
         // The range wins over resume: -r is there and -C is not, though both settings are on.
         r.range = "4001-8000";
         r.resume = true;
     },
     join({"-q", "-r", "4001-8000", "-o", "f.zip", "-L", "-K", "-"}, tail()), kLanguage},
    {"SegmentNamesTheVersionOfTheFile",
     [](Request& r) {
         // The quotes belong to the entity tag and are sent with it. With If-Range a server
         // answers with the part only if the file is still that version, and otherwise with the
         // whole file.
         r.range = "4001-8000";
         r.ifRange = "\"v1\"";
     },
     join({"-q", "-r", "4001-8000", "-H", "If-Range: \"v1\"", "-o", "f.zip", "-L", "-K", "-"},
          tail()),
     kLanguage},
    {"ContinuedSegmentAppendsAndAsksItsRangeItself",
     [](Request& r) {
         // -C 4301 makes curl append to the file, but can only ask for everything from there on.
         // The Range header written by hand adds the end, 8000, so its start must equal
         // continueAt.
         r.range = "4301-8000";
         r.continueAt = "4301";
         r.ifRange = "\"v1\"";
     },
     join({"-q", "-C", "4301", "-H", "Range: bytes=4301-8000", "-H", "If-Range: \"v1\"", "-o",
           "f.zip", "-L", "-K", "-"},
          tail()),
     kLanguage},
    {"ResumeNamesTheVersionOfTheFileOnDisk",
     [](Request& r) {
         r.resume = true;
         r.ifRange = "\"v1\"";
     },
     join({"-q", "-C", "-", "-H", "If-Range: \"v1\"", "-o", "f.zip", "-L", "-K", "-"}, tail()),
     kLanguage},
    {"AnFtpVersionIsNeverSentAsIfRange",
     [](Request& r) {
         // A version of this form comes from CurlProbe::ReadFtp and is no HTTP validator, so the
         // resume keeps its -C and goes without the header.
         r.resume = true;
         r.ifRange = "ftp:20240101000000:1000";
     },
     join({"-q", "-C", "-", "-o", "f.zip", "-L", "-K", "-"}, tail()), kLanguage},
    {"NoIfRangeWithoutARangeOrResume", [](Request& r) { r.ifRange = "\"v1\""; },
     join({"-q", "-o", "f.zip", "-L", "-K", "-"}, tail()), kLanguage},
    {"FormTextIsSentRawSoAnAtSignUploadsNothing", [](Request& r) { r.form = "@/etc/passwd"; },
     join({"-q", "--data-raw", "@/etc/passwd", "-o", "f.zip", "-L", "-K", "-"}, tail()), kLanguage},
    {"RedirectsForbiddenGiveNoFollow", [](Request& r) { r.followRedirects = false; },
     join({"-q", "-o", "f.zip", "-K", "-"}, tail()), kLanguage},
    {"ProxyRefererAndAgentInTheirOrder",
     [](Request& r) {
         // Host and port are joined into the single argument px:8080.
         r.proxy = "px";
         r.proxyPort = 8080;
         r.referer = "http://r/";
         r.userAgent = "UA 1";
     },
     join({"-q", "-o", "f.zip", "-L", "-x", "px:8080", "-e", "http://r/", "-A", "UA 1", "-K", "-"},
          tail()),
     kLanguage},
    {"ARefererCarriesNoCredentials", [](Request& r) { r.referer = "http://u:p%40w@r/a/"; },
     join({"-q", "-o", "f.zip", "-L", "-e", "http://r/a/", "-K", "-"}, tail()), kLanguage},
    {"HeaderSetWithEmptyLanguageAndAcceptSlots",
     [](Request& r) {
         // Slots 2 and 3 are switched on but have no text, and give default lines instead of empty
         // ones.
         r.customHeaderCheck = true;
         r.customHeaderUse[2] = r.customHeaderUse[3] = true;
     },
     join({"-q", "-o", "f.zip", "-L", "-K", "-"}, tail()),
     kLanguage + "header = \"Accept: */*\"\n"},
    {"HeaderSetWithSlotsOffSendsNoRefererAgentOrLanguage",
     [](Request& r) {
         // With the header set on, the use flags decide. All are off here, so the referer, the
         // agent and the text of slot 3 are dropped, and "-K -" goes with them.
         r.customHeaderCheck = true;
         r.referer = "http://r/";
         r.userAgent = "UA";
         r.customHeader[3] = "Accept-Language: fr";
     },
     join({"-q", "-o", "f.zip", "-L"}, tail()), ""},
    {"EmptySlotFourIsStillSent",
     [](Request& r) {
         // Unlike slots 2 and 3, slot 4 has no default to fall back on, and its empty text is
         // passed on as it is.
         r.customHeaderCheck = true;
         r.customHeaderUse[4] = true;
     },
     join({"-q", "-o", "f.zip", "-L", "-K", "-"}, tail()), "header = \"\"\n"},
    {"BlockLinesSplitAtCRLFOnly",
     [](Request& r) {
         r.customHeaderCheck = true;
         r.customHeaderUse[7] = true;
         // Cutting at CRLF gives "X-A: 1", an empty piece and "X-B: 2\rX-C: 3". The empty piece is
         // dropped, and the lone CR is removed without ending the line, which leaves "X-B: 2X-C:
         // 3".
         r.customHeader[7] = "X-A: 1\r\n\r\nX-B: 2\rX-C: 3";
     },
     join({"-q", "-o", "f.zip", "-L", "-K", "-"}, tail()),
     "header = \"X-A: 1\"\nheader = \"X-B: 2X-C: 3\"\n"},
    {"LineBreaksNeverEndAHeaderEarly",
     [](Request& r) {
         // Line breaks are taken out and the rest is joined, so the text after them stays part of
         // the same value and never becomes a header of its own. Slot 1 is on because the referer
         // needs it once the set is in use.
         r.referer = "http://r/\r\nX-Evil: 1";
         r.customHeaderCheck = true;
         r.customHeaderUse[1] = r.customHeaderUse[5] = true;
         r.customHeader[5] = "X-Ok: 1\nX-Evil: 2";
     },
     join({"-q", "-o", "f.zip", "-L", "-e", "http://r/X-Evil: 1", "-K", "-"}, tail()),
     "header = \"X-Ok: 1X-Evil: 2\"\n"},
    {"AHeaderThatWouldReadALocalFileIsLeftOut",
     [](Request& r) {
         // curl takes a header value that begins with @ as the name of a file to read headers
         // from. Only the leading @ matters: the one inside a@b stays.
         r.customHeaderCheck = true;
         r.customHeaderUse[4] = r.customHeaderUse[6] = true;
         r.customHeader[4] = "@/etc/passwd";
         r.customHeader[6] = "X-Mail: a@b";
     },
     join({"-q", "-o", "f.zip", "-L", "-K", "-"}, tail()), "header = \"X-Mail: a@b\"\n"},
    {"NoHeaderAsksForACompressedBody",
     [](Request& r) {
         // curl stores a body as it arrives unless told to decompress it, so a compressed answer
         // would end up in the file still encoded. The line is dropped from a single slot and from
         // a block alike, whatever its letter case.
         r.customHeaderCheck = true;
         r.customHeaderUse[4] = r.customHeaderUse[7] = true;
         r.customHeader[4] = "Accept-Encoding: gzip,deflate";
         r.customHeader[7] = "X-A: 1\r\naccept-encoding: br";
     },
     join({"-q", "-o", "f.zip", "-L", "-K", "-"}, tail()), "header = \"X-A: 1\"\n"},
    // The lines of a set hold whatever the user put there: a token, a
    // session cookie, a key under a name of its own.
    {"TheSetsLinesNeverStandInTheArguments",
     [](Request& r) {
         r.customHeaderCheck = true;
         r.customHeaderUse[4] = r.customHeaderUse[7] = true;
         r.customHeader[4] = "X-Api-Key: k3y";
         r.customHeader[7] = "Authorization: Bearer T0k\r\nCookie: session=s3ss";
     },
     join({"-q", "-o", "f.zip", "-L", "--max-redirs", "0", "-K", "-"}, tail()),
     "header = \"X-Api-Key: k3y\"\nheader = \"Authorization: Bearer T0k\"\n"
     "header = \"Cookie: session=s3ss\"\n"},
    {"CredentialLinesOfTheSetStopCurlAtARedirect",
     [](Request& r) {
         // -L stays, but --max-redirs 0 makes curl fail at the first redirect instead of following
         // it. The Authorization line causes this: a block of plain lines, as in
         // BlockLinesSplitAtCRLFOnly, adds no limit.
         r.customHeaderCheck = true;
         r.customHeaderUse[7] = true;
         r.customHeader[7] = "X-A: 1\r\nAuthorization: Bearer T";
     },
     join({"-q", "-o", "f.zip", "-L", "--max-redirs", "0", "-K", "-"}, tail()),
     "header = \"X-A: 1\"\nheader = \"Authorization: Bearer T\"\n"},
    // The proxy's password is for a proxy alone: without one it goes
    // nowhere, and is no reason to stop at a redirect.
    {"WithoutAProxyItsPasswordGoesNowhere",
     [](Request& r) {
         r.customHeaderCheck = true;
         r.customHeaderUse[7] = true;
         r.customHeader[7] = "X-A: 1\r\nProxy-Authorization: Basic P";
     },
     join({"-q", "-o", "f.zip", "-L", "-K", "-"}, tail()), "header = \"X-A: 1\"\n"},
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
         // This holds back credentials meant for the origin; the proxy's line is still sent.
         r.customCredentials = false;
     },
     join({"-q", "-o", "f.zip", "-L", "-x", "127.0.0.1:8080", "-K", "-"}, tail()),
     "header = \"X-A: 1\"\nproxy-header = \"Proxy-Authorization: Basic P\"\n"},
    {"OffTheFirstOriginTheSetsCredentialLinesStayBehind",
     [](Request& r) {
         // The Cookie in slot 4 and the Authorization line in the block both go, while X-A stays.
         // As no credential line is left, --max-redirs 0 is not needed either.
         r.customHeaderCheck = true;
         r.customHeaderUse[4] = r.customHeaderUse[7] = true;
         r.customHeader[4] = "Cookie: s=4";
         r.customHeader[7] = "X-A: 1\r\nAuthorization: Bearer T";
         r.customCredentials = false;
     },
     join({"-q", "-o", "f.zip", "-L", "-K", "-"}, tail()), "header = \"X-A: 1\"\n"},
    {"CookiesAndCredentialsGoToStandardInput",
     [](Request& r) {
         // The cookies share one header line, each followed by "; ", the last one too. In the
         // password the quote, the backslash and the line feed are escaped, while the colon stays:
         // curl splits user and password at the first colon only.
         r.cookies = {"a=1", "b=\"2\"", "c=3"};
         r.sendCredentials = true;
         r.id = "bob";
         r.pass = "p\"a:s\\s\nx";
     },
     // The account goes: each redirect is followed by the engine, with the
     // account kept for where it leads.
     join({"-q", "-o", "f.zip", "-L", "--max-redirs", "0", "-K", "-"}, tail()),
     kLanguage +
         "header = \"Cookie: a=1; b=\\\"2\\\"; c=3; \"\nuser = \"bob:p\\\"a:s\\\\s\\nx\"\n"},
    {"CredentialsNotToBeSentAreNot",
     [](Request& r) {
         // An account alone is not enough: sendCredentials was left unset, so there is no user
         // line and no redirect limit.
         r.id = "bob";
         r.pass = "secret";
     },
     join({"-q", "-o", "f.zip", "-L", "-K", "-"}, tail()), kLanguage},
    {"TimeOutAndRate",
     [](Request& r) {
         // These two options follow "-K -", and the speed gets the suffix K.
         r.connectTimeout = 30;
         r.limitSpeed = "100";
     },
     join({"-q", "-o", "f.zip", "-L", "-K", "-", "--connect-timeout", "30", "--limit-rate", "100K"},
          tail()),
     kLanguage},
};

class CurlArgumentsDownload : public ::testing::TestWithParam<DownloadRow> {};

TEST_P(CurlArgumentsDownload, EveryValueIsOneArgumentInTheSettingsOrder) {
    Request r = base();
    GetParam().set(r);
    const CurlArguments::Command c = CurlArguments::Download(r);
    // Whole vectors are compared, so a changed order or an extra argument fails as well.
    EXPECT_EQ(c.args, GetParam().args);
    EXPECT_EQ(c.config, GetParam().config);
}

// Row names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CurlArgumentsDownload, ::testing::ValuesIn(kDownloads),
                         [](const auto& info) { return std::string(info.param.name); });

// -I asks for the headers alone, and -s with -S silences the progress display but keeps error
// messages.
TEST(CurlArgumentsProbe, HeadAndSilentWithTheRefererBeforeTheProxy) {
    Request r = base();
    r.proxy = "px";
    r.proxyPort = 3128;
    r.referer = "http://r/";
    r.userAgent = "UA";
    r.connectTimeout = 5;
    r.cookies = {"a=1"};
    // Range and form are set to show that the probe leaves them out.
    r.range = "0-10";
    r.form = "x=1";
    const CurlArguments::Command c = CurlArguments::Probe(r);
    EXPECT_EQ(c.args,
              (Args{"-q", "-I", "-s", "-S", "-e", "http://r/", "-x", "px:3128", "-A", "UA", "-K",
                    "-", "--connect-timeout", "5", "--globoff", "--url", "http://h/f.zip"}));
    EXPECT_EQ(c.config, kLanguage + "header = \"Cookie: a=1; \"\n");

    // The probe never follows a redirect: the engine resolves it.
    r = base();
    EXPECT_EQ(CurlArguments::Probe(r).args,
              (Args{"-q", "-I", "-s", "-S", "-K", "-", "--globoff", "--url", "http://h/f.zip"}));
}

// The probe asks with the same lines as the download, and they reach curl
// the same way: the set's secrets never stand in its arguments either.
TEST(CurlArgumentsProbe, TheSetsLinesGoToStandardInputAsForTheDownload) {
    Request r = base();
    r.customHeaderCheck = true;
    r.customHeaderUse[7] = true;
    // The base request has no proxy, so the last of these lines must not appear. There is no
    // --max-redirs either, as the probe has no -L to limit.
    r.customHeader[7] = "Authorization: Bearer T0k\r\nCookie: session=s3ss\r\n"
                        "Proxy-Authorization: Basic P";
    const CurlArguments::Command c = CurlArguments::Probe(r);
    EXPECT_EQ(c.args,
              (Args{"-q", "-I", "-s", "-S", "-K", "-", "--globoff", "--url", "http://h/f.zip"}));
    EXPECT_EQ(c.config, "header = \"Authorization: Bearer T0k\"\n"
                        "header = \"Cookie: session=s3ss\"\n");
    EXPECT_EQ(c.config, CurlArguments::Download(r).config);
}

TEST(CurlArgumentsConfig, ValuesAreQuotedWithCurlsEscapes) {
    EXPECT_EQ(CurlArguments::ConfigValue("plain"), "\"plain\"");
    EXPECT_EQ(CurlArguments::ConfigValue("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // A raw line feed would end the configuration line in the middle of the value.
    EXPECT_EQ(CurlArguments::ConfigValue("l1\nl2\rt\tv\v"), "\"l1\\nl2\\rt\\tv\\v\"");
    // The length is given because the literal would otherwise end at the NUL, which the quoting
    // drops.
    EXPECT_EQ(CurlArguments::ConfigValue(std::string("n\0ul", 4)), "\"nul\"");
    // No escape is needed for these: curl reads the text itself, and shell syntax means nothing to
    // it.
    EXPECT_EQ(CurlArguments::ConfigValue("$(touch p) `x` 'y'"), "\"$(touch p) `x` 'y'\"");
}

} // namespace
