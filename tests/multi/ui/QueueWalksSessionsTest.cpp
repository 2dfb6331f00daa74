// Seeded sessions of the multi-download window's queue, run through the
// window's own paths on a held clock: items started by the slots, completed,
// failed and retried as the engines report, stopped by their slot's button,
// and the user's edits (queued again, dragged, deleted, added, sorted, the
// saved list restored, the item sheet written back), runs started and
// stopped, time passing. The queue finds the rows its dispatcher and
// queue-end watch look for without walking the finished ones again; after
// every step each of its answers must equal the plain walk from the top, and
// every dispatch must do what that walk says it does.
#include "multi/ui/DownloadWindowM.h"

#include "app/IsolatedHome.h"
#include "items/SheetValues.h"
#include "multi/ListInfoRecord.h"
#include "multi/PlainQueueWalks.h"
#include "multi/ui/MItemSheetOwner.h"
#include "runtime/Text.h"
#include "runtime/TimerTestClock.h"
#include "runtime/ui/TestDialogs.h"
#include "settings/prefa.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QMimeData>
#include <QtWidgets/QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Field = ListInfoRecord::Field;
using Plain = bm::test::PlainQueueWalks<rt::Listbox>;

// A window whose slots start no transfer: an item handed to a slot
// downloads until the session reports on it as an engine would. Before each
// dispatch the plain walk says what it will do; after it, what it did is
// held against that.
class SessionWindow : public DownloadWindowM {
public:
    // What dispatches did that the plain walk did not say.
    std::vector<std::string> wrong;

    void MP_ListSave() override {}
    void MP_DLfolderOpen() override {}
    void MP_DownloadStart(int slot, const std::string&, double index) override {
        const auto s = static_cast<std::size_t>(slot);
        p_ListLabel[s] = index;
        p_DLSocketWorkCheck[s] = true;
    }
    void MP_AllDownloadStart(int slot) override {
        const auto s = static_cast<std::size_t>(slot);
        const bool acts =
            p_DownloadStartCheck && !p_DLSocketWorkCheck[s] && ListBox1().ListCount() > 0;
        std::string start, arm;
        bool ends = false;
        if (acts) {
            const Plain plain(ListBox1(), p_ListInfo);
            const int first = plain.FirstToStart(p_ListEndRetry == 0);
            if (first >= 0 && statusAt(first) == ListInfoRecord::kWaiting)
                start = ListBox1().Cell(first, 3);
            else if (const int retry = plain.FirstToArm(); retry >= 0)
                arm = ListBox1().Cell(retry, 3);
            else
                ends = !plain.WorkPending();
        }
        const std::vector<std::string> armedBefore = armedItems();
        const bool stopBefore = p_DownloadStopCheck[s];
        DownloadWindowM::MP_AllDownloadStart(slot);
        if (!acts)
            return;
        const std::string took =
            p_DLSocketWorkCheck[s] ? ListInfoRecord::IndexText(p_ListLabel[s]) : std::string();
        // The item whose retry this dispatch armed: its mark became "1".
        std::string armedFor;
        for (const std::string& index : armedItems())
            if (std::find(armedBefore.begin(), armedBefore.end(), index) == armedBefore.end())
                armedFor += index;
        if (took != start)
            wrong.push_back("slot " + std::to_string(slot) + " took item '" + took +
                            "', the walk from the top says '" + start + "'");
        if (armedFor != arm)
            wrong.push_back("slot " + std::to_string(slot) + " armed a retry for '" + armedFor +
                            "', the walk says '" + arm + "'");
        if (start.empty() && arm.empty() && p_DownloadStopCheck[s] != (ends || stopBefore))
            wrong.push_back("slot " + std::to_string(slot) + (ends ? " did not end" : " ended") +
                            " where the walk says otherwise");
    }

    // The items of the rows whose retry timer is armed (#6 "1").
    std::vector<std::string> armedItems() const {
        std::vector<std::string> out;
        for (int r = 0; r < ListBox1().ListCount(); ++r) {
            const std::string index = ListBox1().Cell(r, 3);
            if (p_ListInfo.Value(ListInfoRecord::Key(index, Field::RetryTimerMark)) == "1")
                out.push_back(index);
        }
        return out;
    }
    std::string statusAt(int row) const {
        return p_ListInfo.Value(ListInfoRecord::Key(ListBox1().Cell(row, 3), Field::Status));
    }
};

class QueueWalksSessionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pref->DownloadWindowMWidth = 680;
        pref->MDLwindowListSave = 1;
    }
    void TearDown() override {
        if (w) {
            w->MP_AllStop(false);
            w->Close();
            settle();
            w.reset();
        }
    }

    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    // Until no dispatcher or completion check runs.
    void settle() {
        ASSERT_TRUE(bm::test::spinUntil([&] {
            for (int i = 0; i < MultiWindowState::kSlots; ++i)
                if (w->MDLThread1(i).State() != rt::Thread::NotRunning ||
                    w->MDLcheckThread1(i).State() != rt::Thread::NotRunning)
                    return false;
            return true;
        }));
    }

    void add(int count) {
        for (int i = 0; i < count; ++i)
            w->MP_AddDownloadItem("http://127.0.0.1:9/f" + std::to_string(++made_) + ".bin", "", "",
                                  "");
    }

    void selectSome() {
        SelListBox& list = w->ListBox1();
        for (int r = 0; r < list.ListCount(); ++r)
            list.SetSelected(r, pick(3) == 0);
    }

    // A slot with an item downloading on it, or -1.
    int busySlot() {
        std::vector<int> busy;
        for (int s = 0; s < MultiWindowState::kSlots; ++s) {
            const double label = w->p_ListLabel[static_cast<std::size_t>(s)];
            if (w->p_DLSocketWorkCheck[static_cast<std::size_t>(s)] && label != 0 &&
                w->p_ListInfo.Value(
                    ListInfoRecord::Key(ListInfoRecord::IndexText(label), Field::Status)) ==
                    ListInfoRecord::kDownloading)
                busy.push_back(s);
        }
        return busy.empty() ? -1
                            : busy[static_cast<std::size_t>(pick(static_cast<int>(busy.size())))];
    }

    // Rows dropped back onto the list at a row, as a drag of them ends.
    void dragSelected() {
        auto* view = static_cast<QTreeView*>(w->ListBox1().widget());
        const QModelIndexList chosen = view->selectionModel()->selectedIndexes();
        if (chosen.isEmpty())
            return;
        std::unique_ptr<QMimeData> mime(view->model()->mimeData(chosen));
        view->model()->dropMimeData(mime.get(), Qt::MoveAction, pick(w->ListBox1().ListCount() + 1),
                                    0, QModelIndex());
    }

    // One step of a session; returns what it did.
    std::string step() {
        const bool running = w->p_DownloadStartCheck;
        switch (pick(17)) {
        case 0:
        case 1:
        case 2: {
            const int ms = std::vector<int>{100, 600, 1000, 2000, 3000}[pick(5)];
            clock_->Advance(ms);
            return "time passes " + std::to_string(ms) + " ms";
        }
        case 3:
        case 4: {
            const int s = busySlot();
            if (s < 0)
                return "nothing to complete";
            w->DownloadSocket1_DownloadComplete(s, 10240, false);
            w->DownloadSocket1_Error(s);
            return "slot " + std::to_string(s) + " completes";
        }
        case 5: {
            const int s = busySlot();
            if (s < 0)
                return "nothing to fail";
            w->DownloadSocket1_DownloadError(s, 11, "", "http://127.0.0.1:9/", "");
            return "slot " + std::to_string(s) + " times out";
        }
        case 6: {
            const int s = busySlot();
            if (s < 0)
                return "nothing to stop";
            w->PushButton2_Action(s);
            return "slot " + std::to_string(s) + " stopped by its button";
        }
        case 7:
            selectSome();
            if (pick(4) == 0) {
                w->MP_AllInitialize();
                return "every row queued again";
            }
            w->MP_SelectInitialize();
            return "selected rows queued again";
        case 8:
            selectSome();
            dragSelected();
            return "selected rows dragged";
        case 9:
            selectSome();
            if (w->ListBox1().SelCount() == w->ListBox1().ListCount())
                w->ListBox1().SetSelected(0, false);
            w->MP_SelectDelete();
            return "selected rows deleted";
        case 10:
            if (pick(2) == 0) {
                w->MP_CompleteDelete();
                return "complete rows deleted";
            }
            w->MP_ErrorDelete();
            return "failed rows deleted";
        case 11: {
            const int n = 1 + pick(3);
            add(n);
            return std::to_string(n) + " items added";
        }
        case 12: {
            const int column = pick(4);
            w->ListBox1().SetHeadingIndex(column);
            return "sorted by column " + std::to_string(column);
        }
        case 13: {
            if (running)
                return "no restore while running";
            w->DownloadWindowM::MP_ListSave();
            w->MP_ListRead(std::to_string(w->p_MDLwindowCount));
            return "saved list restored";
        }
        case 14: {
            selectSome();
            items::SheetValues values;
            values.fileName = "name" + std::to_string(pick(100)) + ".bin";
            values.retryLimit = std::to_string(pick(3));
            MItemSheetOwner(*w).Write(values);
            return "item sheet written back";
        }
        case 15:
            if (running) {
                w->MP_AllStop(false);
                return "run stopped";
            }
            w->MP_DownloadStartfirst();
            return "run started";
        default:
            if (!running)
                w->MP_DownloadStartfirst();
            return running ? "run goes on" : "run started";
        }
    }

    void check(const std::string& what) {
        const Plain plain(w->ListBox1(), w->p_ListInfo);
        MQueue& q = w->Queue();
        EXPECT_EQ(q.FirstToStart(true), plain.FirstToStart(true)) << what;
        EXPECT_EQ(q.FirstToStart(false), plain.FirstToStart(false)) << what;
        EXPECT_EQ(q.FirstToArm(), plain.FirstToArm()) << what;
        EXPECT_EQ(q.WorkPending(), plain.WorkPending()) << what;
        EXPECT_EQ(q.AnyLeft(), plain.AnyLeft()) << what;
        EXPECT_EQ(q.AnyUnfinished(), plain.AnyUnfinished()) << what;
        for (const double label : w->p_ListLabel) {
            if (label != 0) {
                EXPECT_EQ(q.RowOfIndex(label), plain.RowOf(ListInfoRecord::IndexText(label)))
                    << what;
            }
        }
        if (!w->wrong.empty()) {
            ADD_FAILURE() << w->wrong.front() << " (" << what << ")";
            w->wrong.clear();
        }
    }

    void session(unsigned seed, int steps) {
        random_.seed(seed);
        made_ = 0;
        w = std::make_unique<SessionWindow>();
        w->EnsureOpen();
        w->p_MaxDownload = pick(4);
        w->p_Retry = pick(3);
        w->p_ReTryTimerTicks = 3000;
        w->p_ListEndRetry = pick(2);
        w->p_OneItemCompleteDelete = pick(3) == 0 ? 1 : 0;
        w->p_DLendDelete = pick(2);
        add(12);
        std::vector<std::string> done;
        for (int i = 0; i < steps && !HasFailure(); ++i) {
            done.push_back(step());
            settle();
            std::string trail;
            for (std::size_t k = done.size() > 6 ? done.size() - 6 : 0; k < done.size(); ++k)
                trail += (trail.empty() ? "" : "; ") + done[k];
            check("seed " + std::to_string(seed) + ", step " + std::to_string(i + 1) +
                  " after: " + trail);
        }
        TearDown();
    }

    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    // Every timer waits for the session to move the clock on.
    std::unique_ptr<rt::TimerTestClock> clock_ =
        std::make_unique<rt::TimerTestClock>([](int) { return rt::TimerTestClock::kHeld; });
    std::unique_ptr<SessionWindow> w;
    std::mt19937 random_;
    int made_ = 0;
};

TEST_F(QueueWalksSessionsTest, EveryAnswerAndDispatchIsThePlainWalksFromTheTop) {
    // BM_SESSION_SEED=<n> runs that seed alone.
    if (const char* one = std::getenv("BM_SESSION_SEED")) {
        session(static_cast<unsigned>(std::strtoul(one, nullptr, 10)), 400);
        return;
    }
    for (unsigned seed = 1; seed <= 30 && !HasFailure(); ++seed)
        session(seed, 160);
}

} // namespace
