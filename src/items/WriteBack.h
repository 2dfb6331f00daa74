#pragma once
#include "items/SheetValues.h"
#include "items/WriteBackTarget.h"
#include "runtime/Dictionary.h"

#include <functional>
#include <optional>
#include <string>

namespace items {

// Writes the confirmed item settings sheet into the item records of the
// window that opened it: fields #0 and #7 to #23 of each target item, each by
// its own rule (the "---" marker leaves a field as it is; an empty text
// removes most fields; "*" appends to the URL, and to the referer outside the
// single rows mode).
//
// Three modes: the selected rows of a multi-download window, the selected
// rows of a single-download window, the current item of a single-download
// window. The single modes leave the retry interval (#14) and the retry
// limit (#18) alone.
//
// The keys of the target items are taken before anything is written, and
// each item's fields are written in one go. A row that has left the list, or
// whose item has started downloading, by the time its turn comes is skipped.
// Nothing is written when the sheet holds a value that would be stored wrong
// (an empty URL, a number field that holds no number); Run then returns the
// message to show and the sheet stays open.
class WriteBack {
public:
    enum class Mode { MultiRows, SingleRows, CurrentItem };

    // The column of the queue list that holds the item key.
    static constexpr int kMultiKeyColumn = 3;
    static constexpr int kSingleKeyColumn = 1;

    static constexpr const char* kNoURL = "URLが入力されていません";
    static constexpr const char* kCurrentItemChanged =
        "設定を開いた後で現在のアイテムが変わったため、設定を書き込めません。";

    // Writes the sheet into the target items. keyAtOpen (current item mode
    // only) is the current item's key when the sheet was opened: the write is
    // refused when another item, or none, is current now. Returns "" when
    // the sheet may close (also when there was no item to write), otherwise
    // the message to show, and then nothing was written.
    // `check`, when given, runs once there is an item to write, before the
    // values are checked here: its message refuses the sheet the same way.
    static std::string Run(WriteBackTarget& target, Mode mode, const SheetValues& values,
                           const std::string& keyAtOpen = {},
                           const std::function<std::string()>& check = {});

    // The message for a sheet whose values must not be stored, "" when they
    // may. Only the fields the mode writes are looked at.
    static std::string Refusal(Mode mode, const SheetValues& values);

    // Every field step for one item, in field order. The new URL when #0 was
    // written, for the row's URL cell or the current-URL field.
    static std::optional<std::string> WriteItem(rt::Dictionary& records, const std::string& key,
                                                Mode mode, const SheetValues& values);

    // Whether the mode writes field n at all.
    static bool Writes(Mode mode, int n);
};

} // namespace items
