/*
 * Translates stored settings into steps that fill a preferences window, and reads the window's
 * controls back into the settings. Most settings go through one table that pairs a field with a
 * control and a conversion rule; the others are written out by hand in both Load and Store, so a
 * change to one of these usually needs its mirror in the other. Load's steps are ordered: a popup
 * gets its rows before its chosen row, and values that must win come last. Validate only inspects
 * the form and Store does not call it, so a caller wanting the checks runs it first.
 */
#include "prefs/PrefsMap.h"

#include "common/CustomHeader.h"
#include "common/myNTFCF.h"
#include "runtime/FolderItem.h"
#include "runtime/Text.h"
#include "scripts/ScriptLoader.h"
#include "settings/AuthorizationListFile.h"
#include "settings/BufferSize.h"
#include "settings/prefa.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace prefs {

namespace {

using R = PrefsMap::Rule;

// The one name gives both the setting's text and the member pointer, so the two cannot differ and
// a misspelt field does not compile. INT(Retry, "allEditfield6", R::Number) yields "Retry", the
// control, the rule, &prefa::Retry and a null text pointer.
#define INT(name, control, rule)                                                                   \
    PrefsMap::Row {                                                                                \
#name, control, rule, &prefa::name, nullptr                                                \
    }
// The mirror of INT: here the integer pointer is null, which Loader tests before it reads a
// number. A row thus has just one usable pointer, and its rule must fit that one.
#define TXT(name, control)                                                                         \
    PrefsMap::Row {                                                                                \
#name, control, R::Text, nullptr, &prefa::name                                             \
    }

// In page order; the opening and OK visit them in their own order.
const auto kRows = std::to_array<PrefsMap::Row>({
    // Page 1 "抽出"
    INT(Chofuku, "CheckBox1", R::Tick1),
    INT(Tuika, "CheckBox2", R::Tick1),
    INT(HTTPlink, "CheckBox3", R::Tick0),
    INT(HTTPSLink, "CheckBox51", R::Tick1),
    INT(FTPlink, "CheckBox4", R::Tick1),
    INT(mailtoLink, "CheckBox49", R::Tick1),
    INT(RefererSet, "CheckBox50", R::TickUnless0),
    INT(HrefCheck, "CheckBox9", R::Tick0),
    INT(SrcCheck, "CheckBox10", R::Tick0),
    INT(TokushuURLCheck, "CheckBox11", R::Tick0),
    INT(AutoAddDLlist, "CheckBox12", R::Tick1),
    INT(SameHostCheck, "CheckBox15", R::Tick0),
    INT(LinkChosa, "CheckBox19", R::Tick1),
    INT(Kaisou, "PopupMenu7", R::Row),
    INT(ClipboardURL, "CheckBox6", R::Tick1),
    INT(ClipboardFilterIndex, "PopupMenu23", R::Row),
    // Page 2 "ダウンロード"
    INT(AutoDL, "CheckBox23", R::Tick1),
    INT(Retry, "allEditfield6", R::Number),
    INT(ListEndRetry, "CheckBox62", R::Tick1),
    INT(TimeOut, "allEditfield5", R::Number),
    INT(DLFolderListNo, "PopupMenu3", R::Row),
    INT(GuessFileName, "CheckBox58", R::Tick1),
    INT(ModifiedDate, "CheckBox72", R::Tick1),
    INT(KakuchoshiSuisoku, "CheckBox67", R::Tick1),
    INT(KakuchoshiHogo, "CheckBox73", R::Tick1),
    INT(AppLaunch, "CheckBox68", R::Tick1),
    INT(DLendWindowClose, "CheckBox59", R::Tick1),
    INT(FileComment, "CheckBox39", R::Tick1),
    INT(CompleteFolderOpen, "CheckBox30", R::Tick1),
    INT(CompleteSound, "CheckBox29", R::Tick1),
    INT(DLendDelete, "CheckBox24", R::Tick1),
    INT(OneItemCompleteDelete, "CheckBox44", R::Tick1),
    INT(cURLengine, "CheckBox45", R::Tick1),
    INT(bunkatuDL, "CheckBox66", R::Tick1),
    INT(RedirectCheck, "CheckBox42", R::Tick1),
    INT(MaxDownload, "PopupMenu6", R::Row),
    INT(SameFileName, "PopupMenu16", R::Row),
    INT(HTTP11Connection, "CheckBox60", R::Tick1),
    INT(ZeroResume, "CheckBox61", R::Tick1),
    INT(LimitSpeedCheck, "CheckBox5", R::Tick1),
    TXT(LimitSpeed, "allEditfield13"),
    // Page 4 "認証"
    INT(AuthorizationCheck, "CheckBox40", R::Tick1),
    INT(AuthorizationOption, "PopupMenu2", R::Row),
    TXT(AuthorizationName, "allEditfield4"),
    TXT(AuthorizationID, "allEditfield2"),
    TXT(AuthorizationPass, "allEditfield3"),
    // Page 5 "特殊"
    INT(ProxyCheck, "CheckBox27", R::Tick1),
    INT(ProxyListNo, "PopupMenu4", R::Row),
    INT(RefererCheck, "CheckBox28", R::Tick0),
    INT(RefererListNo, "PopupMenu5", R::Row),
    INT(UserAgentCheck, "CheckBox41", R::Tick1),
    INT(CustomHeaderCheck, "CheckBox57", R::Tick1),
    INT(CustomHeaderSelect, "PopupMenu18", R::Row),
    // Page 6 "システム"
    INT(Kidou_MainWindow, "CheckBox21", R::Tick0),
    INT(Kidou_DownloadWindow, "CheckBox22", R::Tick1),
    INT(Kidou_SpeedDownloadWindow, "CheckBox8", R::Tick1),
    INT(kidou_DropWindow, "CheckBox16", R::Tick1),
    INT(Renbantenkai, "CheckBox55", R::Tick1),
    INT(RenbanAddZero, "CheckBox17", R::Tick0),
    INT(DropNewOpenWindow, "CheckBox32", R::Tick1),
    INT(URLListSave, "CheckBox26", R::Tick1),
    INT(ToolbarText, "CheckBox80", R::Tick1),
    INT(DownloadwindowMkeika, "CheckBox43", R::TickUnless0),
    INT(MDLwindowListSave, "CheckBox46", R::Tick1),
    INT(MDErrorLogPrint, "CheckBox52", R::Tick1),
    INT(SDLwindowListSave, "CheckBox47", R::Tick1),
    INT(WindowListPanelOpen, "CheckBox71", R::Tick1),
    INT(WindowCookieClear, "CheckBox79", R::Tick1),
    INT(DefaultBrowser, "PopupMenu9", R::Row),
    INT(URLEncodeCheck, "PopupMenu25", R::Row),
    // Page 7 "スクリプト1"
    INT(ScriptDLtourokuCheck, "CheckBox33", R::Tick1),
    INT(ScriptReloadCheck, "CheckBox35", R::Tick1),
    INT(ScriptExtractorCheck, "CheckBox37", R::Tick1),
    INT(ScriptMainExtractorCheck, "CheckBox38", R::Tick1),
    // Page 8 "スクリプト2"
    INT(URLTranslation, "CheckBox65", R::Tick1),
    INT(URLTranslationTiming, "CheckBox74", R::Tick1),
    INT(Debug, "CheckBox75", R::Tick1),
    // Page 9 "ログ"
    INT(ErrorLogCheck, "CheckBox48", R::Tick1),
    INT(Log_kiroku, "CheckBox77", R::Tick1),
    INT(Log_hozon, "CheckBox78", R::Tick1),
    // Page 10 "エクストラ"
    INT(KidouLink, "CheckBox18", R::Tick1),
    // Below the visible area
    INT(Windowhihyouji, "CheckBox20", R::Tick1),
    INT(ClickableURL, "CheckBox31", R::Tick1),
});

#undef INT
#undef TXT

// Each entry ties a popup to the list of scripts that fills it and to the field that keeps the
// chosen script. The choice is kept by name, not by index, so it survives a change in the order of
// the scripts.
const auto kHooks = std::to_array<PrefsMap::Hook>({
    {"PopupMenu10", &prefa::ScriptDLtouroku, &prefa::ScriptSelDLtouroku},
    {"PopupMenu12", &prefa::ScriptReload, &prefa::ScriptSelReload},
    {"PopupMenu11", &prefa::ScriptDLFolder, &prefa::ScriptSelDLFolder},
    {"PopupMenu13", &prefa::ScriptReferer, &prefa::ScriptSelReferer},
    {"PopupMenu14", &prefa::ScriptExtractor, &prefa::ScriptSelExtractor},
    {"PopupMenu15", &prefa::ScriptMainExtractor, &prefa::ScriptSelMainExtractor},
});

// The settings that follow rules of their own (see Load and Store).
const auto kSpecial = std::to_array<const char*>({
    "DLlistAddWindow",
    "ExTimeOut",
    "ExRetry",
    "FilterLink(0)",
    "FilterLink(1)",
    "FilterPickUp(0)",
    "FilterPickUp(1)",
    "ReTryTimerTicks",
    "DLFolderCheck",
    "DLFolder",
    "DirectoryDownload",
    "AppLaunchPath",
    "DownloadSize",
    "DownloadBufferSize",
    "Proxy",
    "RefererSelect",
    "Referer",
    "UserAgent",
    "DropWindowForm",
    "QBLKDLtoroku",
    "DownloadRirekiFolder",
    "AuthorizationList",
    "ScriptSelDLtouroku",
    "ScriptSelReload",
    "ScriptSelDLFolder",
    "ScriptSelReferer",
    "ScriptSelExtractor",
    "ScriptSelMainExtractor",
});

// Short names for the step builders, held as function pointers.
const auto check = CheckOp;
const auto radio = RadioOp;
const auto rows = RowsOp;
const auto row = RowOp;
const auto text = TextOp;
const auto property = PropertyOp;

// A row index, or -1 when it names none of `count` rows.
int inRange(std::int32_t index, std::size_t count) {
    // The sign is tested before the cast, since a negative index would become a huge unsigned
    // number. With three rows, 2 stays 2 while 3 and -1 give -1; with no rows every index gives
    // -1.
    return index >= 0 && static_cast<std::size_t>(index) < count ? index : -1;
}

// Turns table rows into steps at the end of a list it shares with Load. Load pushes its own steps
// between the calls, so the order of the calls is the order in which the window is filled. It
// holds references only, so the settings and the list must outlive it.
class Loader {
public:
    Loader(prefa& pref, std::vector<FormOp>& ops) : pref_(pref), ops_(ops) {}

    // The simple rows named, in the order given.
    void operator()(std::initializer_list<const char*> settings) {
        // Each name must be in the table: Find returns null for one that is not, and the result is
        // dereferenced at once. The settings of kSpecial therefore cannot be loaded this way.
        for (const char* s : settings)
            one(*PrefsMap::Find(s));
    }

private:
    void one(const PrefsMap::Row& r) {
        // Text rows have no integer member; the 0 only fills the variable and their case does not
        // use it.
        const std::int32_t v = r.integer ? pref_.*r.integer : 0;
        switch (r.rule) {
        case R::Tick1:
            // Only an exact 1 ticks the box: a stored 2 shows unticked, and Store would then write
            // 0.
            ops_.push_back(check(r.control, v == 1));
            break;
        case R::Tick0:
            // The inverted rule, where 0 means on. Anything but 1 shows ticked, so a stored 2
            // shows ticked and Store turns it into 0.
            ops_.push_back(check(r.control, v != 1));
            break;
        case R::TickUnless0:
            // Differs from Tick1 only for values other than 0 and 1: a stored 2 shows ticked here
            // and comes back from Store as 1.
            ops_.push_back(check(r.control, v != 0));
            break;
        case R::Row:
            // The index goes out as stored, with no check against the popup's rows. Choices that
            // need one are pushed by Load itself through inRange.
            ops_.push_back(row(r.control, v));
            break;
        case R::Number:
            ops_.push_back(text(r.control, std::to_string(v)));
            break;
        case R::Text:
            ops_.push_back(text(r.control, pref_.*r.text));
            break;
        }
    }

    prefa& pref_;
    std::vector<FormOp>& ops_;
};

std::vector<std::string> filterNames(const std::vector<std::string>& sets) {
    std::vector<std::string> names;
    // A set without a name still gets its row, so that a row number in the popup equals the set's
    // index.
    for (const std::string& s : sets)
        names.push_back(PrefsMap::FilterSetName(s));
    return names;
}

} // namespace

std::span<const PrefsMap::Row> PrefsMap::Rows() {
    return kRows;
}

const PrefsMap::Row* PrefsMap::Find(std::string_view setting) {
    // A linear search with an exact, case-sensitive match. The pointer refers into the static
    // table, so it stays valid and must not be freed.
    for (const Row& r : kRows)
        if (setting == r.setting)
            return &r;
    return nullptr;
}

std::vector<std::string> PrefsMap::SettingNames() {
    std::vector<std::string> names;
    // Table names come first in table order, then the special ones. Array settings are listed by
    // element, as in "FilterLink(0)".
    for (const Row& r : kRows)
        names.emplace_back(r.setting);
    for (const char* s : kSpecial)
        names.emplace_back(s);
    return names;
}

std::span<const PrefsMap::Hook> PrefsMap::Hooks() {
    return kHooks;
}

const std::vector<std::string>& PrefsMap::FolderModes() {
    // The order is part of the stored data: DirectoryDownload holds the row number plus one, with
    // the folder scripts following these nine. The first script is therefore 10, and a mode added
    // or moved here would change the meaning of values already saved.
    static const std::vector<std::string> modes = {
        "ディレクトリ全て", "一つ上位",      "ルート",
        "ルート&一つ上位",  "日付け",        "日付け&ディレクトリ",
        "日付け&一つ上位",  "日付け&ルート", "日付け&ルート&一つ上位",
    };
    return modes;
}

const std::vector<std::string>& PrefsMap::UserAgentPresets() {
    static const std::vector<std::string> presets = {
        "Mozilla/4.0 (compatible; MSIE 5.23; Mac_PowerPC)",
        "Mozilla/4.0 (compatible; MSIE 6.0; Windows 98)",
        "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
        "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10_6_2; ja-jp) AppleWebKit/531.21.8 (KHTML, "
        "like Gecko) Version/4.0.4 Safari/531.21.10",
        "Brackenmoore 5.0.2",
    };
    return presets;
}

const std::vector<std::string>& PrefsMap::MaxDownloadRows() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> r;
        // Row numbers start at 0 but the counts at 1, so row 2 reads as 3.
        for (int n = 1; n <= 10; ++n)
            r.push_back("最大  " + std::to_string(n));
        return r;
    }();
    return list;
}

const std::vector<std::string>& PrefsMap::LevelRows() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> r;
        // As with the download counts, a row shows its index plus one: row 0 is level 1 and row 99
        // is level 100.
        for (int n = 1; n <= 100; ++n)
            r.push_back(std::to_string(n) + "段");
        return r;
    }();
    return list;
}

int PrefsMap::ScriptRow(const std::vector<std::string>& names, std::string_view stored) {
    // The loop does not stop at a match, so among equal names the last row wins: for "a", "b", "b"
    // and a stored "b" the result is 2. Without a match it stays -1, which leaves the popup with
    // no row chosen.
    int chosen = -1;
    for (std::size_t k = 0; k < names.size(); ++k)
        if (rt::EqualsCI(names[k], stored))
            chosen = static_cast<int>(k);
    return chosen;
}

std::string PrefsMap::FilterSetName(std::string_view record) {
    // Fields are counted from 1, so this is the text before the first 0x02 byte.
    return myNTFCF::MG_nthField(record, std::string(1, '\x02'), 1);
}

std::string PrefsMap::HeaderSetName(std::string_view set) {
    // The separator is 0x01 here but 0x02 in a filter set, so the two name functions are not
    // interchangeable.
    return myNTFCF::MG_nthField(set, std::string(1, '\x01'), 1);
}

std::string PrefsMap::NumberText(double value) {
    char buf[64];
    // Gives the shortest text that reads back as the same double, whatever the locale: 2.5 becomes
    // "2.5" and 128 becomes "128" without a trailing ".0". Such a text is far shorter than 64
    // bytes, so the error code needs no test.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string PrefsMap::SecondsText(std::int32_t milliseconds) {
    // Divided as a double to keep fractions: 5000 gives "5" and 1500 gives "1.5". RetryTicks goes
    // the other way.
    return NumberText(static_cast<double>(milliseconds) / 1000.0);
}

std::int32_t PrefsMap::WholeNumber(double value) {
    // NaN fails both range comparisons below and would reach the cast, so it is caught first.
    if (std::isnan(value))
        return 0;
    // Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. Values beyond the 32-bit range,
    // infinities included, stop at its ends (3e9 gives 2147483647), because casting such a double
    // is undefined behaviour.
    const double cut = std::trunc(value);
    if (cut <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (cut >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(cut);
}

std::int32_t PrefsMap::RetryTicks(const std::string& text) {
    // An empty field means the default of five seconds, so it also passes Validate, whereas a
    // typed "0" gives 0 and is refused there.
    if (text.empty())
        return 5000;
    return WholeNumber(rt::Val(text) * 1000.0);
}

// Collects the steps in one list and touches no control itself. The settings are taken by
// non-const reference because HeaderSetup, near the end, may correct the header choice in them;
// nothing else in them is changed here.
std::vector<FormOp> PrefsMap::Load(prefa& pref, const PrefsLists& lists,
                                   const std::string& historyDefault) {
    std::vector<FormOp> ops;
    Loader load(pref, ops);

    // 1. The script hooks; the download-folder scripts also follow the nine
    // folder modes.
    for (const Hook& h : kHooks) {
        std::vector<std::string> names;
        for (const std::string& entry : pref.*h.list)
            names.push_back(ScriptLoader::ScriptName(entry));
        // This popup's scripts serve twice: alone in their own popup, and after the folder modes
        // in PopupMenu8. The copy must be made here, before the names are moved away below.
        if (std::string_view(h.popup) == "PopupMenu11") {
            std::vector<std::string> modes = FolderModes();
            modes.insert(modes.end(), names.begin(), names.end());
            ops.push_back(rows("PopupMenu8", modes));
        }
        // Looked up before the move, which would leave no names to compare.
        const int chosen = ScriptRow(names, pref.*h.choice);
        ops.push_back(rows(h.popup, std::move(names)));
        // Must follow the rows, since replacing them clears the choice.
        ops.push_back(row(h.popup, chosen));
    }
    // 3. The remembered download folders.
    ops.push_back(rows("PopupMenu3", lists.Folders));
    // 4. Link kinds.
    load({"Chofuku", "Tuika", "HTTPlink", "HTTPSLink", "FTPlink", "mailtoLink", "Windowhihyouji"});
    // 5. Filter sets: the four popups, the first set on the filter page,
    // the two choices of page 1.
    const std::vector<std::string> filters = filterNames(lists.FilterSets);
    // All four popups share one list, so a row means the same filter set in each.
    for (const char* popup : {"PopupMenu17", "PopupMenu19", "PopupMenu20", "PopupMenu23"})
        ops.push_back(rows(popup, filters));
    if (!filters.empty())
        ops.push_back(row("PopupMenu17", 0));
    ops.push_back(check("CheckBox63", pref.FilterLink[0] == 1));
    // Element 0 is the switch and element 1 the row. A row whose set no longer exists shows as no
    // choice.
    ops.push_back(row("PopupMenu19", inRange(pref.FilterLink[1], filters.size())));
    ops.push_back(check("CheckBox64", pref.FilterPickUp[0] == 1));
    ops.push_back(row("PopupMenu20", inRange(pref.FilterPickUp[1], filters.size())));
    // 6. Link following.
    load({"SameHostCheck", "Kaisou", "LinkChosa"});
    ops.push_back(text("allEditfield9", std::to_string(pref.ExTimeOut)));
    ops.push_back(text("allEditfield10", std::to_string(pref.ExRetry)));
    // 7, 8. Start-up windows, download behaviour.
    load({"Kidou_MainWindow", "Kidou_SpeedDownloadWindow", "Kidou_DownloadWindow",
          "kidou_DropWindow", "AutoDL", "bunkatuDL", "DLendDelete", "OneItemCompleteDelete"});
    // 9. The remembered folder chosen last (never removed by the opening).
    load({"DLFolderListNo"});
    // 10. End of queue, protocol, retries and speed.
    load({"CompleteSound", "CompleteFolderOpen", "FileComment", "DLendWindowClose", "AppLaunch"});
    // The full path travels in the property, which is what Store reads back. The label gets only
    // the name, so it can be blank without losing the path.
    ops.push_back(property("p_AppLaunchPath", pref.AppLaunchPath));
    std::string appName;
    if (!pref.AppLaunchPath.empty()) {
        const rt::FolderItem item(pref.AppLaunchPath);
        // If the application is gone the label stays empty, but the property set above still holds
        // its path.
        if (item.IsValid() && item.Exists())
            appName = item.Name();
    }
    ops.push_back(text("StaticText23", appName));
    load({"MaxDownload", "HTTP11Connection", "ZeroResume", "ClickableURL", "Retry"});
    ops.push_back(text("EditField3", SecondsText(pref.ReTryTimerTicks)));
    load({"ListEndRetry", "TimeOut", "LimitSpeedCheck", "LimitSpeed"});
    // 11. Proxy: the list, then the row chosen last.
    load({"ProxyCheck"});
    // The random entry takes row 0 and moves the real proxies down by one: the first of
    // lists.Proxies is row 1. ProxyListNo counts rows of this longer list.
    std::vector<std::string> proxies{kRandomProxy};
    proxies.insert(proxies.end(), lists.Proxies.begin(), lists.Proxies.end());
    ops.push_back(rows("PopupMenu4", std::move(proxies)));
    load({"ProxyListNo"});
    // 12. Referer: the rule first, so that "User" ends showing the chosen row.
    load({"RefererCheck"});
    static const std::array<const char*, 4> kRefererRules = {"RadioButton5", "RadioButton6",
                                                             "RadioButton7", "RadioButton12"};
    // A value outside 0 to 3 falls back to 0, which also keeps the array index below in bounds. A
    // stored 7 thus selects RadioButton5.
    const std::int32_t rule =
        pref.RefererSelect >= 0 && pref.RefererSelect <= 3 ? pref.RefererSelect : 0;
    ops.push_back(radio(kRefererRules[static_cast<std::size_t>(rule)]));
    ops.push_back(rows("PopupMenu5", lists.Referers));
    load({"RefererListNo"});
    // 13. Download folder: the stored folder wins over the remembered row.
    ops.push_back(radio(pref.DLFolderCheck == 0 ? "RadioButton3" : "RadioButton4"));
    // Given after the row of PopupMenu3, so the stored folder replaces any value that choosing the
    // row put in the property. Moving it before step 9 would lose that.
    ops.push_back(property("p_DLFolder", pref.DLFolder));
    ops.push_back(text("StaticText4", kPlace + pref.DLFolder));
    // 0 means off and a positive number is a row plus one, so a single field holds both the switch
    // and the mode.
    ops.push_back(check("CheckBox7", pref.DirectoryDownload > 0));
    // A mode past the rows (a script gone since) shows the first mode.
    const std::size_t modeRows = FolderModes().size() + pref.ScriptDLFolder.size();
    // With two scripts there are 11 rows: 10 gives row 9, the first script, while 12 gives row 11,
    // which does not exist and becomes row 0. The off value 0 also ends at row 0.
    ops.push_back(row("PopupMenu8", std::max(0, inRange(pref.DirectoryDownload - 1, modeRows))));
    // 14, 15. File names; web extraction and registration.
    load({"SameFileName", "GuessFileName", "KakuchoshiSuisoku", "KakuchoshiHogo", "ModifiedDate",
          "HrefCheck", "SrcCheck", "TokushuURLCheck", "AutoAddDLlist"});
    // One setting drives two boxes that are given opposite states. Store reads only CheckBox13, so
    // the other box must be kept its opposite while the window is open.
    const bool single = pref.DLlistAddWindow == 1;
    ops.push_back(check("CheckBox13", single));
    ops.push_back(check("CheckBox14", !single));
    load({"RefererSet"});
    // 16. Page 6.
    load({"DefaultBrowser", "Renbantenkai", "RenbanAddZero"});
    ops.push_back(radio(pref.DropWindowForm == 1 ? "RadioButton9" : "RadioButton8"));
    load({"DropNewOpenWindow", "ToolbarText"});
    // 17. Pages 2, 6 and 10.
    // Whole bytes; no limit shows as "0", as on a download window's
    // settings page, not as an empty field.
    ops.push_back(text("EditField2", rt::Format(std::round(pref.DownloadSize), "###########0")));
    load({"RedirectCheck", "URLListSave", "URLEncodeCheck", "KidouLink"});
    // Two independent bits in one number: bit 0 picks the radio button and bit 1 ticks CheckBox25.
    // So 3 gives RadioButton11 with the tick and 2 gives RadioButton10 with the tick; numbers
    // outside 1 to 3 count as 0.
    const std::int32_t chat =
        pref.QBLKDLtoroku >= 1 && pref.QBLKDLtoroku <= 3 ? pref.QBLKDLtoroku : 0;
    ops.push_back(radio(chat & 1 ? "RadioButton11" : "RadioButton10"));
    ops.push_back(check("CheckBox25", (chat & 2) != 0));
    // 18, 19. Script switches; user agent.
    load({"ScriptDLtourokuCheck", "ScriptReloadCheck", "ScriptExtractorCheck",
          "ScriptMainExtractorCheck", "UserAgentCheck"});
    ops.push_back(text("allEditfield7", pref.UserAgent));
    // 20. Authorisation: the entry fields, then the list.
    load({"AuthorizationCheck", "AuthorizationOption", "AuthorizationID", "AuthorizationPass",
          "AuthorizationName"});
    ops.push_back(AuthRowsOp(pref.AuthorizationList));
    // 21. Buffer and download windows.
    ops.push_back(text("allEditfield8", NumberText(pref.DownloadBufferSize)));
    load({"DownloadwindowMkeika", "SDLwindowListSave", "WindowListPanelOpen", "WindowCookieClear",
          "MDLwindowListSave", "cURLengine"});
    // 22. Logs.
    load({"ErrorLogCheck", "Log_kiroku", "Log_hozon"});
    // The default goes into the property as well as the label, so if it is left alone, Store saves
    // it as the chosen folder and the setting is no longer empty.
    const std::string logFolder =
        pref.DownloadRirekiFolder.empty() ? historyDefault : pref.DownloadRirekiFolder;
    ops.push_back(property("p_LogFolder", logFolder));
    ops.push_back(text("StaticText28", kPlace + logFolder));
    load({"MDErrorLogPrint"});
    // 23. Clipboard.
    load({"ClipboardURL"});
    // Although this setting has a table row, it is pushed by hand to get the range check. Store
    // still saves it through the table.
    ops.push_back(row("PopupMenu23", inRange(pref.ClipboardFilterIndex, filters.size())));
    // 24. Address translation switches.
    load({"URLTranslation", "URLTranslationTiming", "Debug"});
    // 25. Custom headers: one row per set, so that a row is its set's index
    // also when a set has no name.
    load({"CustomHeaderCheck"});
    // The popup's two steps come from the same function that settles the choice, so they cannot
    // disagree with the value kept in the settings.
    const std::vector<FormOp> headers = HeaderSetup(pref, lists.HeaderSets);
    ops.insert(ops.end(), headers.begin(), headers.end());
    return ops;
}

std::vector<FormOp> PrefsMap::HeaderSetup(prefa& pref, const std::vector<std::string>& sets) {
    // Writes the settled choice back into the caller's settings before the steps are built from
    // it, so the popup and the settings agree even if the window is never confirmed.
    pref.CustomHeaderSelect = myglobal::MG_CustomHeaderChoice(pref.CustomHeaderSelect, sets);
    std::vector<std::string> names;
    for (const std::string& set : sets)
        names.push_back(HeaderSetName(set));
    // The elements of a braced list are evaluated in order, so the rows come first. The range uses
    // sets.size(), because names has been moved from by then.
    return {rows("PopupMenu18", std::move(names)),
            row("PopupMenu18", inRange(pref.CustomHeaderSelect, sets.size()))};
}

// Reads the table rows first, then the settings with rules of their own. It checks nothing and
// overwrites the old values, except that an empty user agent leaves the previous one in place.
void PrefsMap::Store(const PrefsForm& form, prefa& pref) {
    for (const Row& r : kRows) {
        switch (r.rule) {
        case R::Tick1:
        case R::TickUnless0:
            // Both rules write a plain 0 or 1, so any other number kept until now is reduced to
            // one of these.
            pref.*r.integer = form.Check(r.control) ? 1 : 0;
            break;
        case R::Tick0:
            pref.*r.integer = form.Check(r.control) ? 0 : 1;
            break;
        case R::Row:
            // With no row chosen this stores -1.
            pref.*r.integer = form.Row(r.control);
            break;
        case R::Number:
            // The fraction is cut and an oversized number stops at the 32-bit limit instead of
            // wrapping round.
            pref.*r.integer = WholeNumber(rt::Val(form.Text(r.control)));
            break;
        case R::Text:
            pref.*r.text = form.Text(r.control);
            break;
        }
    }
    // Script choices first: the referer rule "Script" copies its name.
    for (const Hook& h : kHooks)
        pref.*h.choice = form.RowText(h.popup);

    // The row is saved even when the box is clear, so the choice is still there when the switch is
    // turned on again. No choice is saved as -1, which Load shows as none.
    pref.FilterLink = {form.Check("CheckBox63") ? 1 : 0, form.Row("PopupMenu19")};
    pref.FilterPickUp = {form.Check("CheckBox64") ? 1 : 0, form.Row("PopupMenu20")};
    const double timeOut = rt::Val(form.Text("allEditfield9"));
    // A zero stands for the default of 30.
    pref.ExTimeOut = timeOut == 0 ? 30 : WholeNumber(timeOut);
    const double retries = rt::Val(form.Text("allEditfield10"));
    // Unlike the time-out, 0 is a real value here; negative numbers are raised to it, and 2.7
    // becomes 2.
    pref.ExRetry = retries <= 0 ? 0 : WholeNumber(retries);
    pref.DLlistAddWindow = form.Check("CheckBox13") ? 1 : 0;

    pref.ReTryTimerTicks = RetryTicks(form.Text("EditField3"));
    // Everything but RadioButton3 counts as 1, including a form where neither button is on.
    pref.DLFolderCheck = form.Radio("RadioButton3") ? 0 : 1;
    pref.DLFolder = form.Property("p_DLFolder");
    const int mode = form.Row("PopupMenu8");
    // The reverse of Load: row 0 becomes 1 and row 9 becomes 10. Without the tick or without a row
    // the result is 0, so the mode itself is not remembered while the box is clear.
    pref.DirectoryDownload = form.Check("CheckBox7") && mode >= 0 ? mode + 1 : 0;
    pref.AppLaunchPath = form.Property("p_AppLaunchPath");
    pref.DownloadSize = rt::Val(form.Text("EditField2"));
    pref.DownloadBufferSize = rt::Val(form.Text("allEditfield8"));

    // The row's text is saved beside its index in ProxyListNo. For row 0 this is the random marker
    // itself, not an address.
    pref.Proxy = form.RowText("PopupMenu4");
    // The rule's number and its text are set together in each branch. The numbers must match the
    // button order of kRefererRules in Load, or reopening the window would show another rule.
    if (form.Radio("RadioButton6")) {
        pref.RefererSelect = 1;
        pref.Referer = "index.html";
    } else if (form.Radio("RadioButton7")) {
        pref.RefererSelect = 2;
        pref.Referer = form.RowText("PopupMenu5");
    } else if (form.Radio("RadioButton12")) {
        pref.RefererSelect = 3;
        // Takes the name that the hook loop above has just stored; run earlier, this would copy
        // the previous choice.
        pref.Referer = pref.ScriptSelReferer;
    } else {
        // Reached for RadioButton5 and also when no button of the group is on.
        pref.RefererSelect = 0;
        pref.Referer = "Server";
    }
    const std::string userAgent = form.Text("allEditfield7");
    if (!userAgent.empty())
        pref.UserAgent = userAgent;

    pref.DropWindowForm = form.Radio("RadioButton8") ? 0 : 1;
    // Puts together the two bits that Load takes apart: the tick adds 2 and the radio button adds
    // 1.
    pref.QBLKDLtoroku = (form.Check("CheckBox25") ? 2 : 0) + (form.Radio("RadioButton11") ? 1 : 0);
    pref.DownloadRirekiFolder = form.Property("p_LogFolder");

    // Built whole before it replaces the list in one step: lookups running
    // between two events never see half of it.
    std::vector<std::string> entries;
    // Fields are joined by tabs. The mark follows as a fourth field only while the password is
    // empty, as in site, id, nothing, mark; once a password has been typed the old mark is left
    // out and the new password counts.
    for (const AuthRow& a : form.AuthRows())
        entries.push_back(a.site + '\t' + a.id + '\t' + a.password +
                          (a.password.empty() && !a.unknown.empty() ? '\t' + a.unknown : ""));
    pref.AuthorizationList = std::move(entries);
}

FormOp PrefsMap::AuthRowsOp(const std::vector<std::string>& entries) {
    FormOp auth = MakeOp(FormOp::Kind::AuthRows, "ListBox1");
    // The reverse of the joining in Store: fields 1 to 3 become the columns, and the mark is taken
    // from the whole entry. Empty entries give no row, so row numbers can differ from indexes into
    // the list.
    for (const std::string& entry : entries) {
        if (entry.empty())
            continue;
        auth.auth.push_back(
            {myNTFCF::MG_nthField(entry, "\t", 1), myNTFCF::MG_nthField(entry, "\t", 2),
             myNTFCF::MG_nthField(entry, "\t", 3), AuthorizationListFile::UnknownMark(entry)});
    }
    return auth;
}

// Tests run in a fixed order and the first failure is returned alone, with its message and the
// control concerned; an empty result means that all three passed. Neither the form nor the
// settings are changed.
std::optional<Refusal> PrefsMap::Validate(const PrefsForm& form) {
    if (form.Row("PopupMenu6") < 0)
        return Refusal{"同時ダウンロード数を選んでください。", "PopupMenu6", 1};
    // Read in the same way as in Store, so the number tested is the number saved.
    const double buffer = rt::Val(form.Text("allEditfield8"));
    if (!BufferSize::Acceptable(buffer))
        return Refusal{"バッファサイズには0より大きく999以下の数を入れてください。",
                       "allEditfield8", 1};
    // The test is on the converted milliseconds, not on the typed text: 0.0004 seconds is above
    // zero, but it is cut to 0 ticks and refused.
    if (RetryTicks(form.Text("EditField3")) <= 0)
        return Refusal{"リトライ間隔には0より大きい秒数を入れてください。", "EditField3", 1};
    return std::nullopt;
}

} // namespace prefs
