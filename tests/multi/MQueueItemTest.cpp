/*
 * Checks how MQueue adds items, numbers them and finds them again, and how ListInfoRecord spells
 * keys and statuses. An item lives in two places, a list row and a set of p_ListInfo entries keyed
 * "INDEX#field", and the tests compare both after each operation. The real queue works on a fake
 * list and a recording owner that share one MultiWindowState. The fake list's queue pointer stays
 * null here, so the queue gets no notice of rows that a test changes directly.
 */
#include "multi/ListInfoRecord.h"
#include "multi/MQueue.h"

#include "multi/MQueueFakes.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MQueueItemTest : public ::testing::Test {
protected:
    // Probes the possible field numbers in rising order, so the result shows which fields exist,
    // even those whose value is empty.
    std::vector<std::string> keysOf(const std::string& index) const {
        std::vector<std::string> keys;
        for (int n = 0; n < ListInfoRecord::kFieldCount; ++n)
            if (state.p_ListInfo.HasKey(ListInfoRecord::Key(index, n)))
                keys.push_back(std::to_string(n));
        return keys;
    }

    bm::test::ScopedPref pref;
    // The order matters: owner and queue are built from the members above them, so those must be
    // constructed first and destroyed last.
    MultiWindowState state;
    bm::test::VectorRows rows;
    bm::test::RecordingOwner owner{state};
    MQueue queue{state, rows, owner};
};

TEST_F(MQueueItemTest, FirstItemOfAnEmptyListIsNumberOneAndWaits) {
    EXPECT_TRUE(queue.MP_AddDownloadItem("http://h/a.zip", "", "", ""));

    ASSERT_EQ(rows.ListCount(), 1);
    EXPECT_EQ(rows.rows[0].cells, (std::vector<std::string>{"http://h/a.zip", "", "待機", "1"}));
    EXPECT_EQ(keysOf("1"), (std::vector<std::string>{"0", "2", "3", "4"}));
    EXPECT_EQ(state.p_ListInfo.Value("1#0"), "http://h/a.zip");
    EXPECT_EQ(state.p_ListInfo.Value("1#2"), "待機");
    EXPECT_EQ(state.p_ListInfo.Value("1#3"), "1");
    EXPECT_EQ(state.p_ListInfo.Value("1#4"), "0");
    // Columns are aligned when the first row enters an empty list; the second add below must not
    // do it again.
    EXPECT_EQ(rows.alignCalls, 1);
    EXPECT_EQ(owner.counter, "0/1");

    queue.MP_AddDownloadItem("http://h/b.zip", "", "", "");
    EXPECT_EQ(rows.alignCalls, 1) << "a list with rows keeps its alignment";
}

// The three optional arguments land in fields 7, 20 and 15, and only when not empty: the test
// before this one has no such keys. The trailing \x02 is stored untouched.
TEST_F(MQueueItemTest, NonEmptyArgumentsBecomeFieldsAsGiven) {
    queue.MP_AddDownloadItem("http://h/a", "http://page/", "name.bin", "a=1\x02");
    EXPECT_EQ(keysOf("1"), (std::vector<std::string>{"0", "2", "3", "4", "7", "15", "20"}));
    EXPECT_EQ(state.p_ListInfo.Value("1#7"), "http://page/");
    EXPECT_EQ(state.p_ListInfo.Value("1#20"), "name.bin");
    EXPECT_EQ(state.p_ListInfo.Value("1#15"), "a=1\x02");
}

// A refused add must not use up a number or refresh the counter, so LabelCount stays at 1.
TEST_F(MQueueItemTest, EmptyURLMakesNothing) {
    queue.MP_AddDownloadItem("http://h/a", "", "", "");
    owner.counter = "untouched";
    EXPECT_FALSE(queue.MP_AddDownloadItem("", "r", "n", "c"));
    EXPECT_EQ(rows.ListCount(), 1);
    EXPECT_EQ(state.LabelCount, 1);
    EXPECT_EQ(owner.counter, "untouched");
}

TEST_F(MQueueItemTest, SameURLTwiceIsTwoItems) {
    queue.MP_AddDownloadItem("http://h/a", "", "", "");
    queue.MP_AddDownloadItem("http://h/a", "", "", "");
    ASSERT_EQ(rows.ListCount(), 2);
    EXPECT_EQ(rows.Cell(0, 3), "1");
    EXPECT_EQ(rows.Cell(1, 3), "2");
}

TEST_F(MQueueItemTest, NumbersAreNeverReusedAfterDeletes) {
    for (const char* u : {"http://h/1", "http://h/2", "http://h/3"})
        queue.MP_AddDownloadItem(u, "", "", "");
    for (auto& r : rows.rows)
        r.selected = true;
    // One row is left unselected because deleting a full selection empties the list at once and
    // keeps the records, which is not the path wanted here.
    rows.rows[2].selected = false;
    queue.MP_SelectDelete(); // one by one: rows 1 and 2 with their records
    queue.DeleteAllRows();   // the rest at once
    ASSERT_EQ(rows.ListCount(), 0);

    // The record of item 3 is still there, so giving out 3 again would mix a new item with old
    // fields.
    queue.MP_AddDownloadItem("http://h/4", "", "", "");
    EXPECT_EQ(rows.Cell(0, 3), "4");
    EXPECT_FALSE(state.p_ListInfo.HasKey("1#0"));
    EXPECT_TRUE(state.p_ListInfo.HasKey("3#0")) << "emptying the list keeps the records";
}

TEST_F(MQueueItemTest, RestoredNumbersRaiseTheCounterButNeverLowerIt) {
    queue.RaiseLabelCount(57);
    queue.MP_AddDownloadItem("http://h/a", "", "", "");
    EXPECT_EQ(rows.Cell(0, 3), "58");

    // 12 is below the 58 already given out; taking it over would lead to numbers in use.
    queue.RaiseLabelCount(12);
    queue.MP_AddDownloadItem("http://h/b", "", "", "");
    EXPECT_EQ(rows.Cell(1, 3), "59");
}

TEST_F(MQueueItemTest, CounterLabelCountsCompleteOverRows) {
    for (int i = 0; i < 5; ++i)
        queue.MP_AddDownloadItem("http://h/" + std::to_string(i), "", "", "");
    // Adding an item shows the stored complete count as it is. It does not recount the statuses,
    // or this would read 0/6.
    state.p_DownloadCompleteCount = 2;
    queue.MP_AddDownloadItem("http://h/x", "", "", "");
    EXPECT_EQ(owner.counter, "2/6");
}

TEST_F(MQueueItemTest, RowOfIndexComparesNumbers) {
    for (int i = 0; i < 3; ++i)
        queue.MP_AddDownloadItem("http://h/" + std::to_string(i), "", "", "");
    EXPECT_EQ(queue.RowOfIndex(2), 1);
    EXPECT_EQ(queue.RowOfIndex(7), -1);
    EXPECT_EQ(queue.RowOfIndex(0), -1) << "0 never names an item";
    // Cells spelt otherwise (a restored or hand-made list) are read as
    // numbers, and a plain cell never matches a number it does not spell.
    rows.AddRow({"http://h/x", "", "", "007"});
    rows.AddRow({"http://h/y", "", "", " 12.5"});
    rows.AddRow({"http://h/z", "", "", "20"});
    // The search for 7 failed before this row was added, so a failed search must not be
    // remembered.
    EXPECT_EQ(queue.RowOfIndex(7), 3);
    EXPECT_EQ(queue.RowOfIndex(12.5), 4);
    EXPECT_EQ(queue.RowOfIndex(20), 5);
    // Neither the fraction nor the sign may be lost on the way, or 2.5 would find item 2 and -20
    // would find item 20.
    EXPECT_EQ(queue.RowOfIndex(2.5), -1);
    EXPECT_EQ(queue.RowOfIndex(-20), -1);
}

struct StatusRow {
    const char* name;
    const char* code;
    const char* listText;
    std::uint32_t colour;
};

// The space after the retry text is part of it. A code outside 0 to 6 gives an empty text in
// black.
const StatusRow kStatusRows[] = {
    {"waiting", "0", "待機", 0x000000},       {"downloading", "1", "DL中", 0x0000FF},
    {"retry", "2", "再試行 ", 0xFF7F00},      {"failed", "3", "エラー", 0xFF3232},
    {"stopped", "4", "中止", 0x7F00FF},       {"complete", "5", "完了", 0x007800},
    {"translating", "6", "変換中", 0x000000}, {"unknown", "9", "", 0x000000},
};

TEST(ListInfoRecordTest, StatusTextsAndColours) {
    for (const StatusRow& row : kStatusRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ListInfoRecord::StatusListText(row.code), row.listText);
        EXPECT_EQ(ListInfoRecord::StatusColour(row.code), row.colour);
    }
}

// Seven digits are past the six that default float formatting keeps, which would give 1.23457e+06
// and a key that matches no record.
TEST(ListInfoRecordTest, IndexTextRoundTripsThroughANumber) {
    EXPECT_EQ(ListInfoRecord::IndexText(1), "1");
    EXPECT_EQ(ListInfoRecord::IndexText(137), "137");
    EXPECT_EQ(ListInfoRecord::IndexText(1234567), "1234567");
    EXPECT_EQ(ListInfoRecord::Key("12", 23), "12#23");
}

} // namespace
