#pragma once
#include "runtime/Event.h"
#include "runtime/FolderItem.h"

#include <string>
#include <vector>

// The URL filter engine: named filter sets (an extension filter and a string
// filter joined by AND or OR) and their application to one URL at a time.
//
// A filter-set record is one line of ten fields, each followed by Chr(2):
//   1 name, 2 extension mode ("0" extract, "1" exclude, "2" none),
//   3 extension list ("," between items; "/" stands for itself, any other
//     item X for the suffix "." + X), 4 extract switch ("1" on),
//   5 extract terms ("," between alternatives, ";" joins parts that must all
//     occur), 6 exclude switch ("1" on), 7 exclude terms,
//   8 extract terms are a regular expression (numeric 1),
//   9 exclude terms are a regular expression (numeric 1),
//   10 combination (numeric 0 AND, anything else OR).
// A short record reads its missing fields as "".
//
// The sets in use are the non-empty lines of the settings folder's
// "FilterPref" (UTF-8, any line end), then the quick set "Link", then the
// quick set "ListUp" of the extractor's settings drawer. A set number counts
// the records of "FilterPref" from 0.
//
// Everything here runs on the event loop or on cooperative threads; the loops
// yield. The list is rebuilt aside and put in place in one step, and a
// filtering call copies its record before its first yield, so a call that
// runs while the list is rebuilt works on one whole record of one list.
namespace FilterModule {

// The sets in use, indexed by set number. Read by the filtering only;
// rebuilt by MG_FilterSet.
extern std::vector<std::string> p_FilterSet;
// The quick sets "Link" (the follow filter of links found on fetched pages)
// and "ListUp" (the filter of URLs listed into the extractor list); "" when
// not set. Set and cleared together, so when present they are the last two
// entries of p_FilterSet, "Link" second to last.
extern std::string p_QuickLinkFilter;
extern std::string p_QuickFilter;

// The controls of one filter tab of the extractor's settings drawer, as
// MG_FilterQuickPref reads them: the three radio buttons of the extension
// mode, the extension list, the two term switches with their texts, their
// two regular-expression boxes and the row of the combination pop-up menu.
struct QuickFilterPanel {
    bool ExtractMode = true;  // "抽出"
    bool ExcludeMode = false; // "除外"
    bool NoneMode = false;    // "なし"
    std::string Extensions;
    bool ExtractCheck = false; // "抽出文字列"
    std::string ExtractText;
    bool ExcludeCheck = false; // "除外文字列"
    std::string ExcludeText;
    bool ExtractRegEx = false; // "正規表現" of the extract side
    bool ExcludeRegEx = false; // "正規表現" of the exclude side
    int Combination = 0; // 0 "拡張子フィルタ AND 文字列フィルタ", 1 "... OR ..."
};

// The drawer (QuickWindow) as the quick filter builder sees it: the tab
// "追跡フィルタ" gives the set "Link", the tab "抽出フィルタ" the set "ListUp".
struct QuickFilterDrawer {
    QuickFilterPanel Link;
    QuickFilterPanel ListUp;
};

// The record of one panel under the given name, every CR removed.
std::string MG_QuickRecord(const std::string& name, const QuickFilterPanel& panel);

// Rebuilds p_FilterSet from "FilterPref" of the settings folder and the
// quick sets. A missing or unreadable file leaves only the quick sets. Starts
// a new message run (see Message).
void MG_FilterSet();
// The same with the settings folder given (tests, callers that resolved it).
void MG_FilterSet(const rt::FolderItem& settingsFolder);

// Builds both quick sets from the drawer, or clears both when it is nullptr
// (the drawer is closed), then rebuilds the list (MG_FilterSet).
void MG_FilterQuickPref(const QuickFilterDrawer* window);
void MG_FilterQuickPref(const QuickFilterDrawer* window, const rt::FolderItem& settingsFolder);

// The URL when it passes the set with that number, "" when the set drops it
// or the URL is empty; the URL unchanged for a negative set number. A set
// number past the end lets the URL pass, and says "Error<MG_Filterring>".
std::string MG_Filtering(const std::string& url, int setNumber);
// The same with the set's record given: the URL when it passes that set, ""
// when the set drops it or the URL is empty. For a window that lists sets
// as it read them itself, so that the set it filters with is the one shown.
std::string MG_FilterRecord(const std::string& url, const std::string& record);

// The URL filtered by the set chosen for links (linkFlag true:
// Pref.FilterLink) or for list-up (false: Pref.FilterPickUp), the quick set
// taking the place of the saved one while it is present; the URL unchanged
// while that filtering is switched off. Without a settings object it logs
// "URL Filter    Error<MG_FilterStart>" and drops the URL.
std::string MG_FilterStart(const std::string& url, bool linkFlag);

// The messages the filter has for the user ("Error<MG_Filterring>", the
// regular-expression engine's complaint about a pattern). The engine never
// shows them itself: the window that handles this event decides. Each
// distinct text is raised once per run: a run starts at every MG_FilterSet
// (start-up, each start of listing work, preferences confirmed) and at
// MG_NewMessageRun, so a crawl or a list of thousands of URLs filtered by a
// broken set says so once, not once per URL. It may be raised on a
// cooperative thread; a handler that opens a dialog goes through
// rt::runOnMainStack.
inline rt::Event<void(const std::string& text)> Message;
void MG_NewMessageRun();

} // namespace FilterModule
