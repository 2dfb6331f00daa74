// The page-source socket between a page-source thread and its window.
#include "net/SoceGetHTTPSocket.h"
#include "base/myglobal.h"
#include "net/DownloadErrors.h"
#include "net/SoceGetThread.h"
#include "net/SoceGetWindowS.h"
#include "scripts/UserScript.h"
#include "settings/prefa.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

// A single-download window with one page-source socket that writes down what
// reaches it, in order.
class LoggingWindow : public SoceGetWindowS {
public:
    // Keeps a reference, so the log has to outlive the window.
    explicit LoggingWindow(std::vector<std::string>& log) : log_(log) {}

    SoceGetHTTPSocket socket;

    int PageSourceSocketCount() const override { return 1; }
    // The same socket whatever the slot, so a thread that finds it taken has no other to turn to.
    SoceGetSocket* PageSourceSocket(int) override { return &socket; }
    std::vector<std::string>& WindowCookies() override { return cookies_; }
    void MP_CookieAppend(const std::string&) override {}
    void MP_AddDownloadItem(const std::string& url, const std::string&, const std::string&,
                            const std::string&) override {
        log_.push_back("item " + url);
    }
    rt::Dictionary& ListInfo() override { return info_; }
    void MP_SourceGetThread(const std::string&, int, const std::string&, const std::string&,
                            const std::string&, bool, const std::string&,
                            const std::string&) override {}
    // Together with DownloadStartCheck, which is always true, this makes a page count as one the
    // running item waits for, so its stage is run.
    StepTarget PageStepTarget(const std::string&) override { return StepTarget::CurrentItem; }
    void PageStepEnded(const std::string&) override {}
    void MP_TranslationFailed(const std::string&) override {}
    void MP_DownloadSelect2(bool) override {}
    bool DownloadStartCheck() const override { return true; }
    std::string StageIndex() const override { return "1"; }
    void SetCurrentURL(const std::string&) override {}
    void SetBusyIndicator(bool visible) override {
        // Only the switching off is written down; the log would otherwise also hold the moment a
        // thread turns the indicator on.
        if (!visible)
            log_.push_back("busy off");
    }
    void SetWindowTitle(const std::string&) override {}

private:
    std::vector<std::string>& log_;
    std::vector<std::string> cookies_;
    rt::Dictionary info_;
};

// The server is shared by the tests of the suite; the window, its socket and the log are made anew
// for each test. The socket's handlers, the window and the stage runner write into the one log,
// which is what lets a test check their order across the three.
class SoceGetHTTPSocketTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new ScriptedServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        // Drops what an earlier test left on the shared server, so that a fetch can't be given the
        // reply of another test.
        server_->clear();
        pref_->TimeOut = 10;
        window_.socket.Error = [this] {
            log_.push_back("Error");
        };
        // Keeps the code and leaves out the texts, so the tests don't depend on their wording.
        window_.socket.DownloadError = [this](int code, const std::string&, const std::string&,
                                              const std::string&, const std::string&) {
            log_.push_back("DownloadError " + std::to_string(code));
        };
        // Takes the place of the script stage: it notes the page it was given and returns an empty
        // result, so no further fetch and no new item follow from it.
        SoceGetThread::SetStageRunner([this](const std::string& source, const std::string&,
                                             std::string&, const std::string&, bool&, int&,
                                             const std::string&, std::string&, const std::string&,
                                             bool&, std::string&, std::vector<std::string>&,
                                             std::string&, std::string&, SplitDownloadTarget*) {
            log_.push_back("page " + source);
            return std::string();
        });
    }
    // The runner is static and its lambda holds `this`, so it has to go before the fixture does.
    void TearDown() override { SoceGetThread::SetStageRunner(nullptr); }

    static std::string url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
    }
    // Comes back without waiting for the page; the tests spin on the log for the outcome. The
    // local pointer is gone by then, so the thread is kept alive elsewhere while it works.
    void fetch(const std::string& path) {
        std::shared_ptr<SoceGetThread> t = window_.NewSoceGetThread();
        t->p_DownloadWindowS = &window_;
        t->p_URL = url(path);
        t->p_ScriptName = "test";
        t->Run();
    }
    // Takes the whole answer as it goes over the wire, status line and headers included.
    static ServerCase reply(std::string body) {
        ServerCase c;
        c.name = "page";
        c.reply = {std::move(body)};
        return c;
    }

    static ScriptedServer* server_;
    bm::test::ScopedPref pref_;
    // Has to stand before window_, which takes a reference to it: members are made in this order
    // and destroyed in the reverse one.
    std::vector<std::string> log_;
    LoggingWindow window_{log_};
};

ScriptedServer* SoceGetHTTPSocketTest::server_ = nullptr;

TEST_F(SoceGetHTTPSocketTest, APageEndedByTheCloseReachesTheThreadAfterTheOwnersError) {
    // The answer gives no length, so the close of the connection is what ends the page.
    server_->enqueue(reply("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>page</html>"));
    fetch("/page.html");
    // Being an ASSERT on three entries, this also makes the three accesses below valid.
    ASSERT_TRUE(spinUntil([&] { return log_.size() >= 3; }));
    EXPECT_EQ(log_[0], "busy off");
    EXPECT_EQ(log_[1], "Error");
    // Both ends are looked at and not the whole text, so the source may hold more than the body
    // between them.
    EXPECT_TRUE(log_[2].starts_with("page ") && log_[2].ends_with("<html>page</html>")) << log_[2];
}

TEST_F(SoceGetHTTPSocketTest, AFailedFetchRunsNoStageAndReachesTheOwner) {
    server_->enqueue(reply("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"));
    fetch("/missing.html");
    ASSERT_TRUE(spinUntil(
        [&] { return std::find(log_.begin(), log_.end(), "DownloadError 9") != log_.end(); }));
    // Counted after the wait, as the search above is satisfied by the first entry and would not
    // notice a second report.
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "DownloadError 9"), 1);
    for (const std::string& entry : log_)
        EXPECT_FALSE(entry.starts_with("page ")) << entry;
}

TEST_F(SoceGetHTTPSocketTest, WithoutAThreadThePageIsDroppedAndTheOwnerStillHears) {
    server_->enqueue(reply("HTTP/1.0 200 OK\r\n\r\nlost"));
    // Claimed by hand, which is otherwise the work of the thread that starts the socket. The last
    // check shows that the socket is free again after the fetch.
    window_.socket.Claim();
    SoceGetSocket::Request r;
    r.URL = url("/nobody.html");
    // Milliseconds here, while the setting TimeOut counts seconds.
    r.TimeOut = 5000;
    window_.socket.StartPageSource(nullptr, r);
    ASSERT_TRUE(spinUntil([&] { return !log_.empty(); }));
    EXPECT_EQ(log_, (std::vector<std::string>{"Error"}));
    EXPECT_FALSE(window_.socket.ActiveCheck());
}

// The next stage's script runs once the socket has finished with the page:
// a script that takes longer than the fetch's time-out is no silence of the
// server, and the fetch ends as a page that arrived.
TEST_F(SoceGetHTTPSocketTest, AStageScriptLongerThanTheTimeOutIsNoTimeOutOfTheFetch) {
    // Takes out the fixture's runner, so that the script in the settings is really run.
    SoceGetThread::SetStageRunner(nullptr);
    const int savedLimit = UserScript::DefaultTimeLimitMs;
    // Two seconds for the script against the one second of TimeOut below: the script is still
    // running when the fetch's time would be up, and it is the script's own limit that ends it.
    UserScript::DefaultTimeLimitMs = 2000;
    // Starts from an empty error log, so that the "RuntimeError" waited for can't come from an
    // earlier test. The old text is put back further down.
    const std::string savedErrors = std::exchange(myglobal::g_ErrorLog, std::string());
    pref_->ErrorLogCheck = 1;
    pref_->TimeOut = 1;
    std::array<std::string, 11> translation;
    translation[0] = "test";
    // Prints one address and then never ends by itself. The address still becomes an item, the
    // last entry of the expected log, although the script was broken off.
    translation[2] = "Print('http://h/next');\nwhile (true) {}";
    pref_->ScriptURLTranslation = {translation};
    ServerCase page = reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\npage");
    // The connection stays open, so the page ends by its length of 4 and not by a close.
    page.keepOpen = true;
    server_->enqueue(page);
    std::shared_ptr<SoceGetThread> t = window_.NewSoceGetThread();
    t->p_DownloadWindowS = &window_;
    t->p_URL = url("/page.html");
    t->p_ScriptName = "test";
    t->p_SplitNo = 2;
    t->Run();
    const bool ended = spinUntil([&] {
        // Waits for the thread to have stopped as well, since the script's error alone doesn't
        // mean that the thread is done with the log and the settings.
        return myglobal::g_ErrorLog.find("RuntimeError") != std::string::npos &&
               t->State() == rt::Thread::NotRunning;
    });
    // Put back before the ASSERT, which leaves the function when it fails; the tests that follow
    // would otherwise run with the short limit.
    UserScript::DefaultTimeLimitMs = savedLimit;
    const std::string errors = std::exchange(myglobal::g_ErrorLog, savedErrors);
    ASSERT_TRUE(ended) << errors;
    // The socket was done with the page (its Error: idle) before the stage
    // ended, and reported no failure of the fetch.
    EXPECT_EQ(log_,
              (std::vector<std::string>{"busy off", "Error", "busy off", "item http://h/next"}))
        << errors;
}

} // namespace
