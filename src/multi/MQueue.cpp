/*
 * Keeps the queue of a multi-download window: rows in a list view and, under each row's INDEX, a
 * record of fields in p_ListInfo. Incoming lines are translated or expanded to URLs, and each URL
 * becomes a row plus a record in the waiting status. The FirstTo and Any scans read those statuses
 * to tell what to start, what to arm and whether work is left. SetStatus and the Rows notices keep
 * marks_ and found_ in step with the list, so a status change has to go through SetStatus. The
 * maintenance walks yield between rows, so a row number can go stale and ListCount is read anew.
 */
#include "multi/MQueue.h"

#include "base/myglobal.h"
#include "common/ChecksumList.h"
#include "common/LogModule.h"
#include "common/TextCharset.h"
#include "extract/Renban.h"
#include "extract/URLIntake.h"
#include "multi/ListInfoRecord.h"
#include "multi/MQueueOwner.h"
#include "multi/MQueueRows.h"
#include "multi/MultiWindowState.h"
#include "runtime/FolderItem.h"
#include "runtime/Text.h"
#include "runtime/TextInputStream.h"
#include "runtime/Thread.h"
#include "scripts/SimpleScriptRunners.h"
#include "settings/prefa.h"

#include <cmath>
#include <exception>

namespace {

constexpr int kURLColumn = 0;
constexpr int kStatusColumn = 2;
// The cell in this column ties a row to its record: every record key is built from its text, so
// rows may move freely while their records stay put.
constexpr int kIndexColumn = 3;

const std::string kWaitingText = "待機";

// Without a Pref object every setting reads as 0, so the "== 1" tests below take their switches as
// off.
int prefValue(std::int32_t prefa::*field) {
    return myglobal::Pref ? myglobal::Pref->*field : 0;
}

} // namespace

// Holds references only: the window state, the rows and the owner have to outlive the queue.
MQueue::MQueue(MultiWindowState& state, MQueueRows& rows, MQueueOwner& owner)
    : state_(state), rows_(rows), owner_(owner) {}

// --- items -------------------------------------------------------------------

bool MQueue::MP_AddDownloadItem(const std::string& url, const std::string& referer,
                                const std::string& saveName, const std::string& cookies) {
    // The converted text is what gets tested and stored; when it is empty, nothing is queued and
    // no INDEX is used up.
    const std::string u = myglobal::MG_textcon(url);
    if (u.empty())
        return false;
    if (rows_.ListCount() == 0)
        rows_.AlignColumns();
    // Nothing here lowers LabelCount, not even a deletion, so a removed item's INDEX is not handed
    // out again and a late report cannot hit a newer item.
    state_.LabelCount += 1;
    const std::string index = ListInfoRecord::IndexText(state_.LabelCount);
    rows_.AddRow({u, "", kWaitingText, index});
    ListInfoRecord rec(state_.p_ListInfo, index);
    rec.Set(ListInfoRecord::URL, u);
    rec.Set(ListInfoRecord::StatusText, kWaitingText);
    rec.Set(ListInfoRecord::Index, index);
    // Goes through SetStatus rather than rec.Set, so that the marks learn of the new waiting row;
    // it was just added at the end, hence ListCount() - 1.
    SetStatus(index, ListInfoRecord::kWaiting, rows_.ListCount() - 1);
    // The optional fields are written only when they hold something, so a later Has test can tell
    // "not given" from a value.
    if (!referer.empty())
        rec.Set(ListInfoRecord::Referer, referer);
    if (!saveName.empty())
        rec.Set(ListInfoRecord::SaveName, saveName);
    if (!cookies.empty())
        rec.Set(ListInfoRecord::Cookies, cookies);
    owner_.SetCounterText(CounterText());
    return true;
}

// Keeps new numbers above those of restored items: with LabelCount 7, a restored 41 raises it to
// 41 and the next item gets 42, while a restored 5 changes nothing.
void MQueue::RaiseLabelCount(double restoredIndex) {
    const double whole = std::floor(restoredIndex);
    if (whole > state_.LabelCount)
        state_.LabelCount = whole;
}

namespace {

// Plain decimal digits without a leading zero, short enough to be read as a
// number exactly: such a text has the number value `digits` spells and no
// other.
bool plainDigits(std::string_view text) {
    if (text.empty() || text.size() > 15 || (text.size() > 1 && text[0] == '0'))
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

// Finds the first row whose INDEX has this number value, or -1. It tries the remembered rows
// first, newest first, and walks the whole list only when none of them still fits.
int MQueue::RowOfIndex(double index) const {
    // The program writes every INDEX as plain digits: those cells are compared
    // as text, and only another spelling is read as a number.
    std::string want;
    // Below 1e15 a whole number has at most 15 digits and a double holds it exactly. A negative,
    // fractional or larger index leaves want empty, which plainDigits refuses, so every cell is
    // then compared by number.
    if (index >= 0 && index < 1e15 && std::floor(index) == index)
        want = ListInfoRecord::IndexText(index);
    const bool byText = plainDigits(want);
    const auto matches = [&](const std::string& cell) {
        // For index 12 a cell "12" is settled by text alone; a cell "012" is not plain digits and
        // goes through rt::Val.
        return byText && plainDigits(cell) ? cell == want : rt::Val(cell) == index;
    };
    // A row found before is still the first that matches while no row was
    // put in above it (RowsInserted forgets it then) and its cell holds the
    // same INDEX.
    for (auto it = found_.rbegin(); it != found_.rend(); ++it)
        if (matches(it->first) && rows_.Cell(it->second, kIndexColumn) == it->first)
            return it->second;
    const int count = rows_.ListCount();
    for (int row = 0; row < count; ++row) {
        std::string cell = rows_.Cell(row, kIndexColumn);
        if (matches(cell)) {
            remember(std::move(cell), row);
            return row;
        }
    }
    return -1;
}

// Keeps found_ ordered from oldest to newest, with each row and each INDEX in it at most once:
// entries sharing either one are dropped before the new pair is appended.
void MQueue::remember(std::string index, int row) const {
    // A few more than the slots, so that every slot's item stays found.
    constexpr std::size_t kRemembered = 16;
    std::erase_if(found_, [&](const auto& f) { return f.second == row || f.first == index; });
    // The front entry is the one remembered longest ago, so it makes room when the table is full.
    if (found_.size() >= kRemembered)
        found_.erase(found_.begin());
    found_.emplace_back(std::move(index), row);
}

// --- row states ----------------------------------------------------------------

namespace {

// The four states in which an item still has something to do. Any other code, including the empty
// one of a row without a status, counts as ended.
bool working(std::string_view code) {
    return code == ListInfoRecord::kWaiting || code == ListInfoRecord::kDownloading ||
           code == ListInfoRecord::kRetryWait || code == ListInfoRecord::kTranslating;
}

} // namespace

// Reads a row's status and, on request, its retry timer mark. The has-flags keep a missing key
// apart from an empty value; the mark costs further lookups, so FirstToStart, which does not need
// it, leaves it out.
MQueue::RowState MQueue::stateOf(int row, bool withMark) const {
    const std::string index = rows_.Cell(row, kIndexColumn);
    const rt::Dictionary& records = state_.p_ListInfo;
    RowState out;
    const std::string key = ListInfoRecord::Key(index, ListInfoRecord::Status);
    out.hasCode = records.HasKey(key);
    if (out.hasCode)
        out.code = records.Value(key);
    if (withMark) {
        const std::string mark = ListInfoRecord::Key(index, ListInfoRecord::RetryTimerMark);
        out.marked = records.HasKey(mark);
        if (out.marked)
            out.mark = records.Value(mark);
    }
    return out;
}

// Checks a row number handed in by a caller, which may be out of range or belong to another item
// since rows moved.
bool MQueue::holds(int row, const std::string& index) const {
    return row >= 0 && row < rows_.ListCount() && rows_.Cell(row, kIndexColumn) == index;
}

// Writes the status and lowers the marks for the kinds the item newly joins. From downloading to
// retry wait, only WaitingOrRetry is lowered, since both codes are working ones; from retry wait
// to waiting, only Waiting is.
void MQueue::SetStatus(const std::string& index, std::string_view code, int row) {
    std::string& value = state_.p_ListInfo[ListInfoRecord::Key(index, ListInfoRecord::Status)];
    const std::string was = std::exchange(value, std::string(code));
    // Only a row that becomes one of a kind can be one above its mark; one
    // that goes from one kind of work to another, or ends, stays where the
    // marks can see it.
    const int at = holds(row, index) ? row : -1;
    // The row an item starts from is the first that holds its INDEX (an
    // earlier one would share its record, and so its status): the reports
    // of its transfer find it there without a walk.
    if (code == ListInfoRecord::kDownloading && at >= 0)
        remember(index, at);
    if (code == ListInfoRecord::kWaiting && was != ListInfoRecord::kWaiting)
        marks_.Lower(MQueueMarks::Waiting, at);
    const auto holdsBack = [](std::string_view c) {
        return c == ListInfoRecord::kWaiting || c == ListInfoRecord::kRetryWait;
    };
    if (holdsBack(code) && !holdsBack(was))
        marks_.Lower(MQueueMarks::WaitingOrRetry, at);
    if (working(code) && !working(was))
        marks_.Lower(MQueueMarks::Unfinished, at);
}

// Remembered rows above the insertion stay valid. Those at or below it are forgotten rather than
// shifted, because a new row above them might hold the same INDEX and would then be the first
// match.
void MQueue::RowsInserted(int row, int count) {
    marks_.Inserted(row, count);
    if (count > 0)
        std::erase_if(found_, [row](const auto& f) { return f.second >= row; });
}

void MQueue::RowsRemoved(int row, int count) {
    marks_.Removed(row, count);
    if (count <= 0)
        return;
    // Removing rows 3 and 4 drops their entries, and an entry for row 7 becomes row 5. Shifting is
    // enough here, as a removal cannot bring another match in front.
    std::erase_if(
        found_, [row, count](const auto& f) { return f.second >= row && f.second < row + count; });
    for (auto& f : found_)
        if (f.second >= row + count)
            f.second -= count;
}

void MQueue::RowsReordered() {
    marks_.Reordered();
    found_.clear();
}

// Returns the first waiting row, or -1. With retryHoldsBack, an earlier row in retry wait stops
// the search and is returned itself, so the result is not necessarily a row that can start.
int MQueue::FirstToStart(bool retryHoldsBack) {
    const MQueueMarks::Kind kind =
        retryHoldsBack ? MQueueMarks::WaitingOrRetry : MQueueMarks::Waiting;
    for (int row = marks_.From(kind), n = rows_.ListCount(); row < n; ++row) {
        const std::string code = stateOf(row, false).code;
        if (code == ListInfoRecord::kWaiting)
            return row;
        // Reports the row as no longer of this kind, so that later scans can begin further down;
        // SetStatus lowers the mark again if the row returns to waiting.
        marks_.Passed(MQueueMarks::Waiting, row);
        if (code == ListInfoRecord::kRetryWait) {
            if (retryHoldsBack)
                return row;
        } else {
            marks_.Passed(MQueueMarks::WaitingOrRetry, row);
        }
    }
    return -1;
}

// Finds the first row in retry wait whose timer is not yet marked: the mark is missing or "0".
int MQueue::FirstToArm() {
    for (int row = marks_.From(MQueueMarks::WaitingOrRetry), n = rows_.ListCount(); row < n;
         ++row) {
        const RowState state = stateOf(row, true);
        if (state.code == ListInfoRecord::kRetryWait) {
            if (!state.marked || state.mark == "0")
                return row;
            // An armed row is skipped but not passed: it is still in retry wait, and FirstToStart
            // may have to stop at it.
            continue;
        }
        if (state.code != ListInfoRecord::kWaiting) {
            marks_.Passed(MQueueMarks::Waiting, row);
            marks_.Passed(MQueueMarks::WaitingOrRetry, row);
        }
    }
    return -1;
}

// Shared scan of the three questions below. The predicate may accept only rows that are working or
// marked, since all others are passed and not looked at again until the mark is lowered.
template <typename Found> bool MQueue::anyUnfinishedRow(Found found) {
    for (int row = marks_.From(MQueueMarks::Unfinished), n = rows_.ListCount(); row < n; ++row) {
        const RowState state = stateOf(row, true);
        if (found(state))
            return true;
        // A row that has ended but still carries a timer mark is kept in reach, because
        // WorkPending and AnyLeft look at the mark as well.
        if (!working(state.code) && !state.marked)
            marks_.Passed(MQueueMarks::Unfinished, row);
    }
    return false;
}

// True while something is in motion: a timer marked "1", a download or a translation. Rows merely
// waiting, or in retry wait without that mark, do not count.
bool MQueue::WorkPending() {
    return anyUnfinishedRow([](const RowState& row) {
        return row.mark == "1" || row.code == ListInfoRecord::kDownloading ||
               row.code == ListInfoRecord::kTranslating;
    });
}

// Wider than WorkPending: waiting and retry-wait rows count too, as does any timer mark, provided
// the row has a status at all.
bool MQueue::AnyLeft() {
    return anyUnfinishedRow(
        [](const RowState& row) { return row.hasCode && (working(row.code) || row.marked); });
}

bool MQueue::AnyUnfinished() {
    return anyUnfinishedRow([](const RowState& row) { return working(row.code); });
}

std::string MQueue::statusOf(int row) const {
    return state_.p_ListInfo.Value(
        ListInfoRecord::Key(rows_.Cell(row, kIndexColumn), ListInfoRecord::Status));
}

// --- intake --------------------------------------------------------------------

std::string MQueue::ToProgramLineBreaks(const std::string& text) {
    return URLIntake::ToProgramLineBreaks(text);
}

std::string MQueue::SchemeRule(const std::string& url) {
    return URLIntake::SchemeRule(url);
}

// With URLTranslation on, lines are translated here when the timing setting is 0 or the caller
// insists with translateNow; otherwise they are only expanded and queued as they stand.
void MQueue::MP_ReadDownloadList(const std::string& text, const std::string& referer,
                                 bool noAutoStart, bool translateNow) {
    const bool translateAtIntake = prefValue(&prefa::URLTranslation) == 1 &&
                                   (prefValue(&prefa::URLTranslationTiming) == 0 || translateNow);
    bool added = false;
    for (const std::string& line : URLIntake::Lines(text)) {
        if (translateAtIntake) {
            added |= translateLine(line, referer);
            rt::yieldToLoop();
            continue;
        }
        if (line.empty())
            continue;
        std::vector<std::string> list;
        std::string result = line;
        if (prefValue(&prefa::ScriptExtractorCheck) == 1)
            result = myglobal::MG_ScriptExtractor(result, list);
        // One line can yield several items, so added gathers the result of each; a single queued
        // URL is enough to allow the auto start.
        for (const std::string& url : URLIntake::ExpandLine(result, std::move(list), true)) {
            added |= MP_AddDownloadItem(url, referer, "", "");
            URLIntake::ItemStep();
        }
        rt::yieldToLoop();
    }
    // Armed only when something was queued: a timer armed for nothing would
    // start a run that ends at once and carries out the end options (sound,
    // folder, application, closing the window) on the old, finished rows.
    if (added && prefValue(&prefa::AutoDL) == 1 && !noAutoStart && !state_.p_DownloadStartCheck)
        owner_.ArmAutoStart();
}

bool MQueue::translateLine(const std::string& line, const std::string& referer) {
    // A copy that the translation may change. The items are queued with the caller's referer, not
    // with this one.
    std::string working = referer;
    return URLIntake::TranslateLine(
        line, working,
        [this](const std::string& url, std::string& fileName, std::string& ref) {
            return owner_.URLTranslate(url, fileName, ref);
        },
        [this, &referer](const std::string& url, const std::string&, const std::string& name) {
            return MP_AddDownloadItem(url, referer, name, "");
        });
}

// --- maintenance -----------------------------------------------------------------

void MQueue::removeItem(int row) {
    const std::string index = rows_.Cell(row, kIndexColumn);
    // The owner hears of the item while its record still exists; the INDEX was copied first
    // because the row may move meanwhile.
    owner_.ItemLeft(index);
    ListInfoRecord(state_.p_ListInfo, index).RemoveAll();
    // Other threads may have moved the row while the keys went.
    if (rows_.Cell(row, kIndexColumn) != index) {
        row = -1;
        for (int r = 0; r < rows_.ListCount(); ++r)
            if (rows_.Cell(r, kIndexColumn) == index) {
                row = r;
                break;
            }
    }
    // Row is -1 when the item's row has already gone; only its record was left to remove.
    if (row >= 0)
        rows_.RemoveRow(row);
}

void MQueue::stopBusyItems() {
    for (int row = 0; row < rows_.ListCount(); ++row) {
        if (ListInfoRecord::IsBusy(statusOf(row)))
            owner_.StopItem(rows_.Cell(row, kIndexColumn));
        rt::yieldToLoop();
    }
}

void MQueue::DeleteAllRows() {
    // Rows of items that still work are not pulled from under them: their
    // transfers and retry timers stop first, and an active run ends as the
    // user's stop, so that the run's watcher does not take the emptied list
    // for a finished queue and carry out the end options.
    stopBusyItems();
    if (state_.p_DownloadStartCheck)
        owner_.StopRun();
    for (int row = 0; row < rows_.ListCount(); ++row)
        owner_.ItemLeft(rows_.Cell(row, kIndexColumn));
    rows_.DeleteAllRows();
}

void MQueue::MP_SelectDelete() {
    // Also true for an empty list, which just clears the counter. With everything selected,
    // protected rows go too, because DeleteAllRows stops them first; a partial selection leaves
    // them in place.
    if (rows_.SelCount() >= rows_.ListCount()) {
        DeleteAllRows();
        owner_.SetCounterText("");
        state_.p_DownloadCompleteCount = 0;
        return;
    }
    bool removed = false;
    int row = 0;
    while (row < rows_.ListCount()) {
        if (rows_.Selected(row) && !ListInfoRecord::IsProtected(statusOf(row))) {
            // The row number stays as it is after a removal: with row 2 gone, the former row 3 is
            // now row 2 and has to be tested next.
            removeItem(row);
            removed = true;
        } else {
            ++row;
        }
        rt::yieldToLoop();
    }
    if (removed)
        MP_CountDisplay();
}

void MQueue::MP_CompleteDelete() {
    try {
        // An exception from the removal loop ends it there: rows already removed stay removed, and
        // the recount after the loop is skipped.
        removeRowsWithStatus(ListInfoRecord::kComplete);
    } catch (const std::exception&) {
        LogModule::MG_ErrorLogPrint("DownloadError(M)    Error<DownloadWindowM.CompleteDelete>");
    }
}

void MQueue::MP_ErrorDelete() {
    removeRowsWithStatus(ListInfoRecord::kFailed);
}

void MQueue::removeRowsWithStatus(std::string_view status) {
    bool removed = false;
    int row = 0;
    while (row < rows_.ListCount()) {
        if (statusOf(row) == status) {
            removeItem(row);
            removed = true;
        } else {
            ++row;
        }
        rt::yieldToLoop();
    }
    if (removed)
        MP_CountDisplay();
}

// Puts one item back to waiting, and returns false without touching it when its status is
// protected.
bool MQueue::initialize(int row) {
    if (ListInfoRecord::IsProtected(statusOf(row)))
        return false;
    rows_.SetCell(row, kStatusColumn, kWaitingText);
    ListInfoRecord rec(state_.p_ListInfo, rows_.Cell(row, kIndexColumn));
    SetStatus(rec.IndexText(), ListInfoRecord::kWaiting, row);
    if (rec.Has(ListInfoRecord::RetryCount))
        rec.Set(ListInfoRecord::RetryCount, "0");
    // A mark left at "1" would make WorkPending report a running timer for an item that is only
    // waiting.
    if (rec.Has(ListInfoRecord::RetryTimerMark))
        rec.Remove(ListInfoRecord::RetryTimerMark);
    return true;
}

void MQueue::MP_SelectInitialize() {
    bool changed = false;
    for (int row = 0; row < rows_.ListCount(); ++row) {
        if (rows_.Selected(row))
            changed |= initialize(row);
        rt::yieldToLoop();
    }
    if (changed)
        MP_CountDisplay();
}

void MQueue::MP_AllInitialize() {
    bool changed = false;
    for (int row = 0; row < rows_.ListCount(); ++row) {
        // |= calls initialize for every row; a short-circuiting || would stop doing so after the
        // first change.
        changed |= initialize(row);
        rt::yieldToLoop();
    }
    if (changed)
        MP_CountDisplay();
}

void MQueue::MP_CountDisplay() {
    // Counted into a local value and stored at the end, so that a completion
    // meanwhile cannot fold its own update into a half-finished count.
    int complete = 0;
    for (int row = 0; row < rows_.ListCount(); ++row) {
        if (statusOf(row) == ListInfoRecord::kComplete)
            ++complete;
        rt::yieldToLoop();
    }
    state_.p_DownloadCompleteCount = complete;
    owner_.SetCounterText(CounterText());
}

// Rewrites the status column from the records. A row without a status, or whose code has no list
// text, keeps the cell it has.
void MQueue::MP_ListStatus() {
    for (int row = 0; row < rows_.ListCount(); ++row) {
        const std::string key =
            ListInfoRecord::Key(rows_.Cell(row, kIndexColumn), ListInfoRecord::Status);
        if (state_.p_ListInfo.HasKey(key)) {
            const std::string text = ListInfoRecord::StatusListText(state_.p_ListInfo.Value(key));
            if (!text.empty())
                rows_.SetCell(row, kStatusColumn, text);
        }
        rt::yieldToLoop();
    }
}

void MQueue::SelectAll() {
    const int count = rows_.ListCount();
    // The count taken at the start leaves out rows added during the yields; the second test ends
    // the walk if rows were removed.
    for (int row = 0; row < count && row < rows_.ListCount(); ++row) {
        rows_.SetSelected(row, true);
        rt::yieldToLoop();
    }
}

std::string MQueue::CounterText() const {
    return std::to_string(state_.p_DownloadCompleteCount) + "/" + std::to_string(rows_.ListCount());
}

// --- list view commands --------------------------------------------------------

std::vector<std::string> MQueue::ContextMenuLabels() const {
    const bool selection = rows_.SelCount() > 0;
    const bool anyRow = rows_.ListCount() > 0;
    std::vector<std::string> labels;
    if (selection) {
        labels.push_back("選択項目詳細設定");
        labels.push_back("選択項目削除");
    }
    labels.push_back("完了項目削除");
    labels.push_back("エラー項目削除");
    // Offered only while no run is active, unlike in the fixed list of ActionMenuLabels.
    if (anyRow && !state_.p_DownloadStartCheck)
        labels.push_back("全て削除");
    if (selection)
        labels.push_back("選択項目初期化");
    if (anyRow) {
        labels.push_back("全て初期化");
        labels.push_back("-");
        labels.push_back("全てを選択");
    }
    return labels;
}

const std::vector<std::string>& MQueue::ActionMenuLabels() {
    static const std::vector<std::string> labels{
        "選択項目詳細設定", "選択項目削除",   "完了項目削除", "エラー項目削除",
        "全て削除",         "選択項目初期化", "全て初期化"};
    return labels;
}

// Matches the exact label texts of the two menus, so a label changed there has to change here as
// well. A text without a branch, such as "-", does nothing.
void MQueue::RunAction(const std::string& label) {
    if (label == "選択項目詳細設定") {
        owner_.SelectItemInfo();
    } else if (label == "選択項目削除") {
        MP_SelectDelete();
    } else if (label == "完了項目削除") {
        MP_CompleteDelete();
    } else if (label == "エラー項目削除") {
        MP_ErrorDelete();
    } else if (label == "全て削除") {
        DeleteAllRows();
        // Recounting the emptied list shows "0/0", where MP_SelectDelete blanks the counter
        // instead.
        MP_CountDisplay();
    } else if (label == "選択項目初期化") {
        MP_SelectInitialize();
    } else if (label == "全て初期化") {
        MP_AllInitialize();
    } else if (label == "全てを選択") {
        SelectAll();
    }
}

// --- checksum lists ----------------------------------------------------------------

void MQueue::MP_CRCListRead(const std::string& text, const std::string& separator, bool hashFirst) {
    if (state_.p_DownloadStartCheck) {
        owner_.Message("ダウンロード中は読込めません");
        return;
    }
    for (const ChecksumList::Entry& entry : ChecksumList::Entries(text, separator, hashFirst)) {
        const int count = rows_.ListCount();
        for (int row = 0; row < count && row < rows_.ListCount(); ++row) {
            const std::string url = rows_.Cell(row, kURLColumn);
            const std::size_t slash = url.rfind('/');
            // The part after the last slash is compared without regard to case: "a/b/File.zip"
            // gives "File.zip", which matches an entry "file.zip".
            const std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
            rt::yieldToLoop();
            if (rt::EqualsCI(name, entry.name)) {
                ListInfoRecord(state_.p_ListInfo, rows_.Cell(row, kIndexColumn))
                    .Set(ListInfoRecord::Checksum, entry.checksum);
                // Each entry goes to the first row of that name only; a later entry with the same
                // name overwrites its checksum.
                break;
            }
        }
        rt::yieldToLoop();
    }
    owner_.Message("CRC/MD5リスト読込完了");
}

// Takes the line already read and lets Detect fetch more from the stream as needed. False means
// the text is no checksum list and is left to the caller; true means it has been dealt with, even
// if no list was read.
bool MQueue::ReadChecksumList(const std::string& firstLine, rt::TextInputStream& in) {
    const ChecksumList::Detection found = ChecksumList::Detect(
        firstLine, [&] { return in.ReadLine(); }, [&] { return in.ReadAll(); });
    if (found.kind == ChecksumList::Detection::List)
        MP_CRCListRead(found.request.text, found.request.separator, found.request.hashFirst);
    return found.kind != ChecksumList::Detection::NotAList;
}

void MQueue::ReadDroppedFile(const rt::FolderItem& file) {
    if (!file.IsValid() || file.Directory())
        return;
    std::unique_ptr<rt::TextInputStream> in = file.OpenAsTextFile();
    if (!in)
        return;
    const std::string firstLine = in->ReadLine();
    if (!ReadChecksumList(firstLine, *in)) {
        // The first line was taken off the stream for the test, so it is queued by its own call,
        // ahead of the rest.
        MP_ReadDownloadList(firstLine, "", false, false);
        MP_ReadDownloadList(in->ReadAll(), "", false, false);
    }
    in->Close();
}
