// The web import dialog offscreen: each option control bound to its setting,
// the preset popups from "FilterPref", the start with its refusals, cancel,
// expanding, and a screenshot.
#include "extract/ui/URLwindow.h"

#include "base/myglobal.h"
#include "common/ui/myDeclares.h"
#include "extract/ExtractRun.h"
#include "extract/ExtractionStart.h"
#include "extract/LinkStore.h"
#include "extract/ui/MainWindow.h"
#include "runtime/ui/TestDialogs.h"
#include "settings/SettingsFolder.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

namespace {

using bm::test::spinUntil;

// The dialog reads the settings and "FilterPref" when it is made, so a test puts both in place
// before its first call of URLwindow::Instance(). After that the controls are driven as a user
// would, and pref, crawled and dialogs show what came of it.
class URLwindowTest : public ::testing::Test {
protected:
    // Removing "FilterPref" first means a test that does not call writePresets runs without
    // presets, whatever was in the folder before.
    void SetUp() override {
        folder_ = SettingsFolder::Resolve().Folder;
        std::filesystem::remove(folder_.Child("FilterPref").Path());
        // Setting the size directly makes a new height readable right after the triangle is
        // clicked, with no steps to wait for. It is assigned again before each test because
        // URLwindowResize can put the animated one in its place.
        URLwindow::Resize = [](rt::Window& w, int width, int height) {
            w.SetWidth(width);
            w.SetHeight(height);
        };
        myglobal::g_stop = myglobal::g_webget = false;
        // Nothing is crawled here: the starter notes the saved address at the moment it is called.
        // An entry in crawled therefore proves both that a crawl was started and that URLsave was
        // written before it. The lambda holds this fixture's pointer, so TearDown has to take it
        // out again.
        myglobal::SetCrawlStarter(
            [this](std::shared_ptr<URLALL::ExtractRun>) { crawled.push_back(pref->URLsave); });
        pref->HTTPlink = 0;
        pref->HrefCheck = 0;
        pref->SrcCheck = 0;
        pref->TokushuURLCheck = 0;
        pref->SameHostCheck = 0;
        pref->ExTimeOut = 30;
        pref->ExRetry = 5;
    }
    void TearDown() override {
        // Closing a window shortens the list, so the loop takes index 0 and asks for the count
        // anew instead of stepping an index, which would skip windows.
        while (rt::WindowCount() > 0)
            rt::WindowAt(0)->Close();
        // The condition is never true, so this runs the event loop for its whole limit and lets
        // work queued by the closing finish while the fixture still exists.
        spinUntil([] { return false; }, 30);
        myglobal::SetCrawlStarter(nullptr);
        std::filesystem::remove(folder_.Child("FilterPref").Path());
        myglobal::g_stop = myglobal::g_webget = false;
    }
    // Binary mode keeps the control bytes and the mix of "\n" and "\r\n" exactly as the test
    // spells them.
    void writePresets(const std::string& bytes) {
        std::ofstream(folder_.Child("FilterPref").Path(), std::ios::binary) << bytes;
    }
    // The cast is not checked at run time: the name given must be that of a check box. The same
    // holds for popup and field with their own types.
    rt::CheckBox& box(URLwindow& d, const std::string& name) {
        return static_cast<rt::CheckBox&>(d.Control(name));
    }
    rt::PopupMenu& popup(URLwindow& d, const std::string& name) {
        return static_cast<rt::PopupMenu&>(d.Control(name));
    }
    allEditfield& field(URLwindow& d, const std::string& name) {
        return static_cast<allEditfield&>(d.Control(name));
    }

    // Resolved in SetUp and used for removing and writing "FilterPref", so the setup, the test and
    // the cleanup speak of the same file.
    rt::FolderItem folder_;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    // One entry for each crawl started, in order; it stays empty as long as the dialog refuses.
    std::vector<std::string> crawled;
};

// Every check box of the group, with the setting it stores and its coding:
// a value neither 0 nor 1 shows unticked when direct, ticked when inverted;
// ticked stores 1 (direct) or 0 (inverted), unticked the other.
TEST_F(URLwindowTest, OptionBindingTable) {
    using Int = std::int32_t prefa::*;
    using Pair = std::array<std::int32_t, 2> prefa::*;
    // Exactly one of key and pair is set in a row. For a pair, element 0 is the switch the box
    // stores and element 1 the index of the chosen preset.
    struct Row {
        const char* control;
        const char* setting;
        bool inverted;
        Int key = nullptr;
        Pair pair = nullptr; // element 0 of a pair
    };
    const Row rows[] = {
        {"CheckBox3", "HTTPlink", true, &prefa::HTTPlink},
        {"CheckBox8", "HTTPSLink", false, &prefa::HTTPSLink},
        {"CheckBox4", "FTPlink", false, &prefa::FTPlink},
        {"CheckBox7", "mailtoLink", false, &prefa::mailtoLink},
        {"CheckBox2", "Tuika", false, &prefa::Tuika},
        {"CheckBox1", "Chofuku", false, &prefa::Chofuku},
        {"CheckBox9", "HrefCheck", true, &prefa::HrefCheck},
        {"CheckBox10", "SrcCheck", true, &prefa::SrcCheck},
        {"CheckBox11", "TokushuURLCheck", true, &prefa::TokushuURLCheck},
        {"CheckBox15", "SameHostCheck", true, &prefa::SameHostCheck},
        {"CheckBox19", "LinkChosa", false, &prefa::LinkChosa},
        {"CheckBox12", "AutoAddDLlist", false, &prefa::AutoAddDLlist},
        {"CheckBox5", "FilterLink(0)", false, nullptr, &prefa::FilterLink},
        {"CheckBox6", "FilterPickUp(0)", false, nullptr, &prefa::FilterPickUp},
    };
    // Returns a reference into the live settings, so the same call plants the starting value and
    // later reads what the box stored.
    const auto slot = [this](const Row& r) -> std::int32_t& {
        return r.key ? (*pref).*r.key : ((*pref).*r.pair)[0];
    };
    // The value 2 can be told from anything a box stores, so a write during loading would show. It
    // has to be planted before the dialog is made.
    for (const Row& r : rows)
        slot(r) = 2;
    URLwindow& d = URLwindow::Instance();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.control) + " " + r.setting);
        rt::CheckBox& b = box(d, r.control);
        EXPECT_EQ(b.Value(), r.inverted) << "loaded from 2";
        EXPECT_EQ(slot(r), 2) << "loading writes nothing back";
        // A click on the box as loaded, and another back.
        b.SetValue(!b.Value());
        // Both codings pass through the same numbers. From 2, a direct box starts unticked, so the
        // first click ticks it and stores 1; an inverted box starts ticked, so the first click
        // unticks it and also stores 1. The second click stores 0 in either case.
        EXPECT_EQ(slot(r), 1) << (r.inverted ? "unticked" : "ticked");
        b.SetValue(!b.Value());
        EXPECT_EQ(slot(r), 0) << (r.inverted ? "ticked" : "unticked");
    }
    // The last clicks above left CheckBox5 unticked, so FilterLink[0] is 0 and the popup beside it
    // must be disabled.
    EXPECT_FALSE(d.PopupMenu2().Enabled()) << "a switch turned off disables its presets";
    EXPECT_EQ(pref->FilterLink[1], 0) << "the switch leaves the preset index";
}

// Kaisou holds the popup's index, counted from 0, while the entries count from 1: index 4 shows
// "5段", and the 100 entries take the indexes 0 to 99.
TEST_F(URLwindowTest, DepthTargetAndNumbers) {
    pref->Kaisou = 4;
    pref->LinkChosa = 1;
    pref->DLlistAddWindow = 1;
    pref->ExTimeOut = 15;
    URLwindow& d = URLwindow::Instance();
    EXPECT_EQ(popup(d, "PopupMenu1").Text(), "5段");
    // Ticking CheckBox19 stores the depth shown beside it. If loading the ticked box did the same
    // before the popup had its value, the saved 4 would be lost.
    EXPECT_EQ(pref->Kaisou, 4) << "loading the follow box keeps the depth";
    EXPECT_TRUE(box(d, "CheckBox19").Value());
    EXPECT_EQ(popup(d, "PopupMenu3").Text(), "シングルダウンロードウインドウへ登録");
    EXPECT_EQ(field(d, "allEditfield9").Text(), "15");
    EXPECT_EQ(popup(d, "PopupMenu1").ListCount(), 100);

    // Off and on again with another depth chosen in between: the tick must leave the new index 6
    // in Kaisou, not the 4 loaded at the start.
    box(d, "CheckBox19").SetValue(false);
    popup(d, "PopupMenu1").SetListIndex(6);
    box(d, "CheckBox19").SetValue(true);
    EXPECT_EQ(pref->LinkChosa, 1);
    EXPECT_EQ(pref->Kaisou, 6) << "\"リンク追跡\" takes the depth beside it";
    box(d, "CheckBox19").SetValue(false);
    // With the box off, choosing a depth still stores it, and LinkChosa stays 0: the popup does
    // not switch the following on.
    popup(d, "PopupMenu1").SetListIndex(2);
    EXPECT_EQ(pref->Kaisou, 2);
    EXPECT_EQ(pref->LinkChosa, 0);
    popup(d, "PopupMenu3").SetListIndex(0);
    EXPECT_EQ(pref->DLlistAddWindow, 0);

    allEditfield& timeout = field(d, "allEditfield9");
    // Each change of the text is stored at once as the number it begins with: "12ab" gives 12 and
    // an empty field 0. There is no lower limit, so "-3" is stored as -3.
    const std::pair<const char*, std::int32_t> typed[] = {
        {"", 0}, {"4", 4}, {"45", 45}, {"12ab", 12}, {"-3", -3}};
    for (const auto& [text, value] : typed) {
        timeout.SetText(text);
        EXPECT_EQ(pref->ExTimeOut, value) << '"' << text << '"';
    }
    field(d, "allEditfield10").SetText("9");
    EXPECT_EQ(pref->ExRetry, 9);
}

TEST_F(URLwindowTest, PresetPopupsFromFilterPrefWithEmptyLinesAndANamelessRecord) {
    // The literals are split because a hex escape takes in every hex digit that follows: "\x02"
    // and "0" written together would be one escape. The file has six lines, two of them empty, one
    // ending in "\r\n". The remaining four are the records "A", one with an empty name, "B" and
    // "bare", the last without any separator.
    writePresets("A\x02"
                 "0\x02jpg\x02\n\n\x02"
                 "1\x02\nB\x02\r\n\nbare\n");
    // The first pair is switched on with index 2, the third record. The second is off with index
    // 9, past the four records.
    pref->FilterLink = {1, 2};
    pref->FilterPickUp = {0, 9};
    URLwindow& d = URLwindow::Instance();
    const std::vector<std::string> names{"A", "", "B", "bare"};
    for (rt::PopupMenu* p : {&d.PopupMenu2(), &d.PopupMenu4()}) {
        ASSERT_EQ(p->ListCount(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(p->List(i), names[i]);
    }
    EXPECT_EQ(d.p_FilterSet.size(), 4u);
    EXPECT_TRUE(d.CheckBox5().Value());
    // Index 2 counts records: "A" is 0, the nameless one 1 and "B" 2. Had the empty line been
    // counted, the nameless record would stand at 2 and the popup would show nothing.
    EXPECT_EQ(d.PopupMenu2().Text(), "B") << "the empty line takes no index";
    EXPECT_TRUE(d.PopupMenu2().Enabled());
    EXPECT_EQ(d.PopupMenu4().ListIndex(), -1) << "an index past the presets shows none";
    EXPECT_FALSE(d.PopupMenu4().Enabled());
    EXPECT_EQ(pref->FilterPickUp[1], 9) << "and is not overwritten";

    d.CheckBox6().SetValue(true);
    EXPECT_TRUE(d.PopupMenu4().Enabled());
    // Choosing a preset writes element 1 of its own pair. The other popup offers the same list,
    // yet FilterLink keeps its 2.
    d.PopupMenu4().SetListIndex(3);
    EXPECT_EQ(pref->FilterPickUp[0], 1);
    EXPECT_EQ(pref->FilterPickUp[1], 3);
    EXPECT_EQ(pref->FilterLink[1], 2);
}

// With no presets, ticking the box still stores its switch and enables the popup, though there is
// nothing to choose in it.
TEST_F(URLwindowTest, NoFilterPrefLeavesThePopupsEmptyAndTheSwitchesWorking) {
    URLwindow& d = URLwindow::Instance();
    EXPECT_EQ(d.PopupMenu2().ListCount(), 0);
    d.CheckBox5().SetValue(true);
    EXPECT_EQ(pref->FilterLink[0], 1);
    EXPECT_TRUE(d.PopupMenu2().Enabled());
}

// The address field, the main window's text and the link list are filled beforehand, so a refused
// start that had already begun its reset would be seen by their loss.
TEST_F(URLwindowTest, StartChecksTheAddressBeforeTouchingTheExtractor) {
    pref->Windowhihyouji = 1;
    pref->URLsave = "http://before/";
    MainWindow& w = MainWindow::Instance();
    w.EditField1().SetText("text to keep");
    URLALL::Links().g_zenlink["http://kept/"] = "";

    URLwindow& d = URLwindow::Instance();
    d.ShowWithin(w);
    EXPECT_EQ(d.EditField1().Text(), "http://before/");
    struct Row {
        const char* name;
        const char* text;
    };
    const Row refused[] = {{"empty", ""},
                           {"blanks only", "   "},
                           {"another scheme", "ftp://x/"},
                           {"no scheme", "www.example.com"}};
    for (const Row& r : refused) {
        SCOPED_TRACE(r.name);
        // The answer is queued before the push because the message is asked and answered while
        // Push() is still running.
        dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
        d.EditField1().SetText(r.text);
        d.PushButton1().Push();
        // An assertion that stops the test, since back() on an empty list is undefined.
        ASSERT_FALSE(dialogs.Questions().empty());
        EXPECT_EQ(dialogs.Questions().back().text, "URLを入力して下さい");
        EXPECT_EQ(URLwindow::IfOpen(), &d) << "the dialog stays for a correction";
        EXPECT_TRUE(w.Visible());
        EXPECT_EQ(w.EditField1().Text(), "text to keep");
        EXPECT_TRUE(URLALL::Links().g_zenlink.HasKey("http://kept/"));
    }
    EXPECT_TRUE(crawled.empty());

    // An extraction under way is never reset by the dialog.
    myglobal::g_stop = true;
    // This address would be accepted, so what stops the start here is g_stop alone. URLsave must
    // keep its old value too: the address is stored when a crawl really starts.
    d.EditField1().SetText("http://new/");
    d.PushButton1().Push();
    EXPECT_EQ(URLwindow::IfOpen(), &d);
    EXPECT_EQ(w.EditField1().Text(), "text to keep");
    EXPECT_TRUE(crawled.empty());
    EXPECT_EQ(pref->URLsave, "http://before/");
    myglobal::g_stop = false;

    d.EditField1().SetText(" ttp://new/ ");
    d.PushButton1().Push();
    EXPECT_EQ(crawled, (std::vector<std::string>{"http://new/"}));
    EXPECT_EQ(pref->URLsave, "http://new/");
    EXPECT_EQ(w.EditField1().Text(), "") << "the extractor is reset for the new crawl";
    EXPECT_FALSE(URLALL::Links().g_zenlink.HasKey("http://kept/"));
    EXPECT_FALSE(w.Visible()) << "hidden for the run, as the setting asks";
    EXPECT_EQ(URLwindow::IfOpen(), nullptr);
}

// The two kinds of input are kept differently: an option is stored as soon as it is clicked, so it
// outlives the cancel, while a typed address is dropped.
TEST_F(URLwindowTest, CancelKeepsOptionsAndTheSavedAddress) {
    pref->URLsave = "http://saved/";
    URLwindow& d = URLwindow::Instance();
    box(d, "CheckBox12").SetValue(true);
    d.EditField1().SetText("http://typed/");
    d.PushButton2().Push();
    EXPECT_EQ(URLwindow::IfOpen(), nullptr);
    EXPECT_EQ(pref->AutoAddDLlist, 1);
    // Lets the closed dialog finish going away, so the next Instance() is one that has loaded its
    // controls from the settings again.
    spinUntil([] { return false; }, 20);
    URLwindow& again = URLwindow::Instance();
    EXPECT_EQ(again.EditField1().Text(), "http://saved/");
    EXPECT_TRUE(box(again, "CheckBox12").Value());
}

// The triangle switches between heights of 100 and 500. The dialog is closed while expanded, and
// the next one is still 100 high, so the state is not carried over.
TEST_F(URLwindowTest, TriangleExpandsAndANewDialogStartsCollapsed) {
    URLwindow& d = URLwindow::Instance();
    EXPECT_EQ(d.Height(), 100);
    d.DisclosureTriangle1().SetValue(true);
    EXPECT_EQ(d.Height(), 500);
    EXPECT_EQ(d.Width(), 452);
    d.DisclosureTriangle1().SetValue(false);
    EXPECT_EQ(d.Height(), 100);
    d.DisclosureTriangle1().SetValue(true);
    d.Close();
    spinUntil([] { return false; }, 20);
    EXPECT_EQ(URLwindow::Instance().Height(), 100);
}

// The dialog grows from its top-left corner, animated or not, wherever the
// user put it while it fits: near the screen's bottom it moves up as far as
// it must, no further, never running past the edge on the way, and shut
// again it is where it was.
class URLwindowResize : public URLwindowTest,
                        public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(URLwindowResize, ExpandingNearTheScreensBottomMovesUpOnlyAsFarAsItMust) {
    if (GetParam().second)
        URLwindow::Resize = [](rt::Window& w, int width, int height) {
            myDeclares::SmoothResize(w, width, height, 0);
        };
    URLwindow& d = URLwindow::Instance();
    d.Show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    d.SetLeft(screen.left() + 60);
    // The shut dialog ends about 20 above the screen's bottom, too little for the 400 it grows.
    // With a bottom of 799 the top is 799 - 20 - 100 = 679, and 500 high from there it would reach
    // 1178.
    d.SetTop(screen.bottom() - 20 - d.Height());
    const int left = d.Left(), top = d.Top();
    // The frame's lowest edge at each step of the way (the dialog has no
    // use of its own for Resized).
    int lowest = 0;
    d.Resized = [&] {
        // The frame counts, with title bar and borders, not just the height of the content that
        // Height() gives.
        lowest = std::max(lowest, d.qtWindow()->frameGeometry().bottom());
    };
    d.DisclosureTriangle1().SetValue(true);
    EXPECT_EQ(d.Height(), 500);
    EXPECT_EQ(d.Left(), left);
    // Equality checks both directions: a smaller value would mean the dialog moved up further than
    // needed, a larger one that it runs off the screen.
    EXPECT_EQ(d.qtWindow()->frameGeometry().bottom(), screen.bottom())
        << "not moved up as far as it must, and no further";
    EXPECT_LE(lowest, screen.bottom()) << "past the screen's bottom on the way";
    d.DisclosureTriangle1().SetValue(false);
    EXPECT_EQ(d.Height(), 100);
    EXPECT_EQ(d.Left(), left);
    EXPECT_EQ(d.Top(), top);
    // The handler refers to the local variable lowest, while the dialog lives on until TearDown
    // closes it. Left in place, it could write to a variable that is gone.
    d.Resized = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Ways, URLwindowResize,
                         ::testing::Values(std::make_pair("Animated", true),
                                           std::make_pair("AtOnce", false)),
                         [](const auto& info) { return std::string(info.param.first); });

} // namespace
