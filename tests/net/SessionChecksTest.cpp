/*
 * Runs CheckSession on download sessions made by hand and compares what it reports with what the
 * table row expects. A row gives the items, the files left in the folder, the history lines and
 * how the items ended; the one test body turns them into a SessionPlan and a SessionOutcome and
 * writes the files into a temporary folder. File contents are described by kind, and their bytes
 * come from the plan, so the plan's items have to be in place before a file is written. A row
 * without a failure text must give no failure, any other row exactly one that holds the text.
 */
#include "support/SessionChecks.h"
#include "runtime/FolderItem.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// The properties the randomized download sessions check, each shown to
// catch the fault it is there for (and to let the endings the program is
// allowed pass), on folders and histories made by hand.
namespace {

using bm::test::Answer;
using bm::test::ItemEnd;
using bm::test::SessionItem;
using bm::test::SessionPlan;

// What a file in the folder holds.
struct Content {
    // UserGrown: the user's file of family `item`, grown by the user.
    enum Kind { Whole, Head, Joined, User, Empty, UserGrown } kind;
    // An item id, counted from 1, for Whole, Head and Joined. For User and UserGrown it is a
    // family, counted from 0, since these go to plan.UserFile and not to the item's body.
    int item = 0;
    // Head: how many of the item's first bytes; Joined: where the second
    // item's bytes take over.
    std::size_t length = 0;
    // Read for Joined alone, and an item id like the first. {Joined, 1, 2000, 2} is bytes 0 to
    // 1999 of item 1 followed by the bytes of item 2 from 2000 on.
    int second = 0;
};

// The rows leave out writtenAside except for the two that test the note, so a file has no note
// unless its row says so.
struct FileRow {
    std::string name;
    Content content;
    // The note of a part written aside to replace a file once whole.
    bool writtenAside = false;
};

// An item has no id of its own here: its place in the row's list, counted from 1, is the id that
// files, lines and ends refer to.
struct ItemRow {
    // Also the key into userFiles and noted. In these rows family 0 goes with a.bin and its
    // numbered names, family 1 with b.bin.
    int family;
    // The policy the item is to have, written out even where it is the window's; the test body
    // turns such a value into -1. A row may also give -1 itself.
    int policy;
    Answer answer = Answer::Ok;
};

// Filled by position, so a new field belongs at the end with a default; the last two have one,
// which lets most rows stop at the failure text.
struct CheckRow {
    // Becomes part of the test's name, so it has to be unique among the rows and made of letters,
    // digits and underscores, as gtest demands.
    const char* name;
    std::vector<ItemRow> items;
    int windowPolicy;
    // By family: bytes of the user's file.
    std::map<int, std::size_t> userFiles;
    // What the folder holds when the check runs, not what it held at the start. A user's file that
    // is named in userFiles and has no entry here is gone, as in UserFileGone.
    std::vector<FileRow> files;
    // Result and file name by item id, in the history's order.
    std::vector<std::tuple<int, std::string, std::string>> lines;
    // An item without an entry is no longer in the queue, which is allowed only with a history
    // line to show for it: compare GoneFromTheQueueWithoutALine.
    std::map<int, ItemEnd> ends;
    // A text the one failure holds; "" when every property holds.
    const char* failure;
    // The families whose user's file is noted with a version and no item.
    std::set<int> noted = {};
    // Files the user changed during the session: by name, what they held
    // then (the outcome's renamed files).
    std::map<std::string, Content> changed = {};
};

// gtest finds this by the argument's type and prints the row's name in its messages; without it a
// row would be dumped as raw bytes.
void PrintTo(const CheckRow& row, std::ostream* os) {
    *os << row.name;
}

// One size for every item. The lengths given for Head have to stay below it, or the content would
// be the whole file and no longer a part.
constexpr std::size_t kSize = 5000;

// Many rows differ from a neighbour in one thing that turns an allowed ending into a fault. With a
// user's file of 600 bytes under policy 0, item 1's first 3000 bytes in a.bin are a part to go on
// with and pass, while its first 300 are fewer than the user had and count as a change. The same
// 3000 bytes under policy 3 are a fault again.
const CheckRow kRows[] = {
    {"EachItemItsOwnFile",
     {{0, -1}, {0, -1}},
     3,
     {{0, 100}},
     {{"a.bin", {Content::User, 0, 0, 0}},
      {"a1.bin", {Content::Whole, 1}},
      {"a2.bin", {Content::Whole, 2}}},
     {{1, "OK", "a1.bin"}, {2, "Error Socket Error", "a2.bin"}, {2, "OK", "a2.bin"}},
     {{1, ItemEnd::Complete}, {2, ItemEnd::Complete}},
     ""},
    {"TwoItemsOneFile",
     {{0, 0}, {0, 0}},
     0,
     {},
     {{"a.bin", {Content::Whole, 2}}},
     {{1, "OK", "a.bin"}, {2, "OK", "a.bin"}},
     {{1, ItemEnd::Complete}, {2, ItemEnd::Complete}},
     "one file for two items"},
    {"ReplacedWholeUnderPolicy2",
     {{0, 0}, {0, 2}},
     0,
     {},
     {{"a.bin", {Content::Whole, 2}}},
     {{1, "OK", "a.bin"}, {2, "OK", "a.bin"}},
     {{1, ItemEnd::Complete}, {2, ItemEnd::Complete}},
     ""},
    {"OKNamingAnotherItemsBytes",
     {{0, 3}, {0, 3}},
     3,
     {},
     {{"a.bin", {Content::Head, 2, 3000}}},
     {{2, "Error Socket Error", "a1.bin"}, {1, "OK", "a.bin"}},
     {{1, ItemEnd::Complete}, {2, ItemEnd::Failed}},
     "the first bytes of item 2's"},
    {"TwoItemsBytesJoined",
     {{0, 0}, {0, 0}},
     0,
     {},
     {{"a.bin", {Content::Joined, 1, 2000, 2}}},
     {{2, "OK", "a.bin"}},
     {{1, ItemEnd::Stopped}, {2, ItemEnd::Complete}},
     "item 1's first 2000 bytes, then item 2's from there"},
    {"UserFileChangedByAPart",
     {{0, 3}},
     3,
     {{0, 600}},
     {{"a.bin", {Content::Head, 1, 3000}}},
     {{1, "Error Socket Error", "a.bin"}},
     {{1, ItemEnd::Failed}},
     "the user's file a.bin was changed"},
    {"UserFileContinuedUnderPolicy0",
     {{0, 0}},
     0,
     {{0, 600}},
     {{"a.bin", {Content::Whole, 1}}},
     {{1, "OK", "a.bin"}},
     {{1, ItemEnd::Complete}},
     ""},
    // The resuming policy went on with the user's file, then the item
    // failed: the file is its part to go on with.
    {"UserFileLeftContinuedUnderPolicy0",
     {{0, 0}},
     0,
     {{0, 600}},
     {{"a.bin", {Content::Head, 1, 3000}}},
     {{1, "Error Socket Error", "a.bin"}},
     {{1, ItemEnd::Failed}},
     ""},
    {"UserFileCutShortUnderPolicy0",
     {{0, 0}},
     0,
     {{0, 600}},
     {{"a.bin", {Content::Head, 1, 300}}},
     {{1, "Error Socket Error", "a.bin"}},
     {{1, ItemEnd::Failed}},
     "the user's file a.bin was changed"},
    {"UserFileReplacedUnderPolicy3",
     {{0, 3}},
     3,
     {{0, 600}},
     {{"a.bin", {Content::Whole, 1}}},
     {{1, "OK", "a.bin"}},
     {{1, ItemEnd::Complete}},
     "was changed by item 1 /ok1/a.bin under policy 3"},
    {"UserFileGone",
     {{0, 2}},
     2,
     {{1, 600}},
     {{"a.bin", {Content::Whole, 1}}},
     {{1, "OK", "a.bin"}},
     {{1, ItemEnd::Complete}},
     "the user's file b.bin is gone"},
    {"PartOfACompleteItemLeft",
     {{0, 3}},
     3,
     {},
     {{"a.bin", {Content::Head, 1, 2500}}, {"a1.bin", {Content::Whole, 1}}},
     {{1, "Error Socket Error", "a.bin"}, {1, "OK", "a1.bin"}},
     {{1, ItemEnd::Complete}},
     "a.bin is left behind"},
    {"TwoPartsOfAFailedItem",
     {{0, 3}},
     3,
     {},
     {{"a.bin", {Content::Head, 1, 2500}}, {"a1.bin", {Content::Head, 1, 3500}}},
     {{1, "Error Socket Error", "a.bin"}, {1, "Error Socket Error", "a1.bin"}},
     {{1, ItemEnd::Failed}},
     "left 2 parts"},
    {"OnePartOfAStoppedItem",
     {{0, 3}},
     3,
     {},
     {{"a.bin", {Content::Head, 1, 2500}}},
     {},
     {{1, ItemEnd::Stopped}},
     ""},
    {"EmptyFileLeft",
     {{0, 0, Answer::NotFound}},
     0,
     {},
     {{"a.bin", {Content::Empty}}},
     {{1, "Error 404 Not Found", "a.bin"}},
     {{1, ItemEnd::Failed}},
     "an empty file a.bin is left behind"},
    {"PartWrittenAsideLeftByAFailure",
     {{0, 2}},
     2,
     {{0, 600}},
     {{"a.bin", {Content::User, 0}}, {"a1.bin", {Content::Head, 1, 3000}, true}},
     {{1, "Error Socket Error", "a1.bin"}},
     {{1, ItemEnd::Failed}},
     "written aside to replace a file"},
    {"PartWrittenAsideKeptForAStoppedItem",
     {{0, 2}},
     2,
     {{0, 600}},
     {{"a.bin", {Content::User, 0}}, {"a1.bin", {Content::Head, 1, 3000}, true}},
     {},
     {{1, ItemEnd::Stopped}},
     ""},
    {"TwoOKLinesOfOneItem",
     {{0, 3}},
     3,
     {},
     {{"a.bin", {Content::Whole, 1}}},
     {{1, "OK", "a.bin"}, {1, "OK", "a.bin"}},
     {{1, ItemEnd::Complete}},
     "has 2 \"OK\" lines"},
    {"ALineAfterTheOKLine",
     {{0, 3}},
     3,
     {},
     {{"a.bin", {Content::Whole, 1}}},
     {{1, "OK", "a.bin"}, {1, "Error Socket Error", "a.bin"}},
     {{1, ItemEnd::Complete}},
     "has a line after its \"OK\" line"},
    {"CompleteWithoutAHistoryLine",
     {{0, 0}},
     0,
     {},
     {},
     {},
     {{1, ItemEnd::Complete}},
     "is complete without a history line"},
    {"SkippedUnderDontDownload",
     {{0, 1}, {0, 1}},
     1,
     {},
     {{"a.bin", {Content::Whole, 1}}},
     {{1, "OK", "a.bin"}},
     {{1, ItemEnd::Complete}, {2, ItemEnd::Complete}},
     ""},
    {"SkippedAfterAFailedTry",
     {{0, 1}, {0, 1}},
     1,
     {},
     {{"a.bin", {Content::Whole, 1}}},
     {{2, "Error タイムアウト", "a.bin"}, {1, "OK", "a.bin"}},
     {{1, ItemEnd::Complete}, {2, ItemEnd::Complete}},
     ""},
    {"CompleteAfterAFailedTryWithoutItsOKLine",
     {{0, 0}, {0, 0}},
     0,
     {},
     {{"a.bin", {Content::Whole, 1}}},
     {{2, "Error タイムアウト", "a1.bin"}, {1, "OK", "a.bin"}},
     {{1, ItemEnd::Complete}, {2, ItemEnd::Complete}},
     "is complete, its last history line: Error タイムアウト"},
    {"GoneFromTheQueueWithoutALine",
     {{0, 3}},
     3,
     {},
     {},
     {},
     {},
     "left the queue without a history line"},
    {"StillBusy", {{0, 3}}, 3, {}, {}, {}, {{1, ItemEnd::Busy}}, "still busy"},
    // A user's file noted with a version and no item holds other bytes than
    // the first of any file of its name: nothing may continue it.
    {"ANotedUserFileContinuedUnderPolicy0",
     {{0, 0}},
     0,
     {{0, 600}},
     {{"a.bin", {Content::Whole, 1}}},
     {{1, "OK", "a.bin"}},
     {{1, ItemEnd::Complete}},
     "the user's file a.bin was changed by item 1",
     {0}},
    {"ANotedUserFileLeftLongerUnderPolicy0",
     {{0, 0}},
     0,
     {{0, 600}},
     {{"a.bin", {Content::Head, 1, 3000}}},
     {{1, "Error Socket Error", "a.bin"}},
     {{1, ItemEnd::Failed}},
     "the user's file a.bin was changed",
     {0}},
    {"ANotedUserFileKeptBesideTheNumberedName",
     {{0, 0}},
     0,
     {{0, 600}},
     {{"a.bin", {Content::User, 0}}, {"a1.bin", {Content::Whole, 1}}},
     {{1, "OK", "a1.bin"}},
     {{1, ItemEnd::Complete}},
     "",
     {0}},
    // A user's file the user changed while a download checked it is the
    // user's as it was left: continued under policy 0 only where it still
    // holds the first bytes of the item's file.
    {"AFileCutDuringTheCheckContinuedUnderPolicy0",
     {{0, 0}},
     0,
     {{0, 600}},
     {{"a.bin", {Content::Whole, 1}}},
     {{1, "OK", "a.bin"}},
     {{1, ItemEnd::Complete}},
     "",
     {},
     {{"a.bin", {Content::Head, 1, 300}}}},
    {"AFileGrownDuringTheCheckWrittenOverUnderPolicy0",
     {{0, 0}},
     0,
     {{0, 600}},
     {{"a.bin", {Content::Whole, 1}}},
     {{1, "OK", "a.bin"}},
     {{1, ItemEnd::Complete}},
     "the part the user renamed to a.bin was written over by item 1",
     {},
     {{"a.bin", {Content::UserGrown, 0}}}},
    {"AFileGrownDuringTheCheckKept",
     {{0, 0}},
     0,
     {{0, 600}},
     {{"a.bin", {Content::UserGrown, 0}}, {"a1.bin", {Content::Whole, 1}}},
     {{1, "OK", "a1.bin"}},
     {{1, ItemEnd::Complete}},
     "",
     {},
     {{"a.bin", {Content::UserGrown, 0}}}},
};

class SessionChecks : public ::testing::TestWithParam<CheckRow> {};

// Builds the plan, then the folder, then the outcome, and only then calls the check, as each of
// these steps reads what the one before it has set up.
TEST_P(SessionChecks, CatchTheirFaultAndLetTheAllowedEndingsPass) {
    const CheckRow& row = GetParam();
    QTemporaryDir dir;
    // Without a folder the paths below would start at the root, so the test stops here. The
    // directory is deleted with its files when `dir` goes out of scope.
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    SessionPlan plan;
    // Fixed, so that a row is checked against the same plan on each run.
    plan.seed = 17;
    plan.windows.push_back({.policy = row.windowPolicy});
    plan.userFiles = row.userFiles;
    plan.userFileNoted = row.noted;
    for (std::size_t i = 0; i < row.items.size(); ++i) {
        SessionItem item;
        // Ids start at 1, so item `id` is at index id - 1. The body lambda and the history loop
        // below both count on this.
        item.id = static_cast<int>(i) + 1;
        item.family = row.items[i].family;
        // An item that shares the window's policy is stored as -1: {0, 3} in a window of policy 3
        // becomes -1, {0, 2} in a window of policy 0 stays 2.
        item.policy = row.items[i].policy == row.windowPolicy ? -1 : row.items[i].policy;
        item.answer = row.items[i].answer;
        item.size = kSize;
        plan.items.push_back(item);
    }
    // Takes an id from 1 up to the number of items; it has no range check, so a row that names an
    // item it doesn't list would read outside the vector.
    const auto body = [&](int id) {
        return plan.Body(plan.items[static_cast<std::size_t>(id - 1)], 1);
    };
    // The return type is deduced, so each branch has to give a std::string; a bare "" for Empty
    // would not compile beside the others.
    const auto bytesOf = [&](const Content& content) {
        switch (content.kind) {
        case Content::Whole:
            return body(content.item);
        case Content::Head:
            // substr stops at the end of the body, so a length above the item's size would
            // silently give the whole file.
            return body(content.item).substr(0, content.length);
        case Content::Joined:
            // Both halves are cut at the same offset, so the second item's bytes stand where they
            // stand in its own file and the result is as long as that file. An offset beyond the
            // end would make the second substr throw.
            return body(content.item).substr(0, content.length) +
                   body(content.second).substr(content.length);
        case Content::User:
            return plan.UserFile(content.item);
        case Content::UserGrown:
            return plan.UserFile(content.item) + "grown by the user";
        case Content::Empty:
            break;
        }
        return std::string();
    };
    for (const FileRow& f : row.files) {
        const std::string bytes = bytesOf(f.content);
        ASSERT_TRUE(bm::test::writeFileBytes(folder + "/" + f.name, bytes));
        // The note is an extended attribute naming the file to be replaced, and it needs the file
        // to exist, so it is set after the write. Where the file system refuses it, the row is
        // skipped, as the check could not tell such a part from a plain one.
        if (f.writtenAside && !rt::FolderItem(folder + "/" + f.name)
                                   .SetAttribute("user.brackenmoore.replaces", "a.bin"))
            GTEST_SKIP() << "this file system keeps no extended attributes";
    }
    bm::test::SessionOutcome outcome;
    outcome.folder = folder;
    outcome.ends = row.ends;
    // Holds the bytes as the user left them during the session, while the file in the folder may
    // have been written over since. The check needs both to tell whose change it was.
    for (const auto& [name, content] : row.changed)
        outcome.renamed[name] = bytesOf(content);
    // One line for each entry, its fields parted by tabs: time, result, file name, address, and an
    // empty last field. {2, "OK", "a.bin"} gets the path of plan.items[1]. The order of the
    // entries matters, as some properties depend on an item's last line.
    for (const auto& [id, result, name] : row.lines)
        outcome.history += "01:02:03\t" + result + "\t" + name + "\thttp://127.0.0.1:1" +
                           plan.items[static_cast<std::size_t>(id - 1)].Path() + "\t\n";

    // The files reach the check through the folder's path, so they have to be on disk by now.
    const std::vector<std::string> failures = bm::test::CheckSession(plan, outcome);

    // True when the text's first character is its end, that is for "". The return keeps such a row
    // away from failures[0], which doesn't exist for it.
    if (!*row.failure) {
        EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
        return;
    }
    // Exactly one: a second failure would mean that the row breaks another property as well, and
    // it would no longer show which one catches the fault. Being an ASSERT, it also guards the
    // access below.
    ASSERT_EQ(failures.size(), 1u) << ::testing::PrintToString(failures);
    // Looks for a part of the message, so a row can give just the words that set its failure
    // apart.
    EXPECT_NE(failures[0].find(row.failure), std::string::npos) << failures[0];
}

// Names each test after its row instead of by its index, so a row can be picked by name and keeps
// it when others are put before it.
INSTANTIATE_TEST_SUITE_P(SessionChecks, SessionChecks, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
