// The page-source thread with fake windows, sockets and a fake script stage:
// the wait for a free socket, the request it configures, and what a stage's
// result does to the window.
#include "net/SoceGetThread.h"
#include "common/RandomProxy.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include "SoceGetFakes.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using bm::test::FakeWindowM;
using bm::test::FakeWindowS;
using bm::test::spinUntil;

// What the fake stage leaves, and what it was given.
struct FakeStage {
    // The fields down to leaveCookies are set by a test before the page arrives; those after it
    // are filled by the runner at each run.
    std::string result;
    std::string fileNames;
    bool fetchAgain = false;
    bool headOnly = false;
    int splitNo = 0;
    std::string container;
    std::string formText;
    std::string referer;
    std::string cookie;
    // Not set, the window's cookies stay as the stage got them. An empty list is something else:
    // the stage then leaves no cookie at all.
    std::optional<std::vector<std::string>> leaveCookies;

    int runs = 0;
    std::vector<std::string> sawCookies;
    std::string sawCookieText;
    std::string sawSource;
    std::string sawRedirectURL;
};

// The stage runner is replaced for the length of each test, so a test decides what the script
// would have answered by filling `stage`, and reads from it what the thread handed over.
class PageSourceThread : public ::testing::Test {
protected:
    void SetUp() override {
        SoceGetThread::SetStageRunner(
            [this](const std::string& source, const std::string&, std::string& fileNames,
                   const std::string&, bool& fetchAgain, int& splitNo, const std::string&,
                   std::string& container, const std::string& redirectURL, bool& headOnly,
                   std::string& formText, std::vector<std::string>& windowCookies,
                   std::string& cookie, std::string& referer, SplitDownloadTarget*) {
                ++stage.runs;
                stage.sawSource = source;
                stage.sawRedirectURL = redirectURL;
                // Copied before leaveCookies is written over the same list below; the other way
                // round the test would see its own values.
                stage.sawCookies = windowCookies;
                stage.sawCookieText = cookie;
                fileNames = stage.fileNames;
                fetchAgain = stage.fetchAgain;
                headOnly = stage.headOnly;
                splitNo = stage.splitNo;
                container = stage.container;
                formText = stage.formText;
                referer = stage.referer;
                // The cookie goes in and comes out through one argument, so an empty value here
                // means that the stage leaves the text it was given.
                if (!stage.cookie.empty())
                    cookie = stage.cookie;
                if (stage.leaveCookies)
                    windowCookies = *stage.leaveCookies;
                return stage.result;
            });
    }
    // The runner holds `this` and is static, so it must not outlive the fixture.
    void TearDown() override { SoceGetThread::SetStageRunner(nullptr); }

    // A thread of `window` with the script state of a running translation.
    template <typename W> std::shared_ptr<SoceGetThread> threadOf(W& window) {
        std::shared_ptr<SoceGetThread> t = window.NewSoceGetThread();
        if constexpr (std::is_same_v<W, FakeWindowS>)
            t->p_DownloadWindowS = &window;
        else
            t->p_DownloadWindowM = &window;
        t->p_URL = "http://p.example/page";
        t->p_ScriptName = "scr";
        t->p_SplitNo = 1;
        t->p_OriginalURL = "http://orig/";
        t->p_Container = "c1";
        t->p_IndexLabel = "12";
        t->p_DownloadSocektIndex = 3;
        t->p_StepID = "7@1";
        // MP_Soce reads the answer's cookies from this socket, which tests that skip the fetch
        // rely on. It doesn't settle which socket a fetch takes: a thread that finds slot 0
        // claimed goes to slot 1.
        t->p_HTTPSocket = &window.sockets[0];
        return t;
    }

    bm::test::ScopedPref pref_;
    FakeStage stage;
};

// --- The wait for a socket --------------------------------------------------

TEST_F(PageSourceThread, WithEverySocketTakenTheEleventhWaitsAndThenRuns) {
    FakeWindowS window;
    for (auto& s : window.sockets)
        s.active = true;
    std::shared_ptr<SoceGetThread> t = threadOf(window);
    // Cleared, so that the check further down shows the pointer was set by the claim.
    t->p_HTTPSocket = nullptr;
    // The last slot asked three times means at least three rounds over the sockets, so the thread
    // is really waiting and hasn't given up after one.
    t->Run();
    // Several passes over all ten sockets, none claimed, none beyond slot 9.
    ASSERT_TRUE(spinUntil([&] { return window.sockets[9].tests >= 3; }));
    for (const auto& s : window.sockets)
        EXPECT_EQ(s.claims, 0);
    EXPECT_EQ(window.highestSlot, 9);
    EXPECT_TRUE(window.busy);
    EXPECT_FALSE(t->Ended());

    // Plays the part of a fetch that has ended. Slot 4 is the one free socket, so the thread can
    // go nowhere else.
    window.sockets[4].active = false;
    ASSERT_TRUE(spinUntil([&] { return window.sockets[4].starts == 1; }));
    EXPECT_EQ(window.sockets[4].claims, 1);
    EXPECT_EQ(window.sockets[4].thread, t);
    EXPECT_EQ(window.sockets[4].request.URL, "http://p.example/page");
    EXPECT_EQ(t->p_HTTPSocket, &window.sockets[4]);
    ASSERT_TRUE(spinUntil([&] { return t->Ended(); }));
}

TEST_F(PageSourceThread, TwoThreadsStartedTogetherClaimTwoSockets) {
    FakeWindowM window;
    std::shared_ptr<SoceGetThread> a = threadOf(window);
    // Carries the same values as the first thread, so only the claim can send them to different
    // sockets: the first marks slot 0 as taken, and the second finds it so and takes slot 1.
    std::shared_ptr<SoceGetThread> b = threadOf(window);
    a->Run();
    b->Run();
    ASSERT_TRUE(spinUntil([&] { return a->Ended() && b->Ended(); }));
    EXPECT_EQ(window.sockets[0].thread, a);
    EXPECT_EQ(window.sockets[1].thread, b);
    EXPECT_EQ(window.sockets[2].claims, 0);
}

TEST_F(PageSourceThread, AThreadWaitingForASocketEndsWithItsWindow) {
    auto window = std::make_unique<FakeWindowS>();
    for (auto& s : window->sockets)
        s.active = true;
    // Watches the thread without owning it. The inner scope drops the test's own pointer, so what
    // keeps the thread alive from there on is not the test.
    std::weak_ptr<SoceGetThread> weak;
    {
        std::shared_ptr<SoceGetThread> t = threadOf(*window);
        t->Run();
        weak = t;
    }
    // Makes sure the thread is in the middle of its wait when the window goes, and not still about
    // to start.
    ASSERT_TRUE(spinUntil([&] { return window->sockets[0].tests >= 2; }));
    window.reset();
    // Checked at once and without spinning: the thread has to be gone by the time the window's
    // destructor is through.
    EXPECT_TRUE(weak.expired());
}

TEST_F(PageSourceThread, AWindowLetsGoOfThreadsWhoseWorkIsDone) {
    FakeWindowS window;
    std::shared_ptr<SoceGetThread> first = threadOf(window);
    first->Run();
    ASSERT_TRUE(spinUntil([&] { return first->Ended(); }));
    std::weak_ptr<SoceGetThread> weak = first;
    // From here on the test owns nothing of the first thread, and `weak` tells whether anyone
    // still does.
    first.reset();
    // The socket still holds it for its result.
    threadOf(window);
    EXPECT_FALSE(weak.expired());
    // Gives up the pointer that StartPageSource stored. With that gone and another thread asked
    // for, nothing may be holding the first one.
    window.sockets[0].thread.reset();
    threadOf(window);
    EXPECT_TRUE(weak.expired());
}

// --- The request ------------------------------------------------------------

TEST_F(PageSourceThread, ConfiguresTheSocketFromItsInputsAndTheSettings) {
    pref_->ProxyCheck = 1;
    pref_->Proxy = "proxy.example:8080";
    pref_->Referer = "Server";
    // Set in seconds and handed to the socket in milliseconds, so 7 becomes 7000.
    pref_->TimeOut = 7;
    pref_->RedirectCheck = 1;
    pref_->UserAgentCheck = 1;
    pref_->UserAgent = "UA";
    pref_->AuthorizationCheck = 1;
    pref_->AuthorizationOption = 0;
    // An entry holds an address, an id and a password parted by tabs. It applies here because the
    // page lies under the address.
    pref_->AuthorizationList = {"http://p.example/\tid\tpw"};
    pref_->CustomHeaderUse[2] = 1;
    pref_->CustomHeader[2] = "X-Two: 2";
    pref_->HTTP11Connection = 1;
    // Counts only together with HTTP11Connection; the next test switches that off and expects both
    // fields of the request to be false.
    pref_->ZeroResume = 1;

    FakeWindowS window;
    std::shared_ptr<SoceGetThread> t = threadOf(window);
    t->p_URL = "http://p.example/d/page.html";
    t->p_Cookie = {"a=1", "b=2"};
    t->p_HeaderCheck = true;
    t->p_FormSendText = "f=1";
    t->MP_SoceGet();

    ASSERT_EQ(window.sockets[0].starts, 1);
    const SoceGetSocket::Request& r = window.sockets[0].request;
    EXPECT_EQ(r.URL, "http://p.example/d/page.html");
    EXPECT_EQ(r.Proxy, "proxy.example");
    EXPECT_EQ(r.ProxyPort, 8080);
    EXPECT_EQ(r.Referer, "http://p.example/d/");
    EXPECT_EQ(r.TimeOut, 7000);
    EXPECT_EQ(r.RedirectKinsi, 1);
    EXPECT_EQ(r.UserAgent, "UA");
    EXPECT_EQ(r.AuthorizationID, "id");
    EXPECT_EQ(r.AuthorizationPass, "pw");
    EXPECT_EQ(r.AuthorizationOption, 0);
    // The slots are copied also while the set is not in force.
    EXPECT_FALSE(r.CustomHeaderCheck);
    EXPECT_TRUE(r.CustomHeaderUse[2]);
    EXPECT_EQ(r.CustomHeader[2], "X-Two: 2");
    EXPECT_TRUE(r.HTTP11Check);
    EXPECT_TRUE(r.HTTP11ZeroResume);
    EXPECT_TRUE(r.HeaderCheck);
    EXPECT_EQ(r.FormSendText, "f=1");
    EXPECT_EQ(r.SetCookie, (std::vector<std::string>{"a=1", "b=2"}));
}

TEST_F(PageSourceThread, TheOwnersProxyAndRefererAreKeptAndNothingElseIsAdded) {
    pref_->ProxyCheck = 1;
    pref_->Proxy = "global:8080";
    pref_->Referer = "Server";
    // Off while ZeroResume is on, to show that the second has no effect without the first.
    pref_->HTTP11Connection = 0;
    pref_->ZeroResume = 1;
    FakeWindowM window;
    std::shared_ptr<SoceGetThread> t = threadOf(window);
    t->p_Proxy = "own";
    t->p_ProxyPort = 3128;
    t->p_Referer = "http://given/";
    t->MP_SoceGet();
    const SoceGetSocket::Request& r = window.sockets[0].request;
    EXPECT_EQ(r.Proxy, "own");
    EXPECT_EQ(r.ProxyPort, 3128);
    EXPECT_EQ(r.Referer, "http://given/");
    EXPECT_FALSE(r.HTTP11Check);
    EXPECT_FALSE(r.HTTP11ZeroResume);
    // -1 is what the request carries when no entry of the authorization list was applied, as 0 is
    // already one of the options.
    EXPECT_EQ(r.AuthorizationOption, -1);
    EXPECT_TRUE(r.SetCookie.empty());

    pref_->ProxyCheck = 0;
    // A second thread of the same window. Slot 0 is still claimed by the first, so its request is
    // found in slot 1.
    std::shared_ptr<SoceGetThread> direct = threadOf(window);
    direct->MP_SoceGet();
    EXPECT_EQ(window.sockets[1].request.Proxy, "");
    EXPECT_EQ(window.sockets[1].request.ProxyPort, 0);
}

// The owner's proxy given by its port alone stays so, and the socket refuses
// it (error 10), rather than being replaced by the settings' proxy.
TEST_F(PageSourceThread, AnOwnersHalfGivenProxyIsNotReplaced) {
    pref_->ProxyCheck = 1;
    pref_->Proxy = "global:8080";
    FakeWindowM window;
    std::shared_ptr<SoceGetThread> t = threadOf(window);
    // The port is given and the host left empty. That is enough for the owner's choice to stand
    // against the proxy in the settings.
    t->p_ProxyPort = 9;
    t->MP_SoceGet();
    const SoceGetSocket::Request& r = window.sockets[0].request;
    EXPECT_EQ(r.Proxy, "");
    EXPECT_EQ(r.ProxyPort, 9);
}

// A proxy switched on that leads to none, the settings' (an empty choice,
// "ランダム" with no proxy list) or the owner's, reaches the socket as
// missing, which it refuses (error 10): never as no proxy at all.
TEST_F(PageSourceThread, AProxyThatLeadsNowhereReachesTheSocketAsMissing) {
    // The first two rows fail on the settings' side, the third on the owner's while the settings
    // hold a usable proxy, which must not step in.
    const struct {
        const char* name;
        std::string settings;
        bool ownersMissing;
    } rows[] = {
        {"the settings' empty choice", "", false},
        {"the settings' random choice without a list", "ランダム", false},
        {"the owner's, over the settings' proxy", "global:8080", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        pref_->ProxyCheck = 1;
        pref_->Proxy = row.settings;
        // A new window for each row, so its slot 0 is free and holds this row's request.
        FakeWindowM window;
        std::shared_ptr<SoceGetThread> t = threadOf(window);
        if (row.ownersMissing)
            t->p_ProxyPort = myglobal::ProxyTarget::kMissingPort;
        t->MP_SoceGet();
        const SoceGetSocket::Request& r = window.sockets[0].request;
        EXPECT_EQ(r.Proxy, "");
        // A port of its own is needed here: an empty host with port 0 is what a thread without a
        // proxy sends, and the socket would then go out directly.
        EXPECT_EQ(r.ProxyPort, myglobal::ProxyTarget::kMissingPort);
    }
}

// --- What a stage's result does ---------------------------------------------

struct OutcomeCase {
    // Names the test, so it has to be unique and of letters and digits.
    const char* name;
    // Chooses the window: FakeWindowM with the item "12", or FakeWindowS with the item "7". The
    // keys in `fields` have to start accordingly.
    bool multi;
    // The value of URLTranslationTiming. In the rows with 0 the lines of a result become new
    // items; with 1 the first line can go to the item that is waiting.
    int timing;
    // Handed to the single window alone; the multi rows have no use for it.
    bool running;
    std::string result;
    std::string fileNames;
    bool fetchAgain;
    bool headOnly;
    std::string referer;
    std::string cookie;
    // Compared as a whole, so the order counts and a call too many fails the row as well.
    std::vector<std::string> calls;
    // Key and value of what `info` must hold afterwards. Just the keys listed are looked at. Field
    // 0 is the address, 4 the status, 7 the referer, 15 the cookie and 20 the file name.
    std::vector<std::pair<std::string, std::string>> fields;
    // The status (#4) of the item the fetch works for when its answer comes.
    std::string status = "0";
};
void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

// Two lines parted by a carriage return. It has to stand before kOutcomes, which copies it: both
// are set up at program start in the order they are written. File names are matched to it line by
// line, so "one" alone leaves the second address without a name.
const std::string kTwo = "http://a/1\rhttp://a/2";

// The values 2, c2 and f2 in the expected calls come from the stage as the test body sets it, the
// rest from threadOf. The first row traces one: the stage asks to fetch again, so its result
// becomes the address, 2 replaces the thread's 1, c2 its c1, and the script name and original
// address are passed on.
const OutcomeCase kOutcomes[] = {
    {"SingleNextStageOnThePageOfTheResult",
     false,
     1,
     true,
     "http://p/next",
     "",
     true,
     false,
     "",
     "",
     {"MP_SourceGetThread(http://p/next|2|scr|http://orig/|c2|get|f2)"},
     {}},
    {"MultiNextStageCarriesItsItem",
     true,
     0,
     false,
     "http://p/next",
     "",
     true,
     false,
     "",
     "",
     {"MP_SourceGetThread(http://p/next|2|scr|http://orig/|c2|get|f2|12|3)"},
     {}},
    {"HeadOnlyAlsoFetchesAgain",
     true,
     1,
     false,
     "http://p/head",
     "",
     false,
     true,
     "",
     "",
     {"MP_SourceGetThread(http://p/head|2|scr|http://orig/|c2|head|f2|12|3)"},
     {}},
    {"AFetchWithoutAnAddressEndsTheChain", false, 1, true, "", "", true, false, "", "", {}, {}},
    {"SingleEveryLineANewItemWhenAdded",
     false,
     0,
     true,
     kTwo,
     "one\rtwo",
     false,
     false,
     "R",
     "k=v",
     {"MP_AddDownloadItem(http://a/1|R|one|k=v)", "MP_AddDownloadItem(http://a/2|R|two|k=v)"},
     {{"7#0", "old url"}}},
    {"MultiEveryLineANewItemWhenAdded",
     true,
     0,
     false,
     kTwo,
     "one",
     false,
     false,
     "R",
     "",
     {"MP_AddDownloadItem(http://a/1|R|one|)", "MP_AddDownloadItem(http://a/2|R||)"},
     {{"12#4", "0"}}},
    {"SingleFirstLineReplacesTheCurrentItem",
     false,
     1,
     true,
     kTwo,
     "one\rtwo",
     false,
     false,
     "R",
     "k=v",
     {"SetCurrentURL(http://a/1)", "MP_DownloadSelect2(false)",
      "MP_AddDownloadItem(http://a/2|R|two|k=v)"},
     {{"7#0", "http://a/1"}, {"7#7", "R"}, {"7#20", "one"}, {"7#15", "k=v"}}},
    {"SingleEmptyValuesStillOverwriteTheCurrentItem",
     false,
     1,
     true,
     "http://a/1",
     "",
     false,
     false,
     "",
     "",
     {"SetCurrentURL(http://a/1)", "MP_DownloadSelect2(false)"},
     {{"7#0", "http://a/1"}, {"7#7", ""}, {"7#20", ""}, {"7#15", ""}}},
    {"SingleNotRunningAddsEveryLine",
     false,
     1,
     false,
     kTwo,
     "",
     false,
     false,
     "R",
     "",
     {"MP_AddDownloadItem(http://a/1|R||)", "MP_AddDownloadItem(http://a/2|R||)"},
     {{"7#0", "old url"}}},
    {"MultiTheStartedItemTakesLineOne",
     true,
     1,
     false,
     kTwo,
     "one\rtwo",
     false,
     false,
     "R",
     "k=v",
     {"MP_ListStatus()", "MP_DownloadStart(3|http://a/1|12)",
      "MP_AddDownloadItem(http://a/2|R|two|k=v)"},
     {{"12#0", "old url"}, {"12#4", "1"}, {"12#7", "R"}, {"12#20", "one"}, {"12#15", "k=v"}},
     "6"},
    // The item left its translation (stopped, reset, deleted) while the page
    // was fetched: the answer starts nothing and writes nothing into it.
    {"MultiAnItemNoLongerConvertingIsNotStarted",
     true,
     1,
     false,
     kTwo,
     "one\rtwo",
     false,
     false,
     "R",
     "k=v",
     {"MP_AddDownloadItem(http://a/2|R|two|k=v)"},
     {{"12#4", "4"}, {"12#7", "old ref"}, {"12#20", "old name"}, {"12#15", "old cookie"}},
     "4"},
    {"MultiEmptyValuesLeaveTheStartedItemsFields",
     true,
     1,
     false,
     "http://a/1",
     "",
     false,
     false,
     "",
     "",
     {"MP_ListStatus()", "MP_DownloadStart(3|http://a/1|12)"},
     {{"12#4", "1"}, {"12#7", "old ref"}, {"12#20", "old name"}, {"12#15", "old cookie"}},
     "6"},
    {"SingleEmptyResultDropsTheCurrentItem",
     false,
     1,
     true,
     "",
     "",
     false,
     false,
     "",
     "",
     {"MP_TranslationFailed(http://orig/)"},
     {{"7#0", "old url"}}},
    {"SingleEmptyResultWhenAddedDoesNothing",
     false,
     0,
     true,
     "",
     "",
     false,
     false,
     "",
     "",
     {},
     {{"7#0", "old url"}}},
    {"MultiEmptyResultDoesNothing",
     true,
     1,
     false,
     "",
     "",
     false,
     false,
     "",
     "",
     {},
     {{"12#4", "0"}}},
    {"LinesEndInCRLFOrLFAsWell",
     false,
     0,
     false,
     "http://a/1\r\nhttp://a/2\n",
     "",
     false,
     false,
     "R",
     "",
     {"MP_AddDownloadItem(http://a/1|R||)", "MP_AddDownloadItem(http://a/2|R||)",
      "MP_AddDownloadItem(|R||)"},
     {}},
};

// PageSourceThread is a plain fixture, so the parameter is added through WithParamInterface rather
// than by deriving from TestWithParam, which would bring in a second ::testing::Test.
class PageSourceOutcome : public PageSourceThread,
                          public ::testing::WithParamInterface<OutcomeCase> {
protected:
    template <typename W> void run(W& window, const std::string& prefix) {
        const OutcomeCase& c = GetParam();
        // Fills the item with old values first, so that a field left alone can be told from one
        // overwritten with an empty text. The first pair spells out its type because the element
        // type of the list is deduced from it; the bare braces after it could not give one.
        for (const auto& [field, value] : {std::pair<std::string, std::string>{"0", "old url"},
                                           {"4", c.status},
                                           {"7", "old ref"},
                                           {"15", "old cookie"},
                                           {"20", "old name"}})
            window.info[prefix + "#" + field] = value;
        std::shared_ptr<SoceGetThread> t = threadOf(window);
        // Hands the page over on the test's own thread, so that everything it causes has happened
        // when the call returns. The last argument says whether the fetch failed.
        t->MP_Soce("<html>page</html>", "http://p.example/page", "", false);
        EXPECT_EQ(stage.runs, 1);
        EXPECT_EQ(stage.sawSource, "<html>page</html>");
        EXPECT_EQ(window.calls, c.calls);
        for (const auto& [key, value] : c.fields)
            EXPECT_EQ(window.info.Value(key), value) << key;
    }
};

TEST_P(PageSourceOutcome, TheResultGoesWhereTheTableSays) {
    const OutcomeCase& c = GetParam();
    // Has to be set before run(), since the thread handles the page there and reads the setting on
    // the way.
    pref_->URLTranslationTiming = c.timing;
    stage.result = c.result;
    stage.fileNames = c.fileNames;
    stage.fetchAgain = c.fetchAgain;
    stage.headOnly = c.headOnly;
    stage.splitNo = 2;
    stage.container = "c2";
    stage.formText = "f2";
    stage.referer = c.referer;
    stage.cookie = c.cookie;
    if (c.multi) {
        FakeWindowM window;
        // The prefix has to be the p_IndexLabel that threadOf sets; for the single window it is
        // what StageIndex returns.
        run(window, "12");
    } else {
        FakeWindowS window;
        window.running = c.running;
        // Switched on by hand, as no fetch has done so here, to make it visible whether the page
        // switches it off.
        window.busy = true;
        run(window, "7");
        // The chain has ended unless a further stage was asked for, which
        // serves the same step.
        const bool further = !c.calls.empty() && c.calls[0].starts_with("MP_SourceGetThread");
        // A chain that goes on leaves the indicator on for its next fetch. The step is then found
        // in `steps`, otherwise in `ended`, and in either case exactly once.
        EXPECT_EQ(window.busy, further);
        EXPECT_EQ(further ? window.steps : window.ended, std::vector<std::string>{"7@1"});
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, PageSourceOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageSourceThread, AFailedFetchRunsNoStage) {
    FakeWindowS window;
    window.busy = true;
    window.running = true;
    pref_->URLTranslationTiming = 1;
    // An address that would be given to the current item if the stage ran, so a run would show in
    // the calls too and not just in the counter.
    stage.result = "http://a/1";
    std::shared_ptr<SoceGetThread> t = threadOf(window);
    t->MP_Soce("<h1>404</h1>", "http://p.example/page", "sid=1", true);
    EXPECT_EQ(stage.runs, 0);
    // Empty also means that MP_TranslationFailed isn't called: a fetch that failed is not the same
    // as a script that found nothing.
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(window.appended.empty());
    EXPECT_FALSE(window.busy);
}

// The single window says the step's item no longer waits (it failed, ended
// or was started again): the page runs no stage and changes nothing, and the
// chain ends.
TEST_F(PageSourceThread, AnAnswerNobodyWaitsForChangesNothing) {
    FakeWindowS window;
    window.busy = true;
    window.running = true;
    // Needed on top of `running`, which alone would make the window answer CurrentItem.
    window.target = SoceGetWindowS::StepTarget::Nobody;
    pref_->URLTranslationTiming = 1;
    stage.result = "http://a/1";
    std::shared_ptr<SoceGetThread> t = threadOf(window);
    t->MP_Soce("<html>page</html>", "http://p.example/page", "sid=1", false);
    EXPECT_EQ(stage.runs, 0);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(window.appended.empty()) << "no cookie of it is kept";
    EXPECT_FALSE(window.busy);
    EXPECT_EQ(window.ended, std::vector<std::string>{"7@1"});
}

TEST_F(PageSourceThread, TheStageChangesOnlyTheCookiesOfThePage) {
    // An entry is an address, the character 1 and the cookie. A hex escape takes in all hex digits
    // that follow it, so the text after \x01 must not begin with a digit or with a letter from a
    // to f; the s ends the escape here.
    const std::string a = "http://a.example/x\x01sa=1";
    const std::string b = "http://b.example/\x01sb=2";
    FakeWindowS window;
    window.cookieList = {a, b};
    std::shared_ptr<SoceGetThread> t = threadOf(window);

    t->MP_Soce("src", "http://a.example/p", "", false);
    EXPECT_EQ(stage.sawCookies, std::vector<std::string>{a});
    // The page's cookies are taken out for the stage and put back at the end, so {a, b} becomes
    // {b, a} even though the stage changed nothing. The host decides which ones: the entry's path
    // is /x, the page's /p.
    EXPECT_EQ(window.cookieList, (std::vector<std::string>{b, a}));
    EXPECT_EQ(window.title, "◆Downloader◆");

    // An empty list and not an unset one: the stage now throws away the cookies it was shown, and
    // b, which it wasn't shown, stays.
    stage.leaveCookies = std::vector<std::string>{};
    t->MP_Soce("src", "http://a.example/p", "", false);
    EXPECT_EQ(window.cookieList, std::vector<std::string>{b});
    // leaveCookies still holds the empty list, so this page removes b in the same way. With no
    // cookie left the title loses its marks.
    t->MP_Soce("src", "http://b.example/p", "", false);
    EXPECT_TRUE(window.cookieList.empty());
    EXPECT_EQ(window.title, "Downloader");

    // The empty entry must not get into the window's list; just the second one is kept.
    stage.leaveCookies = std::vector<std::string>{"", "http://a.example/\x01new=3"};
    t->MP_Soce("src", "http://a.example/p", "", false);
    EXPECT_EQ(window.cookieList, std::vector<std::string>{"http://a.example/\x01new=3"});
}

TEST_F(PageSourceThread, CookiesTheAnswersSetAreStoredWithThePage) {
    FakeWindowS window;
    // What the socket holds after the fetch: the cookie that was sent along and the one the answer
    // set. The first is also in p_Cookie, and so it is not stored again.
    window.sockets[0].cookies = {"sent=1", "new=2; path=/"};
    std::shared_ptr<SoceGetThread> t = threadOf(window);
    t->p_Cookie = {"sent=1"};

    t->MP_Soce("src", "http://a.example/p", "new=2", false);
    // Stored under the page's address with its attributes, while the stage gets the short text
    // that came with the page.
    EXPECT_EQ(window.appended, std::vector<std::string>{"http://a.example/p\x01new=2; path=/"});
    EXPECT_EQ(stage.sawCookieText, "new=2");
    EXPECT_EQ(stage.sawRedirectURL, "http://a.example/p");

    window.appended.clear();
    // The socket still lists the new cookie, but the page comes without a cookie text, and then
    // nothing is stored.
    t->MP_Soce("src", "http://a.example/p", "", false);
    EXPECT_TRUE(window.appended.empty());
    EXPECT_EQ(stage.sawCookieText, "");
}

} // namespace
