#include "net/ItemFiles.h"

#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// What a later start of an item gets of the file an earlier start began: the
// item's own file only where it began it, and only for a start that may go
// on with it; and what the item's end leaves of a part written aside.
struct ItemFilesCase {
    const char* name;
    // The later start: another item, another folder, another folder rule,
    // or one that may not go on (a first attempt).
    bool otherItem;
    bool otherFolder;
    bool otherRule;
    bool goesOn;
    // The user stopped the earlier start, and the window began a new run.
    bool stopped;
    bool own;
};

void PrintTo(const ItemFilesCase& c, std::ostream* os) {
    *os << c.name;
}

const ItemFilesCase kStarts[] = {
    {"Retry", false, false, false, true, false, true},
    {"FirstAttempt", false, false, false, false, false, false},
    {"NewRunAfterAStop", false, false, false, false, true, true},
    {"AnotherItem", true, false, false, true, false, false},
    {"AnotherFolder", false, true, false, true, false, false},
    {"AnotherRule", false, false, true, true, false, false},
    {"AnotherFolderAfterAStop", false, true, false, false, true, false},
};

class ItemFilesStart : public ::testing::TestWithParam<ItemFilesCase> {};

TEST_P(ItemFilesStart, GoesOnOnlyWithTheItemsOwnFileWhereItBeganIt) {
    const ItemFilesCase& c = GetParam();
    QTemporaryDir dir;
    const rt::FolderItem a(dir.path().toStdString() + "/a");
    const rt::FolderItem b(dir.path().toStdString() + "/b");
    ItemFiles files;
    const ItemFiles::Start first = files.Starting("1", a, 0, 2, true);
    EXPECT_FALSE(first.own);
    EXPECT_EQ(first.policy, 2);
    files.Began("1", a, "f1.bin", "f.bin");
    if (c.stopped) {
        files.Stopped("1");
        files.NewRun();
    }

    const std::string index = c.otherItem ? "2" : "1";
    const rt::FolderItem folder = c.otherFolder ? b : a;
    const int rule = c.otherRule ? 1 : 0;
    EXPECT_EQ(files.Own(index, folder, rule), !c.otherItem && !c.otherFolder && !c.otherRule);
    const ItemFiles::Start later = files.Starting(index, folder, rule, 2, c.goesOn);

    EXPECT_EQ(later.own, c.own);
    if (c.own) {
        // The item's own part takes no policy: it is neither numbered nor
        // written aside again.
        EXPECT_EQ(later.saveName, "f1.bin");
        EXPECT_EQ(later.replaces, "f.bin");
        EXPECT_EQ(later.policy, 0);
    } else {
        EXPECT_EQ(later.saveName, "");
        EXPECT_EQ(later.policy, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(ItemFiles, ItemFilesStart, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// A new run of the window lets go of every record but those of items the user
// stopped; a record that was never begun cannot be kept by a stop.
TEST(ItemFiles, ANewRunKeepsOnlyWhatTheUserStopped) {
    QTemporaryDir dir;
    const rt::FolderItem a(dir.path().toStdString());
    ItemFiles files;
    for (const char* index : {"1", "2", "3"})
        files.Starting(index, a, 0, 3, false);
    files.Began("1", a, "one.bin", "");
    files.Began("2", a, "two.bin", "");
    files.Stopped("1");
    files.Stopped("3");
    files.NewRun();
    EXPECT_TRUE(files.Own("1", a, 0));
    EXPECT_FALSE(files.Own("2", a, 0));
    EXPECT_FALSE(files.Own("3", a, 0));
    const ItemFiles::Start again = files.Starting("1", a, 0, 3, false);
    EXPECT_TRUE(again.own);
    EXPECT_EQ(again.saveName, "one.bin");
    // The stop is used up by the start that went on with the file.
    files.NewRun();
    EXPECT_FALSE(files.Own("1", a, 0));
}

// A part written aside goes with an item that fails for good and stays with
// one that completes (it has become the file by then); the user's file, and
// a file the item wrote under its own name, are never removed.
TEST(ItemFiles, OnlyAFailedItemsPartWrittenAsideGoes) {
    struct Case {
        const char* name;
        const char* replaces;
        bool failed;
        bool partKept;
    };
    const Case cases[] = {
        {"FailedAside", "f.bin", true, false},
        {"CompletedAside", "f.bin", false, true},
        {"FailedOwnName", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        ASSERT_TRUE(bm::test::writeFileBytes(root + "/f.bin", "the user's"));
        ASSERT_TRUE(bm::test::writeFileBytes(root + "/f1.bin", "part"));
        const rt::FolderItem folder(root);
        ItemFiles files;
        files.Starting("1", folder, 0, 2, true);
        files.Began("1", folder, "f1.bin", c.replaces);
        files.Ended("1", c.failed);
        EXPECT_EQ(std::filesystem::exists(root + "/f1.bin"), c.partKept);
        EXPECT_TRUE(std::filesystem::exists(root + "/f.bin"));
        // The record has ended: a retry begins anew under the policy.
        EXPECT_FALSE(files.Starting("1", folder, 0, 2, true).own);
    }
}

} // namespace
