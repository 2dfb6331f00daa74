#include "multi/ListInfoRecord.h"
#include "multi/MQueue.h"

#include "multi/MQueueFakes.h"
#include "multi/PlainQueueWalks.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Field = ListInfoRecord::Field;

// A queue over a vector of rows that tells it of every row put in or taken
// out, as the window's list does.
class MQueueWalksTest : public ::testing::Test {
protected:
    MQueueWalksTest() { rows.queue = &queue; }

    // Rows appended with these status codes ('-': a record without one) and
    // retry marks ('-' or missing: none).
    void fill(const std::string& codes, const std::string& marks = "") {
        for (std::size_t i = 0; i < codes.size(); ++i) {
            queue.MP_AddDownloadItem("http://h/f" + std::to_string(rows.ListCount() + 1), "", "",
                                     "");
            const int row = rows.ListCount() - 1;
            if (codes[i] == '-')
                record(row).Remove(Field::Status);
            else
                queue.SetStatus(indexAt(row), std::string(1, codes[i]), row);
            if (i < marks.size() && marks[i] != '-')
                record(row).Set(Field::RetryTimerMark, std::string(1, marks[i]));
        }
    }
    std::string indexAt(int row) const { return rows.Cell(row, 3); }
    ListInfoRecord record(int row) { return ListInfoRecord(state.p_ListInfo, indexAt(row)); }
    void setCode(int row, char code) { queue.SetStatus(indexAt(row), std::string(1, code), row); }

    // Every answer of the queue against the plain walk from the top.
    void expectPlainAnswers() {
        const bm::test::PlainQueueWalks<bm::test::VectorRows> plain(rows, state.p_ListInfo);
        EXPECT_EQ(queue.FirstToStart(true), plain.FirstToStart(true));
        EXPECT_EQ(queue.FirstToStart(false), plain.FirstToStart(false));
        EXPECT_EQ(queue.FirstToArm(), plain.FirstToArm());
        EXPECT_EQ(queue.WorkPending(), plain.WorkPending());
        EXPECT_EQ(queue.AnyLeft(), plain.AnyLeft());
        EXPECT_EQ(queue.AnyUnfinished(), plain.AnyUnfinished());
    }

    bm::test::ScopedPref pref;
    MultiWindowState state;
    bm::test::VectorRows rows;
    bm::test::RecordingOwner owner{state};
    MQueue queue{state, rows, owner};
};

struct WalkCase {
    const char* name;
    const char* codes;
    const char* marks;
    int startHeldBack; // the first row to start, a retry holding back the rows below
    int start;         // retries put off
    int arm;
    bool pending;
    bool left;
    bool unfinished;
};

// What each walk finds in a queue of these rows.
const WalkCase kWalks[] = {
    {"EmptyQueue", "", "", -1, -1, -1, false, false, false},
    {"FinishedFailedAndStoppedRowsAboveAWaitingOne", "55340", "", 4, 4, -1, false, true, true},
    {"RetryHoldsBackTheRowsBelowItUnlessPutOff", "5205", "", 1, 2, 1, false, true, true},
    {"ArmedRetryIsNotArmedAgain", "52250", "-10", 1, 4, 2, true, true, true},
    {"DownloadingAndConvertingArePending", "5165", "", -1, -1, -1, true, true, true},
    {"RecordWithoutStatusIsPassedOver", "-50", "1", 2, 2, -1, true, true, true},
    {"FailedRowWithAMarkIsLeftForTheWatch", "53", "-0", -1, -1, -1, false, true, false},
    {"OnlyFinishedRows", "55345", "", -1, -1, -1, false, false, false},
};

class MQueueWalkTable : public MQueueWalksTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(MQueueWalkTable, EachWalkFindsWhatAWalkFromTheTopFinds) {
    const WalkCase& c = GetParam();
    fill(c.codes, c.marks);
    // Asked twice: the second time from where the first left off.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(queue.FirstToStart(true), c.startHeldBack);
        EXPECT_EQ(queue.FirstToStart(false), c.start);
        EXPECT_EQ(queue.FirstToArm(), c.arm);
        EXPECT_EQ(queue.WorkPending(), c.pending);
        EXPECT_EQ(queue.AnyLeft(), c.left);
        EXPECT_EQ(queue.AnyUnfinished(), c.unfinished);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MQueueWalkTable, ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return std::string(info.param.name); });

// A row above where the walks got to that becomes one they look for again,
// and rows that move, are seen again.
struct ChangeCase {
    const char* name;
    void (*change)(MQueue& queue, bm::test::VectorRows& rows);
};

std::string indexIn(const bm::test::VectorRows& rows, int row) {
    return rows.Cell(row, 3);
}

const ChangeCase kChanges[] = {
    {"FinishedRowQueuedAgain",
     [](MQueue& q, bm::test::VectorRows& rows) {
         q.SetStatus(indexIn(rows, 1), "0", 1);
     }},
    {"DownloadingRowAboveFailsForARetry",
     [](MQueue& q, bm::test::VectorRows& rows) {
         q.SetStatus(indexIn(rows, 0), "2", 0);
     }},
    {"StatusWrittenWithoutItsRow",
     [](MQueue& q, bm::test::VectorRows& rows) {
         q.SetStatus(indexIn(rows, 2), "0", -1);
     }},
    {"StatusWrittenWithAnotherRow",
     [](MQueue& q, bm::test::VectorRows& rows) {
         q.SetStatus(indexIn(rows, 2), "0", 5);
     }},
    {"RowsAboveTakenOut",
     [](MQueue&, bm::test::VectorRows& rows) {
         rows.RemoveRow(0);
         rows.RemoveRow(1);
     }},
    {"RowsReordered",
     [](MQueue& q, bm::test::VectorRows& rows) {
         std::reverse(rows.rows.begin(), rows.rows.end());
         q.RowsReordered();
     }},
    {"EveryRowDeleted",
     [](MQueue&, bm::test::VectorRows& rows) {
         rows.DeleteAllRows();
     }},
};

class MQueueChangeTable : public MQueueWalksTest,
                          public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(MQueueChangeTable, WalksSeeTheChangedRows) {
    // Row 0 downloads long; rows 1 to 5 finished below it, then waiting rows.
    fill("15555500");
    expectPlainAnswers();
    GetParam().change(queue, rows);
    expectPlainAnswers();
}

INSTANTIATE_TEST_SUITE_P(Changes, MQueueChangeTable, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// The dispatcher starts the first waiting row from the top, whatever was
// done to the rows since it last looked. Rows f1 to f5 finished, f6 to f8
// waiting; the dispatcher has started f6 and so looked past f1 to f6. Each
// row: a change of the rows or of their states, and the item the dispatcher
// takes next (retries put off, then with a retry holding back the rows below
// it; "" for none).
struct FirstWaitingCase {
    const char* name;
    void (*change)(MQueue& queue, bm::test::VectorRows& rows);
    const char* next;
    const char* nextHeldBack;
};

// Failures name the row, not its bytes.
void PrintTo(const FirstWaitingCase& c, std::ostream* os) {
    *os << c.name;
}

// The row of the item whose URL ends in `name`.
int rowNamed(const bm::test::VectorRows& rows, const std::string& name) {
    for (int r = 0; r < rows.ListCount(); ++r)
        if (rows.Cell(r, 0) == "http://h/" + name)
            return r;
    return -1;
}

// Takes the row of `name` out and puts it in again at `to`.
void moveRow(bm::test::VectorRows& rows, const std::string& name, int to) {
    const int from = rowNamed(rows, name);
    const bm::test::VectorRows::Row row = rows.rows[static_cast<std::size_t>(from)];
    rows.RemoveRow(from);
    rows.InsertRow(to, row);
}

const FirstWaitingCase kFirstWaiting[] = {
    {"NothingChanged", [](MQueue&, bm::test::VectorRows&) {}, "f7", "f7"},
    {"FinishedRowReQueued",
     [](MQueue& q, bm::test::VectorRows& rows) {
         rows.SetSelected(rowNamed(rows, "f2"), true);
         q.MP_SelectInitialize();
     },
     "f2", "f2"},
    {"EveryRowReQueued", [](MQueue& q, bm::test::VectorRows&) { q.MP_AllInitialize(); }, "f1",
     "f1"},
    {"StartedRowBackToWaiting",
     [](MQueue& q, bm::test::VectorRows& rows) {
         q.SetStatus(indexIn(rows, rowNamed(rows, "f6")), "0", rowNamed(rows, "f6"));
     },
     "f6", "f6"},
    {"FinishedRowWaitingAgainWithoutItsRowKnown",
     [](MQueue& q, bm::test::VectorRows& rows) {
         q.SetStatus(indexIn(rows, rowNamed(rows, "f3")), "0", -1);
     },
     "f3", "f3"},
    {"StartedRowFailsForARetry",
     [](MQueue& q, bm::test::VectorRows& rows) {
         q.SetStatus(indexIn(rows, rowNamed(rows, "f6")), "2", rowNamed(rows, "f6"));
     },
     "f7", "f6"},
    {"FirstWaitingRowRemoved",
     [](MQueue&, bm::test::VectorRows& rows) { rows.RemoveRow(rowNamed(rows, "f7")); }, "f8", "f8"},
    {"FinishedRowsAboveRemoved",
     [](MQueue&, bm::test::VectorRows& rows) {
         rows.RemoveRow(rowNamed(rows, "f1"));
         rows.RemoveRow(rowNamed(rows, "f4"));
     },
     "f7", "f7"},
    {"EveryRowBelowTheFirstWaitingRemoved",
     [](MQueue&, bm::test::VectorRows& rows) {
         rows.RemoveRow(rowNamed(rows, "f8"));
         rows.RemoveRow(rowNamed(rows, "f7"));
     },
     "", ""},
    {"WaitingRowMovedToTheTop", [](MQueue&, bm::test::VectorRows& rows) { moveRow(rows, "f8", 0); },
     "f8", "f8"},
    {"WaitingRowMovedAmongTheFinished",
     [](MQueue&, bm::test::VectorRows& rows) { moveRow(rows, "f8", 3); }, "f8", "f8"},
    {"FirstWaitingRowMovedToTheEnd",
     [](MQueue&, bm::test::VectorRows& rows) { moveRow(rows, "f7", rows.ListCount()); }, "f8",
     "f8"},
    {"FinishedRowMovedBelowTheWaiting",
     [](MQueue&, bm::test::VectorRows& rows) { moveRow(rows, "f2", rows.ListCount()); }, "f7",
     "f7"},
    {"RowsReorderedLastFirst",
     [](MQueue& q, bm::test::VectorRows& rows) {
         std::reverse(rows.rows.begin(), rows.rows.end());
         q.RowsReordered();
     },
     "f8", "f8"},
    {"WaitingRowAddedAtTheEnd",
     [](MQueue& q, bm::test::VectorRows&) { q.MP_AddDownloadItem("http://h/f9", "", "", ""); },
     "f7", "f7"},
    {"WaitingRowAddedAfterEveryOtherStarted",
     [](MQueue& q, bm::test::VectorRows& rows) {
         for (const char* name : {"f7", "f8"})
             q.SetStatus(indexIn(rows, rowNamed(rows, name)), "1", rowNamed(rows, name));
         // The dispatcher looks past every row, then an item comes.
         EXPECT_EQ(q.FirstToStart(true), -1);
         q.MP_AddDownloadItem("http://h/f9", "", "", "");
     },
     "f9", "f9"},
};

class MQueueFirstWaitingTable : public MQueueWalksTest,
                                public ::testing::WithParamInterface<FirstWaitingCase> {};

TEST_P(MQueueFirstWaitingTable, TheFirstWaitingRowFromTheTopIsTheOneTaken) {
    for (int i = 1; i <= 8; ++i)
        queue.MP_AddDownloadItem("http://h/f" + std::to_string(i), "", "", "");
    for (int row = 0; row < 5; ++row)
        setCode(row, '5');
    ASSERT_EQ(queue.FirstToStart(true), 5);
    setCode(5, '1');
    ASSERT_EQ(queue.FirstToStart(true), 6);
    ASSERT_EQ(queue.FirstToStart(false), 6);

    const FirstWaitingCase& c = GetParam();
    c.change(queue, rows);
    const auto named = [this](int row) {
        const std::string url = rows.Cell(row, 0);
        return row < 0 ? std::string() : url.substr(url.rfind('/') + 1);
    };
    // Asked twice: the second time from where the first left off.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(named(queue.FirstToStart(false)), c.next);
        EXPECT_EQ(named(queue.FirstToStart(true)), c.nextHeldBack);
    }
    expectPlainAnswers();
}

INSTANTIATE_TEST_SUITE_P(Changes, MQueueFirstWaitingTable, ::testing::ValuesIn(kFirstWaiting),
                         [](const auto& info) { return std::string(info.param.name); });

// The queue's cost per item does not grow with the items already done: a
// run through a long queue reads each row's INDEX a few times in all, not
// once per row above it at every start.
TEST_F(MQueueWalksTest, ARunReadsEachRowAFewTimesWhateverTheRowsAboveIt) {
    constexpr int kItems = 2000;
    fill(std::string(kItems, '0'));
    rows.indexReads = 0;
    for (int item = 0; item < kItems; ++item) {
        // A slot takes the first waiting row, the engine reports on it, it
        // completes, and the queue-end watch looks.
        const int row = queue.FirstToStart(true);
        ASSERT_EQ(row, item);
        const std::string index = indexAt(row);
        queue.SetStatus(index, ListInfoRecord::kDownloading, row);
        for (int report = 0; report < 3; ++report)
            ASSERT_EQ(queue.RowOfIndex(std::stod(index)), row);
        queue.SetStatus(index, ListInfoRecord::kComplete, row);
        ASSERT_TRUE(queue.AnyLeft() || item == kItems - 1);
    }
    EXPECT_EQ(queue.FirstToStart(true), -1);
    EXPECT_FALSE(queue.WorkPending());
    EXPECT_LE(rows.indexReads, 20 * kItems) << "reads per item: " << rows.indexReads / kItems;
}

TEST_F(MQueueWalksTest, ASlotsItemBelowAThousandFinishedRowsIsFoundAgainWithoutAWalk) {
    fill(std::string(1000, '5') + "1");
    EXPECT_EQ(queue.RowOfIndex(1001), 1000);
    rows.indexReads = 0;
    EXPECT_EQ(queue.RowOfIndex(1001), 1000);
    EXPECT_LE(rows.indexReads, 2);
    // Rows taken out above it move it up; it is still found at once.
    rows.RemoveRow(0);
    rows.indexReads = 0;
    EXPECT_EQ(queue.RowOfIndex(1001), 999);
    EXPECT_LE(rows.indexReads, 2);
}

// Seeded sessions of status writes (each with its row known, or not), retry
// marks, rows added, taken out and reordered: after every step each answer
// equals the plain walk from the top.
TEST_F(MQueueWalksTest, RandomSessionsAnswerAsThePlainWalk) {
    const char kCodes[] = {'0', '1', '2', '3', '4', '5', '6'};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rows.DeleteAllRows();
        std::mt19937 random(seed);
        const auto pick = [&random](int n) {
            return static_cast<int>(random() % static_cast<unsigned>(n));
        };
        fill("0000000000");
        for (int step = 0; step < 300; ++step) {
            const int n = rows.ListCount();
            switch (pick(8)) {
            case 0:
            case 1:
            case 2:
                if (n > 0) {
                    const int row = pick(n);
                    // Sometimes told of another row, or of none.
                    const int told = pick(4) == 0 ? pick(n + 1) - 1 : row;
                    queue.SetStatus(indexAt(row), std::string(1, kCodes[pick(7)]), told);
                }
                break;
            case 3:
                if (n > 0) {
                    ListInfoRecord r = record(pick(n));
                    if (pick(2) == 0)
                        r.Remove(Field::RetryTimerMark);
                    else if (r.Get(Field::Status) == ListInfoRecord::kRetryWait ||
                             r.Get(Field::Status) == ListInfoRecord::kDownloading)
                        // Marks go only onto rows that work or wait to retry.
                        r.Set(Field::RetryTimerMark, pick(2) == 0 ? "0" : "1");
                }
                break;
            case 4:
                fill(std::string(1, kCodes[pick(7)]));
                break;
            case 5:
                if (n > 0)
                    rows.RemoveRow(pick(n));
                break;
            case 6:
                std::shuffle(rows.rows.begin(), rows.rows.end(), random);
                queue.RowsReordered();
                break;
            default:
                // A walk the program makes, which moves the marks on.
                queue.FirstToStart(pick(2) == 0);
                queue.AnyLeft();
                break;
            }
            expectPlainAnswers();
            if (HasFailure())
                return;
        }
    }
}

} // namespace
