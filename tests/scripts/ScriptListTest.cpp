/*
 * Checks how a script's leading lines become a list row of title, help and declaration, first from
 * plain strings and then from files in a folder. The table cases call the parser directly, while
 * the folder test writes files, reads them back as rows and checks which names are listed and in
 * what order.
 */
#include "ScriptTestEnvironment.h"

#include "scripts/ScriptList.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct HeaderCase {
    const char* name;
    const char* text;
    const char* title;
    const char* help;
    const char* declaration;
};

// The title is the second semicolon field of line one, and line two is the help less its leading
// apostrophe, even when it looks like a declaration. After that, lines opening with an apostrophe
// are passed over until one starts with '//', whose remainder is the declaration, possibly empty.
// Any other line, even an empty one, ends the search. CR, LF and CRLF all end a line.
const HeaderCase kHeaders[] = {
    {"ThreeFields", "'x;Title;more\r'Help text\r'//'P0:0,0:1,1:a;\rcode", "Title", "Help text",
     "P0:0,0:1,1:a;"},
    {"OneSemicolonTakesTheRest", "'x;Title;\n'h", "Title", "h", ""},
    {"AfterTheOnlySemicolon", "'x;All of it\n'h", "All of it", "h", ""},
    {"NoSemicolonNoTitle", "'just a name\n'h", "", "h", ""},
    {"EmptyHelpLine", "'x;T;\n\n'//'P0:0,0:1,1:a;", "T", "", "P0:0,0:1,1:a;"},
    {"HelpLineLikeADeclaration", "'x;T;\n'//'not a declaration\n", "T", "//'not a declaration", ""},
    {"DeclarationAfterAComment", "'x;T;\r\n'h\r\n' a comment\r\n'//'S0:0,0:1,1:x;\r\n", "T", "h",
     "S0:0,0:1,1:x;"},
    {"DeclarationAfterCodeIsNotSeen", "'x;T;\n'h\nvar a = 1;\n'//'S0:0,0:1,1:x;\n", "T", "h", ""},
    {"DeclarationAfterAnEmptyLineIsNotSeen", "'x;T;\n'h\n\n'//'S0:0,0:1,1:x;\n", "T", "h", ""},
    {"ExactlyTheMarkGivesAnEmptyDeclaration", "'x;T;\n'h\n'//'\n'//'S0:0,0:1,1:x;\n", "T", "h", ""},
    {"TwoLinesOnly", "'x;T;\n'h\n", "T", "h", ""},
    {"OneLine", "'x;T;", "T", "", ""},
    {"EmptyFile", "", "", "", ""},
};

TEST(ScriptListTest, HeaderLines) {
    for (const HeaderCase& c : kHeaders) {
        const ScriptListRow row = ScriptList::FromText(c.text, "f.usc");
        EXPECT_EQ(row.title, c.title) << c.name;
        EXPECT_EQ(row.help, c.help) << c.name;
        EXPECT_EQ(row.declaration, c.declaration) << c.name;
        EXPECT_EQ(row.fileName, "f.usc") << c.name;
    }
}

TEST(ScriptListTest, TheFolderListsEveryUscFileInNameOrder) {
    scripts_test::ScriptTestEnvironment env;
    EXPECT_TRUE(ScriptList::Read(env.ScriptFolder()).empty());
    EXPECT_TRUE(std::filesystem::is_directory(env.Root() + "/Script/URLTranslation"))
        << "made when missing";
    // Written before a.usc, so the expected order cannot come from the order of creation.
    env.WriteScript("URLTranslation", "b.USC", "'b;Upper;\n'h\n'//'P0:0,0:1,1:a;\n");
    env.WriteScript("URLTranslation", "a.usc", "\xEF\xBB\xBF'a;With mark;\n'help a\n");
    env.WriteScript("URLTranslation", "c.usc.txt", "'c;Not listed;\n");
    env.WriteScript("URLTranslation", "d.usc", "'d;Second;\n'h\n");
    // A folder with a matching name must not become a row, which keeps the count at three.
    QDir().mkpath(QString::fromStdString(env.Root() + "/Script/URLTranslation/e.usc"));
    const std::vector<ScriptListRow> rows = ScriptList::Read(env.ScriptFolder());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].fileName, "a.usc");
    EXPECT_EQ(rows[0].title, "With mark");
    EXPECT_EQ(rows[1].fileName, "b.USC");
    EXPECT_EQ(rows[1].declaration, "P0:0,0:1,1:a;");
    EXPECT_EQ(rows[2].fileName, "d.usc");
    // This file has no third line, and the row before it does have a declaration.
    EXPECT_EQ(rows[2].declaration, "") << "nothing carries over from the file before";
}

} // namespace
