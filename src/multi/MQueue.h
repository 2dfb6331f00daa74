#pragma once
#include "multi/MQueueMarks.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class MQueueOwner;
class MQueueRows;
struct MultiWindowState;
namespace rt {
class FolderItem;
class TextInputStream;
} // namespace rt

// The queue of a multi-download window without its widgets: item creation,
// the URL text intake, queue maintenance, the counter text and the checksum
// lists, over the window's state (the item records p_ListInfo, the item
// counter LabelCount, the count of complete items p_DownloadCompleteCount,
// the run flag p_DownloadStartCheck). The rows are the window's list
// (MQueueRows); what else the queue needs of the window goes through
// MQueueOwner. Everything runs on the
// event loop or on a cooperative thread of the window; loops over rows, lines
// and keys yield after each step, so every step judges its row afresh.
//
// The queue owns its rows' states: every status (#4) of the window's items
// is written through SetStatus, and the rows' owner tells it of every change
// of the rows (RowsInserted, RowsRemoved, RowsReordered), so that the rows
// the dispatcher and the queue-end watch look for are found without walking
// the finished ones again (MQueueMarks).
class MQueue {
public:
    MQueue(MultiWindowState& state, MQueueRows& rows, MQueueOwner& owner);
    MQueue(const MQueue&) = delete;
    MQueue& operator=(const MQueue&) = delete;

    // --- items -------------------------------------------------------------

    // Appends one waiting item for url (converted from a guessed Japanese
    // encoding); referer, saveName and cookies become #7, #20 and #15 when
    // not empty. An empty url makes nothing. Returns whether an item was made.
    bool MP_AddDownloadItem(const std::string& url, const std::string& referer,
                            const std::string& saveName, const std::string& cookies);

    // LabelCount is the number of the last item made and is never lowered,
    // so an INDEX is never given out twice in a window. A restored item keeps
    // its stored INDEX: the counter is raised to it, so that an item made
    // afterwards never gets a number a restored item has.
    void RaiseLabelCount(double restoredIndex);

    // The row whose INDEX (column 3) has the number value index; -1 if none.
    // The rows it found last are remembered while no row is put in above
    // them, so that a slot's item is found again without a walk.
    int RowOfIndex(double index) const;

    // --- row states --------------------------------------------------------

    // Writes the item's status code (#4). `row` is the item's row where the
    // caller knows it, else -1.
    void SetStatus(const std::string& index, std::string_view code, int row);
    // The rows changed under their cells (see rt::Listbox): the rows' owner
    // tells the queue of every such change, whoever made it.
    void RowsInserted(int row, int count);
    void RowsRemoved(int row, int count);
    void RowsReordered();

    // What the dispatcher and the queue-end watch look for, each as a walk
    // from the top would find it now:
    // the first row waiting ("0"), or with `retryHoldsBack` the first row
    // waiting or waiting for a retry ("2"); -1 when there is none.
    int FirstToStart(bool retryHoldsBack);
    // The first row waiting for a retry without a retry timer armed (#6
    // absent or "0"); -1 when there is none.
    int FirstToArm();
    // Whether a row downloads or converts ("1", "6") or has a retry timer
    // armed (#6 "1").
    bool WorkPending();
    // Whether a row with a status has one that is not over ("0", "1", "2",
    // "6") or a retry mark (#6).
    bool AnyLeft();
    // Whether a row is waiting, downloading, retrying or converting.
    bool AnyUnfinished();

    // --- intake --------------------------------------------------------------

    // URL text, one URL per line (CR, LF or CR LF between lines), becomes
    // items: each line converted to UTF-8, NUL bytes removed, blanks trimmed;
    // then URL translation when it runs at intake, else the list-add script,
    // sequence expansion and the scheme rule. When at least one item was made,
    // Pref->AutoDL is 1, noAutoStart is false and no run is active, the
    // auto-start timer is armed.
    void MP_ReadDownloadList(const std::string& text, const std::string& referer, bool noAutoStart,
                             bool translateNow);

    // The URL to queue for a line: "http:", "ftp:" and "https:" URLs as they
    // are, a "ttp:" URL with "h" put in front; "" for any other text.
    static std::string SchemeRule(const std::string& url);
    // Text with CR LF and LF turned into CR, the program's line break.
    static std::string ToProgramLineBreaks(const std::string& text);

    // --- maintenance ---------------------------------------------------------

    // The selected rows that are not downloading or waiting for a retry are
    // removed with their records. When every row is selected (or the list is
    // empty) every row goes, the records stay, and the counter label is
    // emptied; items that still work are stopped first.
    void MP_SelectDelete();
    // Rows in "5" removed with their records; the counter recounted when one
    // went.
    void MP_CompleteDelete();
    // Rows in "3" removed with their records.
    void MP_ErrorDelete();
    // Selected rows not in "1" or "2" back to waiting.
    void MP_SelectInitialize();
    // Every row not in "1" or "2" back to waiting.
    void MP_AllInitialize();
    // Recounts the complete rows and writes the counter label.
    void MP_CountDisplay();
    // The status column of every row with a status code, rewritten from it.
    void MP_ListStatus();
    // "全て削除" and the menu's "全てを削除": every row removed (the records
    // stay), items that still work stopped first, then the recount.
    void DeleteAllRows();
    void SelectAll();

    // "complete/rows", as the counter label shows it.
    std::string CounterText() const;

    // --- list view commands --------------------------------------------------

    // The labels of the list's context menu for the current state, in order;
    // "-" stands for the separator.
    std::vector<std::string> ContextMenuLabels() const;
    // The seven labels of the edit button's menu, at menu values 0 to 6.
    static const std::vector<std::string>& ActionMenuLabels();
    // Runs the operation of a label of either menu; unknown labels do nothing.
    void RunAction(const std::string& label);

    // --- checksum lists ------------------------------------------------------

    // Stores the checksums of a list as #17 of the first row whose URL, after
    // its last "/", is the listed name. Refused with a message while a run is
    // active; ends with the message "CRC/MD5リスト読込完了".
    void MP_CRCListRead(const std::string& text, const std::string& separator, bool hashFirst);
    // A file whose first line has been read: read as a checksum list when it
    // is one; returns whether it was.
    bool ReadChecksumList(const std::string& firstLine, rt::TextInputStream& in);
    // A file dropped onto the window: a checksum list, or else a URL list for
    // the intake. A file that cannot be opened as text does nothing.
    void ReadDroppedFile(const rt::FolderItem& file);

private:
    // Removes the keys of the row's record, then the row.
    void removeItem(int row);
    // Removes every row whose item has that status, then updates the counter.
    void removeRowsWithStatus(std::string_view status);
    std::string statusOf(int row) const;
    void stopBusyItems();
    bool translateLine(const std::string& line, const std::string& referer);
    // Status back to waiting; returns whether the row changed.
    bool initialize(int row);

    // What the walks read of a row's record: its status code (#4) and, with
    // `withMark`, its retry mark (#6).
    struct RowState {
        bool hasCode = false;
        std::string code;
        bool marked = false;
        std::string mark;
    };
    RowState stateOf(int row, bool withMark) const;
    // Whether `row` still holds the item `index`, by the rule RowOfIndex finds
    // it by.
    bool holds(int row, const std::string& index) const;
    // `row` holds the item `index` and is the first that does.
    void remember(std::string index, int row) const;
    // The walk from the top that the last kinds of rows are looked for by.
    template <typename Found> bool anyUnfinishedRow(Found found);

    MultiWindowState& state_;
    MQueueRows& rows_;
    MQueueOwner& owner_;
    MQueueMarks marks_;
    // INDEX texts and the rows RowOfIndex found them in, the newest last.
    mutable std::vector<std::pair<std::string, int>> found_;
};
