/*
 * Checks how scripts translate a URL, first stage by stage and then as a whole walk over fetched
 * pages. The tests put table rows straight into the settings. Stage 1 tries the rows in order
 * until a script claims the URL by setting S_ScriptCheck; a later stage is found by script name
 * and stage number. Both return the printed text and pass everything else through reference
 * arguments, which the fixtures hold as fields. TranslationChain joins the two, fetching a page
 * before a later stage runs.
 */
#include "ScriptTestEnvironment.h"
#include "TestPageFetcher.h"

#include "common/LogWindowFeed.h"
#include "scripts/SplitDownloadTarget.h"
#include "scripts/TranslationChain.h"
#include "scripts/TranslationLoader.h"
#include "scripts/URLTranslationRunners.h"
#include "settings/prefa.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using scripts_test::ScriptTestEnvironment;

// Builds a table row as the loader would: the file name in column 0 and stage k in column k. There
// may be at most ten stages, as the array has eleven places; those not given stay empty.
std::array<std::string, 11> row(const std::string& file, std::vector<std::string> stages) {
    std::array<std::string, 11> r;
    r[0] = file;
    for (std::size_t k = 0; k < stages.size(); ++k)
        r[k + 1] = stages[k];
    return r;
}

// Counts the two calls a script can cause in a download window through S_SplitDownload.
class WindowSpy : public SplitDownloadTarget {
public:
    void SetItijiBunkatsuDLStop() override { ++stops; }
    void TickSplitDownload() override { ++ticks; }
    int stops = 0;
    int ticks = 0;
};

// The variables a download window hands to stage 1, with values that show
// whether the runner wrote them.
struct Stage1 {
    bool sourceGetCheck = true;
    std::string fileName = "keep-name";
    std::string scriptName = "keep-script";
    int splitNo = 77;
    std::string container = "keep-container";
    bool headerCheck = true;
    std::string formText = "keep-form";
    std::string referer = "keep-referer";
    // The empty entry in the middle shows whether the list was written back: a list that was left
    // alone still has it, a rewritten one does not.
    std::vector<std::string> cookies{"c1", "", "c2"};
    WindowSpy window;

    // The fields go in by reference, so after the call they hold the runner's results, and a
    // second call starts from those.
    std::string run(const std::string& url, bool withWindow = true) {
        return myglobal::MG_ScriptURLTranslation(url, sourceGetCheck, fileName, scriptName, splitNo,
                                                 container, headerCheck, formText,
                                                 withWindow ? &window : nullptr, referer, cookies);
    }
    bool untouched() const {
        return sourceGetCheck && fileName == "keep-name" && scriptName == "keep-script" &&
               splitNo == 77 && container == "keep-container" && headerCheck &&
               formText == "keep-form" && referer == "keep-referer" &&
               cookies == std::vector<std::string>{"c1", "", "c2"} && window.stops == 0 &&
               window.ticks == 0;
    }
};

// A script that sets every output but does not claim the URL.
const char* const kMeddler = "S_SourceGetCheck = true; S_DownloadFileName = 'n'; S_SplitNo = 2;\n"
                             "S_Container = 'c'; S_HeaderCheck = true; S_FormText = 'f';\n"
                             "S_Referer = 'r'; S_WindowCookie = ['w']; S_DownloadInterval = 9;\n"
                             "S_SplitDownload = 1; S_DebugHTTPLog = true; Print('meddled');";

// The environment and the variables are new for each test, so nothing a script wrote reaches the
// next one.
class Stage1Test : public ::testing::Test {
protected:
    ScriptTestEnvironment env;
    Stage1 s;
};

TEST_F(Stage1Test, AnEmptyTableChangesNothing) {
    env.pref->DownloadInterval = 3;
    EXPECT_EQ(s.run("http://h/x"), "http://h/x");
    EXPECT_TRUE(s.untouched());
    EXPECT_EQ(env.pref->DownloadInterval, 3);
}

TEST_F(Stage1Test, AScriptThatDoesNotClaimChangesNothing) {
    env.pref->DownloadInterval = 3;
    // The first script prints and sets outputs but makes no claim, so both its text and its
    // outputs are dropped. The second row has an empty first stage and cannot claim either.
    env.pref->ScriptURLTranslation = {row("a.usc", {kMeddler}), row("b.usc", {""})};
    EXPECT_EQ(s.run("http://h/x"), "http://h/x");
    EXPECT_TRUE(s.untouched());
    EXPECT_EQ(env.pref->DownloadInterval, 3);
    EXPECT_FALSE(env.pref->DebugHTTPLog);
}

TEST_F(Stage1Test, TheFirstClaimWinsAndLaterScriptsNeverRun) {
    // The script in second.usc throws when it runs, so the empty error log below shows that it was
    // not reached. The text printed by skip.usc is dropped because it makes no claim.
    env.pref->ScriptURLTranslation = {
        row("skip.usc", {"Print('not claimed');"}),
        row("empty.usc", {""}),
        row("First.usc", {"S_ScriptCheck = true; Print('first ' + S_OriginalURL);"}),
        row("second.usc", {"S_ScriptCheck = true; throw new Error('ran');"}),
    };
    EXPECT_EQ(s.run("http://h/x"), "first http://h/x");
    EXPECT_EQ(s.scriptName, "First.usc");
    EXPECT_TRUE(ScriptTestEnvironment::ErrorMessages().empty());
}

TEST_F(Stage1Test, AClaimWritesEveryOutput) {
    // The number 1 counts as a claim just as true does.
    env.pref->ScriptURLTranslation = {row("a.usc", {std::string(kMeddler) + "S_ScriptCheck = 1;"})};
    EXPECT_EQ(s.run("http://h/x"), "meddled");
    EXPECT_EQ(s.scriptName, "a.usc");
    EXPECT_TRUE(s.sourceGetCheck);
    EXPECT_EQ(s.fileName, "n");
    EXPECT_EQ(s.splitNo, 2);
    EXPECT_EQ(s.container, "c");
    EXPECT_TRUE(s.headerCheck);
    EXPECT_EQ(s.formText, "f");
    EXPECT_EQ(s.referer, "r");
    EXPECT_EQ(s.cookies, std::vector<std::string>{"w"});
    EXPECT_EQ(env.pref->DownloadInterval, 9);
    EXPECT_TRUE(env.pref->DebugHTTPLog);
    // S_SplitDownload = 1 in the script asks the window to stop; the value 2 is the one that ticks
    // it.
    EXPECT_EQ(s.window.stops, 1);
}

TEST_F(Stage1Test, AClaimOverwritesWithEmptyValues) {
    env.pref->DownloadInterval = 3;
    // The script sets only the claim, the interval and the text. The outputs it left alone are
    // still written with their empty starting values, so "keep-name" becomes "" and 77 becomes 0.
    env.pref->ScriptURLTranslation = {
        row("a.usc", {"S_ScriptCheck = true; S_DownloadInterval = 0; Print('u');"})};
    EXPECT_EQ(s.run("http://h/x"), "u");
    EXPECT_FALSE(s.sourceGetCheck);
    EXPECT_EQ(s.fileName, "");
    EXPECT_EQ(s.splitNo, 0);
    EXPECT_EQ(s.formText, "");
    EXPECT_EQ(s.referer, "");
    // The script saw the store without its empty entry and left the list as
    // it came: the store loses its empty entry.
    EXPECT_EQ(s.cookies, (std::vector<std::string>{"c1", "c2"}));
    // An interval of 0 does not replace the user's setting.
    EXPECT_EQ(env.pref->DownloadInterval, 3);
}

TEST_F(Stage1Test, AClaimThatEmptiesTheCookieListKeepsTheStore) {
    // MS_WindowCookieRedim(-1) empties the script's list. Stage 1 does not write an empty list
    // back, so the store keeps its three entries, the empty one included. A later stage behaves
    // differently and does empty the list.
    env.pref->ScriptURLTranslation = {
        row("a.usc", {"S_ScriptCheck = true; MS_WindowCookieRedim(-1); Print('u');"})};
    s.run("http://h/x");
    EXPECT_EQ(s.cookies, (std::vector<std::string>{"c1", "", "c2"}));
}

TEST_F(Stage1Test, AClaimWithoutPrintIsLoggedAndLeavesTheDebugSwitch) {
    env.pref->ScriptURLTranslation = {
        row("a.usc", {"S_ScriptCheck = true; S_DebugHTTPLog = true; S_Referer = 'r';"})};
    // A claim without a Print still counts: the answer is empty and the failure is logged, but the
    // script name and referer are written all the same.
    EXPECT_EQ(s.run("http://h/日本"), "");
    EXPECT_EQ(s.scriptName, "a.usc");
    EXPECT_EQ(s.referer, "r");
    EXPECT_FALSE(env.pref->DebugHTTPLog);
    EXPECT_EQ(ScriptTestEnvironment::ErrorMessages(),
              std::vector<std::string>{"URL Translation Error - http://h/日本"});
}

TEST_F(Stage1Test, StageOneSeesTheURLOnlyAsOriginalURL) {
    env.pref->ScriptURLTranslation = {
        row("a.usc",
            {"S_ScriptCheck = true; Print('[' + Input('GetURL') + '][' + S_OriginalURL + '][' +\n"
             "S_WindowCookie.join(',') + '][' + S_Source + S_SourceURL + S_Container + ']');"})};
    // The brackets show what is empty: Input('GetURL') and the page variables have no value yet,
    // as no page has been fetched. The cookie list arrives without its empty entry.
    EXPECT_EQ(s.run("http://h/x"), "[][http://h/x][c1,c2][]");
}

TEST_F(Stage1Test, SplitDownloadReachesOnlyAGivenWindow) {
    env.pref->ScriptURLTranslation = {
        row("a.usc", {"S_ScriptCheck = true; S_SplitDownload = 2; Print('u');"})};
    s.run("http://h/x");
    EXPECT_EQ(s.window.ticks, 1);
    s.run("http://h/x", false);
    // Without a window the value 2 has nothing to act on, so the count stays at 1.
    EXPECT_EQ(s.window.ticks, 1);
    env.pref->ScriptURLTranslation = {
        row("a.usc", {"S_ScriptCheck = true; S_SplitDownload = 3; Print('u');"})};
    s.run("http://h/x");
    // The value 3 neither stops nor ticks, so the sum is still the one tick from the first run.
    EXPECT_EQ(s.window.ticks + s.window.stops, 1);
}

TEST_F(Stage1Test, TwoURLsWithTwoNames) {
    // The doubled backslash leaves the escape to the script, which makes a carriage return of it.
    // URLs and names come back as one string each, in matching order, and the runner does not cut
    // them.
    env.pref->ScriptURLTranslation = {row("a.usc", {"S_ScriptCheck = true;\n"
                                                    "S_DownloadFileName = 'one.jpg\\rtwo.jpg';\n"
                                                    "Print('http://h/1\\rhttp://h/2');"})};
    EXPECT_EQ(s.run("http://h/x"), "http://h/1\rhttp://h/2");
    EXPECT_EQ(s.fileName, "one.jpg\rtwo.jpg");
}

// ------------------------------------------------------------ later stages

class TranslationFeedSpy : public LogWindowFeed {
public:
    void AppendErrorLine(const std::string&) override {}
    void MP_LogList(const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&) override {}
    void ScrollHistoryToEnd() override {}
    // Only printed text is recorded; the other calls of the feed do nothing here.
    void MP_print(const std::string& text) override { printed.push_back(text); }
    std::vector<std::string> printed;
};

// Holds the arguments of a later stage. splitNo is the stage to run on the way in and the stage
// the script asks for next on the way out.
struct StageN {
    std::string source = "<html>page</html>";
    std::string url = "http://h/page";
    std::string fileName = "keep-name";
    std::string scriptName = "a.usc";
    bool sourceGetCheck = true;
    int splitNo = 2;
    std::string originalURL = "http://h/orig";
    std::string container = "carried";
    std::string redirectURL = "http://h/final";
    bool headerCheck = false;
    std::string formText = "keep-form";
    std::vector<std::string> cookies{"k1", "", "k2"};
    std::string cookie = "sid=1; ";
    std::string referer;
    WindowSpy window;

    std::string run() {
        return myglobal::MG_ScriptGetSource(
            source, url, fileName, scriptName, sourceGetCheck, splitNo, originalURL, container,
            redirectURL, headerCheck, formText, cookies, cookie, referer, &window);
    }
};

class LaterStageTest : public ::testing::Test {
protected:
    ScriptTestEnvironment env;
    StageN s;
};

TEST_F(LaterStageTest, TheNamedStageSeesThePageAndItsCarriedState) {
    // The row A.USC matches "a.usc", so the letter case of the name does not count, and the first
    // matching row is used even though another one follows.
    env.pref->ScriptURLTranslation = {
        row("other.usc", {"", "Print('wrong script');"}),
        row("A.USC", {"Print('stage 1');",
                      "Print([S_Source, S_SourceURL, Input('GetURL'), S_SourceRedirectURL,\n"
                      "  S_OriginalURL, S_Container, S_HeaderCheck, S_Cookie, S_Referer,\n"
                      "  S_SplitNo, S_FormText, S_WindowCookie.join(','),\n"
                      "  S_ScriptCheck].join('|'));"}),
        row("a.usc", {"", "Print('second row of the name');"}),
    };
    // S_Referer and S_FormText start empty and S_SplitNo starts at 0, although the stage was
    // called with number 2 and "keep-form". The container, the cookies and the page data are
    // handed in.
    EXPECT_EQ(s.run(), "<html>page</html>|http://h/page|http://h/page|http://h/final|"
                       "http://h/orig|carried|false|sid=1; ||0||k1,k2|false");
    // Outputs from the stage's starting values.
    EXPECT_FALSE(s.sourceGetCheck);
    // A stage that does not set S_SplitNo names no stage to follow.
    EXPECT_EQ(s.splitNo, 0);
    // The file name survives when the script does not set it, unlike in stage 1, where it is
    // overwritten with an empty text.
    EXPECT_EQ(s.fileName, "keep-name");
    EXPECT_EQ(s.container, "carried");
    EXPECT_EQ(s.formText, "");
    EXPECT_EQ(s.cookie, "sid=1; ");
    EXPECT_EQ(s.cookies, (std::vector<std::string>{"k1", "k2"}));
}

TEST_F(LaterStageTest, OutputsComeBack) {
    env.pref->ScriptURLTranslation = {
        row("a.usc", {"", "S_SourceGetCheck = true; S_SplitNo = 3; S_Container += '+';\n"
                          "S_HeaderCheck = true; S_FormText = 'q=1'; S_Cookie = 'x=2; ';\n"
                          "S_Referer = S_SourceURL; S_DownloadFileName = 'f.bin';\n"
                          "MS_WindowCookieRedim(-1); S_SplitDownload = 1; Print('next');"})};
    EXPECT_EQ(s.run(), "next");
    EXPECT_TRUE(s.sourceGetCheck);
    EXPECT_EQ(s.splitNo, 3);
    // The script appended to the container it was given, so "carried" becomes "carried+".
    EXPECT_EQ(s.container, "carried+");
    EXPECT_TRUE(s.headerCheck);
    EXPECT_EQ(s.formText, "q=1");
    EXPECT_EQ(s.cookie, "x=2; ");
    EXPECT_EQ(s.referer, "http://h/page");
    EXPECT_EQ(s.fileName, "f.bin");
    // Here the emptied list is written back, so a later stage can remove the cookies it was given.
    EXPECT_TRUE(s.cookies.empty());
    EXPECT_EQ(s.window.stops, 1);
}

TEST_F(LaterStageTest, NoSuchScriptOrStageGivesThePageURL) {
    env.pref->ScriptURLTranslation = {row("a.usc", {"Print('1');", "Print('2');"})};
    s.scriptName = "gone.usc";
    // A missing script is no error: the page's own URL is the answer, and the outputs are reset as
    // if a stage had run without setting them.
    EXPECT_EQ(s.run(), "http://h/page");
    EXPECT_FALSE(s.sourceGetCheck);
    EXPECT_EQ(s.splitNo, 0);
    EXPECT_EQ(s.formText, "");
    EXPECT_EQ(s.container, "carried");

    // A new set of variables is needed, as the first run has changed those of s. Stage 3 is within
    // the range but empty in the row, and gives the same result as a missing script.
    StageN t;
    t.splitNo = 3;
    EXPECT_EQ(t.run(), "http://h/page");
    EXPECT_EQ(t.splitNo, 0);
}

TEST_F(LaterStageTest, StageNumbersOutsideOneToTenAreRefused) {
    env.pref->ScriptURLTranslation = {row("a.usc", {"Print('1');", "Print('2');"})};
    // 0 and 11 lie just outside the allowed range, -1 and 1000 further out. They are refused
    // before any output is touched, so the variables keep their values; a missing stage within the
    // range resets them instead.
    for (int stage : {0, 11, -1, 1000}) {
        StageN t;
        t.splitNo = stage;
        EXPECT_EQ(t.run(), "") << stage;
        EXPECT_EQ(t.splitNo, stage);
        EXPECT_TRUE(t.sourceGetCheck);
        EXPECT_EQ(t.formText, "keep-form");
        EXPECT_EQ(t.cookies, (std::vector<std::string>{"k1", "", "k2"}));
    }
    const auto messages = ScriptTestEnvironment::ErrorMessages();
    // One message for each refused number, in the order of the loop. This must hold before the
    // entries below are read by index.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "Error <MG_ScriptGetSource> stage 0 of a.usc");
    EXPECT_EQ(messages[1], "Error <MG_ScriptGetSource> stage 11 of a.usc");
}

TEST_F(LaterStageTest, AStageCanConvertAShiftJisPage) {
    env.pref->ScriptURLTranslation = {
        row("a.usc", {"", "Print(MS_ConvertEncoding(S_Source, 'ShiftJIS'));"})};
    // These four bytes are the two characters 日本 in Shift_JIS. They reach the script unchanged,
    // and the script itself chooses the encoding.
    s.source = "\x93\xFA\x96\x7B";
    EXPECT_EQ(s.run(), "日本");
}

TEST_F(LaterStageTest, DebugSourcePrintsTheBlockAfterTheRun) {
    TranslationFeedSpy feed;
    LogModule::SetLogWindow(&feed);
    env.pref->ScriptURLTranslation = {row("a.usc", {"", "S_DebugSource = true; Print('u');"})};
    s.run();
    // The feed is a local of this test, so the log must let go of it before the test ends.
    LogModule::SetLogWindow(nullptr);
    // The whole block comes as one text with carriage returns between its lines: a rule, the
    // script name, the page URL and the page source.
    EXPECT_EQ(feed.printed,
              std::vector<std::string>{"---DebugSource---------------------------------------\r"
                                       "a.usc\rURL: http://h/page\r<html>page</html>"});
}

// -------------------------------------------------------- the whole walk

std::string translatedPage(const std::string& body, const std::string& headers = "") {
    // Content-Length is taken from the body, so "again" gives 5. Extra headers must end in their
    // own line break, since the blank line that closes the header block follows them directly.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// Runs the chain against a local server with real fetches. The store belongs to the fixture, so a
// test can fill it before the walk and look at it afterwards.
class TranslationWalkTest : public ::testing::Test {
protected:
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
    // Returns an empty value if the walk has not finished within 20 seconds, so a test has to
    // check the result before using it.
    std::optional<TranslationChain::Outcome> walk(const std::string& url) {
        TranslationChain chain(fetcher, store, &window);
        std::optional<TranslationChain::Outcome> outcome;
        // Set before Start, because the chain can finish while Start is still running.
        chain.Finished = [&](const TranslationChain::Outcome& o) {
            outcome = o;
        };
        chain.Start(url);
        bm::test::spinUntil([&] { return outcome.has_value(); }, 20000);
        return outcome;
    }

    ScriptTestEnvironment env;
    bm::test::ScriptedServer server;
    scripts_test::TestPageFetcher fetcher;
    std::vector<std::string> store;
    WindowSpy window;
};

TEST_F(TranslationWalkTest, AURLNoScriptClaimsComesBackAsItIs) {
    // The table is empty, so no page is fetched and the URL comes back as the only item.
    const auto outcome = walk("http://h/x");
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->Claimed);
    ASSERT_EQ(outcome->Items.size(), 1u);
    EXPECT_EQ(outcome->Items[0].URL, "http://h/x");
}

TEST_F(TranslationWalkTest, AStageThatNamesItselfIsStoppedAfterTheCap) {
    ASSERT_NE(server.port(), 0);
    server.setDefaultCase({"loop", {translatedPage("again")}});
    // Stage 2 asks for stage 2 again with the same page URL, so the walk would go on without end
    // if the chain did not count its fetches.
    env.pref->ScriptURLTranslation = {
        row("loop.usc", {"S_ScriptCheck = true; S_SourceGetCheck = true; S_SplitNo = 2;\n"
                         "Print(S_OriginalURL);",
                         "S_SourceGetCheck = true; S_SplitNo = 2; Print(S_SourceURL);"})};
    const auto outcome = walk(base() + "/loop");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->Claimed);
    EXPECT_TRUE(outcome->Failed);
    // A walk stopped at the cap yields no item at all, not even the last URL printed.
    EXPECT_TRUE(outcome->Items.empty());
    EXPECT_EQ(outcome->Fetches, TranslationChain::kMaxFetches);
    // The server's count confirms that the chain stopped before sending another request.
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(TranslationChain::kMaxFetches));
    EXPECT_EQ(ScriptTestEnvironment::ErrorMessages(),
              std::vector<std::string>{"URL Translation Error - " + base() +
                                       "/loop : more than 16 pages"});
}

TEST_F(TranslationWalkTest, ALaterStageReplacesOnlyTheCookiesItWasGiven) {
    ASSERT_NE(server.port(), 0);
    server.enqueue({"page", {translatedPage("<p>x</p>")}});
    // A store entry is a URL, the character 1 and the cookie text. Of these three, only the first
    // belongs to the page's host; the second belongs to another host, and the last is empty.
    store = {base() + "/a/start\x01sid=old; path=/a/", "http://other.example/\x01keep=1", ""};
    env.pref->ScriptURLTranslation = {
        row("c.usc", {"S_ScriptCheck = true; S_SourceGetCheck = true; S_SplitNo = 2;\n"
                      "Print(S_OriginalURL.replace('/start', '/page#frag'));",
                      "S_WindowCookie = [S_SourceURL + '\\u0001sid=new'];\n"
                      "Print(S_SourceURL + '.bin');"})};
    const auto outcome = walk(base() + "/a/start");
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->Failed);
    ASSERT_EQ(outcome->Items.size(), 1u);
    // S_SourceURL has lost the "#frag" that stage 1 printed, so adding ".bin" gives /a/page.bin.
    EXPECT_EQ(outcome->Items[0].URL, base() + "/a/page.bin");
    ASSERT_EQ(fetcher.requests.size(), 1u);
    // The fragment is cut off before the fetch, as it is no part of what a server is asked for.
    EXPECT_EQ(fetcher.requests[0].URL, base() + "/a/page");
    EXPECT_EQ(fetcher.requests[0].Cookies,
              std::vector<std::string>{base() + "/a/start\x01sid=old; path=/a/"});
    ASSERT_TRUE(server.waitForRequests(1, 5000));
    // The entry was handed over with its path, but only "sid=old" goes into the header.
    EXPECT_NE(server.requests()[0].find("Cookie: sid=old\r\n"), std::string::npos);
    // The stage was given one cookie and put a new one in its place. The other host's entry was
    // not shown to the script and stays, the new entry goes to the end, and the empty one is gone.
    EXPECT_EQ(store, (std::vector<std::string>{"http://other.example/\x01keep=1",
                                               base() + "/a/page\x01sid=new"}));
}

class FailingFetcher : public PageSourceFetcher {
public:
    void Fetch(const PageSourceRequest&,
               std::function<void(const PageSourceReply&)> done) override {
        // Calls done before Fetch returns, with a reply that was never filled in. This tests the
        // chain with an answer that arrives inside its own call.
        done(PageSourceReply{});
    }
    void Cancel() override {}
};

TEST(TranslationChainTest, AFailedFetchEndsWithoutURL) {
    ScriptTestEnvironment env;
    // Only S_HeaderCheck is set, not S_SourceGetCheck. The one fetch counted below shows that this
    // alone is enough for the chain to ask for a page before stage 2.
    env.pref->ScriptURLTranslation = {
        row("a.usc", {"S_ScriptCheck = true; S_HeaderCheck = true; S_SplitNo = 2; Print('u');",
                      "Print('never');"})};
    FailingFetcher fetcher;
    std::vector<std::string> store;
    TranslationChain chain(fetcher, store);
    std::optional<TranslationChain::Outcome> outcome;
    chain.Finished = [&](const TranslationChain::Outcome& o) {
        outcome = o;
    };
    chain.Start("http://h/x");
    // No waiting is needed here, since the fetcher answers at once and Finished is called during
    // Start.
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->Claimed);
    EXPECT_TRUE(outcome->Failed);
    EXPECT_EQ(outcome->Fetches, 1);
}

TEST(TranslationChainTest, LinesAcceptEveryLineBreak) {
    using V = std::vector<std::string>;
    // The pair of carriage return and line feed counts as one break, so no empty line appears
    // between b and c.
    EXPECT_EQ(TranslationChain::Lines("a\rb\r\nc\nd"), (V{"a", "b", "c", "d"}));
    // A break at the end adds no empty line, while an empty line in the middle is kept, so later
    // lines hold their positions.
    EXPECT_EQ(TranslationChain::Lines("a\r"), V{"a"});
    EXPECT_EQ(TranslationChain::Lines("a\r\rb"), (V{"a", "", "b"}));
    EXPECT_EQ(TranslationChain::Lines(""), V{""});
}

} // namespace
