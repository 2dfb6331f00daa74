/*
 * Checks how script files become the table that the URL translation runs from. The loader reads
 * the script files of one folder, cuts their text into stages at a separator, applies the stored
 * options to the markers in it, and puts the finished table into the settings. The option markers
 * and the cutting are tested on plain strings, the loading on files in a temporary folder. One
 * test loads on a thread while another thread reads the table, and the last ones read the option
 * file.
 */
#include "ScriptTestEnvironment.h"

#include "runtime/Thread.h"
#include "scripts/TranslationLoader.h"
#include "settings/prefa.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

namespace {

using scripts_test::ScriptTestEnvironment;

// A key given twice keeps its later value, since the entries are assigned one by one.
rt::Dictionary optionsOf(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    rt::Dictionary d;
    for (const auto& [k, v] : pairs)
        d[k] = v;
    return d;
}

// A marker such as "//OPTION:P0,2//" turns the rest of its line into a script comment. Choosing
// that option deletes the marker, which makes the line live: with P0 set to 2,
// "//OPTION:P0,2//a=2;" becomes "a=2;" while the line for row 1 stays a comment. With no stored
// value the markers stay in place.
struct MarkerCase {
    const char* name;
    const char* stage;
    // An initializer_list does not own its pairs. The copies GoogleTest makes of a case point to
    // the same arrays, which live as long as the static table.
    std::initializer_list<std::pair<const char*, const char*>> options;
    const char* expected;
};

void PrintTo(const MarkerCase& c, std::ostream* os) {
    *os << c.name;
}

// Options of the file "s.usc".
const MarkerCase kMarkers[] = {
    {"popup_chosen_row_becomes_live",
     "//OPTION:P0,1//a=1;\n//OPTION:P0,2//a=2;\n",
     {{"s.uscP0", "2"}},
     "//OPTION:P0,1//a=1;\na=2;\n"},
    {"popup_without_value_stays_comment", "//OPTION:P0,0//a=0;\n", {}, "//OPTION:P0,0//a=0;\n"},
    {"popup_of_another_script_is_ignored",
     "//OPTION:P0,0//a=0;\n",
     {{"other.uscP0", "0"}},
     "//OPTION:P0,0//a=0;\n"},
    {"check_ticked",
     "//OPTION:C1,1//on();\n//OPTION:C1,0//off();\n",
     {{"s.uscC1", "1"}},
     "on();\n//OPTION:C1,0//off();\n"},
    {"check_not_ticked",
     "//OPTION:C1,1//on();\n//OPTION:C1,0//off();\n",
     {{"s.uscC1", "0"}},
     "//OPTION:C1,1//on();\noff();\n"},
    {"check_without_value_leaves_both",
     "//OPTION:C1,1//on();\n//OPTION:C1,0//off();\n",
     {},
     "//OPTION:C1,1//on();\n//OPTION:C1,0//off();\n"},
    {"text_placeholder_and_line",
     "//OPTION:T2//p = \"//OPTION:T2//TEXT//\";\n",
     {{"s.uscT2", "pic_"}},
     "p = \"pic_\";\n"},
    {"text_empty_value_activates_and_empties",
     "//OPTION:T2//p = \"//OPTION:T2//TEXT//\";\n",
     {{"s.uscT2", ""}},
     "p = \"\";\n"},
    {"text_without_value_stays",
     "//OPTION:T2//p = \"//OPTION:T2//TEXT//\";\n",
     {},
     "//OPTION:T2//p = \"//OPTION:T2//TEXT//\";\n"},
    {"text_value_holding_its_own_marker_is_deleted_too",
     "x=//OPTION:T0//TEXT//;",
     {{"s.uscT0", "a//OPTION:T0//b"}},
     "x=ab;"},
    {"text_value_is_subject_to_higher_indexes",
     "x=//OPTION:T0//TEXT//;",
     {{"s.uscT0", "//OPTION:C1,1//y"}, {"s.uscC1", "1"}},
     "x=y;"},
    {"text_value_keeps_only_its_first_line",
     "//OPTION:T0//v = '//OPTION:T0//TEXT//';",
     {{"s.uscT0", "a\rdoEvil();"}},
     "v = 'a';"},
    {"text_value_cut_at_js_line_separator",
     "//OPTION:T0//v = '//OPTION:T0//TEXT//';",
     {{"s.uscT0", "a\xE2\x80\xA8"
                  "doEvil();"}},
     "v = 'a';"},
    {"markers_are_case_sensitive",
     "//option:C0,1//x();",
     {{"s.uscC0", "1"}},
     "//option:C0,1//x();"},
    {"index_5_is_not_an_option", "//OPTION:C5,1//x();", {{"s.uscC5", "1"}}, "//OPTION:C5,1//x();"},
    {"key_letter_case_of_the_file_name_is_ignored",
     "//OPTION:C0,1//x();",
     {{"S.USCC0", "1"}},
     "x();"},
};

class OptionMarkerTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(OptionMarkerTest, AppliesAsStored) {
    const auto& c = GetParam();
    // The text placeholder is filled before the plain marker is deleted, because "//OPTION:T2//"
    // is also the start of "//OPTION:T2//TEXT//" and deleting it first would leave "TEXT//"
    // behind. A filled-in value is itself searched afterwards: T0 holding "//OPTION:C1,1//y" ends
    // as "y" when C1 is ticked. Only the first line of a value is used, so it cannot add lines to
    // the script.
    EXPECT_EQ(TranslationLoader::ApplyOptions(c.stage, "s.usc", optionsOf(c.options)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Markers, OptionMarkerTest, ::testing::ValuesIn(kMarkers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CutStagesTest, CutsAtEverySeparatorByteWise) {
    using V = std::vector<std::string>;
    // An empty text still gives one stage, so a script has at least its first stage.
    EXPECT_EQ(TranslationLoader::CutStages(""), V{""});
    EXPECT_EQ(TranslationLoader::CutStages("'h;\na();"), V{"'h;\na();"});
    // Only the separator itself is taken out. The line breaks around it stay with the stages, so
    // the middle one is "\nb\n".
    EXPECT_EQ(TranslationLoader::CutStages("a\n//-Split-\nb\n//-Split-\nc"),
              (V{"a\n", "\nb\n", "\nc"}));
    EXPECT_EQ(TranslationLoader::CutStages("//-Split-b"), (V{"", "b"}));
    EXPECT_EQ(TranslationLoader::CutStages("a//-Split-"), (V{"a", ""}));
    EXPECT_EQ(TranslationLoader::CutStages("a//-split-b"), V{"a//-split-b"});
}

class TranslationLoaderTest : public ::testing::Test {
protected:
    // Without an argument the options are empty, so the markers stay as they are in the files.
    void reload(const rt::Dictionary& options = {}) {
        TranslationLoader::MP_ScriptReadURLTranslation(env.ScriptFolder(), options);
    }
    // Refers to the live table in the settings, so it shows the state after the latest reload.
    const TranslationLoader::Table& table() const { return env.pref->ScriptURLTranslation; }
    // stages(3) gives "'s;\nstage1//-Split-stage2//-Split-stage3".
    static std::string stages(int n) {
        std::string s = "'s;\nstage1";
        for (int k = 2; k <= n; ++k)
            s += "//-Split-stage" + std::to_string(k);
        return s;
    }
    ScriptTestEnvironment env;
};

TEST_F(TranslationLoaderTest, RowsHoldFileNameAndStagesWithOptionsApplied) {
    env.WriteScript("URLTranslation", "b.usc", "'b;\none//-Split-//OPTION:C0,1//two();");
    // Covers three rules at once: the ending is accepted in capitals, the UTF-8 byte order mark is
    // cut off, and the row comes before b.usc although that file was written first.
    env.WriteScript("URLTranslation", "a.USC", "\xEF\xBB\xBF'a;\nonly");
    env.WriteScript("URLTranslation", "notes.txt", "x");
    reload(optionsOf({{"b.uscC0", "1"}}));
    ASSERT_EQ(table().size(), 2u);
    EXPECT_EQ(table()[0][0], "a.USC");
    EXPECT_EQ(table()[0][1], "'a;\nonly");
    // Column 0 holds the file name and columns 1 to 10 the stages, so the unused ones must be
    // empty and not missing.
    for (int k = 2; k <= 10; ++k)
        EXPECT_EQ(table()[0][k], "") << k;
    EXPECT_EQ(table()[1][0], "b.usc");
    EXPECT_EQ(table()[1][1], "'b;\none");
    EXPECT_EQ(table()[1][2], "two();");
}

TEST_F(TranslationLoaderTest, AnEmptyFileOrAnEmptyFirstStageGivesAnEmptyColumnOne) {
    env.WriteScript("URLTranslation", "a.usc", "");
    env.WriteScript("URLTranslation", "b.usc", "//-Split-later();");
    reload();
    // A file without content still gets its row, with column 1 empty.
    ASSERT_EQ(table().size(), 2u);
    EXPECT_EQ(table()[0][1], "");
    EXPECT_EQ(table()[1][1], "");
    EXPECT_EQ(table()[1][2], "later();");
}

TEST_F(TranslationLoaderTest, TenStagesLoadWhole) {
    env.WriteScript("URLTranslation", "a.usc", stages(10));
    reload();
    ASSERT_EQ(table().size(), 1u);
    // Ten stages fill the last column exactly, which is the limit that must pass without a log
    // entry.
    EXPECT_EQ(table()[0][10], "stage10");
    EXPECT_TRUE(ScriptTestEnvironment::ErrorMessages().empty());
}

TEST_F(TranslationLoaderTest, StagesPastTenAreDroppedAndLaterScriptsStillLoad) {
    env.WriteScript("URLTranslation", "a.usc", stages(11));
    env.WriteScript("URLTranslation", "b.usc", "'b;\nb();");
    reload();
    ASSERT_EQ(table().size(), 2u);
    EXPECT_EQ(table()[0][10], "stage10");
    EXPECT_EQ(table()[1][0], "b.usc");
    // The eleventh stage costs one log line and not the script: the row keeps its first ten
    // stages.
    EXPECT_EQ(ScriptTestEnvironment::ErrorMessages(),
              std::vector<std::string>{
                  "System Error - Script読込エラー<URLTranslation> a.usc : 11 stages, 10 used"});
}

TEST_F(TranslationLoaderTest, AReloadReplacesTheWholeTable) {
    env.WriteScript("URLTranslation", "a.usc", "'a;\nv = '//OPTION:T0//TEXT//';");
    reload();
    EXPECT_EQ(table()[0][1], "'a;\nv = '//OPTION:T0//TEXT//';");
    env.WriteScript("URLTranslation", "b.usc", "'b;");
    // The options in force are those the reload is given.
    reload(optionsOf({{"a.uscT0", "new"}}));
    ASSERT_EQ(table().size(), 2u);
    EXPECT_EQ(table()[0][1], "'a;\nv = 'new';");
    // With the file gone its row must go too, so rows of an earlier load are not carried over.
    QFile::remove(QString::fromStdString(env.Root() + "/Script/URLTranslation/a.usc"));
    reload();
    ASSERT_EQ(table().size(), 1u);
    EXPECT_EQ(table()[0][0], "b.usc");
}

TEST_F(TranslationLoaderTest, AReaderOnAThreadSeesTheOldTableOrTheNewOneNeverAMix) {
    // Enough text that the loading spans many slices of a cooperative thread.
    constexpr int kFiles = 200;
    // Starting at 1000 keeps the numbers at four digits, so the order by name is also the order by
    // number. The files come to about 10 MB together.
    for (int i = 0; i < kFiles; ++i)
        env.WriteScript("URLTranslation", "s" + std::to_string(1000 + i) + ".usc",
                        "'new;\n" + std::string(50000, 'x') + "//-Split-b");
    // Three rows against 200 make the old table easy to tell from the new one and from a
    // half-filled one.
    env.pref->ScriptURLTranslation.assign(3, {});
    for (auto& row : env.pref->ScriptURLTranslation)
        row[0] = "old.usc";

    bool loaded = false;
    int readsDuringLoad = 0;
    std::vector<std::string> torn;
    rt::Thread loader;
    loader.OnRun = [&] {
        reload();
        loaded = true;
    };
    rt::Thread reader;
    reader.OnRun = [&] {
        while (!loaded) {
            const auto& t = env.pref->ScriptURLTranslation;
            // The size is tested first, so back() is not called on an empty table.
            const bool old = t.size() == 3 && t.back()[0] == "old.usc";
            // The last column checked is the second stage of the last row, so a table that has its
            // full size but is not yet filled counts as torn.
            const bool whole = t.size() == kFiles && t.back()[2] == "b";
            if (!old && !whole)
                torn.push_back(std::to_string(t.size()) + " rows");
            ++readsDuringLoad;
            // Gives the loader its turn between two looks at the table.
            rt::sleepCurrent(1);
        }
    };
    reader.Run();
    loader.Run();
    // Both threads use locals of this test by reference, so the test waits until they have
    // stopped. The limit is 60 seconds.
    ASSERT_TRUE(bm::test::spinUntil(
        [&] {
            return loader.State() == rt::Thread::NotRunning &&
                   reader.State() == rt::Thread::NotRunning;
        },
        60000));
    EXPECT_TRUE(loaded);
    // With fewer than two looks during the load, the test would not have watched the table while
    // it was being built.
    EXPECT_GT(readsDuringLoad, 1);
    // torn.front() is evaluated only when the check fails, and then the vector has an entry.
    EXPECT_TRUE(torn.empty()) << torn.front();
    EXPECT_EQ(table().size(), static_cast<std::size_t>(kFiles));
}

TEST(OptionFileTest, GroupsOfThreeLinesTheLastOfAKeyWinning) {
    ScriptTestEnvironment env;
    // The three kinds of line break are mixed on purpose. The text comes to 14 lines: four full
    // groups and two lines left over. a.uscP0 appears in two groups, first with 2 and then with 3,
    // so three keys remain. The third line of a group is skipped whatever it holds.
    ScriptTestEnvironment::WriteFile(env.SettingsFolder().Path().string(), "ScriptURLTranslation",
                                     "a.uscP0\r2\r\r"
                                     "a.uscT1\r\r\r"
                                     "a.uscP0\n3\nignored separator\n"
                                     "b.uscC0\r\n1\r\n\r\n"
                                     "c.uscC0\r1\r");
    const rt::Dictionary d = TranslationLoader::ReadOptions(env.SettingsFolder());
    EXPECT_EQ(d.Count(), 3);
    EXPECT_EQ(d.Value("a.uscP0"), "3");
    // Tells a stored empty value from a key that is not there.
    EXPECT_TRUE(d.HasKey("a.uscT1"));
    EXPECT_EQ(d.Value("a.uscT1"), "");
    EXPECT_EQ(d.Value("b.uscC0"), "1");
    // The last group has no separator line and is dropped.
    EXPECT_FALSE(d.HasKey("c.uscC0"));
}

TEST(OptionFileTest, NoFileGivesNoOptions) {
    ScriptTestEnvironment env;
    EXPECT_EQ(TranslationLoader::ReadOptions(env.SettingsFolder()).Count(), 0);
    ScriptTestEnvironment::WriteFile(env.SettingsFolder().Path().string(), "ScriptURLTranslation",
                                     "key only");
    EXPECT_EQ(TranslationLoader::ReadOptions(env.SettingsFolder()).Count(), 0);
}

} // namespace
