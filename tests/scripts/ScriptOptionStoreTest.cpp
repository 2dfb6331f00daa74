/*
 * Checks the file that keeps the chosen script options between runs, both as raw bytes and as the
 * dictionary read back from it. An entry takes three lines: key, value and a separator line. Read
 * and Write convert between that file and a dictionary, Merge combines new entries with what the
 * file already holds, and Record sorts a panel's state into the two dictionaries that Merge takes.
 * The tests work in a temporary folder of their own.
 */
#include "scripts/ScriptOptionStore.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ScriptOptionStoreTest : public ::testing::Test {
protected:
    std::string file() const { return folder.Child("ScriptURLTranslation").Path().string(); }
    // Joins the entries by position, so a comparison covers their order as well as their contents.
    static std::string entries(const rt::Dictionary& d) {
        std::string out;
        for (std::int64_t i = 0; i < d.Count(); ++i)
            out += d.Key(i) + "=" + d.Item(i) + ";";
        return out;
    }

    QTemporaryDir tmp;
    // Built from tmp.path(), so it has to stay declared after tmp.
    rt::FolderItem folder{tmp.path().toStdString()};
};

TEST_F(ScriptOptionStoreTest, GroupsOfThreeLinesAndAnIncompleteLastGroupIsDropped) {
    // A break at the end of the text starts no further line: "a.uscP0\n1\n" is two lines and gives
    // nothing. In "k\nv\nx" the unfinished "x" still counts as the third line, so k=v is kept.
    struct Row {
        const char* name;
        const char* bytes;
        const char* expected;
    } const rows[] = {
        {"NoLine", "", ""},
        {"OneLine", "a.uscP0\n", ""},
        {"TwoLines", "a.uscP0\n1\n", ""},
        {"ThreeN", "a.uscP0\n1\n\nb.uscT2\nx y\nnot empty\n", "a.uscP0=1;b.uscT2=x y;"},
        {"ThreeNPlusOne", "a.uscP0\n1\n\nb.uscT2\n", "a.uscP0=1;"},
        {"ThreeNPlusTwo", "a.uscP0\n1\n\nb.uscT2\nv\n", "a.uscP0=1;"},
        {"ThirdLineWithoutItsBreak", "k\nv\nx", "k=v;"},
        {"CRLFAndAnEmptyValue", "a.uscT0\r\n\r\n\r\n", "a.uscT0=;"},
        {"TheLaterGroupOfAKeyWins", "k\n1\n\nk\n2\n\n", "k=2;"},
    };
    for (const Row& r : rows) {
        bm::test::writeFileBytes(file(), r.bytes);
        EXPECT_EQ(entries(ScriptOptionStore::Read(folder)), r.expected) << r.name;
    }
    std::filesystem::remove(file());
    EXPECT_EQ(ScriptOptionStore::Read(folder).Count(), 0) << "no file";
}

TEST_F(ScriptOptionStoreTest, WritingGivesTheEntriesBackOwnerOnly) {
    rt::Dictionary d;
    d["x.uscP2"] = "2";
    d["x.uscT0"] = "";
    d["gone.uscC1"] = "1";
    d["日本.uscT4"] = "値 with spaces ";
    ASSERT_TRUE(ScriptOptionStore::Write(folder, d));
    // The entries are written in the order they were added. The empty value of x.uscT0 still takes
    // its own line, otherwise the groups after it would shift.
    EXPECT_EQ(bm::test::readFileBytes(file()),
              "x.uscP2\n2\n\nx.uscT0\n\n\ngone.uscC1\n1\n\n日本.uscT4\n値 with spaces \n\n");
    EXPECT_EQ(entries(ScriptOptionStore::Read(folder)), entries(d));
    // The mask leaves just the read, write and execute bits, which must come to 0600.
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // An empty dictionary empties the file instead of leaving the old entries.
    ASSERT_TRUE(ScriptOptionStore::Write(folder, {}));
    EXPECT_EQ(bm::test::readFileBytes(file()), "");
}

TEST_F(ScriptOptionStoreTest, AMergeReplacesWhatTheUserChangedAndOnlyFillsInTheRest) {
    rt::Dictionary first;
    first["a.uscP0"] = "1";
    first["a.uscT1"] = "old";
    ASSERT_TRUE(ScriptOptionStore::Write(folder, first));
    // Another window changed a.uscT1 after this one had loaded its copy.
    rt::Dictionary other;
    other["a.uscT1"] = "other window";
    ASSERT_TRUE(ScriptOptionStore::Merge(folder, other));
    rt::Dictionary changed;
    changed["a.uscP0"] = "2";
    rt::Dictionary kept;
    kept["a.uscT1"] = "old";
    kept["b.uscC0"] = "0";
    // P0 is in changed and goes from 1 to 2. T1 is in kept and already in the file, so "other
    // window" stays; b.uscC0 is in kept but missing from the file, so it is added.
    ASSERT_TRUE(ScriptOptionStore::Merge(folder, changed, kept));
    EXPECT_EQ(entries(ScriptOptionStore::Read(folder)),
              "a.uscP0=2;a.uscT1=other window;b.uscC0=0;");
    // A folder that does not exist yet is made.
    const rt::FolderItem fresh = folder.Child("new");
    ASSERT_TRUE(ScriptOptionStore::Merge(fresh, changed));
    EXPECT_EQ(entries(ScriptOptionStore::Read(fresh)), "a.uscP0=2;");
}

TEST_F(ScriptOptionStoreTest, RecordingTakesTheDeclaredMembersAndTellsTheUsersChanges) {
    ScriptOptionStore::Panel built;
    built[0].popupRows = 3;
    built[0].popupIndex = 0;
    built[1].checkCaption = ""; // declared without a caption: never stored
    built[1].checkValue = true;
    built[2].fieldEnabled = true;
    built[2].fieldText = "default";
    built[3].fieldText = "disabled, so not declared";
    built[4].checkCaption = "Keep";
    built[4].checkValue = true;
    // The panel starts as a copy of built, so the two edits below are the only differences Record
    // can find.
    ScriptOptionStore::Panel panel = built;
    panel[2].fieldText = "two\r\nlines";
    panel[4].checkValue = false;
    rt::Dictionary values;
    values["y.uscP0"] = "5";
    rt::Dictionary changed;
    rt::Dictionary kept;
    ScriptOptionStore::Record(panel, built, "x.usc", values, changed, kept);
    // The line break inside the text is removed, because a value has just one line in the file.
    // Slots 1 and 3 leave no entry, and the entry of y.usc stays.
    EXPECT_EQ(entries(values), "y.uscP0=5;x.uscP0=0;x.uscT2=twolines;x.uscC4=0;");
    EXPECT_EQ(entries(changed), "x.uscT2=twolines;x.uscC4=0;");
    EXPECT_EQ(entries(kept), "x.uscP0=0;");
    // Set back to what was built, the box is still the user's change.
    panel[4].checkValue = true;
    // The dictionaries carry over from the first call, so changed already holds x.uscC4=0 and that
    // entry is updated to 1.
    ScriptOptionStore::Record(panel, built, "x.usc", values, changed, kept);
    EXPECT_EQ(entries(changed), "x.uscT2=twolines;x.uscC4=1;");
}

} // namespace
