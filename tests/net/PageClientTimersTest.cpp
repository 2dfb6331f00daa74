// The page clients' time-out and retry timers, the schedule timer and the
// deferred-error timer, with injected clocks.
#include "net/DownloadErrors.h"
#include "net/ErrorNextOwner.h"
#include "net/ErrorNextTimer.h"
#include "net/ScheduleTimer.h"
#include "net/myHTTPRetryTimer.h"
#include "net/myHTTPTimeOutTimer.h"
#include "net/myHttpSocket.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include "PageRecorder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using bm::test::PageRecorder;
using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

// In ticks of the client's clock: a time-out setting of 30 seconds is 30 * 60 = 1800 ticks.
constexpr std::int64_t kSecond = 60;

// The client's tick count, moved by the test.
class InjectedTicks {
public:
    InjectedTicks() {
        // The client reads the clock through this object's address, so the object must stay where
        // it is for as long as it is installed; that is why copying is deleted below.
        myHttpSocket::SetTicksSource([this] { return now; });
    }
    // Takes the source out again, since the lambda would otherwise be called with a dangling
    // pointer by later tests.
    ~InjectedTicks() { myHttpSocket::SetTicksSource(nullptr); }
    InjectedTicks(const InjectedTicks&) = delete;
    InjectedTicks& operator=(const InjectedTicks&) = delete;

    std::int64_t now = 1000 * kSecond;
};

// One scripted server serves the whole suite, while the preferences and the clock are made anew
// for each test. The server hands its queued cases to connections as they come, so a test must use
// up what it queued or start from a cleared queue.
class PageClientTimers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new ScriptedServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test tries to fetch
        // from port 0.
        ASSERT_NE(server_->port(), 0);
        server_->clear();
        pref_->ExTimeOut = 30;
    }
    static std::string url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
    }
    // A case that takes the connection and sends nothing, which leaves the client busy until its
    // own time-out.
    static ServerCase quiet() {
        ServerCase c;
        c.name = "quiet";
        c.idle = true;
        return c;
    }

    static ScriptedServer* server_;
    bm::test::ScopedPref pref_;
    InjectedTicks ticks;
};

ScriptedServer* PageClientTimers::server_ = nullptr;

TEST_F(PageClientTimers, AFetchQuietForLongerThanTheSettingEndsWithError11) {
    server_->enqueue(quiet());
    myHttpSocket sock;
    PageRecorder rec{sock};
    sock.meso_HttpGet(url("/quiet"), 0, "");
    ASSERT_TRUE(sock.Busy());
    // Connected and answered by nobody: a connection cut before the server
    // took it would take the next test's case.
    ASSERT_TRUE(spinUntil([&] { return server_->connectionCount() == 1; }));
    // The limit is exclusive: 1740 and 1800 quiet ticks pass, 1830 end the fetch. Calling
    // Event_Action by hand puts each check at an exact tick, and a code of -1 means that no error
    // has been reported yet.
    const std::int64_t start = ticks.now;
    ticks.now = start + 29 * kSecond;
    sock.TimeOutTimer.Event_Action();
    ticks.now = start + 30 * kSecond;
    sock.TimeOutTimer.Event_Action();
    EXPECT_EQ(rec.code, -1);
    ticks.now = start + 30 * kSecond + kSecond / 2;
    sock.TimeOutTimer.Event_Action();
    EXPECT_EQ(rec.code, DownloadErrors::TimeOut);
    EXPECT_EQ(rec.text, "TimeOut");
    EXPECT_EQ(rec.failedURL, url("/quiet"));
    EXPECT_FALSE(sock.Busy());
}

TEST_F(PageClientTimers, EveryArrivalOfDataStartsTheQuietTimeAgain) {
    ServerCase slow;
    slow.name = "slow";
    slow.reply = {"HTTP/1.0 200 OK\r\n\r\nab", "cd"};
    slow.chunkDelayMs = 200;
    // The answer has no length, so a close by the server would end it as a complete page; the open
    // connection leaves only the time-out to end it.
    slow.keepOpen = true;
    server_->enqueue(slow);
    myHttpSocket sock;
    PageRecorder rec{sock};
    const std::int64_t start = ticks.now;
    sock.meso_HttpGet(url("/slow"), 0, "");
    // Set before the wait, so that the data arrives at tick start + 20 s and the quiet time counts
    // from there.
    ticks.now = start + 20 * kSecond;
    ASSERT_TRUE(spinUntil([&] { return sock.Buffer.ends_with("ab"); }));
    // 45 s after the start but only 25 s after the data, so still within the 30 s. At 51 s the
    // quiet time is 31 s and the fetch ends.
    ticks.now = start + 45 * kSecond;
    sock.TimeOutTimer.Event_Action();
    EXPECT_EQ(rec.code, -1);
    ticks.now = start + 51 * kSecond;
    sock.TimeOutTimer.Event_Action();
    EXPECT_EQ(rec.code, DownloadErrors::TimeOut);
}

// Covers both reasons for a check to do nothing: first no client is bound, then the bound client
// has no fetch running. The clock jumps far past any limit in between, so only the idle state can
// hold the error back.
TEST_F(PageClientTimers, ATimeOutTimerChecksOnlyABoundBusyClient) {
    myHTTPTimeOutTimer unbound;
    EXPECT_EQ(unbound.Period(), 1000);
    unbound.Event_Action();

    myHttpSocket idle;
    PageRecorder rec{idle};
    unbound.p_myHttpSocket = &idle;
    ticks.now += 100000 * kSecond;
    unbound.Event_Action();
    EXPECT_EQ(rec.code, -1);
    EXPECT_EQ(idle.TimeOutTimer.Mode(), rt::Timer::ModeOff);
}

// The 404 makes the client call DownloadError, where the handler copies the request into a retry
// timer and gives that timer to the client. When it fires, the same URL is fetched again and takes
// the second queued case.
TEST_F(PageClientTimers, AFailedFetchIsRepeatedWithItsReferrerAndCookies) {
    server_->enqueue({.name = "fails", .reply = {"HTTP/1.0 404 Not Found\r\n\r\n"}});
    server_->enqueue(
        {.name = "again", .reply = {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
    myHttpSocket sock;
    PageRecorder rec{sock};
    // The extractor's failure handler, as it runs before the client resets.
    int failures = 0;
    // Assigned after the recorder is built, so this handler is the one in place when the fetch
    // fails. The request has to be copied here, because the client's own fields are reset once the
    // handler returns.
    sock.DownloadError = [&](int, const std::string&) {
        ++failures;
        auto retry = std::make_unique<myHTTPRetryTimer>();
        retry->p_myHTTPSocket = &sock;
        retry->p_URL = sock.GetURL;
        retry->p_ProxyName = sock.GetProxyName;
        retry->p_ProxyPort = sock.GetProxyPort;
        retry->p_Cookie = sock.SetCookie;
        retry->p_Referer = sock.Referer;
        retry->SetPeriod(10);
        retry->SetMode(rt::Timer::ModeSingle);
        // The client owns the timer from here on, which keeps it alive after the handler's local
        // variable is gone.
        sock.p_RetryTimer = std::move(retry);
    };
    sock.Referer = "http://ref/";
    sock.SetCookie = {"a=1", "b=2"};
    sock.meso_HttpGet(url("/page"), 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(rec.body, "ok");
    const std::vector<std::string> requests = server_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].find("\r\nReferer: http://ref/\r\n"), std::string::npos);
    // Each cookie is followed by a semicolon and a space, the last one included.
    EXPECT_NE(requests[1].find("\r\nCookie: a=1; b=2; \r\n"), std::string::npos);
    // Let go of once it has fired and the next connection opened.
    EXPECT_EQ(sock.p_RetryTimer, nullptr);
}

// Event_Action is called twice by hand: once while the client is marked as taken, when the timer
// must keep its request and arm itself again, and once when the client is free, when it must start
// the fetch and empty itself.
TEST_F(PageClientTimers, ARetryWaitsWhileItsClientIsTakenAndAppendsItsCookies) {
    server_->enqueue({.name = "retried", .reply = {"HTTP/1.0 200 OK\r\n\r\nx"}});
    myHttpSocket sock;
    PageRecorder rec{sock};
    myHTTPRetryTimer retry;
    retry.p_myHTTPSocket = &sock;
    retry.p_URL = url("/r");
    retry.p_Cookie = {"a=1", "b=2"};
    retry.p_Referer = "http://ref/";

    sock.p_ShiyouCheck = true;
    retry.Event_Action();
    EXPECT_EQ(retry.p_URL, url("/r"));
    EXPECT_EQ(retry.Mode(), rt::Timer::ModeSingle);
    EXPECT_FALSE(sock.Busy());

    // Undoes the re-arming just checked, so that the loop run by waitEnd cannot fire the timer a
    // second time.
    retry.SetMode(rt::Timer::ModeOff);
    sock.p_ShiyouCheck = false;
    // Already on the client before the retry, so it comes first in the header, and the timer's
    // cookies are added rather than put in its place.
    sock.SetCookie = {"pre=0"};
    retry.Event_Action();
    EXPECT_TRUE(retry.p_URL.empty());
    EXPECT_TRUE(retry.p_Cookie.empty());
    EXPECT_TRUE(retry.p_Referer.empty());
    // The binding outlasts the request: the fields are emptied, but the timer could be filled
    // again for the same client.
    EXPECT_EQ(retry.p_myHTTPSocket, &sock);
    ASSERT_TRUE(rec.waitEnd());
    const std::vector<std::string> requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("\r\nCookie: pre=0; a=1; b=2; \r\n"), std::string::npos);
}

// Needs no server or fixture, because with no client bound nothing is fetched. The stored request
// is dropped all the same and not kept for a later firing.
TEST(PageClientRetry, ARetryWithoutAClientEmptiesItselfAndStartsNothing) {
    myHTTPRetryTimer retry;
    retry.p_URL = "http://x/";
    retry.p_ProxyName = "p";
    retry.p_ProxyPort = 8080;
    retry.p_Cookie = {"a=1"};
    retry.p_Referer = "r";
    retry.Event_Action();
    EXPECT_TRUE(retry.p_URL.empty());
    EXPECT_TRUE(retry.p_ProxyName.empty());
    EXPECT_EQ(retry.p_ProxyPort, 0);
    EXPECT_TRUE(retry.p_Cookie.empty());
    EXPECT_TRUE(retry.p_Referer.empty());
}

// --- The schedule -----------------------------------------------------------

struct ScheduleCase {
    const char* name;
    int MM, Dd, Hd, Md;
    // Clock readings as month, day, hour and minute, one for each call of Event_Action.
    std::vector<ScheduleTimer::Moment> firings;
    // The firing that raises JustTime; -1 for none.
    int raisedAt;
};
void PrintTo(const ScheduleCase& c, std::ostream* os) {
    *os << c.name;
}

// A 0 for month or day leaves it open, while a 0 for hour or minute is a real value, midnight's.
// In the second row the readings 10:31, 23:59 and 10:29 on the next day all miss 10:30, and the
// fourth, at index 3, raises.
const ScheduleCase kSchedules[] = {
    {"InsideTheMinuteRaisesAtOnce", 0, 0, 10, 30, {{3, 9, 10, 30}}, 0},
    {"AfterTheMinuteWaitsForTheNextDay",
     0,
     0,
     10,
     30,
     {{3, 9, 10, 31}, {3, 9, 23, 59}, {3, 10, 10, 29}, {3, 10, 10, 30}},
     3},
    {"February30NeverMatches", 2, 30, 0, 0, {{2, 28, 0, 0}, {2, 29, 0, 0}, {3, 1, 0, 0}}, -1},
    {"Day31OnlyInMonthsThatHaveIt", 0, 31, 0, 0, {{4, 30, 0, 0}, {5, 1, 0, 0}, {5, 31, 0, 0}}, 2},
    {"ZeroHourAndMinuteMeanMidnight", 0, 0, 0, 0, {{6, 1, 12, 0}, {6, 2, 0, 0}}, 1},
    {"AMonthOtherThanTheSetOneNeverMatches", 7, 0, 8, 0, {{6, 1, 8, 0}, {7, 1, 8, 0}}, 1},
};

class Schedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(Schedule, RaisesOnceInTheSetMinuteOfAMatchingDayAndSwitchesOff) {
    const ScheduleCase& c = GetParam();
    ScheduleTimer t;
    t.MM = c.MM;
    t.Dd = c.Dd;
    t.Hd = c.Hd;
    t.Md = c.Md;
    ScheduleTimer::Moment now;
    // Reads the local variable by reference, so changing it before each firing is enough to move
    // the timer's clock.
    t.Clock = [&] {
        return now;
    };
    std::vector<std::string> raised;
    t.JustTime = [&](const std::string& text) {
        raised.push_back(text);
    };
    t.SetPeriod(1000);
    t.SetMode(rt::Timer::ModeMultiple);
    int raisedAt = -1;
    // Stops at the first raise, so raisedAt is the index of the reading that caused it, or stays
    // -1 when the readings run out.
    for (std::size_t i = 0; i < c.firings.size() && raisedAt < 0; ++i) {
        now = c.firings[i];
        t.Event_Action();
        if (!raised.empty())
            raisedAt = static_cast<int>(i);
    }
    EXPECT_EQ(raisedAt, c.raisedAt);
    if (c.raisedAt >= 0) {
        EXPECT_EQ(raised, std::vector<std::string>{"開始"});
        EXPECT_EQ(t.Mode(), rt::Timer::ModeOff);
    } else {
        // A schedule that has not matched must stay armed, or it would miss a later matching day.
        EXPECT_EQ(t.Mode(), rt::Timer::ModeMultiple);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedules, Schedule, ::testing::ValuesIn(kSchedules),
                         [](const auto& info) { return std::string(info.param.name); });

// The clock stands still at the set minute, so every firing would match; only switching itself off
// keeps the timer from raising again 5 ms later.
TEST(ScheduleTimerTest, ArmedFromTheLoopItRaisesOnceAndStaysOff) {
    ScheduleTimer t;
    t.Hd = 9;
    t.Md = 15;
    t.Clock = [] {
        return ScheduleTimer::Moment{1, 1, 9, 15};
    };
    int raised = 0;
    t.JustTime = [&](const std::string&) {
        ++raised;
    };
    t.SetPeriod(5);
    t.SetMode(rt::Timer::ModeMultiple);
    ASSERT_TRUE(spinUntil([&] { return raised > 0; }));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(t.Mode(), rt::Timer::ModeOff);

    // Clears the set date and time but leaves the period alone.
    t.MP_Initialize();
    EXPECT_EQ(t.MM + t.Dd + t.Hd + t.Md, 0);
    EXPECT_EQ(t.Period(), 5);
}

// --- The deferred error report ----------------------------------------------

struct ReportLog : ErrorNextOwner {
    // Logs the report before running the hook, so a hook that arms the timer again finds the
    // current report already recorded.
    void MP_Error(int index, const std::string& text) override {
        reports.emplace_back(index, text);
        if (during)
            during();
    }
    std::vector<std::pair<int, std::string>> reports;
    std::function<void()> during;
};

TEST(ErrorNextTimerTest, ReportsOnceOutsideTheEventAndForgetsTheWindow) {
    ReportLog window;
    ErrorNextTimer t;
    // With no window set, a firing does nothing.
    t.Event_Action();
    EXPECT_TRUE(window.reports.empty());

    t.p_DownloadWindowM = &window;
    t.p_Index = 3;
    t.p_ErrorStr = "不明切断";
    t.SetPeriod(5);
    t.SetMode(rt::Timer::ModeSingle);
    ASSERT_TRUE(spinUntil([&] { return !window.reports.empty(); }));
    // The window was let go of with the first report, so this extra firing adds none. The index
    // and text stay behind in the timer; the window pointer alone decides whether there is
    // something to report.
    t.Event_Action();
    EXPECT_EQ(window.reports, (std::vector<std::pair<int, std::string>>{{3, "不明切断"}}));
    EXPECT_EQ(t.p_DownloadWindowM, nullptr);
    EXPECT_EQ(t.p_Index, 3);
    EXPECT_EQ(t.p_ErrorStr, "不明切断");
}

// The window arms the timer again from inside MP_Error, while the first firing is still running.
// The timer must therefore let go of its window before it makes the report: clearing the pointer
// afterwards would wipe out the new one, and {4, "next"} would never arrive.
TEST(ErrorNextTimerTest, AReportArmedWhileOneIsMadeIsKept) {
    ReportLog window;
    ErrorNextTimer t;
    window.during = [&] {
        window.during = nullptr;
        t.p_DownloadWindowM = &window;
        t.p_Index = 4;
        t.p_ErrorStr = "next";
        t.SetMode(rt::Timer::ModeSingle);
    };
    t.p_DownloadWindowM = &window;
    t.p_Index = 2;
    t.p_ErrorStr = "first";
    t.SetPeriod(5);
    t.SetMode(rt::Timer::ModeSingle);
    ASSERT_TRUE(spinUntil([&] { return window.reports.size() == 2; }));
    EXPECT_EQ(window.reports[1], (std::pair<int, std::string>{4, "next"}));
}

} // namespace
