#include "single/ui/DownloadWindow.h"
#include "single/ui/DownloadWindowPageSource.h"

#include "app/IsolatedHome.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "common/LogModule.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "extract/FilterModule.h"
#include "net/SoceGetHTTPSocket.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TestDialogs.h"
#include "settings/prefa.h"
#include "support/NginxServer.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using bm::test::spinUntil;

std::array<std::string, 11> script(const std::string& file, std::vector<std::string> stages) {
    std::array<std::string, 11> r;
    r[0] = file;
    for (std::size_t k = 0; k < stages.size(); ++k)
        r[k + 1] = stages[k];
    return r;
}

void writeTranslationFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Stage 1 claims ".../start" and asks for page 1; stage 2 follows page 1's
// link to page 2; stage 3 names the two files page 2 links, with their names
// and page 2 as referer.
const std::string kTwoStepScript[] = {
    "if (S_OriginalURL.indexOf('/start') > 0) { S_ScriptCheck = true;\n"
    "  S_SourceGetCheck = true; S_SplitNo = 2;\n"
    "  Print(S_OriginalURL.replace('/start', '/page1.html') + '#top'); }",
    "var m = S_Source.match(/href=\"([^\"]+)\"/); S_SourceGetCheck = true; S_SplitNo = 3;\n"
    "Print(m[1]);",
    "var m = S_Source.match(/href=\"([^\"]+)\"[^]*href=\"([^\"]+)\"/);\n"
    "S_DownloadFileName = 'a.bin\\rb.bin'; S_Referer = S_SourceURL;\n"
    "Print(m[1] + '\\r' + m[2]);",
};

class DownloadWindowTranslationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bm::test::NginxOptions o;
        o.header("/page2.html", "Set-Cookie", "sid=abc; path=/");
        server_ = std::make_unique<bm::test::NginxServer>(o);
        const std::string root = server_->root();
        writeTranslationFile(root + "/page1.html",
                             "<a href=\"" + server_->url("/page2.html") + "\">next</a>");
        std::filesystem::create_directories(root + "/d");
        writeTranslationFile(root + "/d/page1.html",
                             "<a href=\"" + server_->url("/page2.html") + "\">next</a>");
        writeTranslationFile(root + "/page2.html", "<a href=\"" + server_->url("/f/a.bin") +
                                                       "\">a</a> <a href=\"" +
                                                       server_->url("/f/b.bin") + "\">b</a>");
        std::filesystem::create_directories(root + "/f");
        writeTranslationFile(root + "/f/a.bin", std::string(3000, 'a'));
        writeTranslationFile(root + "/f/b.bin", std::string(5000, 'b'));
        writeTranslationFile(root + "/links.html",
                             "<a href=\"one.zip\">1</a><a href=\"pic.jpg\">2</a>"
                             "<a href=\"two.zip\">3</a>");
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(server_->ok()) << server_->error();
        InterfaceTexts::SetTable("", {});
        myglobal::g_SDLwindowCount = 0;
        pref->SDLwindowListSave = 0;
        pref->URLTranslation = 1;
        pref->ErrorLogCheck = 1;
        myglobal::g_ErrorLog.clear();
        pref->ScriptURLTranslation = {
            script("two-step.usc", {kTwoStepScript[0], kTwoStepScript[1], kTwoStepScript[2]})};
    }
    void TearDown() override {
        while (rt::WindowCount() > 0)
            rt::WindowAt(0)->Close();
        spinUntil([] { return false; }, 30);
        FilterModule::p_FilterSet.clear();
        InterfaceTexts::Reset();
    }

    std::string field(DownloadWindow& w, const std::string& id, int n) {
        return w.p_ListInfo->Value(id + "#" + std::to_string(n));
    }

    static inline std::unique_ptr<bm::test::NginxServer> server_;
    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    rt::Dialogs::Override useDialogs{dialogs};
};

TEST_F(DownloadWindowTranslationTest, TwoPagesReplaceTheCurrentItemAndStartTheDownload) {
    pref->URLTranslationTiming = 1;
    DownloadWindow* w = DownloadWindow::New();
    std::vector<bool> dispatched;
    w->DispatchCurrentItem = [&](bool startNow) {
        dispatched.push_back(startNow);
    };
    const std::string start = server_->url("/start");
    w->MP_AddDownloadItem(start, "", "", "");
    // As the engine takes the item up with translation at item start.
    w->p_DownloadStartCheck = true;
    std::string fileName;
    std::string referer;
    EXPECT_EQ(w->MP_URLhenkan(start, fileName, referer), "");
    ASSERT_TRUE(spinUntil([&] { return !dispatched.empty(); }, 10000)) << myglobal::g_ErrorLog;
    EXPECT_EQ(dispatched, std::vector<bool>{false});
    EXPECT_EQ(w->EditField1().Text(), server_->url("/f/a.bin"));
    EXPECT_EQ(field(*w, "1", 0), server_->url("/f/a.bin"));
    EXPECT_EQ(field(*w, "1", 7), server_->url("/page2.html"));
    EXPECT_EQ(field(*w, "1", 20), "a.bin");
    EXPECT_EQ(field(*w, "1", 15), "sid=abc");
    ASSERT_EQ(w->ListBox1().ListCount(), 1);
    EXPECT_EQ(w->ListBox1().Cell(0, 0), server_->url("/f/b.bin"));
    EXPECT_EQ(field(*w, "2", 20), "b.bin");
    // The fragment of page 1's address was never sent.
    for (const bm::test::NginxAccessEntry& e : server_->accessLog())
        EXPECT_EQ(e.target.find('#'), std::string::npos);
}

// Through the start button and the engine: the item is translated as it is
// taken up, and both files that the script names are downloaded.
// The page fetches of the current item's translation send the referer of
// the item's own rule (#7), else of the settings' rule, made of the current
// URL as for the item's download, not of the page being fetched. The item
// is in a folder of its own, so the two differ at the second page.
TEST_F(DownloadWindowTranslationTest, PageFetchesSendTheRefererOfTheItemsRule) {
    pref->URLTranslationTiming = 1;
    pref->RefererCheck = 0;
    pref->Referer = "Server";
    const std::string start = server_->url("/d/start");
    struct Row {
        const char* name;
        const char* itemRule; // "": none of its own
        std::string referer;
    };
    const Row rows[] = {
        {"the item's fixed referer", "http://ref.example/from-item",
         "http://ref.example/from-item"},
        {"the item's index.html rule", "index.html", server_->url("/d/index.html")},
        {"no rule of the item: the settings' rule", "", server_->url("/d/")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server_->clearAccessLog();
        DownloadWindow* w = DownloadWindow::New();
        bool dispatched = false;
        w->DispatchCurrentItem = [&](bool) {
            dispatched = true;
        };
        w->MP_AddDownloadItem(start, row.itemRule, "", "");
        w->p_DownloadStartCheck = true;
        std::string fileName;
        std::string referer;
        EXPECT_EQ(w->MP_URLhenkan(start, fileName, referer), "");
        ASSERT_TRUE(spinUntil([&] { return dispatched; }, 10000)) << myglobal::g_ErrorLog;
        std::vector<std::string> pages;
        for (const bm::test::NginxAccessEntry& e : server_->accessLog()) {
            pages.push_back(e.target);
            EXPECT_EQ(e.header("referer"), row.referer) << e.target;
        }
        EXPECT_EQ(pages, (std::vector<std::string>{"/d/page1.html", "/page2.html"}));
        w->p_DownloadStartCheck = false;
        w->Close();
    }
}

// When the second pass of a translation at item start gives no URL, or a
// page stage gives none, the history line names the file the item was to be
// saved as: the name the failing pass gave, else the item's save-as name.
TEST_F(DownloadWindowTranslationTest, AFailedTranslationNamesTheSaveAsFileInTheHistory) {
    pref->URLTranslationTiming = 1;
    pref->DLFolder = home.root + "/downloads";
    pref->DownloadInterval = 0;
    pref->bunkatuDL = 0;
    pref->Log_kiroku = 1;
    pref->DownloadRirekiFolder = home.root + "/history";
    ASSERT_TRUE(rt::FolderItem(pref->DownloadRirekiFolder).CreateAsFolder());
    LogModule::SetClock([] { return LogModule::LocalTime{2026, 12, 17, 1, 2, 3}; });
    const std::string historyFile = home.root + "/history/logs/backuplog.txt";
    const std::string start = server_->url("/start");
    const std::string toGone = "Print(S_SourceURL.replace('/page1.html', '/gone/x.bin'));";
    struct Row {
        const char* name;
        const char* itemName;
        std::string passName; // the name the failing second pass gives
        std::string pageStage;
        const char* logged;
    };
    const Row rows[] = {
        {"the name the failing pass gives", "", "second.bin", toGone, "second.bin"},
        {"the name the page stage gave the item", "", "",
         "S_DownloadFileName = 'paged.bin'; " + toGone, "paged.bin"},
        {"a page stage that gives no URL", "mine.bin", "", "var none = 0;", "mine.bin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rt::FolderItem(historyFile).Delete();
        pref->ScriptURLTranslation = {script(
            "fail.usc", {"if (S_OriginalURL.indexOf('/start') > 0) { S_ScriptCheck = true;\n"
                         "  S_SourceGetCheck = true; S_SplitNo = 2;\n"
                         "  Print(S_OriginalURL.replace('/start', '/page1.html')); }\n"
                         "else if (S_OriginalURL.indexOf('/gone/') > 0) { S_ScriptCheck = true;\n"
                         "  S_DownloadFileName = '" +
                             row.passName + "'; }",
                         row.pageStage})};
        DownloadWindow* w = DownloadWindow::New();
        w->MP_AddDownloadItem(start, "", row.itemName, "");
        w->PushButton1().Push();
        const auto history = [&] {
            std::ifstream in(historyFile, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        ASSERT_TRUE(spinUntil(
            [&] { return history().find("アドレス変換失敗") != std::string::npos; }, 10000))
            << myglobal::g_ErrorLog;
        EXPECT_EQ(history(), "01:02:03\tError アドレス変換失敗\t" + std::string(row.logged) + "\t" +
                                 start + "\t\n");
        spinUntil([&] { return !w->p_DownloadStartCheck; }, 5000);
        w->Close();
    }
    LogModule::SetClock({});
}

TEST_F(DownloadWindowTranslationTest, TranslationAtStartDownloadsWhatTheScriptNames) {
    pref->URLTranslationTiming = 1;
    pref->DLFolder = home.root + "/downloads";
    pref->DownloadInterval = 0;
    pref->bunkatuDL = 0;
    DownloadWindow* w = DownloadWindow::New();
    w->MP_ReadDownloadList(server_->url("/start"), "", false);
    w->PushButton1().Push();
    const auto landed = [&](const std::string& name, std::size_t size) {
        std::ifstream in(home.root + "/downloads/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {}).size() == size;
    };
    ASSERT_TRUE(spinUntil(
        [&] { return landed("a.bin", 3000) && landed("b.bin", 5000) && !w->p_DownloadStartCheck; },
        20000))
        << w->StaticText4().Text() << "\n"
        << myglobal::g_ErrorLog;
    EXPECT_EQ(w->ListBox1().ListCount(), 0);
}

TEST_F(DownloadWindowTranslationTest, TranslationAtRegistrationMakesAnItemPerResultLine) {
    pref->URLTranslationTiming = 0;
    DownloadWindow* w = DownloadWindow::New();
    bool dispatched = false;
    w->DispatchCurrentItem = [&](bool) {
        dispatched = true;
    };
    w->MP_ReadDownloadList(server_->url("/start"), "", false);
    EXPECT_TRUE(w->EditField1().Text().empty());
    ASSERT_TRUE(spinUntil([&] { return w->ListBox1().ListCount() == 1; }, 10000));
    EXPECT_EQ(w->EditField1().Text(), server_->url("/f/a.bin"));
    EXPECT_EQ(w->ListBox1().Cell(0, 0), server_->url("/f/b.bin"));
    EXPECT_EQ(field(*w, "1", 20), "a.bin");
    EXPECT_EQ(field(*w, "2", 20), "b.bin");
    EXPECT_EQ(field(*w, "2", 7), server_->url("/page2.html"));
    EXPECT_FALSE(dispatched);
}

TEST_F(DownloadWindowTranslationTest, AClaimWithoutAURLFailsTheItemAndTheQueueGoesOn) {
    pref->URLTranslationTiming = 1;
    pref->ErrorLogCheck = 1;
    pref->ScriptURLTranslation = {
        script("empty.usc", {"S_ScriptCheck = true; S_SourceGetCheck = true; S_SplitNo = 2;\n"
                             "Print(S_OriginalURL.replace('/start', '/page1.html'));",
                             "S_ScriptCheck = true;"})};
    myglobal::g_ErrorLog.clear();
    DownloadWindow* w = DownloadWindow::New();
    std::vector<bool> dispatched;
    w->DispatchCurrentItem = [&](bool startNow) {
        dispatched.push_back(startNow);
    };
    const std::string start = server_->url("/start");
    w->MP_AddDownloadItem(start, "", "", "");
    w->p_DownloadStartCheck = true;
    std::string fileName;
    std::string referer;
    EXPECT_EQ(w->MP_URLhenkan(start, fileName, referer), "");
    ASSERT_TRUE(spinUntil([&] { return !dispatched.empty(); }, 10000));
    EXPECT_TRUE(w->EditField1().Text().empty());
    EXPECT_NE(myglobal::g_ErrorLog.find("Download Error -  " + start + "    アドレス変換失敗"),
              std::string::npos);
}

TEST_F(DownloadWindowTranslationTest, AScriptThatKeepsAskingForPagesIsStopped) {
    pref->URLTranslationTiming = 1;
    pref->ScriptURLTranslation = {
        script("loop.usc", {"S_ScriptCheck = true; S_SourceGetCheck = true; S_SplitNo = 2;\n"
                            "Print(S_OriginalURL.replace('/start', '/page1.html'));",
                            "S_SourceGetCheck = true; S_SplitNo = 2; Print(S_SourceURL);"})};
    DownloadWindow* w = DownloadWindow::New();
    std::vector<bool> dispatched;
    w->DispatchCurrentItem = [&](bool startNow) {
        dispatched.push_back(startNow);
    };
    const std::string start = server_->url("/start");
    w->MP_AddDownloadItem(start, "", "", "");
    w->p_DownloadStartCheck = true;
    server_->clearAccessLog();
    std::string fileName;
    std::string referer;
    w->MP_URLhenkan(start, fileName, referer);
    ASSERT_TRUE(spinUntil([&] { return !dispatched.empty(); }, 10000));
    EXPECT_EQ(server_->accessLog().size(), 16u);
    EXPECT_TRUE(w->EditField1().Text().empty());
    EXPECT_NE(myglobal::g_ErrorLog.find("URL Translation Error - " + start), std::string::npos);
}

// The same endless script asked for at intake while an item downloads: the
// translation is given up, and the item being downloaded is none of its
// business.
TEST_F(DownloadWindowTranslationTest, AnEndlessTranslationAtIntakeLeavesTheRunningItemAlone) {
    pref->URLTranslationTiming = 1;
    pref->ScriptURLTranslation = {
        script("loop.usc", {"if (S_OriginalURL.indexOf('/start') > 0) { S_ScriptCheck = true;\n"
                            "  S_SourceGetCheck = true; S_SplitNo = 2;\n"
                            "  Print(S_OriginalURL.replace('/start', '/page1.html')); }",
                            "S_SourceGetCheck = true; S_SplitNo = 2; Print(S_SourceURL);"})};
    DownloadWindow* w = DownloadWindow::New();
    bool dispatched = false;
    w->DispatchCurrentItem = [&](bool) {
        dispatched = true;
    };
    const std::string running = server_->url("/f/a.bin");
    w->MP_AddDownloadItem(running, "", "", "");
    w->p_DownloadStartCheck = true;
    w->MP_ReadDownloadList(server_->url("/start"), "", true);
    ASSERT_TRUE(spinUntil(
        [&] { return myglobal::g_ErrorLog.find("URL Translation Error - ") != std::string::npos; },
        10000));
    EXPECT_EQ(w->EditField1().Text(), running);
    EXPECT_EQ(field(*w, "1", 0), running);
    EXPECT_FALSE(dispatched);
    EXPECT_EQ(myglobal::g_ErrorLog.find("アドレス変換失敗"), std::string::npos)
        << myglobal::g_ErrorLog;
    EXPECT_EQ(w->SourceStepEntries(), 0u);
}

TEST_F(DownloadWindowTranslationTest, LinkImportSkipsWhatTheQuickFilterDrops) {
    pref->URLTranslation = 0;
    pref->QuickURLFilter = 1;
    pref->QuickURLFilterNo = 0;
    const std::string S = "\x02";
    // Excludes the extension "jpg".
    FilterModule::p_FilterSet = {"nojpg" + S + "1" + S + "jpg" + S + "0" + S + S + "0" + S + S +
                                 "0" + S + "0" + S + "0" + S};
    DownloadWindow* w = DownloadWindow::New();
    const std::string page = server_->url("/links.html");
    w->MP_HTTPGet(page);
    ASSERT_TRUE(spinUntil([&] { return w->ListBox1().ListCount() >= 1; }, 10000));
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(w->EditField1().Text(), server_->url("/one.zip"));
    ASSERT_EQ(w->ListBox1().ListCount(), 1);
    EXPECT_EQ(w->ListBox1().Cell(0, 0), server_->url("/two.zip"));
    EXPECT_EQ(field(*w, "1", 7), page);
    EXPECT_EQ(field(*w, "2", 7), page);
}

// A page step answers only the item it was started for, while that item
// still waits for it. The scripted server delays page 1, so that the answer
// arrives after the window has moved on; the item after it ("/idle.bin")
// stays in its probe, which the server never answers.
class PageStepBinding : public DownloadWindowTranslationTest {
protected:
    void SetUp() override {
        DownloadWindowTranslationTest::SetUp();
        ASSERT_NE(site.port(), 0);
        bm::test::ServerCase page;
        page.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", "page one."};
        page.chunkDelayMs = 300;
        site.setRoute("/page1.html", page);
        bm::test::ServerCase idle;
        idle.idle = true;
        site.setRoute("/idle.bin", idle);
        // Stage 1 claims "/start" and every "loop" address and asks for page
        // 1; stage 2 names "/loop.bin", which stage 1 claims again.
        pref->ScriptURLTranslation = {script(
            "loop-back.usc",
            {"if (S_OriginalURL.indexOf('/start') > 0 || S_OriginalURL.indexOf('loop') > 0) {\n"
             "  S_ScriptCheck = true; S_SourceGetCheck = true; S_SplitNo = 2;\n"
             "  Print(S_OriginalURL.replace(/\\/[^\\/]*$/, '/page1.html')); }",
             "Print(S_SourceURL.replace('/page1.html', '/loop.bin'));"})};
        pref->URLTranslationTiming = 1;
        pref->DLFolder = home.root + "/downloads";
        pref->DownloadInterval = 0;
        pref->bunkatuDL = 1;
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(site.port()) + path;
    }
    int pageFetches() const {
        int n = 0;
        for (const std::string& r : site.requests())
            n += r.starts_with("GET /page1.html ");
        return n;
    }
    // The page-source fetches have all ended: each socket has handed its
    // page on, and its thread has read it.
    static bool noFetchRuns(DownloadWindow& w) {
        for (int i = 0; i < 10; ++i)
            if (w.SoceGetHTTPSocket1(i)->ActiveCheck())
                return false;
        return !w.PageSource().SoceGetThreadRuns();
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + what.size()))
            ++n;
        return n;
    }

    bm::test::ScriptedServer site;
};

// The second pass of "/start" asks for a page again: the item fails and the
// next one is taken up while that fetch still runs. Its answer must not land
// in the next item.
TEST_F(PageStepBinding, AFetchOfAFailedItemDoesNotWriteIntoTheNext) {
    DownloadWindow* w = DownloadWindow::New();
    w->MP_ReadDownloadList(url("/start"), "", false);
    w->MP_ReadDownloadList(url("/idle.bin"), "", false);
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return pageFetches() >= 2 && noFetchRuns(*w); }, 15000))
        << myglobal::g_ErrorLog;
    EXPECT_EQ(w->p_StageIndex, "2");
    EXPECT_EQ(w->EditField1().Text(), url("/idle.bin"));
    EXPECT_EQ(field(*w, "2", 0), url("/idle.bin"));
    EXPECT_TRUE(w->p_DownloadStartCheck);
    EXPECT_EQ(count(myglobal::g_ErrorLog, "アドレス変換失敗"), 1u) << myglobal::g_ErrorLog;
    EXPECT_NE(myglobal::g_ErrorLog.find(url("/start") + "    アドレス変換失敗"), std::string::npos);
    EXPECT_EQ(w->ListBox1().ListCount(), 0);
    // Nothing is kept for a translation whose item has ended.
    EXPECT_EQ(w->SourceStepEntries(), 0u);
}

// A translation asked for at intake while an item downloads makes new items;
// the running item keeps its URL and its transfer. Rows: "Paste &
// URLTranslation", and the quick menu's "URL Translation" of the URL being
// downloaded, which leaves that item in place and queues what it gives.
class TranslateNowWhileRunning : public PageStepBinding,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(TranslateNowWhileRunning, LeavesTheRunningItemAlone) {
    const bool quickMenu = GetParam();
    DownloadWindow* w = DownloadWindow::New();
    if (quickMenu) {
        // The URL being downloaded is one the script claims: translated only
        // when asked to, since the scripts run at intake here.
        pref->URLTranslationTiming = 0;
        bm::test::ServerCase idle;
        idle.idle = true;
        site.setRoute("/idle.bin?loop", idle);
        w->MP_AddDownloadItem(url("/idle.bin?loop"), "", "", "");
    } else {
        w->MP_ReadDownloadList(url("/idle.bin"), "", false);
    }
    w->PushButton1().Push();
    ASSERT_TRUE(w->p_DownloadStartCheck);
    if (quickMenu) {
        QMenu* menu = static_cast<QToolButton*>(w->BevelButton7().widget())->menu();
        ASSERT_NE(menu, nullptr);
        menu->actions().at(2)->trigger();
    } else {
        w->MP_ReadDownloadList(url("/start"), "", true);
    }
    ASSERT_TRUE(spinUntil([&] { return pageFetches() >= 1 && noFetchRuns(*w); }, 15000))
        << myglobal::g_ErrorLog;
    const std::string running = url(quickMenu ? "/idle.bin?loop" : "/idle.bin");
    EXPECT_EQ(w->p_StageIndex, "1");
    EXPECT_EQ(w->EditField1().Text(), running);
    EXPECT_EQ(field(*w, "1", 0), running);
    EXPECT_TRUE(w->p_DownloadStartCheck);
    ASSERT_EQ(w->ListBox1().ListCount(), 1);
    EXPECT_EQ(w->ListBox1().Cell(0, 0), url("/loop.bin"));
    EXPECT_EQ(myglobal::g_ErrorLog.find("アドレス変換失敗"), std::string::npos)
        << myglobal::g_ErrorLog;
    EXPECT_EQ(w->SourceStepEntries(), 0u);
}

INSTANTIATE_TEST_SUITE_P(PageStepBinding, TranslateNowWhileRunning, ::testing::Bool(),
                         [](const auto& info) {
                             return info.param ? "QuickMenuURLTranslation" : "PasteAndTranslate";
                         });

} // namespace
