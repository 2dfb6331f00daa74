/*
 * Checks how script files on disk end up in the per-kind lists of the settings object, and where
 * the script folder itself is placed. The loader tests write files into a temporary environment,
 * call load once and then compare the lists and the error log. The name tests work on plain
 * strings, and the folder tests use their own temporary directories with locked or blocked paths.
 */
#include "ScriptTestEnvironment.h"

#include "scripts/ScriptFolder.h"
#include "scripts/ScriptLoader.h"
#include "settings/prefa.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using scripts_test::ScriptTestEnvironment;

class ScriptLoaderTest : public ::testing::Test {
protected:
    // Results arrive in the lists of env.pref, not through a return value, so files and settings
    // must be in place before the call. The dictionary is only there to satisfy the signature and
    // is dropped afterwards.
    void load() {
        rt::Dictionary options;
        ScriptLoader::MP_ScriptRead(env.ScriptFolder(), env.SettingsFolder(), options);
    }
    ScriptTestEnvironment env;
};

TEST_F(ScriptLoaderTest, FirstStartCreatesTheFolderAndItsSevenSubFolders) {
    ASSERT_FALSE(env.ScriptFolder().Exists());
    load();
    ASSERT_TRUE(env.ScriptFolder().Directory());
    for (const char* kind :
         {"DLRegist", "Reload", "DLFolder", "Referer", "ListAdd", "Extractor", "URLTranslation"})
        EXPECT_TRUE(env.ScriptFolder().Child(kind).Directory()) << kind;
    // The exact count proves that nothing besides the seven named folders was made.
    EXPECT_EQ(env.ScriptFolder().Count(), 7);
    // Each kind holds a pointer to a member of the settings object, which is why its list is
    // reached with ->*.
    for (const auto& kind : ScriptLoader::Kinds())
        EXPECT_TRUE((env.pref.get()->*kind.list).empty()) << kind.folder;
    EXPECT_TRUE(env.pref->ScriptURLTranslation.empty());
    EXPECT_TRUE(ScriptTestEnvironment::ErrorMessages().empty());
}

TEST_F(ScriptLoaderTest, EachSubFolderFillsItsOwnList) {
    // "ListAdd" fills ScriptExtractor and "Extractor" ScriptMainExtractor.
    for (const auto& kind : ScriptLoader::Kinds())
        env.WriteScript(kind.folder, "a.usc", std::string("'") + kind.folder + ";x");
    // Each file contains the name of its own folder, so text landing in the wrong list shows where
    // it came from.
    load();
    EXPECT_EQ(env.pref->ScriptDLtouroku, std::vector<std::string>{"'DLRegist;x"});
    EXPECT_EQ(env.pref->ScriptReload, std::vector<std::string>{"'Reload;x"});
    EXPECT_EQ(env.pref->ScriptDLFolder, std::vector<std::string>{"'DLFolder;x"});
    EXPECT_EQ(env.pref->ScriptReferer, std::vector<std::string>{"'Referer;x"});
    EXPECT_EQ(env.pref->ScriptExtractor, std::vector<std::string>{"'ListAdd;x"});
    EXPECT_EQ(env.pref->ScriptMainExtractor, std::vector<std::string>{"'Extractor;x"});
}

TEST_F(ScriptLoaderTest, OnlyUscFilesInAnyLetterCaseLoad) {
    env.WriteScript("Referer", "a.USC", "'upper;");
    env.WriteScript("Referer", "b.usc", "'lower;");
    env.WriteScript("Referer", "c.UsC", "'mixed;");
    env.WriteScript("Referer", "d.usc.bak", "'backup;");
    env.WriteScript("Referer", "e.txt", "'text;");
    // Has no dot, so the whole name is "usc" and there is no extension to match.
    env.WriteScript("Referer", "usc", "'bare;");
    load();
    EXPECT_EQ(env.pref->ScriptReferer, (std::vector<std::string>{"'upper;", "'lower;", "'mixed;"}));
}

TEST_F(ScriptLoaderTest, TextIsKeptWholeWithoutItsByteOrderMark) {
    // Mixes CRLF, CR and LF on purpose: the comparisons below fail if any line ending is
    // converted.
    const std::string body = "'Name;title\r\n'help\rPrint(Input(\"GetURL\"));\n";
    env.WriteScript("Referer", "a.usc", "\xEF\xBB\xBF" + body);
    env.WriteScript("Referer", "b.usc", body);
    // An empty file still takes a place in the list, as an empty string at index 2.
    env.WriteScript("Referer", "c.usc", "");
    load();
    ASSERT_EQ(env.pref->ScriptReferer.size(), 3u);
    EXPECT_EQ(env.pref->ScriptReferer[0], body);
    // ScriptName drops just one byte, so a mark left in place would leave two of its bytes and the
    // apostrophe in front of "Name".
    EXPECT_EQ(ScriptLoader::ScriptName(env.pref->ScriptReferer[0]), "Name");
    EXPECT_EQ(env.pref->ScriptReferer[1], body);
    EXPECT_EQ(env.pref->ScriptReferer[2], "");
}

TEST_F(ScriptLoaderTest, AShiftJisFileIsReadAsText) {
    // "'名前;" in Shift_JIS.
    env.WriteScript("Referer", "a.usc", "'\x96\xBC\x91\x4F;Print(1);");
    // The bytes are not valid UTF-8, as \x96 cannot start a character, so the name comes out right
    // only if the loader converts the text.
    load();
    ASSERT_EQ(env.pref->ScriptReferer.size(), 1u);
    EXPECT_EQ(ScriptLoader::ScriptName(env.pref->ScriptReferer[0]), "名前");
}

TEST_F(ScriptLoaderTest, BOMdeleteDropsOnlyALeadingMark) {
    EXPECT_EQ(ScriptLoader::MP_BOMdelete("\xEF\xBB\xBF'a;"), "'a;");
    EXPECT_EQ(ScriptLoader::MP_BOMdelete("'a;\xEF\xBB\xBF"), "'a;\xEF\xBB\xBF");
    // Two of the mark's three bytes do not count as a mark and stay.
    EXPECT_EQ(ScriptLoader::MP_BOMdelete("\xEF\xBB"), "\xEF\xBB");
    EXPECT_EQ(ScriptLoader::MP_BOMdelete(""), "");
}

struct LoaderNameCase {
    const char* name;
    const char* entry;
    const char* scriptName;
};

void PrintTo(const LoaderNameCase& c, std::ostream* os) {
    *os << c.name;
}

// The name runs up to the first semicolon, or to the end when there is none, and then loses one
// byte. With ";rest" the field is already empty and nothing is dropped. In the multibyte case the
// dropped byte is the apostrophe, so the characters after it stay whole.
const LoaderNameCase kLoaderNames[] = {
    {"header", "'Gallery;Pictures;x", "Gallery"},
    {"no_semicolon", "'whole text", "whole text"},
    {"empty", "", ""},
    {"only_semicolon", ";rest", ""},
    {"first_byte_dropped_whatever_it_is", "xName;", "Name"},
    {"multibyte_name", "'名前;", "名前"},
};

// Needs no environment, because ScriptName works on the string alone.
class ScriptNameTest : public ::testing::TestWithParam<LoaderNameCase> {};

TEST_P(ScriptNameTest, IsTheFirstFieldLessItsFirstByte) {
    EXPECT_EQ(ScriptLoader::ScriptName(GetParam().entry), GetParam().scriptName);
}

INSTANTIATE_TEST_SUITE_P(Names, ScriptNameTest, ::testing::ValuesIn(kLoaderNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptLoaderTest, TheFirstOfTwoEqualNamesInNameOrderWins) {
    env.WriteScript("Referer", "b.usc", "'Same;second");
    env.WriteScript("Referer", "a.usc", "'same;first");
    env.WriteScript("Referer", "c.usc", "'Other;");
    load();
    const auto& list = env.pref->ScriptReferer;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(ScriptLoader::FindByName(list, "SAME"), 0);
    EXPECT_EQ(list[0], "'same;first");
    EXPECT_EQ(ScriptLoader::FindByName(list, "other"), 2);
    EXPECT_EQ(ScriptLoader::FindByName(list, "missing"), -1);
    // An empty list gives -1 even for an empty name.
    EXPECT_EQ(ScriptLoader::FindByName({}, ""), -1);
}

TEST_F(ScriptLoaderTest, AnUnreadableFileEndsItsKindOnly) {
    // Permission bits do not stop root from reading, so the failure this test needs would not
    // occur.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files without read permission";
    env.WriteScript("ListAdd", "1.usc", "'one;");
    env.WriteScript("ListAdd", "2.usc", "'two;");
    env.WriteScript("ListAdd", "3.usc", "'three;");
    env.WriteScript("ListAdd", "4.usc", "'four;");
    env.WriteScript("Extractor", "x.usc", "'main;");
    // Leaves write permission only: the file is still found by name but cannot be opened for
    // reading. Files one and two stay in the list, four is not reached, and the Extractor folder
    // loads as usual.
    QFile::setPermissions(QString::fromStdString(env.Root() + "/Script/ListAdd/3.usc"),
                          QFileDevice::WriteOwner);
    load();
    EXPECT_EQ(env.pref->ScriptExtractor, (std::vector<std::string>{"'one;", "'two;"}));
    EXPECT_EQ(env.pref->ScriptMainExtractor, std::vector<std::string>{"'main;"});
    EXPECT_EQ(ScriptTestEnvironment::ErrorMessages(),
              std::vector<std::string>{"Script読込エラー<ListAdd>"});
}

TEST_F(ScriptLoaderTest, AFolderNamedLikeAScriptEndsItsKind) {
    env.WriteScript("DLFolder", "1.usc", "'one;");
    // The folder matches the extension and sorts between the two files, so reading it fails there
    // and 3.usc is not loaded. ScriptList::Read, in contrast, leaves such a folder out and goes
    // on.
    QDir().mkpath(QString::fromStdString(env.Root() + "/Script/DLFolder/2.usc"));
    env.WriteScript("DLFolder", "3.usc", "'three;");
    load();
    EXPECT_EQ(env.pref->ScriptDLFolder, std::vector<std::string>{"'one;"});
    EXPECT_EQ(ScriptTestEnvironment::ErrorMessages(),
              std::vector<std::string>{"Script読込エラー<DLFolder>"});
}

TEST_F(ScriptLoaderTest, AScriptFolderThatCannotBeMadeLeavesEveryListEmpty) {
    // A file stands where the folder should be.
    ScriptTestEnvironment::WriteFile(env.Root(), "Script", "not a folder");
    load();
    for (const auto& kind : ScriptLoader::Kinds())
        EXPECT_TRUE((env.pref.get()->*kind.list).empty()) << kind.folder;
    const auto messages = ScriptTestEnvironment::ErrorMessages();
    // One message for each of the seven sub folders, so a failure in one kind does not keep the
    // others from being tried. The message for URLTranslation carries an extra prefix.
    ASSERT_EQ(messages.size(), 7u);
    EXPECT_EQ(messages.front(), "Script読込エラー<DLRegist>");
    EXPECT_EQ(messages.back(), "System Error - Script読込エラー<URLTranslation>");
}

TEST_F(ScriptLoaderTest, NothingIsLoggedWhileTheErrorLogIsOff) {
    // The same blocked folder gives seven messages in the test above; with the setting at 0 the
    // log stays empty.
    env.pref->ErrorLogCheck = 0;
    ScriptTestEnvironment::WriteFile(env.Root(), "Script", "not a folder");
    load();
    EXPECT_TRUE(myglobal::g_ErrorLog.empty());
}

TEST(ScriptFolderTest, LiesBesideTheProgramWhenItCanBeWrittenThere) {
    QTemporaryDir dir;
    const rt::FolderItem app(dir.path().toStdString() + "/app");
    const rt::FolderItem settings(dir.path().toStdString() + "/settings");
    ASSERT_TRUE(app.Parent().Child("app").CreateAsFolder());
    // Asked twice, before and after the folder exists, since a missing folder that could be
    // created must give the same answer as one already there.
    EXPECT_EQ(ScriptFolder::Resolve(app, settings), app.Child("Script"));
    app.Child("Script").CreateAsFolder();
    EXPECT_EQ(ScriptFolder::Resolve(app, settings), app.Child("Script"));
}

// Covers two states in turn: first a Script folder that exists but is locked, then no Script
// folder inside a locked program folder. Both must lead to the settings folder.
TEST(ScriptFolderTest, LiesInTheSettingsFolderWhenTheProgramsFolderIsNotWritable) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes every folder";
    QTemporaryDir dir;
    rt::FolderItem app(dir.path().toStdString() + "/app");
    const rt::FolderItem settings(dir.path().toStdString() + "/settings");
    ASSERT_TRUE(app.CreateAsFolder());
    ASSERT_TRUE(app.Child("Script").CreateAsFolder());
    ASSERT_TRUE(app.Child("Script").SetLocked(true));
    EXPECT_EQ(ScriptFolder::Resolve(app, settings), settings.Child("Script"));
    // Undoes the first state, so that the second depends on the lock of the program folder alone.
    ASSERT_TRUE(app.Child("Script").SetLocked(false));
    ASSERT_TRUE(app.Child("Script").Delete());
    ASSERT_TRUE(app.SetLocked(true));
    EXPECT_EQ(ScriptFolder::Resolve(app, settings), settings.Child("Script"));
    app.SetLocked(false);
}

TEST(ScriptFolderTest, AFileNamedScriptBesideTheProgramIsPassedOver) {
    QTemporaryDir dir;
    const rt::FolderItem app(dir.path().toStdString());
    const rt::FolderItem settings(dir.path().toStdString() + "/settings");
    // The program folder is writable here, so only the file holding the name rules it out. The
    // settings folder was never created, which shows that Resolve can return a path that does not
    // exist yet.
    ScriptTestEnvironment::WriteFile(dir.path().toStdString(), "Script", "x");
    EXPECT_EQ(ScriptFolder::Resolve(app, settings), settings.Child("Script"));
}

} // namespace
