#pragma once
#include "prefs/PrefsForm.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class prefa;

namespace prefs {

// The lists the preferences window shows besides single settings, as the
// opening reads them.
struct PrefsLists {
    std::vector<std::string> Folders;    // "DownloadFolderList"
    std::vector<std::string> Proxies;    // "ProxyList" (without "ランダム")
    std::vector<std::string> Referers;   // "RefererList"
    std::vector<std::string> FilterSets; // "FilterPref", one record each
    std::vector<std::string> HeaderSets; // "CustomHeader", one set each
    // The list files above that are there but could not be read: they show
    // as empty, and the window that shows them writes none of them.
    std::vector<std::string> Unreadable;
};

// A value the confirmation refuses, with the control to show it in.
struct Refusal {
    std::string message;
    std::string control;
    int page = 0; // 0-based tab of that control
};

// The settings map of the preferences window: which control shows which
// setting of Pref, how the opening turns the stored value into the control's
// state (Load) and how OK turns the control's state back (Store).
//
// Rules of the simple rows: Tick1 ticks for 1 and stores 1/0; Tick0 (the
// eight settings stored inverted) ticks for anything but 1 and stores 0 when
// ticked; TickUnless0 ticks for anything but 0 and stores 1/0; Row chooses
// the row of that index (none when there is no such row) and stores the
// chosen index, -1 for none; Number shows the decimal digits and stores the
// number the text begins with (0 when it begins with none), cut to a whole
// number; Text shows and stores the text unchanged. The settings that follow
// other rules (two controls, units, defaults) are written out in Load and
// Store.
class PrefsMap {
public:
    enum class Rule { Tick1, Tick0, TickUnless0, Row, Number, Text };
    struct Row {
        const char* setting;
        const char* control;
        Rule rule;
        std::int32_t prefa::*integer = nullptr;
        std::string prefa::*text = nullptr;
    };

    // The simple rows, by page.
    static std::span<const Row> Rows();
    static const Row* Find(std::string_view setting);
    // Every setting the window loads or stores, simple or not ("FilterLink(0)"
    // for an array element).
    static std::vector<std::string> SettingNames();

    // The opening, in its order: the steps that fill the window from Pref
    // and the lists. The one change to Pref: a CustomHeaderSelect that names
    // no header set of a readable list becomes 0. `historyDefault` is the folder shown for an
    // empty DownloadRirekiFolder.
    static std::vector<FormOp> Load(prefa& pref, const PrefsLists& lists,
                                    const std::string& historyDefault);
    // The header-set popup: one row per set of "CustomHeader" (an unnamed
    // set too, so that a row is its set's number), the stored set chosen; a
    // CustomHeaderSelect that names no set becomes 0 in pref, unless the list
    // could not be read (no sets): then no row is chosen and it stays.
    static std::vector<FormOp> HeaderSetup(prefa& pref, const std::vector<std::string>& sets);
    // OK: every setting the window handles, from the form into pref.
    static void Store(const PrefsForm& form, prefa& pref);
    // The rows of the authorisation list for these entries (empty ones give
    // none), each with the mark of an unknown password.
    static FormOp AuthRowsOp(const std::vector<std::string>& entries);
    // Values that would stop or flood downloads: no parallel download slot,
    // a buffer of zero bytes, retries without pause.
    static std::optional<Refusal> Validate(const PrefsForm& form);

    // The fixed rows of the popups.
    static const std::vector<std::string>& FolderModes();      // PopupMenu8, rows 0 to 8
    static const std::vector<std::string>& UserAgentPresets(); // PopupMenu1
    static const std::vector<std::string>& MaxDownloadRows();  // PopupMenu6
    static const std::vector<std::string>& LevelRows();        // PopupMenu7
    static constexpr const char* kRandomProxy = "ランダム";
    static constexpr const char* kPlace = "場所:";

    // The six script hooks: popup, list, stored choice, in loading order.
    struct Hook {
        const char* popup;
        std::vector<std::string> prefa::*list;
        std::string prefa::*choice;
    };
    static std::span<const Hook> Hooks();
    // The row to choose among the script names: the last one equal to the
    // stored name (ASCII case ignored), -1 when none is.
    static int ScriptRow(const std::vector<std::string>& names, std::string_view stored);
    // A filter set's or header set's name: its first field.
    static std::string FilterSetName(std::string_view record);
    static std::string HeaderSetName(std::string_view set);

    // The number texts.
    static std::string NumberText(double value); // shortest text reading back the same
    static std::string SecondsText(std::int32_t milliseconds);
    static std::int32_t WholeNumber(double value); // cut toward 0, kept in 32 bits
    // Retry interval in ms from the seconds field: empty gives 5000.
    static std::int32_t RetryTicks(const std::string& text);

    // Summary labels of the proxy and referer groups.
    static std::string ProxyLabel(const std::string& row) { return "Proxy : " + row; }
    static std::string RefererLabel(const std::string& value) { return "Referer : " + value; }
};

} // namespace prefs
