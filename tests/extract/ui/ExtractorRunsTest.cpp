// The URL extractor's runs where they meet: a registration handing its rows
// to a download window that closes meanwhile, requests made while the
// registration filter hands its rows over, and list-up runs replaced while
// they still wind down. Each meeting is set up by holding a thread at a step
// through the program's test hooks, never by timing.
#include "extract/ui/MainWindow.h"
#include "extract/ui/waitwindow.h"

#include "base/myglobal.h"
#include "extract/ExtractRun.h"
#include "extract/ExtractionStart.h"
#include "extract/LinkStore.h"
#include "extract/Registration.h"
#include "extract/URLIntake.h"
#include "extract/ui/ExtractorWindowTest.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/Thread.h"
#include "runtime/ui/PushButton.h"
#include "single/ui/DownloadWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using bm::test::spinUntil;
using extract_test::page;
using extract_test::silentPage;

const std::string kOrigin(URLALL::kOriginSeparator);

// A place where a test holds a cooperative thread: the first thread to
// arrive while the gate is armed waits there, a turn of the event loop at a
// time, until the test opens the gate. Nothing can wait on the main stack:
// there the gate lets the caller pass.
class Gate {
public:
    void Arrive() {
        if (!armed_ || !rt::onFiber())
            return;
        armed_ = false;
        held_ = true;
        while (!open_)
            rt::sleepCurrent(0);
        held_ = false;
        passed_ = true;
    }
    void Arm() { armed_ = true; }
    void Open() { open_ = true; }
    bool Held() const { return held_; }
    bool Passed() const { return passed_; }

private:
    bool armed_ = false;
    bool open_ = false;
    bool held_ = false;
    bool passed_ = false;
};

// A registration filter that lets every URL through as it is.
const char* const kPassThrough = "'pass;\nPrint(Input(\"GetURL\"));";

class ExtractorRunsTest : public extract_test::ExtractorWindowTest {
protected:
    void SetUp() override {
        ExtractorWindowTest::SetUp();
        // Runs are told apart by the order in which they first step.
        URLALL::ExtractRun::Stepping = [this](URLALL::ExtractRun& run, const std::string& where) {
            auto seen = std::find(runs_.begin(), runs_.end(), &run);
            if (seen == runs_.end())
                seen = runs_.insert(runs_.end(), &run);
            const int ordinal = static_cast<int>(seen - runs_.begin()) + 1;
            const auto gate = runGates_.find({ordinal, where});
            if (gate != runGates_.end())
                gate->second.Arrive();
        };
        pref->URLListSave = 1;
        pref->RefererSet = 1;
        pref->DLlistAddWindow = 0;
        pref->AutoDL = 0;
        pref->AutoAddDLlist = 1;
        pref->ScriptDLtourokuCheck = 0;
        pref->ScriptSelDLtouroku = "pass";
        pref->ScriptDLtouroku = {kPassThrough};
        myglobal::g_DownloaderM = {nullptr};
        myglobal::g_DownloaderS = {nullptr};
    }
    void TearDown() override {
        // The held threads go on, and end with the windows.
        for (auto& [where, gate] : runGates_)
            gate.Open();
        handOver_.Open();
        ExtractorWindowTest::TearDown();
        URLALL::ExtractRun::Stepping = nullptr;
        URLIntake::ItemQueued = nullptr;
        Registration::EntryHandedOver = nullptr;
    }

    // The gate of the ordinal-th run to step (1 the first) at its steps named
    // where ("listing", "reading", "rebuilding"), armed.
    Gate& holdRun(int ordinal, const std::string& where) {
        Gate& g = runGates_[{ordinal, where}];
        g.Arm();
        return g;
    }

    // The list-up of text from the text page, the first run to step, to be
    // held at its first step named where.
    Gate& startTextRun(MainWindow& w, const std::string& text, const std::string& where) {
        Gate& g = holdRun(1, where);
        w.EditField1().SetText(text);
        w.meso_listkousin();
        return g;
    }

    // "中止" on the sheet while a run waits at held: the abort's follow-up
    // begins a run of its own; then the held run goes on, until the
    // follow-up's run waits at next.
    void abortWhileHeld(MainWindow& w, Gate& held, Gate& next) {
        ASSERT_TRUE(spinUntil([&] { return held.Held(); }));
        ASSERT_NE(w.WaitIfOpen(), nullptr);
        w.WaitIfOpen()->PushButton1().Push();
        ASSERT_TRUE(spinUntil([&] { return myglobal::g_stop; })) << "the follow-up began";
        held.Open();
        ASSERT_TRUE(spinUntil([&] { return held.Passed() && next.Held(); }));
    }

    std::vector<std::string> sorted(std::vector<std::string> v) const {
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string fileText() const { return extract_test::fileText(listFile_); }
    // The URLs a multi-download window's queue holds, in order.
    static std::vector<std::string> queued(const DownloadWindowM& m) {
        std::vector<std::string> out;
        for (int r = 0; r < m.ListBox1().ListCount(); ++r)
            out.push_back(m.ListBox1().Cell(r, 0));
        return out;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const rt::TestDialogs::Question& q : dialogs.Questions())
            if (q.kind == rt::TestDialogs::Kind::Message)
                out.push_back(q.text);
        return out;
    }
    // Links of a finished web extraction, each found on the page "http://h/".
    static void gathered(const std::vector<std::string>& urls) {
        for (const std::string& u : urls)
            URLALL::Links().g_zenlink[u] = "http://h/" + kOrigin;
    }

    std::vector<const URLALL::ExtractRun*> runs_;
    std::map<std::pair<int, std::string>, Gate> runGates_;
    Gate handOver_;
};

// --- The target window closes while the rows are handed over -----------------

struct HandOverCase {
    const char* name;
    bool single;   // the single-download window is the target
    bool filter;   // the registration filter's run registers, else a list-up's
    int entries;   // rows handed over
    bool twoLines; // the filter prints two lines for each row, one entry
};

const HandOverCase kHandOverCases[] = {
    {"MultiWindowListUpTwoRows", false, false, 2, false},
    {"MultiWindowListUpOneRow", false, false, 1, false},
    {"SingleWindowListUpTwoRows", true, false, 2, false},
    {"SingleWindowListUpOneRow", true, false, 1, false},
    {"MultiWindowFilterTwoRows", false, true, 2, false},
    {"SingleWindowFilterTwoRows", true, true, 2, false},
    {"MultiWindowFilterTwoLinesInOneEntry", false, true, 1, true},
    {"SingleWindowFilterTwoLinesInOneEntry", true, true, 1, true},
};

void PrintTo(const HandOverCase& c, std::ostream* os) {
    *os << c.name;
}

class TargetClosedDuringHandOverTest : public ExtractorRunsTest,
                                       public ::testing::WithParamInterface<HandOverCase> {};

// The target closes as it queues its first item; the thread handing the
// rows over stays there until the window object is gone. The registration
// then ends with its error message, nothing touches the window after its
// close, and the next request opens a new window.
TEST_P(TargetClosedDuringHandOverTest, NoWindowIsUsedAfterItClosed) {
    const HandOverCase& c = GetParam();
    pref->DLlistAddWindow = c.single ? 1 : 0;
    pref->ScriptDLtourokuCheck = c.filter ? 1 : 0;
    if (c.twoLines)
        pref->ScriptDLtouroku = {
            "'pass;\nvar u = Input(\"GetURL\"); Print(u + \"\\r\" + u + \"b\");"};
    std::vector<std::string> urls;
    std::vector<std::string> items;
    for (int i = 1; i <= c.entries; ++i) {
        urls.push_back("http://h/" + std::to_string(i));
        items.push_back(urls.back());
        if (c.twoLines)
            items.push_back(urls.back() + "b");
    }
    MainWindow& w = MainWindow::Instance();

    bool closed = false;
    URLIntake::ItemQueued = [&] {
        if (closed)
            return;
        closed = true;
        rt::Window* target = nullptr;
        std::weak_ptr<const bool> life;
        if (c.single) {
            target = myglobal::g_DownloaderS[0];
            life = myglobal::g_DownloaderS[0]->Life();
        } else {
            target = myglobal::g_DownloaderM[0];
            life = myglobal::g_DownloaderM[0]->Life();
        }
        target->Close();
        while (rt::onFiber() && !life.expired())
            rt::sleepCurrent(0);
    };
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    if (c.filter) {
        for (const std::string& u : urls)
            w.ListBox1().AddRow(u);
        w.MP_Download();
    } else {
        gathered(urls);
        myglobal::g_webget = true;
        w.meso_listkousin();
    }
    ASSERT_TRUE(spinUntil([&] { return closed && !myglobal::g_stop && !w.FilterRunning(); }));
    EXPECT_EQ(messages(), (std::vector<std::string>{"登録エラー"}));
    EXPECT_TRUE(w.p_TourokuURLList.empty());
    EXPECT_TRUE(w.p_TourokuURLList2.empty());
    EXPECT_EQ(c.single ? static_cast<void*>(myglobal::g_DownloaderS[0])
                       : static_cast<void*>(myglobal::g_DownloaderM[0]),
              nullptr)
        << "the closed window left the registry";

    // The next request is registered into a new window.
    w.MP_Download();
    ASSERT_TRUE(spinUntil([&] { return !w.FilterRunning(); }));
    if (c.single) {
        const DownloadWindow* s = myglobal::g_DownloaderS[0];
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->ListBox1().ListCount() + (s->EditField1().Text().empty() ? 0 : 1),
                  static_cast<int>(items.size()));
    } else {
        const DownloadWindowM* m = myglobal::g_DownloaderM[0];
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(sorted(queued(*m)), items);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TargetClosedDuringHandOverTest, ::testing::ValuesIn(kHandOverCases),
                         [](const ::testing::TestParamInfo<HandOverCase>& i) {
                             return std::string(i.param.name);
                         });

// --- Requests made while the registration filter hands its rows over ---------

struct LateRequestCase {
    const char* name;
    std::vector<std::string> during; // one request per row, while the rows go over
    std::vector<std::string> after;  // one request per row, once the run has ended
};

const LateRequestCase kLateRequestCases[] = {
    {"OneRequestMeanwhile", {"http://h/3"}, {}},
    {"TwoRequestsMeanwhile", {"http://h/3", "http://h/4"}, {}},
    {"OneRequestMeanwhileOneAfter", {"http://h/3"}, {"http://h/4"}},
};

void PrintTo(const LateRequestCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestDuringFilterHandOverTest : public ExtractorRunsTest,
                                        public ::testing::WithParamInterface<LateRequestCase> {
protected:
    // The request of the registration button with only url selected.
    void request(MainWindow& w, const std::string& url) {
        SelListBox& list = w.ListBox1();
        for (int r = 0; r < list.ListCount(); ++r)
            list.SetSelected(r, list.List(r) == url);
        w.MP_Download();
    }
};

TEST_P(RequestDuringFilterHandOverTest, EachRequestIsRegisteredOnce) {
    const LateRequestCase& c = GetParam();
    pref->ScriptDLtourokuCheck = 1;
    MainWindow& w = MainWindow::Instance();
    for (int i = 1; i <= 4; ++i)
        w.ListBox1().AddRow("http://h/" + std::to_string(i));
    // The filter's run is held after it has handed over its first row.
    handOver_.Arm();
    Registration::EntryHandedOver = [this] {
        handOver_.Arrive();
    };
    w.ListBox1().SetSelected(0, true);
    w.ListBox1().SetSelected(1, true);
    w.MP_Download();
    ASSERT_TRUE(spinUntil([&] { return handOver_.Held(); }));
    for (const std::string& u : c.during)
        request(w, u);
    handOver_.Open();
    ASSERT_TRUE(spinUntil([&] { return !w.FilterRunning(); }));
    std::vector<std::string> expected{"http://h/1", "http://h/2"};
    expected.insert(expected.end(), c.during.begin(), c.during.end());
    ASSERT_NE(myglobal::g_DownloaderM[0], nullptr);
    EXPECT_EQ(queued(*myglobal::g_DownloaderM[0]), expected) << "registered with the run";
    for (const std::string& u : c.after) {
        request(w, u);
        ASSERT_TRUE(spinUntil([&] { return !w.FilterRunning(); }));
    }

    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(queued(*myglobal::g_DownloaderM[0]), expected);
    EXPECT_TRUE(w.p_TourokuURLList.empty());
    EXPECT_TRUE(w.p_TourokuURLList2.empty());
    EXPECT_EQ(w.WaitIfOpen(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, RequestDuringFilterHandOverTest,
                         ::testing::ValuesIn(kLateRequestCases),
                         [](const ::testing::TestParamInfo<LateRequestCase>& i) {
                             return std::string(i.param.name);
                         });

// --- A list-up run replaced while it still winds down -------------------------

// "中止" while a web extraction's links are listed: the follow-up's run
// lists them again and ends the extraction; the stopped run changes neither
// the flags nor the sheet of the run that replaced it.
TEST_F(ExtractorRunsTest, AbortDuringAWebListingLeavesTheEndToTheFollowUp) {
    const std::vector<std::string> links{"http://h/1", "http://h/2", "http://h/3"};
    MainWindow& w = MainWindow::Instance();
    gathered(links);
    Gate& stopped = holdRun(1, "listing");
    Gate& followUp = holdRun(2, "listing");
    myglobal::g_webget = true;
    w.meso_listkousin();
    ASSERT_NO_FATAL_FAILURE(abortWhileHeld(w, stopped, followUp));
    EXPECT_TRUE(myglobal::g_stop) << "a drop now would start a second run";
    EXPECT_TRUE(myglobal::g_webget) << "the follow-up lists the links, not the text";
    EXPECT_NE(w.WaitIfOpen(), nullptr) << "the follow-up's sheet stays";

    followUp.Open();
    ASSERT_TRUE(spinUntil([&] { return !myglobal::g_stop; }));
    EXPECT_EQ(sorted(w.Rows()), links);
    EXPECT_FALSE(myglobal::g_webget);
    EXPECT_EQ(w.WaitIfOpen(), nullptr);
    for (const std::string& u : links)
        EXPECT_NE(fileText().find(u + kOrigin), std::string::npos) << "saved: " << u;
    ASSERT_NE(myglobal::g_DownloaderM[0], nullptr) << "registered";
    EXPECT_EQ(sorted(queued(*myglobal::g_DownloaderM[0])), links);
}

// "中止" while a text run rebuilds its list without duplicates: the rebuild
// completes (no row is lost), and the follow-up's run begins only then, on
// the list alone: the two never fill it at the same time.
TEST_F(ExtractorRunsTest, AbortDuringARebuildLetsTheFollowUpBeginAfterIt) {
    pref->Chofuku = 0;
    MainWindow& w = MainWindow::Instance();
    Gate& followUp = holdRun(2, "listing");
    Gate& rebuilding =
        startTextRun(w, "http://t/1\rhttp://t/1\rhttp://t/2\rhttp://t/3", "rebuilding");
    ASSERT_NO_FATAL_FAILURE(abortWhileHeld(w, rebuilding, followUp));
    EXPECT_EQ(w.Rows(), (std::vector<std::string>{"http://t/1"}))
        << "the follow-up lists its first URL into a list of its own";

    followUp.Open();
    ASSERT_TRUE(spinUntil([&] { return !myglobal::g_stop; }));
    EXPECT_EQ(w.Rows(), (std::vector<std::string>{"http://t/1", "http://t/2", "http://t/3"}));
    EXPECT_EQ(w.WaitIfOpen(), nullptr);
}

// A web extraction asked for from outside (a second start's --extu) while a
// text run lists: the text run stops and leaves the extraction's flags and
// sheet alone, and the extraction ends with its links listed and registered.
TEST_F(ExtractorRunsTest, AWebExtractionFromOutsideReplacesATextRun) {
    server_->setRoute("/S", page("<a href=\"/P\">p</a><a href=\"https://127.0.0.1:1/s\">s</a>"));
    server_->setRoute("/P", page("p"));
    pref->Kaisou = 0;
    pref->HTTPSLink = 1;
    MainWindow& w = MainWindow::Instance();
    Gate& closing = holdRun(2, "listing");
    Gate& textRun = startTextRun(w, "http://t/1\rhttp://t/2", "listing");
    ASSERT_TRUE(spinUntil([&] { return textRun.Held(); }));
    ASSERT_TRUE(myglobal::MG_Extractor(base() + "/S"));
    ASSERT_TRUE(spinUntil([&] { return !server_->requests().empty(); }));
    textRun.Open();
    ASSERT_TRUE(spinUntil([&] { return textRun.Passed(); }));
    EXPECT_TRUE(myglobal::g_stop);
    EXPECT_TRUE(myglobal::g_webget);
    EXPECT_NE(w.WaitIfOpen(), nullptr) << "the extraction's sheet stays";

    closing.Open();
    ASSERT_TRUE(spinUntil(
        [&] { return !myglobal::g_stop && myglobal::g_DownloaderM[0] != nullptr; }, 20000))
        << myglobal::g_ErrorLog;
    const std::vector<std::string> links{base() + "/P", "https://127.0.0.1:1/s"};
    EXPECT_EQ(sorted(w.Rows()), links);
    EXPECT_EQ(sorted(queued(*myglobal::g_DownloaderM[0])), links);
    EXPECT_FALSE(myglobal::g_webget);
}

// The one-touch extraction of a browser's page source, started after an
// abort whose follow-up started no run, while the aborted run still winds
// down: the aborted run leaves the crawl's flags and sheet alone.
TEST_F(ExtractorRunsTest, AOneTouchCrawlReplacesARunStillWindingDown) {
    server_->setRoute("/P", silentPage());
    pref->Kaisou = 0;
    pref->LinkChosa = 1;
    pref->DefaultBrowser = 0;
    sources[0] = "<a href=\"/P\">p</a><a href=\"/Q\">q</a>";
    urls[0] = base() + "/front";
    MainWindow& w = MainWindow::Instance();
    Gate& textRun = startTextRun(w, "http://t/1\rhttp://t/2", "listing");
    ASSERT_TRUE(spinUntil([&] { return textRun.Held(); }));
    // The text page emptied meanwhile: the abort's follow-up rebuilds the
    // list from the gathered links and starts no run.
    w.EditField1().SetText("");
    w.StaticText2().SetText("");
    ASSERT_NE(w.WaitIfOpen(), nullptr);
    w.WaitIfOpen()->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return !w.StaticText2().Text().empty(); })) << "list rebuilt";
    ASSERT_FALSE(myglobal::g_stop);

    w.BevelButton10_Action();
    ASSERT_TRUE(spinUntil([&] { return !server_->requests().empty(); }));
    textRun.Open();
    ASSERT_TRUE(spinUntil([&] { return textRun.Passed(); }));
    EXPECT_TRUE(myglobal::g_stop);
    EXPECT_TRUE(myglobal::g_webget);
    EXPECT_NE(w.WaitIfOpen(), nullptr) << "the crawl's sheet stays";
}

} // namespace
