// The clipboard URL watcher on the real (offscreen) clipboard: which texts it
// takes, that each is taken once, and the window it registers into.
#include "intake/ui/ClipboardTimer.h"

#include "base/myglobal.h"
#include "common/ui/SelListBox.h"
#include "extract/FilterModule.h"
#include "extract/URLIntake.h"
#include "multi/ui/DownloadWindowM.h"
#include "prefs/FilterSets.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/TestDialogs.h"
#include "single/ui/DownloadWindow.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the clipboard watcher by setting the real clipboard and calling its timer event directly,
// so no test waits for a tick. Most tests replace the registrar with a recorder and check which
// URLs reach it and for which kind of window. The last two remove the recorder, so that real
// download windows are created, reused and closed. Preferences, the remembered URL and the window
// pointers live outside the watcher, so tests reset them or close their windows.
class ClipboardWatcher : public ::testing::Test {
protected:
    void SetUp() override {
        pref->ClipboardURL = 1;
        pref->ClipboardFilterIndex = -1; // no filter set: every URL passes
        // The remembered URL is global and outlives the watcher; left over from another test, it
        // could make the first copy here look like a repeat.
        myglobal::g_SaveClipboardURLhash.clear();
        // Registrations are recorded instead of carried out.
        ClipboardTimer::Registrar = [this](bool multi, const std::string& url) {
            // The prefix puts the window kind into the recorded string, so one comparison covers
            // kind, URL and order.
            registered.push_back((multi ? "M " : "S ") + url);
        };
    }
    // The recorder captures this fixture and must not outlive it.
    void TearDown() override { ClipboardTimer::Registrar = nullptr; }
    // Copies text and lets the watcher look once.
    void copyAndTick(const std::string& text) {
        rt::Clipboard().SetText(text);
        watcher.Event_Action();
    }

    bm::test::ScopedPref pref;
    ClipboardTimer watcher;
    std::vector<std::string> registered;
};

struct TextCase {
    const char* name;
    std::string text;
    bool taken;
};

const TextCase kTexts[] = {
    {"Http", "http://127.0.0.1/a.zip", true},
    {"Ftp", "ftp://127.0.0.1/a.zip", true},
    {"Capitals", "HTTP://127.0.0.1/a.zip", true},
    {"OneBlank", " http://127.0.0.1/a.zip", true},
    {"TwoBlanks", "  http://127.0.0.1/a.zip", false},
    {"Https", "https://127.0.0.1/a.zip", false},
    {"Word", "hello", false},
    {"Bytes1023", "http://127.0.0.1/" + std::string(1023 - 17, 'a'), true},
    {"Bytes1024", "http://127.0.0.1/" + std::string(1024 - 17, 'a'), false},
};

class ClipboardWatcherTexts : public ClipboardWatcher,
                              public ::testing::WithParamInterface<TextCase> {};

TEST_P(ClipboardWatcherTexts, TakenOrNot) {
    copyAndTick(GetParam().text);
    ASSERT_EQ(registered.size(), GetParam().taken ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Texts, ClipboardWatcherTexts, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardWatcher, FirstLineOnlyAndOnlyOnce) {
    // The second line must never be registered, neither now nor by the two further ticks on the
    // unchanged clipboard.
    copyAndTick("http://127.0.0.1/a.zip\nhttp://127.0.0.1/b.zip");
    watcher.Event_Action();
    watcher.Event_Action();
    EXPECT_EQ(registered, std::vector<std::string>{"M http://127.0.0.1/a.zip"});
}

TEST_F(ClipboardWatcher, RepeatedTextsAreRegisteredOnceUntilAnotherURLIsSeen) {
    copyAndTick("http://127.0.0.1/A");
    // A text that is no URL does not clear the memory, so the next A still counts as a repeat.
    // Only the last URL is remembered, which is why A is taken again after B.
    copyAndTick("a plain word");
    copyAndTick("http://127.0.0.1/A");
    EXPECT_EQ(registered, std::vector<std::string>{"M http://127.0.0.1/A"});
    copyAndTick("http://127.0.0.1/B");
    copyAndTick("http://127.0.0.1/A");
    EXPECT_EQ(registered, (std::vector<std::string>{"M http://127.0.0.1/A", "M http://127.0.0.1/B",
                                                    "M http://127.0.0.1/A"}));
}

TEST_F(ClipboardWatcher, TargetKindAndOffSwitch) {
    pref->DLlistAddWindow = 1;
    copyAndTick("http://127.0.0.1/s");
    // With 2 there is no target window, but the URL is still remembered as seen.
    pref->DLlistAddWindow = 2;
    copyAndTick("http://127.0.0.1/none");
    // Not registered, and not looked at again.
    pref->DLlistAddWindow = 0;
    // The clipboard still holds the URL seen while there was no target. A valid target is set
    // again, so only the memory keeps it from being registered.
    watcher.Event_Action();
    pref->ClipboardURL = 0;
    copyAndTick("http://127.0.0.1/off");
    EXPECT_EQ(registered, std::vector<std::string>{"S http://127.0.0.1/s"});
}

TEST_F(ClipboardWatcher, RefusedByTheFilterIsNotLookedAtAgain) {
    prefs::FilterSetFields f;
    f.name = "only zip";
    f.mode = 0;
    f.extensions = "zip";
    // The filter sets are global, so they are saved here and put back before the final check.
    const std::vector<std::string> saved = FilterModule::p_FilterSet;
    FilterModule::p_FilterSet = {prefs::FilterSets::Build(f)};
    pref->ClipboardFilterIndex = 0;
    copyAndTick("http://127.0.0.1/a.html");
    // Without the filter a.html would now pass. That the next tick still does not register it
    // shows that a refused URL is remembered too.
    FilterModule::p_FilterSet = {};
    pref->ClipboardFilterIndex = -1;
    watcher.Event_Action();
    copyAndTick("http://127.0.0.1/b.zip");
    FilterModule::p_FilterSet = saved;
    EXPECT_EQ(registered, std::vector<std::string>{"M http://127.0.0.1/b.zip"});
}

TEST_F(ClipboardWatcher, OwnMultiDownloadWindowIsMadeOnceAndReused) {
    ClipboardTimer::Registrar = nullptr;
    ClipboardTimer& real = watcher;
    // The test needs to start without a watcher window, otherwise the creation below would not be
    // seen.
    ASSERT_EQ(myglobal::g_ClipBoardDLwindowM, nullptr);
    rt::Clipboard().SetText("http://127.0.0.1:9/one.zip");
    real.Event_Action();
    DownloadWindowM* w = myglobal::g_ClipBoardDLwindowM;
    ASSERT_NE(w, nullptr);
    rt::Clipboard().SetText("http://127.0.0.1:9/two.zip");
    real.Event_Action();
    EXPECT_EQ(myglobal::g_ClipBoardDLwindowM, w);
    EXPECT_EQ(w->ListBox1().ListCount(), 2);
    w->Close();
    // Closing must clear the global pointer; the next URL then gets a new window with one row
    // instead of going to the closed one.
    EXPECT_EQ(myglobal::g_ClipBoardDLwindowM, nullptr);
    rt::Clipboard().SetText("http://127.0.0.1:9/three.zip");
    real.Event_Action();
    ASSERT_NE(myglobal::g_ClipBoardDLwindowM, nullptr);
    EXPECT_EQ(myglobal::g_ClipBoardDLwindowM->ListBox1().ListCount(), 1);
    // Leaves no watcher window behind for the tests that follow.
    myglobal::g_ClipBoardDLwindowM->Close();
}

// The watcher's own window closes as it queues the URL: the registration
// ends with its message rather than showing the closed window again.
TEST_F(ClipboardWatcher, ItsWindowClosedDuringTheHandOverEndsTheRegistration) {
    ClipboardTimer::Registrar = nullptr;
    rt::TestDialogs dialogs;
    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind == 0 ? "multi" : "single");
        pref->DLlistAddWindow = kind;
        myglobal::g_SaveClipboardURLhash.clear();
        rt::Window* target = nullptr;
        // Runs while the registration is still handing over the URL. Setting target on the first
        // call also ensures that the window is closed only once. It looks the window up in the
        // global pointer, which is already set at this moment.
        URLIntake::ItemQueued = [&] {
            if (target)
                return;
            if (kind == 0)
                target = myglobal::g_ClipBoardDLwindowM;
            else
                target = myglobal::g_ClipBoardDLwindow;
            target->Close();
        };
        // Queued in advance because the message appears inside the tick; zero pending answers
        // afterwards proves that it was shown.
        dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
        copyAndTick("http://127.0.0.1:9/closing" + std::to_string(kind) + ".zip");
        // Cleared before the assertion below, which would leave the test on failure while the hook
        // still referred to its locals.
        URLIntake::ItemQueued = nullptr;
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(dialogs.PendingAnswers(), 0u) << "the registration error is reported";
        EXPECT_FALSE(target->Visible()) << "the closed window is not shown again";
        EXPECT_EQ(myglobal::g_ClipBoardDLwindowM, nullptr);
        EXPECT_EQ(myglobal::g_ClipBoardDLwindow, nullptr);
    }
}

} // namespace
