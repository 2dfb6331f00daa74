/*
 * Checks the operations that clean up or reset a queue: deleting by selection or by status,
 * returning items to waiting, recounting, and the menu that starts them. A test describes its list
 * as a string of status codes, which fill() turns into items through the queue itself before
 * setting code and text. It then runs one operation and looks at the rows left, the records left
 * and what the owner was asked to do. Rows are named by INDEX, since row numbers shift as soon as
 * something is deleted.
 */
#include "multi/ListInfoRecord.h"
#include "multi/MQueue.h"

#include "multi/MQueueFakes.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A queue whose rows are given as status codes; rows named by their INDEX.
class MQueueMaintenanceTest : public ::testing::Test {
protected:
    // Needs an empty list, because the i-th code is written to row i. "05150" with ".xxx." gives
    // five rows with rows 2 to 4 selected; a selection text shorter than the codes leaves the rest
    // unselected. The final recount is needed because the adds ran before the statuses were set.
    void fill(const std::string& codes, const std::string& selected = "") {
        for (std::size_t i = 0; i < codes.size(); ++i) {
            queue.MP_AddDownloadItem("http://h/f" + std::to_string(i + 1), "", "", "");
            setStatus(static_cast<int>(i), std::string(1, codes[i]));
            rows.rows[i].selected = i < selected.size() && selected[i] == 'x';
        }
        queue.MP_CountDisplay();
    }
    // The code in the record and the text in column 2 must agree, so both are written, as the
    // queue keeps them. The record is found through the row's INDEX, which need not be row + 1.
    void setStatus(int row, const std::string& code) {
        ListInfoRecord rec(state.p_ListInfo, rows.Cell(row, 3));
        rec.Set(ListInfoRecord::Status, code);
        rows.SetCell(row, 2, ListInfoRecord::StatusListText(code));
    }
    Strings indexes() const {
        Strings out;
        for (const auto& r : rows.rows)
            out.push_back(r.cells[3]);
        return out;
    }
    // 4 for an item added with a URL only, 0 once its record is gone.
    int keysOf(const std::string& index) const {
        int n = 0;
        for (int f = 0; f < ListInfoRecord::kFieldCount; ++f)
            n += state.p_ListInfo.HasKey(ListInfoRecord::Key(index, f)) ? 1 : 0;
        return n;
    }

    bm::test::ScopedPref pref;
    MultiWindowState state;
    bm::test::VectorRows rows;
    bm::test::RecordingOwner owner{state};
    MQueue queue{state, rows, owner};
};

struct DeleteRow {
    const char* name;
    const char* codes;    // status per row
    const char* selected; // "x" = selected
    Strings remaining;    // INDEX of the rows left
    const char* counter;
};

// Selected deletion: protected rows ("1" downloading, "2" waiting for a retry,
// "6" being translated) stay; the key Backspace and "選択項目削除" both come here.
const DeleteRow kSelectDeleteRows[] = {
    {"rows 2 to 4 of 5, row 3 downloading", "05150", ".xxx.", {"1", "3", "5"}, "0/3"},
    {"retry row stays", "0220", "xx..", {"2", "3", "4"}, "0/3"},
    {"a converting row stays, stopped and failed rows go", "6430", "xxx.", {"1", "4"}, "0/2"},
    {"two in a row both go", "3300", "xx..", {"3", "4"}, "0/2"},
    {"complete rows recounted", "5555", "x...", {"2", "3", "4"}, "3/3"},
    {"only protected rows selected changes nothing",
     "1200",
     "xx..",
     {"1", "2", "3", "4"},
     "untouched"},
    {"nothing selected changes nothing", "0000", "", {"1", "2", "3", "4"}, "untouched"},
};

// In the first case rows 2 to 4 are selected and row 3 is downloading, so 2 and 4 go and 1, 3 and
// 5 are left; both complete rows went with them, which makes the counter 0/3.
TEST_F(MQueueMaintenanceTest, SelectDeleteTable) {
    for (const DeleteRow& row : kSelectDeleteRows) {
        SCOPED_TRACE(row.name);
        rows.rows.clear();
        // Numbering starts again at 1 and old records are cleared, because the expected INDEX
        // values and the record check below count from 1 in each case.
        state.LabelCount = 0;
        state.p_ListInfo.Clear();
        fill(row.codes, row.selected);
        // Overwritten after fill() has set it, so the word survives only if the deletion leaves
        // the counter alone.
        owner.counter = "untouched";
        queue.MP_SelectDelete();
        EXPECT_EQ(indexes(), row.remaining);
        EXPECT_EQ(owner.counter, row.counter);
        for (std::size_t i = 0; i < std::string(row.codes).size(); ++i) {
            const std::string index = std::to_string(i + 1);
            const bool kept =
                std::find(row.remaining.begin(), row.remaining.end(), index) != row.remaining.end();
            EXPECT_EQ(keysOf(index) > 0, kept) << "record of " << index;
        }
        // A partial selection skips working rows, so there is nothing to stop.
        EXPECT_TRUE(owner.stoppedItems.empty());
    }
}

// With a full selection the protection of codes 1, 2 and 6 no longer holds: those rows are 2, 3
// and 4, and they are stopped before the list is emptied. Unlike a partial deletion, this keeps
// the records and blanks the counter.
TEST_F(MQueueMaintenanceTest, EveryRowSelectedStopsWorkingItemsThenEmptiesTheList) {
    fill("01265", "xxxxx");
    state.p_DownloadStartCheck = true;
    queue.MP_SelectDelete();
    EXPECT_EQ(rows.ListCount(), 0);
    EXPECT_EQ(owner.stoppedItems, (Strings{"2", "3", "4"}));
    EXPECT_EQ(owner.runStops, 1) << "an emptied list ends the run as a user stop";
    EXPECT_EQ(owner.counter, "");
    EXPECT_EQ(state.p_DownloadCompleteCount, 0);
    EXPECT_EQ(keysOf("2"), 4) << "records stay";
}

// No rows and no selection ends like a full selection: blank counter and complete count back at 0.
TEST_F(MQueueMaintenanceTest, SelectDeleteOnAnEmptyListBlanksTheCounter) {
    state.p_DownloadCompleteCount = 3;
    queue.MP_SelectDelete();
    EXPECT_EQ(owner.counter, "");
    EXPECT_EQ(state.p_DownloadCompleteCount, 0);
    EXPECT_EQ(owner.runStops, 0) << "no run to stop";
}

// The menu's delete-all also stops the working item and keeps the records, but its counter reads
// 0/0 where a full selection leaves it blank.
TEST_F(MQueueMaintenanceTest, DeleteAllWhileDownloadingReadsZeroOverZero) {
    fill("1050");
    state.p_DownloadStartCheck = true;
    queue.RunAction("全て削除");
    EXPECT_EQ(rows.ListCount(), 0);
    EXPECT_EQ(owner.stoppedItems, (Strings{"1"}));
    EXPECT_EQ(owner.counter, "0/0");
    EXPECT_EQ(keysOf("1"), 4);
}

// Codes 5 stand at rows 2, 3, 4 and 7. The three in a row would show a loop that skips the row
// moving up into a removed one's place.
TEST_F(MQueueMaintenanceTest, CompleteDeleteRemovesRowsInFiveOnly) {
    fill("0555435");
    queue.MP_CompleteDelete();
    EXPECT_EQ(indexes(), (Strings{"1", "5", "6"}));
    EXPECT_EQ(owner.counter, "0/3");
    EXPECT_EQ(keysOf("2"), 0);

    owner.counter = "kept";
    queue.MP_CompleteDelete();
    EXPECT_EQ(owner.counter, "kept") << "nothing removed, label unchanged";
}

// Only code 3 goes, at rows 1, 4, 6 and 7. What is left is stopped, waiting and complete, hence
// 1/3.
TEST_F(MQueueMaintenanceTest, ErrorDeleteLeavesStoppedAndWaitingRows) {
    fill("3403533");
    queue.MP_ErrorDelete();
    EXPECT_EQ(indexes(), (Strings{"2", "3", "5"}));
    EXPECT_EQ(owner.counter, "1/3");
}

// Rows 1 to 4 are selected with codes 5, 1, 2 and 3. The downloading and retrying ones are passed
// over, so only rows 1 and 4 return to 0, and the complete count drops from 1 to 0.
TEST_F(MQueueMaintenanceTest, SelectInitializeReturnsRowsToWaiting) {
    fill("51234", "xxxx.");
    // The record objects work on p_ListInfo directly, so the same objects show the queue's changes
    // when read again below.
    ListInfoRecord complete(state.p_ListInfo, "1");
    complete.Set(ListInfoRecord::StatusText, "検査完了");
    complete.Set(ListInfoRecord::RetryCount, "3");
    ListInfoRecord failed(state.p_ListInfo, "4");
    failed.Set(ListInfoRecord::RetryTimerMark, "1");
    EXPECT_EQ(owner.counter, "1/5");

    queue.MP_SelectInitialize();

    EXPECT_EQ(rows.Cell(0, 2), "待機");
    EXPECT_EQ(complete.Get(ListInfoRecord::Status), "0");
    EXPECT_EQ(complete.Get(ListInfoRecord::RetryCount), "0");
    EXPECT_EQ(complete.Get(ListInfoRecord::StatusText), "検査完了") << "#2 keeps its text";
    // The retry count is set to 0 only where one exists, while the timer mark is removed outright.
    EXPECT_FALSE(failed.Has(ListInfoRecord::RetryCount)) << "an absent #5 stays absent";
    EXPECT_FALSE(failed.Has(ListInfoRecord::RetryTimerMark));
    EXPECT_EQ(failed.Get(ListInfoRecord::Status), "0");
    EXPECT_EQ(ListInfoRecord(state.p_ListInfo, "2").Get(ListInfoRecord::Status), "1");
    EXPECT_EQ(ListInfoRecord(state.p_ListInfo, "3").Get(ListInfoRecord::Status), "2");
    EXPECT_EQ(ListInfoRecord(state.p_ListInfo, "5").Get(ListInfoRecord::Status), "4")
        << "unselected row untouched";
    EXPECT_EQ(owner.counter, "0/5");
}

// Codes 1, 2 and 6 keep their place in the result; 5, 4 and 3 become 0. No selection is needed.
// The 4 passed to Get is the number of the status field.
TEST_F(MQueueMaintenanceTest, AllInitializeSkipsProtectedRows) {
    fill("512436");
    queue.MP_AllInitialize();
    Strings codes;
    for (int r = 0; r < rows.ListCount(); ++r)
        codes.push_back(ListInfoRecord(state.p_ListInfo, rows.Cell(r, 3)).Get(4));
    EXPECT_EQ(codes, (Strings{"0", "1", "2", "0", "0", "6"}));
}

TEST_F(MQueueMaintenanceTest, CounterTexts) {
    fill("5550000000");
    EXPECT_EQ(owner.counter, "3/10");
    EXPECT_EQ(queue.CounterText(), "3/10");
    // DeleteAllRows is followed by an explicit recount, which is what brings the label to 0/0.
    queue.DeleteAllRows();
    queue.MP_CountDisplay();
    EXPECT_EQ(owner.counter, "0/0");
}

TEST_F(MQueueMaintenanceTest, ListStatusRewritesFromTheCode) {
    fill("0123456");
    for (int r = 0; r < rows.ListCount(); ++r)
        rows.SetCell(r, 2, "x");
    // This row has no record for INDEX 99, so there is no code to rewrite from and its own text
    // must stay.
    rows.AddRow({"http://h/norecord", "", "own", "99"});
    queue.MP_ListStatus();
    Strings texts;
    for (int r = 0; r < rows.ListCount(); ++r)
        texts.push_back(rows.Cell(r, 2));
    EXPECT_EQ(texts,
              (Strings{"待機", "DL中", "再試行 ", "エラー", "中止", "完了", "変換中", "own"}));
}

struct MenuRow {
    const char* name;
    const char* codes;
    const char* selected;
    bool running;
    Strings labels;
};

// Two conditions shape the menu: the "選択項目" entries need a selected row, and "全て削除" is withheld
// while a run is active. The two deletions by status stay even for an empty list.
const MenuRow kMenuRows[] = {
    {"empty list", "", "", false, {"完了項目削除", "エラー項目削除"}},
    {"rows, none selected",
     "00",
     "",
     false,
     {"完了項目削除", "エラー項目削除", "全て削除", "全て初期化", "-", "全てを選択"}},
    {"rows, none selected, run active",
     "10",
     "",
     true,
     {"完了項目削除", "エラー項目削除", "全て初期化", "-", "全てを選択"}},
    {"a row selected",
     "00",
     ".x",
     false,
     {"選択項目詳細設定", "選択項目削除", "完了項目削除", "エラー項目削除", "全て削除",
      "選択項目初期化", "全て初期化", "-", "全てを選択"}},
    {"a row selected, run active",
     "10",
     "x.",
     true,
     {"選択項目詳細設定", "選択項目削除", "完了項目削除", "エラー項目削除", "選択項目初期化",
      "全て初期化", "-", "全てを選択"}},
};

TEST_F(MQueueMaintenanceTest, ContextMenuContentsByState) {
    for (const MenuRow& row : kMenuRows) {
        SCOPED_TRACE(row.name);
        // Only the rows are cleared, so INDEX values go on rising from case to case; fill() copes
        // because it reads each row's INDEX from its cell.
        rows.rows.clear();
        fill(row.codes, row.selected);
        state.p_DownloadStartCheck = row.running;
        EXPECT_EQ(queue.ContextMenuLabels(), row.labels);
    }
}

TEST_F(MQueueMaintenanceTest, ActionLabelsRunTheirOperations) {
    EXPECT_EQ(MQueue::ActionMenuLabels(),
              (Strings{"選択項目詳細設定", "選択項目削除", "完了項目削除", "エラー項目削除",
                       "全て削除", "選択項目初期化", "全て初期化"}));
    fill("053", "x..");
    queue.RunAction("選択項目詳細設定");
    EXPECT_EQ(owner.itemInfoCalls, 1);
    // An unknown label is ignored. "全てを選択" is not among the action labels above, yet RunAction
    // accepts it.
    queue.RunAction("unknown");
    queue.RunAction("全てを選択");
    EXPECT_EQ(rows.SelCount(), 3);
    // With three rows selected only the failed one goes, because deletion by status does not look
    // at the selection.
    queue.RunAction("エラー項目削除");
    EXPECT_EQ(indexes(), (Strings{"1", "2"}));
}

} // namespace
