/*
 * Puts the multi-download and the single-download window behind the one SessionWindow interface
 * and runs a seeded session through them. RunSessionTest prepares home, settings and log clock,
 * draws the plan, chooses the folder (plain, or one or two FUSE views), starts the server and
 * hands the windows to a SessionDriver, whose broken properties it reports as a single test
 * failure. Both adapters press the windows' own buttons and read the state back from their
 * controls and fields. The settings and the log clock outlast a single window, so they are set
 * before one opens, and the clock is put back before each return.
 */
#include "support/ui/SessionWindows.h"

#include "app/IsolatedHome.h"
#include "common/LogModule.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "multi/ListInfoRecord.h"
#include "multi/ui/DownloadWindowM.h"
#include "net/FileNotes.h"
#include "net/OwnFile.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/Timer.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "settings/prefa.h"
#include "single/TimerInterval.h"
#include "single/ui/DownloadWindow.h"
#include "support/FuseFolder.h"
#include "support/OtherItemsFiles.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "transfer/FileCheckHooks.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace bm::test {

namespace {

// Reads the state from the text in the list's status column. Whatever is not named here, an empty
// text included, counts as Failed, so a status newly worded in the window has to be added here or
// the session takes its item for a failed one.
QueueState MultiRowState(const std::string& status) {
    if (status == "完了" || status == "検査完了")
        return QueueState::Complete;
    if (status == "待機")
        return QueueState::Waiting;
    if (status == "中止")
        return QueueState::Stopped;
    if (status == "DL中" || status == "変換中")
        return QueueState::Busy;
    // Only the beginning is compared: text after it, such as a count of attempts, leaves the state
    // Retrying.
    if (status.starts_with("再試行"))
        return QueueState::Retrying;
    return QueueState::Failed;
}

// Owns its window through w_, and keeps the plan and the folder because Reopen() builds a fresh
// window that has to be given the same settings again.
class MultiSessionWindow : public SessionWindow {
public:
    MultiSessionWindow(const SessionWindowPlan& plan, std::string folder)
        : plan_(plan), folder_(std::move(folder)) {
        open(false, 0);
    }
    ~MultiSessionWindow() override { w_->Close(); }

    // A negative policy leaves the item to the window's general setting; any other is written into
    // the record of that one item.
    void Queue(const std::string& url, int policy) override {
        w_->MP_AddDownloadItem(url, "", "", "");
        if (policy < 0)
            return;
        SelListBox& list = w_->ListBox1();
        // A new item is looked for in the last row: with three rows, row 2. Column 0 holds the URL
        // and column 3 the key of the item's record. The assertion keeps the policy from landing
        // on another item's record, but it leaves only this method, not the session.
        const int row = list.ListCount() - 1;
        ASSERT_TRUE(row >= 0 && list.Cell(row, 0) == url) << "the window did not queue " << url;
        ListInfoRecord(w_->p_ListInfo, list.Cell(row, 3))
            .Set(ListInfoRecord::SameName, std::to_string(policy));
    }
    // One button both starts and stops, so the flag is looked at first: a push while the downloads
    // run would stop them.
    void PressStart() override {
        if (!w_->p_DownloadStartCheck)
            w_->PushButton1().Push();
    }
    void PressStop() override {
        if (w_->p_DownloadStartCheck)
            w_->PushButton1().Push();
    }
    bool Running() const override { return w_->p_DownloadStartCheck; }
    // Goes from the URL to the item's number in column 3, and from there to the slot whose label
    // holds that number. The slot's button is pushed only when visible. A row without such a slot
    // is passed over and the search goes on to later rows with the same URL; false means nothing
    // was pushed.
    bool StopItem(const std::string& url) override {
        SelListBox& list = w_->ListBox1();
        for (int r = 0; r < list.ListCount(); ++r) {
            if (list.Cell(r, 0) != url)
                continue;
            const double index = rt::Val(list.Cell(r, 3));
            for (int slot = 0; slot < MultiWindowState::kSlots; ++slot)
                if (w_->p_ListLabel[static_cast<std::size_t>(slot)] == index &&
                    w_->PushButton2(slot).Visible()) {
                    w_->PushButton2(slot).Push();
                    return true;
                }
        }
        return false;
    }
    // The map is keyed by URL, so of two rows with the same URL only the state of the lower one is
    // returned.
    std::map<std::string, QueueState> Queued() const override {
        std::map<std::string, QueueState> out;
        SelListBox& list = w_->ListBox1();
        for (int r = 0; r < list.ListCount(); ++r)
            out[list.Cell(r, 0)] = MultiRowState(list.Cell(r, 2));
        return out;
    }
    // The number is read while the window still exists, since it names the saved list that open()
    // reads. The old window is closed and deleted before `between` runs, so whatever that does to
    // the files happens with this window gone.
    void Reopen(bool savedQueue, const std::function<void()>& between) override {
        const int number = w_->p_MDLwindowCount;
        w_->Close();
        w_.reset();
        if (between)
            between();
        open(savedQueue, number);
    }
    // Takes effect at the next open(), which is where the folder is written into the window; the
    // window now open keeps the one it has.
    void SaveInto(const std::string& folder) override { folder_ = folder; }
    bool Single() const override { return false; }
    int Slots() const override { return plan_.slotCount; }
    // True while a slot has a timer set or a thread that has not ended, even if nothing is being
    // transferred at that moment. One busy slot is enough. The bound on p_ErrorNextTimer is needed
    // because the loop runs over kSlots, whatever that container's size.
    bool Pausing() const override {
        for (int slot = 0; slot < MultiWindowState::kSlots; ++slot) {
            const auto s = static_cast<std::size_t>(slot);
            if (w_->DLSTimer(slot).Mode() != rt::Timer::ModeOff ||
                (s < w_->p_ErrorNextTimer.size() &&
                 w_->p_ErrorNextTimer[s]->Mode() != rt::Timer::ModeOff) ||
                w_->MDLThread1(slot).State() != rt::Thread::NotRunning ||
                w_->MDLcheckThread1(slot).State() != rt::Thread::NotRunning)
                return true;
        }
        return false;
    }

private:
    // The saved list is read before the settings are written, so the plan's values stand whatever
    // the reading changed. Most settings go in twice, into the control and into the field behind
    // it, and the two have to be kept in agreement.
    void open(bool savedQueue, int number) {
        w_ = std::make_unique<DownloadWindowM>();
        w_->EnsureOpen();
        if (savedQueue)
            w_->MP_ListRead(std::to_string(number));
        // The settings page as the user leaves it: the start reads it back.
        DownloadWindowM& w = *w_;
        // The popup counts from 0: a plan with 3 slots selects row 2, and p_MaxDownload gets the
        // same 2.
        w.PopupMenu1().SetListIndex(plan_.slotCount - 1);
        w.p_MaxDownload = plan_.slotCount - 1;
        w.allEditfield3().SetText(std::to_string(plan_.retries));
        w.p_Retry = plan_.retries;
        // The field takes seconds while p_ReTryTimerTicks takes milliseconds. Dividing by 1000.0
        // keeps the fraction: 1500 ms would be written as 1.5, where a whole-number division would
        // give 1.
        w.EditField4().SetText(rt::Str(kSessionRetryMs / 1000.0));
        w.p_ReTryTimerTicks = kSessionRetryMs;
        w.allEditfield4().SetText(std::to_string(kSessionTimeOutSeconds));
        w.p_TimeOut = kSessionTimeOutSeconds;
        w.CheckBox3().SetValue(plan_.curl);
        w.p_cURLengine = plan_.curl ? 1 : 0;
        w.CheckBox30().SetValue(false);
        w.p_CompleteFolderOpen = 0;
        // Retries wait behind the items not yet tried: a slot with items
        // waiting never sits idle for a retry.
        w.CheckBox9().SetValue(true);
        w.p_ListEndRetry = 1;
        // Small writes: what a held transfer received is on disk.
        w.allEditfield6().SetText(std::to_string(kSessionWriteBufferKB));
        w.p_DownloadBufferSize = kSessionWriteBufferKB;
        w.PopupMenu2().SetListIndex(plan_.policy);
        w.p_SameFileName = plan_.policy;
        w.p_DLFolder = folder_;
    }

    SessionWindowPlan plan_;
    std::string folder_;
    std::unique_ptr<DownloadWindowM> w_;
};

// Holds a plain pointer to a window it never deletes; close() asks it to go and waits for its end.
// Its settings live in myglobal::Pref, so with several such windows the values written last hold
// for all of them.
class SingleSessionWindow : public SessionWindow {
public:
    // The preferences are written before open(), so that the window made there finds the plan's
    // values from its first moment.
    SingleSessionWindow(const SessionWindowPlan& plan, std::string folder)
        : plan_(plan), folder_(std::move(folder)) {
        prefa& pref = *myglobal::Pref;
        pref.DLFolder = folder_;
        pref.Retry = plan.retries;
        // The window tries again (an item, or a segment of it) on its own,
        // soon: with one item at a time nothing else runs meanwhile.
        pref.ReTryTimerTicks = kSingleRetryMs;
        pref.TimeOut = kSessionTimeOutSeconds;
        pref.SameFileName = plan.policy;
        pref.DownloadInterval = 0;
        // Small writes: what a held transfer received is on disk.
        pref.DownloadBufferSize = kSessionWriteBufferKB;
        pref.BunkatsuMaeCheck = 0;
        pref.SDLwindowListSave = 1;
        open(false, 0);
    }
    ~SingleSessionWindow() override { close(); }

    // Finds the id of the item just added and stores the policy in p_ListInfo under that id with
    // "#22" behind it: id "5" gives the key "5#22". A negative policy stores nothing.
    void Queue(const std::string& url, int policy) override {
        w_->MP_AddDownloadItem(url, "", "", "");
        if (policy < 0)
            return;
        // The first item of an empty window goes into the URL field, the
        // others into the list.
        SelListBox& list = w_->ListBox1();
        const int row = list.ListCount() - 1;
        std::string id;
        // The list is asked first, so when the same URL stands in the field and in the last row,
        // the row gets the policy. An empty list gives row -1, which the first test catches before
        // a cell is read.
        if (row >= 0 && list.Cell(row, 0) == url)
            id = list.Cell(row, 1);
        else if (w_->EditField1().Text() == url)
            id = w_->p_StageIndex;
        ASSERT_FALSE(id.empty()) << "the window did not queue " << url;
        w_->p_ListInfo->SetValue(id + "#22", std::to_string(policy));
    }
    void PressStart() override {
        if (!Running())
            w_->PushButton1().Push();
    }
    void PressStop() override {
        if (Running())
            w_->PushButton1().Push();
    }
    // Read from the button's caption, which is the word for stopping while the window runs.
    // PressStart() and PressStop() rely on it, so a changed caption would make them push at the
    // wrong time.
    bool Running() const override { return w_->PushButton1().Caption() == "中止"; }
    // Single items are not stopped through this window; false tells the caller that nothing was
    // pressed.
    bool StopItem(const std::string&) override { return false; }
    std::map<std::string, QueueState> Queued() const override {
        std::map<std::string, QueueState> out;
        SelListBox& list = w_->ListBox1();
        for (int r = 0; r < list.ListCount(); ++r)
            out[list.Cell(r, 0)] = QueueState::Waiting;
        // The item in the URL field is added after the rows, so it replaces a waiting row with the
        // same URL.
        const std::string current = w_->EditField1().Text();
        if (!current.empty()) {
            const std::string status = w_->StaticText4().Text();
            // A retry is pending while the status names it and no transfer
            // is under way; the text stays a while after the retry began.
            const bool retry =
                status.find("/リトライ") != std::string::npos && !w_->p_DownloadStartCheck;
            // While the window runs, the item is Retrying or Busy according to `retry`. When it
            // does not run, only the stop status makes it Stopped; anything else is Waiting, so a
            // failed item still in the field is reported as Waiting too.
            out[current] = Running()          ? (retry ? QueueState::Retrying : QueueState::Busy)
                           : status == "中止" ? QueueState::Stopped
                                              : QueueState::Waiting;
        }
        return out;
    }
    // The number has to be taken before close(), which leaves w_ null. `between` then runs with
    // this window gone, and open() uses the number to find the saved list.
    void Reopen(bool savedQueue, const std::function<void()>& between) override {
        const int number = w_->p_SDLwindowCount;
        close();
        if (between)
            between();
        open(savedQueue, number);
    }
    void SaveInto(const std::string& folder) override {
        // One download folder in the settings for every such window.
        folder_ = folder;
        myglobal::Pref->DLFolder = folder;
    }
    bool Single() const override { return true; }
    int Slots() const override { return 1; }
    // Either timer being set means the window will go on by itself, so a quiet moment is not yet
    // the end of its work.
    bool Pausing() const override {
        return w_->Timer_Interval().Mode() != rt::Timer::ModeOff ||
               w_->DownloadWindowRetryTimer().Mode() != rt::Timer::ModeOff;
    }

private:
    // The check boxes are set after the list is read, so the plan's choice of engine and of
    // splitting stands whatever the reading did.
    void open(bool savedQueue, int number) {
        w_ = DownloadWindow::New();
        if (savedQueue)
            w_->MP_ListRead(std::to_string(number));
        w_->CheckBox2().SetValue(plan_.curl);
        w_->CheckBox1().SetValue(plan_.split);
    }
    // The null test lets this be called again once the window is gone. Life() is taken before
    // Close(), because afterwards w_ may no longer be used; the wait then watches that handle
    // alone until the window has really ended.
    void close() {
        if (!w_)
            return;
        const auto life = w_->Life();
        w_->Close();
        spinUntil([&] { return life.expired(); });
        w_ = nullptr;
    }

    SessionWindowPlan plan_;
    std::string folder_;
    DownloadWindow* w_ = nullptr;
};

} // namespace

std::unique_ptr<SessionWindow> NewMultiSessionWindow(const SessionWindowPlan& plan,
                                                     const std::string& folder) {
    return std::make_unique<MultiSessionWindow>(plan, folder);
}

std::unique_ptr<SessionWindow> NewSingleSessionWindow(const SessionWindowPlan& plan,
                                                      const std::string& folder) {
    return std::make_unique<SingleSessionWindow>(plan, folder);
}

namespace {

// The folder's notes store taken away while the program notes a file on
// another folder that keeps no attributes, and brought back; what the
// program knows of it from here is what the disk holds.
void StoreAwayAndBack(const std::string& folder, const std::string& elsewhere) {
    const std::string store = folder + "/" + FileNotes::kStoreFolderName;
    std::error_code ec;
    std::filesystem::rename(store, store + ".away", ec);
    std::filesystem::create_directories(elsewhere, ec);
    const rt::FolderItem other(elsewhere + "/g.bin");
    writeFileBytes(other.Path().string(), "g");
    OwnFile::Begin(other, OwnFile::KeyOf("http://elsewhere/g.bin"), "g.bin");
    FileNotes::LetGo(other);
    if (!ec)
        std::filesystem::rename(store + ".away", store, ec);
    FileNotes::SetStoreForTests({});
}

} // namespace

void RunSessionTest(std::uint64_t seed, SessionKind kind, const std::string& replay,
                    SessionNotes notes) {
    // The program installs the checksum and file-type checks at start-up.
    transfer::InstallEngineHooks();
    app_test::IsolatedHome home;
    // The two store modes do without attributes through this object. With FolderFromSeed it is not
    // active, and the options of the FUSE view decide instead.
    const NoAttributes noAttributes(notes == SessionNotes::Store ||
                                    notes == SessionNotes::StoreAwayAndBack);
    ScopedPref pref;
    pref->ErrorLogCheck = 1;
    pref->Log_kiroku = 1;
    pref->DownloadRirekiFolder = home.root + "/history";
    pref->MDLwindowListSave = 1;
    pref->SDLwindowListSave = 1;
    // A fixed time keeps the history's time stamps the same from run to run. The clock is not tied
    // to an object's lifetime, so each return below has to be preceded by SetClock({}), the skips
    // included.
    LogModule::SetClock([] { return LogModule::LocalTime{2026, 12, 17, 1, 2, 3}; });
    const std::string historyFile = home.root + "/history/logs/backuplog.txt";
    rt::FolderItem(pref->DownloadRirekiFolder).CreateAsFolder();

    const SessionPlan plan = MakeSessionPlan(seed, kind);
    // Over the kind of folder the seed drew: FUSE views of a folder in
    // memory, mounted for the session.
    std::unique_ptr<QTemporaryDir> beneath;
    // Declared after `beneath` and therefore destroyed before it: the views go first, then the
    // temporary folder they show.
    std::vector<std::unique_ptr<FuseFolder>> views;
    std::vector<std::string> viewFolders;
    std::string folder = home.root + "/downloads";
    if (notes == SessionNotes::FolderFromSeed && plan.folder != SessionFolder::Local) {
        beneath = std::make_unique<QTemporaryDir>("/dev/shm/bm-session-XXXXXX");
        if (!beneath->isValid()) {
            LogModule::SetClock({});
            GTEST_SKIP() << "no tmpfs at /dev/shm";
        }
        const std::string under = beneath->path().toStdString();
        FuseOptions o;
        // LostOnRename is the one kind here that keeps attributes, until a rename drops them; the
        // others keep none. SecondView, for example, gets noAttributes true,
        // attributesLostOnRename false, reuseNumbers true and a name cache of 0 seconds.
        o.noAttributes = plan.folder != SessionFolder::LostOnRename;
        o.attributesLostOnRename = plan.folder == SessionFolder::LostOnRename;
        // A share that numbers a new file as the one just removed, as ext4
        // does.
        o.reuseNumbers = plan.folder != SessionFolder::LostOnRename;
        // Another view renames and removes files while the session reads
        // them through the first.
        o.nameCacheSeconds = plan.folder == SessionFolder::SecondView ? 0 : 1;
        views.push_back(std::make_unique<FuseFolder>(under, home.root + "/view0", o));
        // The second view shows the same folder beneath at another mount point. The time grain is
        // set after the first view has been made, for the second one.
        if (plan.folder == SessionFolder::SecondView) {
            o.timeGrain = 1;
            views.push_back(std::make_unique<FuseFolder>(under, home.root + "/view1", o));
        }
        for (const auto& v : views) {
            if (!v->ok()) {
                LogModule::SetClock({});
                GTEST_SKIP() << v->why();
            }
            viewFolders.push_back(v->mountPoint() + "/downloads");
        }
        // The windows save through the first view. The list of views is passed on only when there
        // are two; with a single one it is emptied, as there is no other path to the same files.
        folder = viewFolders.front();
        if (viewFolders.size() < 2)
            viewFolders.clear();
    }
    SessionServer server(plan);
    std::vector<std::string> failures;
    std::string trace;
    std::string requests;
    {
        // The driver has a block of its own, so it is gone before the requests are gathered and
        // the clock is put back, while server, folder and views still exist. The history is handed
        // over as a function, so each call reads the file as it is then.
        SessionDriver driver(plan, server, folder, [&] { return readFileBytes(historyFile); });
        for (const SessionWindowPlan& w : plan.windows)
            driver.AddWindow(w.single ? NewSingleSessionWindow(w, folder)
                                      : NewMultiSessionWindow(w, folder));
        if (notes == SessionNotes::StoreAwayAndBack)
            driver.BetweenRuns = [&] {
                StoreAwayAndBack(folder, home.root + "/elsewhere");
            };
        if (notes == SessionNotes::FolderFromSeed) {
            driver.FolderEvents = true;
            driver.Views = viewFolders;
        }
        failures = driver.Run();
        // Taken out here because the driver ends with this block, and the report below needs the
        // trace.
        trace = driver.Trace();
    }
    // The requests as the server read them: their first line and the lines
    // that say which bytes and which version they ask for.
    for (const std::string& request : server.Requests()) {
        // Shortens each request to one line. "GET /a HTTP/1.1" followed by "Host: x" and "Range:
        // bytes=100-" becomes "GET /a HTTP/1.1 | Range: bytes=100-". std::getline leaves the
        // carriage return at the end of a line, so it is cut off first. The header names are
        // compared with their case.
        std::istringstream lines(request);
        std::string line;
        std::string shown;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (shown.empty())
                shown = line;
            else if (line.starts_with("Range:") || line.starts_with("If-Range:"))
                shown += " | " + line;
        }
        requests += "  " + shown + "\n";
    }
    LogModule::SetClock({});
    // BM_SESSION_SHOW: every session's plan and steps, passing or not (to
    // see which paths a sweep of seeds took).
    if (const char* show = std::getenv("BM_SESSION_SHOW"); show && *show && *show != '0')
        std::printf("%s%s", plan.Describe().c_str(), trace.c_str());
    if (failures.empty())
        return;
    std::string text;
    for (const std::string& f : failures)
        text += "  - " + f + "\n";
    // The number of failures picks the ending: 1 gives "property", 2 gives "properties". The
    // history file is read only now, so it also holds what was written while the windows closed.
    ADD_FAILURE() << "session " << seed << " broke " << failures.size() << " propert"
                  << (failures.size() == 1 ? "y" : "ies") << ":\n"
                  << text << "replay: BM_SESSION_SEED=" << seed << " " << replay << "\n"
                  << plan.Describe() << "what the session did:\n"
                  << trace << "requests:\n"
                  << requests << "history:\n"
                  << readFileBytes(historyFile);
}

} // namespace bm::test
