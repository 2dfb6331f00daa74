// The program itself on a display with a window manager, worked with the
// keyboard alone as a user who cannot or will not use the pointer works it:
// the Tab key goes round the window and Space acts on the stop it reached.
// Controls the program keeps out of sight (the extractor's buttons below
// its edge, which its toolbar stands in for; the preferences' boxes below
// theirs) are never reached, so no key changes what nobody sees: the
// extractor keeps its 20 links, the preferences keep their two hidden
// settings through their 設 定.
#include "app/ProgramOnDisplay.h"
#include "extract/URLListFile.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using bm::test::kDisplayWaitMs;
using bm::test::spinUntil;

// The extractor, by a control of its own.
const char* const kExtractor = "#BevelButton12";

class KeysInTheProgram : public app_test::ProgramOnDisplayTest {
protected:
    // The window made the active one, as a click on its title would.
    void activate(const std::string& scope) {
        ASSERT_TRUE(driver({"wait-window", scope}).ok) << scope << " never shown";
        ASSERT_TRUE(driver({"activate", scope}).ok) << scope << " never active";
    }

    // One key through the window system, waited for until the program has
    // taken it whole.
    void type(const char* key) {
        const std::string before = driver({"keys"}).text;
        xdo({"key", key});
        ASSERT_TRUE(spinUntil([&] { return driver({"keys"}).text != before; }, kDisplayWaitMs))
            << "the key " << key << " never reached the program";
    }

    struct Walk {
        std::vector<std::string> stops;
        std::vector<std::string> unseen;
    };
    // Tab from stop to stop until the focus is back where the first key
    // took it; Space on every stop with nothing of it inside the window.
    Walk walkPressingSpaceOnTheUnseen(const std::string& scope) {
        Walk walk;
        for (int key = 0; key < 80; ++key) {
            type("Tab");
            if (HasFatalFailure())
                return walk;
            const std::string focus = driver({"focus", scope}).text;
            const std::size_t tab = focus.find('\t');
            const std::string name = focus.substr(0, tab);
            if (name.empty()) {
                ADD_FAILURE() << "the focus left the window after "
                              << (walk.stops.empty() ? "no stop" : walk.stops.back());
                return walk;
            }
            if (!walk.stops.empty() && name == walk.stops.front())
                return walk;
            walk.stops.push_back(name);
            if (tab != std::string::npos && focus.substr(tab + 1) == "out") {
                walk.unseen.push_back(name);
                type("space");
                // A menu the key opened goes again, and the walk goes on.
                if (driver({"popup"}).text == "1") {
                    xdo({"key", "Escape"});
                    EXPECT_TRUE(driver({"popup-gone"}).ok);
                }
            }
        }
        ADD_FAILURE() << "the focus never came back to " << walk.stops.front();
        return walk;
    }

    static std::string joined(const std::vector<std::string>& names) {
        std::string all;
        for (const std::string& n : names)
            all += (all.empty() ? "" : ", ") + n;
        return all;
    }

    app_test::DriverClient driver;
};

TEST_F(KeysInTheProgram, TheExtractorsListOutlivesTabAndSpaceAtEveryStop) {
    std::string links;
    for (int i = 1; i <= 20; ++i)
        links += "http://127.0.0.1:9/gallery/" + std::to_string(1000 + i) + ".jpg\n";
    const rt::FolderItem settings = home.SettingsFolder();
    ASSERT_TRUE(settings.Directory() || rt::FolderItem(settings).CreateAsFolder());
    std::ofstream(settings.Child(URLListFile::kFileName).Path()) << links;
    ASSERT_NO_FATAL_FAILURE(startDriven(driver, "Kidou_MainWindow=0\nURLListSave=1\n"));
    ASSERT_NO_FATAL_FAILURE(activate(kExtractor));
    ASSERT_TRUE(spinUntil(
        [&] {
            return driver({"rows", kExtractor, "ListBox1"}).text == "20";
        },
        kDisplayWaitMs))
        << "the saved list never came: " << driver({"rows", kExtractor, "ListBox1"}).text;

    const Walk walk = walkPressingSpaceOnTheUnseen(kExtractor);
    EXPECT_TRUE(walk.unseen.empty()) << "Tab stops below the window's edge: " << joined(walk.unseen)
                                     << "\nall stops: " << joined(walk.stops);
    EXPECT_EQ(driver({"rows", kExtractor, "ListBox1"}).text, "20")
        << "links lost to a key on a button nobody sees";
}

TEST_F(KeysInTheProgram, ThePreferencesKeepTheirHiddenSettingsThroughTabSpaceAndReturn) {
    ASSERT_NO_FATAL_FAILURE(startDriven(driver, "Kidou_MainWindow=0\n"));
    ASSERT_TRUE(driver({"wait-window", kExtractor}).ok);
    const std::string prefs = "#TabPanel1";
    ASSERT_TRUE(driver({"menu", kExtractor, "menu_pref"}).ok);
    ASSERT_NO_FATAL_FAILURE(activate(prefs));
    const std::string extractorHidden = driver({"checked", prefs, "CheckBox20"}).text;
    ASSERT_EQ(driver({"checked", prefs, "CheckBox31"}).text, "0") << "clickable URLs start off";

    const Walk walk = walkPressingSpaceOnTheUnseen(prefs);
    EXPECT_TRUE(walk.unseen.empty()) << "Tab stops below the window's edge: " << joined(walk.unseen)
                                     << "\nall stops: " << joined(walk.stops);
    // Return: the window's default button, 設 定, takes what the window holds.
    xdo({"key", "Return"});
    ASSERT_TRUE(driver({"wait-gone", prefs}).ok) << "設 定 never closed the window";

    ASSERT_TRUE(driver({"menu", kExtractor, "menu_pref"}).ok);
    ASSERT_TRUE(driver({"wait-window", prefs}).ok);
    EXPECT_EQ(driver({"checked", prefs, "CheckBox31"}).text, "0")
        << "clickable URLs turned on by keys on a box nobody sees";
    EXPECT_EQ(driver({"checked", prefs, "CheckBox20"}).text, extractorHidden)
        << "the extractor's hiding changed by keys on a box nobody sees";
}

} // namespace
