/*
 * Runs small scripts from the settings through the functions the program calls for referers,
 * download folders, list additions and main extraction. A test puts script texts into the
 * settings, calls the function and checks the answer, which is what the script printed or a
 * fallback. An entry begins with its name between an apostrophe and a semicolon, and the code
 * follows on the next line. The last test reaches the folder runner through the hook instead of
 * calling it directly.
 */
#include "ScriptTestEnvironment.h"

#include "net/ScriptHooks.h"
#include "scripts/ScriptEngineHooks.h"
#include "scripts/SimpleScriptRunners.h"
#include "settings/prefa.h"

#include <gtest/gtest.h>

namespace {

using scripts_test::ScriptTestEnvironment;

class SimpleRunnerTest : public ::testing::Test {
protected:
    ScriptTestEnvironment env;
};

TEST_F(SimpleRunnerTest, RefererRunsTheFirstScriptOfTheNameInAnyCase) {
    env.pref->ScriptReferer = {
        "'Other;\nPrint('other');",
        "'Dir;\nPrint('first ' + Input('GetURL'));",
        "'dir;\nPrint('second');",
    };
    // Both "'Dir;" and "'dir;" match "DIR", and the earlier entry is the one that runs.
    EXPECT_EQ(myglobal::MG_ScriptReferer("http://h/a", "DIR"), "first http://h/a");
    EXPECT_EQ(myglobal::MG_ScriptReferer("http://h/a", "missing"), "");
}

TEST_F(SimpleRunnerTest, RefererAnswersEmptyWithoutAPrintOrAScript) {
    env.pref->ScriptReferer = {"'Silent;\nvar x = 1;", "'twice;\nPrint('a'); Print('b');", ""};
    EXPECT_EQ(myglobal::MG_ScriptReferer("u", "Silent"), "");
    // A second Print replaces the first instead of adding to it, so the answer is "b" and not
    // "ab".
    EXPECT_EQ(myglobal::MG_ScriptReferer("u", "twice"), "b");
    // The empty entry's name is empty: it is found and runs nothing.
    EXPECT_EQ(myglobal::MG_ScriptReferer("u", ""), "");
}

TEST_F(SimpleRunnerTest, DownloadFolderRunsTheEntryAtItsIndex) {
    env.pref->ScriptDLFolder = {"'a;\nPrint('a:1/');", "'b;\nPrint(Input('GetURL') + '/');"};
    // The colon in the printed text comes back as an underscore while the slash stays, so "a:1/"
    // becomes "a_1/".
    EXPECT_EQ(myglobal::MG_ScriptDLFolder("x", 0), "a_1/");
    EXPECT_EQ(myglobal::MG_ScriptDLFolder("h:80", 1), "h_80/");
    // With two entries the valid indexes are 0 and 1; others answer "" and run nothing.
    EXPECT_EQ(myglobal::MG_ScriptDLFolder("x", -1), "");
    EXPECT_EQ(myglobal::MG_ScriptDLFolder("x", 2), "");
    env.pref->ScriptDLFolder.clear();
    EXPECT_EQ(myglobal::MG_ScriptDLFolder("x", 0), "");
}

struct ListAddCase {
    const char* name;
    const char* script;
    const char* answer; // "=" for the URL itself
    std::vector<std::string> added;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ListAddCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const ListAddCase& c, std::ostream* os) {
    *os << c.name;
}

// The URL is dropped only if the script printed some text and also set the list. An empty URL
// counts as setting the list but is not added, so MS_AddURLList('') with a Print answers "" and
// adds nothing. Reading S_URLList yields a copy, so push() is lost while an assignment works. A
// runtime error does not undo what was set before it.
const ListAddCase kListAdd[] = {
    {"print_and_urls_replace",
     "MS_AddURLList('a'); MS_AddURLList(''); MS_AddURLList('c'); Print('x');",
     "",
     {"a", "c"}},
    {"urls_without_print_keep_the_url", "MS_AddURLList('a');", "=", {}},
    {"print_without_urls_keeps_the_url", "Print('x');", "=", {}},
    {"empty_print_keeps_the_url", "MS_AddURLList('a'); Print('');", "=", {}},
    {"only_empty_urls_drop_the_url", "MS_AddURLList(''); Print('x');", "", {}},
    {"whole_array_assignment", "S_URLList = ['p', 'q']; Print('x');", "", {"p", "q"}},
    {"array_in_place_change_is_a_copy", "S_URLList.push('lost'); Print('x');", "=", {}},
    {"input_url_and_context_url",
     "MS_AddURLList(Input('GetURL') + '#' + S_inURL); Print('x');",
     "",
     {"http://h/p#http://h/p"}},
    {"runtime_error_after_adding", "MS_AddURLList('a'); Print('x'); null.f();", "", {"a"}},
};

class ListAddTest : public ::testing::TestWithParam<ListAddCase> {
protected:
    ScriptTestEnvironment env;
};

TEST_P(ListAddTest, ReplacesTheURLOnlyWithAPrintAndURLs) {
    env.pref->ScriptSelExtractor = "Add";
    env.pref->ScriptExtractor = {std::string("'add;\n") + GetParam().script};
    // An entry already in the list shows that new URLs are appended and nothing is cleared.
    std::vector<std::string> list{"before"};
    const std::string answer = myglobal::MG_ScriptExtractor("http://h/p", list);
    // The std::string around the answer makes the test for "=" compare text and not pointers.
    EXPECT_EQ(answer, std::string(GetParam().answer) == "=" ? "http://h/p" : GetParam().answer);
    std::vector<std::string> expected{"before"};
    expected.insert(expected.end(), GetParam().added.begin(), GetParam().added.end());
    EXPECT_EQ(list, expected);
}

INSTANTIATE_TEST_SUITE_P(ListAdd, ListAddTest, ::testing::ValuesIn(kListAdd),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimpleRunnerTest, ListAddWithoutTheSelectedScriptKeepsTheURL) {
    env.pref->ScriptSelExtractor = "missing";
    env.pref->ScriptExtractor = {"'add;\nMS_AddURLList('a'); Print('x');"};
    std::vector<std::string> list;
    EXPECT_EQ(myglobal::MG_ScriptExtractor("u", list), "u");
    EXPECT_TRUE(list.empty());
}

// The script passes S_ZeroCheck out as a list entry, since the flag cannot be read from outside.
// Of the three settings tried, only 1 gives false.
TEST_F(SimpleRunnerTest, ZeroCheckFollowsRenbanAddZero) {
    env.pref->ScriptSelExtractor = "z";
    env.pref->ScriptExtractor = {"'z;\nMS_AddURLList(String(S_ZeroCheck)); Print('x');"};
    for (const auto& [setting, expected] :
         std::vector<std::pair<int, std::string>>{{1, "false"}, {0, "true"}, {2, "true"}}) {
        env.pref->RenbanAddZero = setting;
        std::vector<std::string> list;
        myglobal::MG_ScriptExtractor("u", list);
        EXPECT_EQ(list, std::vector<std::string>{expected}) << setting;
    }
}

TEST_F(SimpleRunnerTest, MainExtractorRewritesOrDrops) {
    env.pref->ScriptSelMainExtractor = "Main";
    env.pref->ScriptMainExtractor = {
        "'main;\nvar u = Input('GetURL'); Print(u.indexOf('ad') >= 0 ? '' : u + '!');"};
    env.pref->ScriptMainExtractorCheck = 1;
    EXPECT_EQ(myglobal::MP_ScriptMainExtractor("http://h/x"), "http://h/x!");
    EXPECT_EQ(myglobal::MP_ScriptMainExtractor("http://h/ad"), "");
    // A switched-off extractor answers "" just as a dropped URL does, so the answer alone does not
    // tell the two apart.
    env.pref->ScriptMainExtractorCheck = 0;
    EXPECT_EQ(myglobal::MP_ScriptMainExtractor("http://h/x"), "");
    env.pref->ScriptMainExtractorCheck = 1;
    env.pref->ScriptSelMainExtractor = "none";
    EXPECT_EQ(myglobal::MP_ScriptMainExtractor("http://h/x"), "");
}

TEST_F(SimpleRunnerTest, TheSaveFolderRulesRunFolderScriptsThroughTheInstalledHook) {
    scripts::InstallEngineHooks();
    const std::string answer = ScriptHooks::RunFolderScript(
        "'f;\nPrint(Input('GetURL') + '/' + Input('GetDate'));", "h:1");
    // The runner is shared by the whole process, so it is taken out again before later tests run.
    ScriptHooks::SetFolderScriptRunner(nullptr);
    // The date comes from the environment's fixed clock, and the colon of "h:1" becomes an
    // underscore as in the download folder test.
    EXPECT_EQ(answer, "h_1/20070305");
}

} // namespace
