// The settings page of DownloadWindowM: its choice lists, the three moves of
// the settings between Pref, the window's properties and the page, the
// page's handlers, the presets and the saved window state.
#include "multi/ui/DownloadWindowM.h"

#include "base/myglobal.h"
#include "common/PlatformServices.h"
#include "common/ui/MG_EditMenu.h"
#include "multi/MultiListFile.h"
#include "multi/MultiPresetFile.h"
#include "prefs/PrefsListFile.h"
#include "runtime/CredentialStore.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/ui/DesktopServices.h"
#include "runtime/ui/Dialogs.h"
#include "scripts/ScriptLoader.h"
#include "settings/BufferSize.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// showSettings fills PopupMenu12 from this table. A pick copies the text into allEditfield7 and no
// row number is stored, so entries may be added or reordered freely. The fourth entry is two
// adjacent literals that the language joins into one string.
const char* const kUserAgents[] = {
    "Mozilla/4.0 (compatible; MSIE 5.23; Mac_PowerPC)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows 98)",
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0)",
    "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10_6_2; ja-jp) AppleWebKit/531.21.8 (KHTML, "
    "like Gecko) Version/4.0.4 Safari/531.21.10",
    "Brackenmoore 5.0.2",
};

// Rows 0 to 9 of PopupMenu6 are the fixed modes, so the first script row is row 10. It must match
// the number of rows the popup is designed with, because MP_DLfolderRead cuts the popup back to
// this length.
constexpr int kFixedFolderModes = 10;
// A row number in the list MP_ProxyRead builds: 0 is the random choice, 1 the typed proxy, and the
// lines of the list file start at 2.
constexpr int kProxyUserEditRow = 1;
// A row number in the list MP_RefererRead builds: the three fixed rows are 0 to 2, which is why
// list lines are counted from row 3 throughout.
constexpr int kRefererUserEditRow = 2;

// Only 1 ticks the box. Another non-zero value, such as 2, shows unticked and comes back from
// flagOf as 0.
void showFlag(rt::CheckBox& box, std::int32_t value) {
    box.SetValue(value == 1);
}

std::int32_t flagOf(const rt::CheckBox& box) {
    return box.Value() ? 1 : 0;
}

// Clamped to the range of the property rather than wrapped.
std::int32_t wholeOf(const std::string& text) {
    // The fraction is cut toward zero, so "3.9" gives 3 and "-3.9" gives -3. The clamp comes
    // before the cast because casting a double outside the int range is undefined; "3000000000"
    // gives 2147483647.
    const double v = rt::Val(text);
    // std::clamp lets a NaN through, so it has to be caught before the cast. An infinity also ends
    // as 0 here, not at the limit.
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int32_t>(
        std::clamp(std::trunc(v), static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

std::vector<std::string> listFile(const char* name) {
    const SettingsFolder::Resolution folder = SettingsFolder::Resolve();
    return prefs::PrefsListFile::Read(folder.Folder, name);
}

std::string fileName(const std::string& path) {
    return rt::FolderItem(path).Name();
}

} // namespace

// ------------------------------------------------------------- choice lists

void DownloadWindowM::MP_ProxyRead() {
    // Rebuilds the list without choosing a row, so the caller has to set the row afterwards, as
    // showSettings does.
    rt::PopupMenu& popup = PopupMenu3();
    popup.DeleteAllRows();
    popup.AddRows({"ランダム", "UserEdit"});
    for (const std::string& line : listFile(prefs::PrefsListFile::kProxyList)) {
        popup.AddRow(line);
        rt::yieldToLoop();
    }
}

void DownloadWindowM::MP_RefererRead() {
    // The order is fixed rows, then file lines, then scripts. refererRow and PopupMenu5_Change
    // count on the file lines starting at row 3.
    rt::PopupMenu& popup = PopupMenu5();
    popup.DeleteAllRows();
    popup.AddRows({"Server", "index.html", "UserEdit"});
    for (const std::string& line : listFile(prefs::PrefsListFile::kRefererList)) {
        popup.AddRow(line);
        rt::yieldToLoop();
    }
    // Script rows follow the file lines, so their row numbers move when the list file grows or
    // shrinks. That is why refererRow looks a script up by name.
    if (myglobal::Pref)
        for (const std::string& entry : myglobal::Pref->ScriptReferer) {
            popup.AddRow(ScriptLoader::ScriptName(entry));
            rt::yieldToLoop();
        }
}

void DownloadWindowM::MP_DLfolderRead() {
    // Two popups are refilled here: PopupMenu4 completely, PopupMenu6 only behind its fixed modes.
    // Rows that PushButton3_Action added to PopupMenu4 are dropped, since only the list file is
    // read back.
    rt::PopupMenu& folders = PopupMenu4();
    folders.DeleteAllRows();
    for (const std::string& line : listFile(prefs::PrefsListFile::kDownloadFolderList)) {
        folders.AddRow(line);
        rt::yieldToLoop();
    }
    // The script rows of an earlier call go first, so that a reload never
    // lists a script twice; the ten fixed modes stay in front.
    rt::PopupMenu& modes = PopupMenu6();
    // Removing from the end leaves the lower row numbers alone: with 13 rows, rows 12, 11 and 10
    // go and 0 to 9 remain.
    while (modes.ListCount() > kFixedFolderModes)
        modes.RemoveRow(modes.ListCount() - 1);
    if (myglobal::Pref)
        for (const std::string& entry : myglobal::Pref->ScriptDLFolder) {
            // p_DirectoryDownload holds a bare row number, so the order of ScriptDLFolder decides
            // which script a stored 10 or 11 means.
            modes.AddRow(ScriptLoader::ScriptName(entry));
            rt::yieldToLoop();
        }
}

void DownloadWindowM::MP_DLfolderOpen() {
    // A non-zero DLFolderCheck makes the folder in p_DLselectFolder count instead of the
    // p_DLFolder path. Without Pref the path is used.
    const bool eachTime = myglobal::Pref && myglobal::Pref->DLFolderCheck != 0;
    const rt::FolderItem folder = eachTime ? p_DLselectFolder : rt::FolderItem(p_DLFolder);
    // The two sources are empty in different ways: a folder item is asked whether it is valid, a
    // path whether it has text.
    const bool named = eachTime ? folder.IsValid() : !p_DLFolder.empty();
    // A folder that is gone is reported like one never chosen.
    if (!named || !folder.Directory()) {
        rt::Dialogs::MsgBox("フォルダが見つかりません", content());
        return;
    }
    if (rt::DesktopServices::OpenFolder(folder))
        myglobal::MG_actv();
}

// ------------------------------------------- Pref, properties and the page

// The referer popup's row for the window's referer choice v: a RefererList
// line by its number (kind 2), a referer script by its name (kind 3), else
// the row v itself. -1 when no row fits.
int DownloadWindowM::refererRow(std::int32_t v, bool defaults) {
    rt::PopupMenu& popup = PopupMenu5();
    if (v == 2) {
        // Only the three fixed rows are present, so the list line Pref names cannot be shown.
        if (defaults && popup.ListCount() <= 3)
            return -1;
        return p_RefererListNo + 3;
    }
    if (v == 3) {
        // The compare ignores case and the first match wins. A window whose stored row is 3, the
        // first list line, also comes here and is found by its text in p_Referer.
        for (int row = 0; row < popup.ListCount(); ++row) {
            if (rt::EqualsCI(popup.List(row), p_Referer))
                return row;
            rt::yieldToLoop();
        }
        return -1;
    }
    return v;
}

// Shared by MP_PrefSetDefault and MP_PrefSet. With defaults each setting is first copied from Pref
// into the window's property; in both cases the page is then filled from the property. Pref may be
// null when defaults is false, so every read of pref must stay behind that flag.
void DownloadWindowM::showSettings(bool defaults) {
    prefa* pref = myglobal::Pref;
    const auto take = [&](auto& property, auto prefa::*setting) {
        if (defaults)
            property = pref->*setting;
    };

    take(p_MaxDownload, &prefa::MaxDownload);
    PopupMenu1().SetListIndex(p_MaxDownload);
    // Entry i here belongs to box i in endBoxes below, so the two tables must keep the same order
    // and length.
    const std::pair<std::int32_t MultiWindowState::*, std::int32_t prefa::*> ends[] = {
        {&MultiWindowState::p_CompleteFolderOpen, &prefa::CompleteFolderOpen},
        {&MultiWindowState::p_CompleteSound, &prefa::CompleteSound},
        {&MultiWindowState::p_DLendDelete, &prefa::DLendDelete},
        {&MultiWindowState::p_DLendWindowClose, &prefa::DLendWindowClose},
        {&MultiWindowState::p_AppLaunch, &prefa::AppLaunch},
    };
    rt::CheckBox* endBoxes[] = {&CheckBox30(), &CheckBox29(), &CheckBox24(), &CheckBox6(),
                                &CheckBox42()};
    for (std::size_t i = 0; i < std::size(ends); ++i) {
        take(this->*ends[i].first, ends[i].second);
        showFlag(*endBoxes[i], this->*ends[i].first);
    }
    take(p_AppLaunchPath, &prefa::AppLaunchPath);
    if (!p_AppLaunchPath.empty() && rt::FolderItem(p_AppLaunchPath).Exists())
        StaticText19().SetText(fileName(p_AppLaunchPath));

    take(p_ProxyCheck, &prefa::ProxyCheck);
    showFlag(CheckBox27(), p_ProxyCheck);
    take(p_Proxy, &prefa::Proxy);
    MP_ProxyRead();
    // Pref counts proxies one lower than the popup does: its 0 is the typed row 1, its 1 the first
    // list line in row 2.
    if (defaults)
        p_ProxyListNo = pref->ProxyListNo + 1;
    PopupMenu3().SetListIndex(p_ProxyListNo);
    // The field can be typed in only for the typed row; for the others it merely displays the
    // proxy.
    allEditfield8().SetEnabled(p_ProxyListNo == kProxyUserEditRow);
    allEditfield8().SetText(p_Proxy);

    take(p_RefererCheck, &prefa::RefererCheck);
    // This box works the other way round: ticked means p_RefererCheck is 0. MP_SetDLPref and
    // CheckBox1_Action turn it back in the same way.
    CheckBox1().SetValue(p_RefererCheck == 0);
    MP_RefererRead();
    // refererRow reads p_RefererListNo and p_Referer, so both have to be set before it is called.
    if (defaults) {
        p_RefererSelect = pref->RefererSelect;
        p_RefererListNo = pref->RefererListNo;
        p_Referer = pref->Referer;
    }
    // The popup's handler must not see the row while the properties are
    // set from it.
    const std::int32_t select = p_RefererSelect;
    // PopupMenu5_Change writes both p_RefererSelect and p_RefererListNo when it is not muted, so
    // the values are held here and put back once the row is set.
    const std::int32_t listNo = p_RefererListNo;
    const int row = refererRow(select, defaults);
    PopupMenu5().SetListIndex(row);
    // Pref stores a kind of referer, the window a popup row, and here the one becomes the other.
    // Kind 2 with list number 4 selects row 7, so the window keeps 7 and 4. If no row fits, the
    // values from Pref stay as they are.
    if (defaults && PopupMenu5().ListIndex() >= 0) {
        p_RefererSelect = PopupMenu5().ListIndex();
        p_RefererListNo = p_RefererSelect - 3;
    } else if (!defaults) {
        p_RefererSelect = select;
        p_RefererListNo = listNo;
    }
    EditField6().SetText(p_Referer);
    EditField6().SetEnabled(PopupMenu5().ListIndex() == kRefererUserEditRow);

    take(p_Retry, &prefa::Retry);
    allEditfield3().SetText(rt::Str(p_Retry));
    if (defaults)
        p_ReTryTimerTicks = pref->ReTryTimerTicks;
    // The property is in milliseconds and the field in seconds: 1500 shows as 1.5, and
    // MP_SetDLPref multiplies by 1000 again.
    EditField4().SetText(rt::Str(p_ReTryTimerTicks / 1000.0));
    take(p_ListEndRetry, &prefa::ListEndRetry);
    showFlag(CheckBox9(), p_ListEndRetry);
    take(p_TimeOut, &prefa::TimeOut);
    allEditfield4().SetText(rt::Str(p_TimeOut));
    take(p_DownloadSize, &prefa::DownloadSize);
    allEditfield5().SetText(rt::Str(p_DownloadSize));
    take(p_RedirectCheck, &prefa::RedirectCheck);
    showFlag(CheckBox8(), p_RedirectCheck);

    // No row is selected after the refill, because this popup is only a pick list; the agent in
    // force is the text in allEditfield7.
    PopupMenu12().DeleteAllRows();
    for (const char* agent : kUserAgents)
        PopupMenu12().AddRow(agent);

    take(p_UserAgentCheck, &prefa::UserAgentCheck);
    showFlag(CheckBox41(), p_UserAgentCheck);
    take(p_UserAgent, &prefa::UserAgent);
    allEditfield7().SetText(p_UserAgent);
    take(p_FileComment, &prefa::FileComment);
    showFlag(CheckBox7(), p_FileComment);

    // Both folder popups are rebuilt here, so their rows can be selected only afterwards.
    MP_DLfolderRead();
    // The row is set before p_DLFolder is taken, as PopupMenu4_Change can copy the row's text into
    // p_DLFolder. In this order the folder from Pref has the last word.
    if (defaults)
        PopupMenu4().SetListIndex(pref->DLFolderListNo);
    take(p_DLFolder, &prefa::DLFolder);
    take(p_DirectoryDownload, &prefa::DirectoryDownload);
    take(p_SameFileName, &prefa::SameFileName);
    PopupMenu2().SetListIndex(p_SameFileName);
    PopupMenu6().SetListIndex(p_DirectoryDownload);
    StaticText6().SetText("場所:" + p_DLFolder);

    // Loading settings stops every slot, whatever the run state, so that
    // no progress row keeps a text from before (or its design text at open).
    MP_AllStop(false);

    take(p_DownloadBufferSize, &prefa::DownloadBufferSize);
    allEditfield6().SetText(rt::Str(p_DownloadBufferSize));
    take(p_DownloadwindowMkeika, &prefa::DownloadwindowMkeika);
    showFlag(CheckBox4(), p_DownloadwindowMkeika);
    take(p_OneItemCompleteDelete, &prefa::OneItemCompleteDelete);
    showFlag(CheckBox5(), p_OneItemCompleteDelete);
    take(p_cURLengine, &prefa::cURLengine);
    showFlag(CheckBox3(), p_cURLengine);

    // Defaults empty the shown cookie list and leave the preset popup alone. Otherwise the
    // preset's row is selected from its number kept as text, "3" giving row 3 and an empty text no
    // row. PopupMenu14_Change would then load that preset over the properties being shown, so
    // MP_MwindowprefRead and MP_ListRead hold p_PrefSetCheck during the call.
    if (defaults)
        ListBox2().DeleteAllRows();
    else
        PopupMenu14().SetListIndex(p_DLprefNo.empty() ? -1 : wholeOf(p_DLprefNo));

    take(p_ModifiedDate, &prefa::ModifiedDate);
    showFlag(CheckBox11(), p_ModifiedDate);
    take(p_KakuchoshiSuisoku, &prefa::KakuchoshiSuisoku);
    showFlag(CheckBox10(), p_KakuchoshiSuisoku);
    take(p_KakuchoshiHogo, &prefa::KakuchoshiHogo);
    showFlag(CheckBox31(), p_KakuchoshiHogo);
}

void DownloadWindowM::MP_PrefSetDefault() {
    // Without Pref there is nothing to copy from, so properties and page stay as they were.
    if (!myglobal::Pref)
        return;
    showSettings(true);
}

void DownloadWindowM::MP_PrefSet() {
    // The caller must have filled the properties already, as MultiPresetFile::Apply or
    // MultiListFile::Apply does before the calls in MP_MwindowprefRead and MP_ListRead.
    showSettings(false);
}

void DownloadWindowM::MP_SetDLPref() {
    // The reverse of showSettings: the page is read back into the properties. p_AppLaunchPath and
    // p_DLFolder are not read here because their handlers set them at the moment of choice. A new
    // setting needs a line both here and in showSettings.
    p_MaxDownload = PopupMenu1().ListIndex();
    p_CompleteFolderOpen = flagOf(CheckBox30());
    p_CompleteSound = flagOf(CheckBox29());
    p_DLendDelete = flagOf(CheckBox24());
    p_DLendWindowClose = flagOf(CheckBox6());
    p_AppLaunch = flagOf(CheckBox42());
    p_ProxyCheck = flagOf(CheckBox27());
    p_ProxyListNo = PopupMenu3().ListIndex();
    // A row the list lacks (its file gone since the settings chose it) shows
    // none: the field keeps the proxy the settings hold for that row, which
    // stays in force rather than no proxy at all.
    p_Proxy = p_ProxyListNo == kProxyUserEditRow || p_ProxyListNo < 0 ? allEditfield8().Text()
                                                                      : PopupMenu3().Text();
    p_RefererCheck = CheckBox1().Value() ? 0 : 1;
    // Row 7 is stored as select 7 and list number 4, the typed row 2 as select 2 and list number
    // -1. refererRow relies on this pairing to find the row again.
    const int refererRowNow = PopupMenu5().ListIndex();
    p_Referer = refererRowNow == kRefererUserEditRow ? EditField6().Text() : PopupMenu5().Text();
    p_RefererListNo = refererRowNow - 3;
    p_RefererSelect = refererRowNow;
    // A count or time past what the engine holds (an int, milliseconds in an
    // int) is refused: the property keeps its value and the field shows it.
    const double most = std::numeric_limits<std::int32_t>::max();
    // "5000000000" is above 2147483647 and is refused, so the clamp in wholeOf does not come into
    // play. A NaN fails the comparison and is refused too.
    if (const double retry = rt::Val(allEditfield3().Text()); std::abs(retry) <= most)
        p_Retry = wholeOf(allEditfield3().Text());
    else
        allEditfield3().SetText(std::to_string(p_Retry));
    // The limit is tested after scaling to milliseconds: "1.5" is stored as 1500, and anything
    // above about 2147483 seconds is refused.
    if (const double ticks = rt::Val(EditField4().Text()) * 1000.0; std::abs(ticks) <= most)
        p_ReTryTimerTicks = ticks;
    else
        EditField4().SetText(rt::Str(p_ReTryTimerTicks / 1000.0));
    p_ListEndRetry = flagOf(CheckBox9());
    // The property stays in seconds; only the test is done in milliseconds. 2147483 passes,
    // 2147484 does not.
    if (const double timeOut = rt::Val(allEditfield4().Text()); std::abs(timeOut) * 1000.0 <= most)
        p_TimeOut = wholeOf(allEditfield4().Text());
    else
        allEditfield4().SetText(std::to_string(p_TimeOut));
    p_DownloadSize = rt::Val(allEditfield5().Text());
    p_RedirectCheck = flagOf(CheckBox8());
    p_UserAgent = allEditfield7().Text();
    p_UserAgentCheck = flagOf(CheckBox41());
    p_FileComment = flagOf(CheckBox7());
    p_SameFileName = PopupMenu2().ListIndex();
    p_DirectoryDownload = PopupMenu6().ListIndex();
    // BufferSize decides what is acceptable; a refused size is replaced in the field by the one
    // still in force.
    if (const double buffer = rt::Val(allEditfield6().Text()); BufferSize::Acceptable(buffer))
        p_DownloadBufferSize = buffer;
    else
        allEditfield6().SetText(rt::Str(p_DownloadBufferSize));
    p_DownloadwindowMkeika = flagOf(CheckBox4());
    p_OneItemCompleteDelete = flagOf(CheckBox5());
    p_cURLengine = flagOf(CheckBox3());
    // With no preset row selected, the number from before is kept instead of being overwritten
    // with -1.
    if (PopupMenu14().ListIndex() >= 0)
        p_DLprefNo = rt::Str(PopupMenu14().ListIndex());
    p_ModifiedDate = flagOf(CheckBox11());
    p_KakuchoshiSuisoku = flagOf(CheckBox10());
    p_KakuchoshiHogo = flagOf(CheckBox31());
}

// ------------------------------------------------------------ page handlers

void DownloadWindowM::setFlagFrom(std::int32_t& property, const rt::CheckBox& box) {
    // p_PrefSetCheck is true while a preset or a saved window state is laid over the page. Ticks
    // made by that code must not be taken for the user's and written back.
    if (!p_PrefSetCheck)
        property = flagOf(box);
}

// The box handlers that follow each tie one box to one property, so a tick counts at once. The
// same pairs appear in showSettings and MP_SetDLPref, and all three places have to agree.
void DownloadWindowM::CheckBox3_Action() {
    setFlagFrom(p_cURLengine, CheckBox3());
}
void DownloadWindowM::CheckBox24_Action() {
    setFlagFrom(p_DLendDelete, CheckBox24());
}
void DownloadWindowM::CheckBox29_Action() {
    setFlagFrom(p_CompleteSound, CheckBox29());
}
void DownloadWindowM::CheckBox30_Action() {
    setFlagFrom(p_CompleteFolderOpen, CheckBox30());
}
void DownloadWindowM::CheckBox5_Action() {
    setFlagFrom(p_OneItemCompleteDelete, CheckBox5());
}
void DownloadWindowM::CheckBox7_Action() {
    setFlagFrom(p_FileComment, CheckBox7());
}
void DownloadWindowM::CheckBox6_Action() {
    setFlagFrom(p_DLendWindowClose, CheckBox6());
}
void DownloadWindowM::CheckBox42_Action() {
    setFlagFrom(p_AppLaunch, CheckBox42());
}
void DownloadWindowM::CheckBox27_Action() {
    setFlagFrom(p_ProxyCheck, CheckBox27());
}
void DownloadWindowM::CheckBox41_Action() {
    setFlagFrom(p_UserAgentCheck, CheckBox41());
}
void DownloadWindowM::CheckBox8_Action() {
    setFlagFrom(p_RedirectCheck, CheckBox8());
}
void DownloadWindowM::CheckBox4_Action() {
    setFlagFrom(p_DownloadwindowMkeika, CheckBox4());
}
void DownloadWindowM::CheckBox9_Action() {
    setFlagFrom(p_ListEndRetry, CheckBox9());
}
// The three boxes of file extensions and dates take effect when ticked, like
// the other boxes of the page.
void DownloadWindowM::CheckBox10_Action() {
    setFlagFrom(p_KakuchoshiSuisoku, CheckBox10());
}
void DownloadWindowM::CheckBox11_Action() {
    setFlagFrom(p_ModifiedDate, CheckBox11());
}
void DownloadWindowM::CheckBox31_Action() {
    setFlagFrom(p_KakuchoshiHogo, CheckBox31());
}
void DownloadWindowM::CheckBox1_Action() {
    // Written out because setFlagFrom would store the tick as it is, while this box means the
    // opposite of its property.
    if (!p_PrefSetCheck)
        p_RefererCheck = CheckBox1().Value() ? 0 : 1;
}

void DownloadWindowM::PopupMenu1_Change() {
    // The row number itself is stored, not the row's text, and showSettings selects the row by it
    // again.
    if (!p_PrefSetCheck)
        p_MaxDownload = PopupMenu1().ListIndex();
}
void DownloadWindowM::PopupMenu6_Change() {
    if (!p_PrefSetCheck)
        p_DirectoryDownload = PopupMenu6().ListIndex();
}
void DownloadWindowM::PopupMenu2_Change() {
    if (!p_PrefSetCheck)
        p_SameFileName = PopupMenu2().ListIndex();
}

void DownloadWindowM::PopupMenu3_Change() {
    if (p_PrefSetCheck)
        return;
    rt::PopupMenu& popup = PopupMenu3();
    // The row is followed even before p_ReadcheckPref is set; the proxy text and the field are
    // touched only after that.
    p_ProxyListNo = popup.ListIndex();
    // No row (the list refilled, or a row it lacks): the proxy in force stays.
    if (!p_ReadcheckPref || p_ProxyListNo < 0)
        return;
    allEditfield& field = allEditfield8();
    if (popup.ListIndex() == kProxyUserEditRow) {
        // Choosing the typed row starts from an empty proxy. What is then typed reaches p_Proxy
        // when MP_SetDLPref reads the field.
        p_Proxy.clear();
        field.SetEnabled(true);
        field.SetText("");
        field.SetFocus();
    } else {
        // The row's text is taken as it stands, so for row 0 p_Proxy holds the label of the random
        // choice.
        p_Proxy = popup.Text();
        field.SetEnabled(false);
        field.SetText(p_Proxy);
    }
}

void DownloadWindowM::PopupMenu5_Change() {
    if (p_PrefSetCheck)
        return;
    rt::PopupMenu& popup = PopupMenu5();
    // Until p_ReadcheckPref is set, the referer text and its field are left alone and only the two
    // numbers below are updated.
    if (p_ReadcheckPref) {
        allEditfield& field = EditField6();
        if (popup.ListIndex() == kRefererUserEditRow) {
            p_Referer.clear();
            field.SetEnabled(true);
            field.SetText("");
            field.SetFocus();
        } else {
            p_Referer = popup.Text();
            field.SetEnabled(false);
            field.SetText(p_Referer);
        }
    }
    // Row 5 becomes list number 2. The fixed rows give negative numbers, -3 to -1, which marks
    // them as no list line.
    p_RefererListNo = popup.ListIndex() - 3;
    p_RefererSelect = popup.ListIndex();
}

void DownloadWindowM::PopupMenu4_Change() {
    // A list that was just emptied has no row; ignoring that keeps p_DLFolder from being wiped
    // when MP_DLfolderRead refills the popup.
    if (p_PrefSetCheck || PopupMenu4().ListIndex() < 0)
        return;
    StaticText6().SetText("場所:" + PopupMenu4().Text());
    p_DLFolder = PopupMenu4().Text();
}

void DownloadWindowM::PopupMenu12_Change() {
    // Returning the pick list to no row raises this again, with no row.
    if (p_PrefSetCheck || PopupMenu12().ListIndex() < 0)
        return;
    allEditfield7().SetText(PopupMenu12().Text());
    // No row stays selected, so the popup never seems to claim an agent that has since been edited
    // in the field.
    PopupMenu12().SetListIndex(-1);
}

void DownloadWindowM::PushButton7_Action() {
    rt::Dialogs::OpenFileRequest request;
    request.parent = content();
    const std::optional<std::string> path = rt::Dialogs::Current().ChooseOpenFile(request);
    // A cancelled dialog changes nothing. The flag is tested after the dialog closes, so a choice
    // made while settings are being loaded is dropped.
    if (!path || p_PrefSetCheck)
        return;
    p_AppLaunchPath = *path;
    StaticText19().SetText(fileName(*path));
}

void DownloadWindowM::PushButton3_Action() {
    rt::Dialogs::FolderRequest request;
    request.parent = content();
    const std::optional<std::string> path = rt::Dialogs::Current().ChooseFolder(request);
    if (!path)
        return;
    p_DLFolder = *path;
    StaticText6().SetText("場所:" + p_DLFolder);
    // The folder joins the popup without being selected or written to the list file, so it is gone
    // after the next MP_DLfolderRead.
    PopupMenu4().AddRow(p_DLFolder);
}

// The mouse handlers from here on offer the same menu, EditCMenu1, for their own field. The
// position is not used, and the result of MG_EditMenu is returned as the answer to the event.
bool DownloadWindowM::EditField1_MouseDown(int, int) {
    return myglobal::MG_EditMenu(EditField1(), EditCMenu1());
}
bool DownloadWindowM::allEditfield8_MouseDown(int, int) {
    return myglobal::MG_EditMenu(allEditfield8(), EditCMenu1());
}
bool DownloadWindowM::EditField6_MouseDown(int, int) {
    return myglobal::MG_EditMenu(EditField6(), EditCMenu1());
}
bool DownloadWindowM::EditField5_MouseDown(int, int) {
    return myglobal::MG_EditMenu(EditField5(), EditCMenu1());
}
bool DownloadWindowM::allEditfield7_MouseDown(int, int) {
    return myglobal::MG_EditMenu(allEditfield7(), EditCMenu1());
}
bool DownloadWindowM::allEditfield5_MouseDown(int, int) {
    return myglobal::MG_EditMenu(allEditfield5(), EditCMenu1());
}
bool DownloadWindowM::allEditfield6_MouseDown(int, int) {
    return myglobal::MG_EditMenu(allEditfield6(), EditCMenu1());
}
bool DownloadWindowM::allEditfield3_MouseDown(int, int) {
    return myglobal::MG_EditMenu(allEditfield3(), EditCMenu1());
}
bool DownloadWindowM::EditField4_MouseDown(int, int) {
    return myglobal::MG_EditMenu(EditField4(), EditCMenu1());
}
bool DownloadWindowM::allEditfield4_MouseDown(int, int) {
    return myglobal::MG_EditMenu(allEditfield4(), EditCMenu1());
}

// ------------------------------------------------------------------ presets

void DownloadWindowM::PopupMenu14_Change() {
    if (p_PrefSetCheck)
        return;
    const int row = PopupMenu14().ListIndex();
    // Name, shown cookies and stored cookies are emptied first because the load appends its
    // cookies; otherwise those of the previous preset would remain among them.
    EditField1().SetText("");
    ListBox2().DeleteAllRows();
    p_SetCookie.clear();
    // Set before the load, since MP_PrefSet selects the popup's row from this number.
    p_DLprefNo = rt::Str(row);
    MP_MwindowprefRead(row);
}

void DownloadWindowM::MP_MwindowprefRead(int n) {
    // Mutes the page's handlers while the controls are filled. It ends as false whatever it was
    // before, so this method should not be called from within another section that relies on the
    // flag.
    p_PrefSetCheck = true;
    try {
        std::string text;
        // A preset with no file shows the defaults from Pref. One that cannot be read leaves the
        // current settings in place and only reports it.
        switch (MultiPresetFile::Load(n, SettingsFolder::Resolve(), text)) {
        case MultiPresetFile::ReadResult::Missing:
            MP_PrefSetDefault();
            break;
        case MultiPresetFile::ReadResult::Failed:
            rt::Dialogs::MsgBox("Error<DownloadWindowM_PrefRead>", content());
            break;
        case MultiPresetFile::ReadResult::Read: {
            // Apply writes the settings into this window's properties and hands back the name and
            // cookies, which are placed here; MP_PrefSet then shows the properties on the page.
            const MultiPresetFile::Loaded loaded = MultiPresetFile::Apply(*this, text);
            EditField1().SetText(loaded.name);
            appendCookies(loaded.cookies);
            MP_PrefSet();
            break;
        }
        }
    } catch (const std::exception&) {
        rt::Dialogs::MsgBox("Error<DownloadWindowM_PrefRead>", content());
    }
    // Placed after the catch, so a load that fails with a standard exception does not leave the
    // handlers muted.
    p_PrefSetCheck = false;
}

bool DownloadWindowM::MP_MwindowPrefSave(int n) {
    // What is typed into the page is what the user means to keep, though the
    // fields reach the properties otherwise only when a run starts.
    MP_SetDLPref();
    // Numbers that MP_SetDLPref refused are saved with their earlier values, the same ones the
    // fields now show.
    return MultiPresetFile::Save(*this, EditField1().Text(), n, SettingsFolder::Resolve());
}

void DownloadWindowM::PushButton6_Action() {
    const int row = PopupMenu14().ListIndex();
    // The popup's row is the preset's number, so without a row there is no place to save to, and
    // the page is not read either.
    if (row < 0) {
        rt::Dialogs::MsgBox("設定を選んでください", content());
        return;
    }
    if (MP_MwindowPrefSave(row))
        rt::Dialogs::MsgBox(PopupMenu14().List(row) + "に保存しました", content());
    else
        rt::Dialogs::MsgBox(PopupMenu14().List(row) + "を保存できませんでした", content());
}

// ------------------------------------------------------ saved window state

void DownloadWindowM::MP_ListSave() {
    // Only the value 1 turns the saving on; MP_ListRead makes the same test.
    if (!myglobal::Pref || myglobal::Pref->MDLwindowListSave != 1)
        return;
    const SettingsFolder::Resolution folder = SettingsFolder::Resolve();
    rt::CredentialStore& store = rt::CredentialStore::ForFolder(folder.Folder);
    // Column 3 holds each item's index, and collecting it row by row keeps the order of the list.
    std::vector<std::string> indexes;
    SelListBox& list = ListBox1();
    for (int row = 0; row < list.ListCount(); ++row)
        indexes.push_back(list.Cell(row, 3));
    MultiListFile::Header header;
    header.top = Top();
    header.left = Left();
    header.width = WindowWidthSave;
    header.height = WindowHeightSave;
    header.presetName = EditField1().Text();
    const std::string number = std::to_string(p_MDLwindowCount);
    // AfterSave follows only a successful save, so a failed one does not set off the steps meant
    // for a stored state.
    if (MultiListFile::Save(*this, header, indexes, number, folder, store))
        MultiListFile::AfterSave(number, this, folder, store);
}

void DownloadWindowM::MP_ListRead(const std::string& number) {
    if (!myglobal::Pref || myglobal::Pref->MDLwindowListSave != 1)
        return;
    // The open event numbers the window and makes its record store; it runs
    // before the state is laid over the defaults.
    EnsureOpen();
    SelListBox& list = ListBox1();
    // Hidden while rows are replaced one by one, and shown again at the end even if nothing could
    // be read.
    list.SetVisible(false);
    const SettingsFolder::Resolution folder = SettingsFolder::Resolve();
    rt::CredentialStore& store = rt::CredentialStore::ForFolder(folder.Folder);
    std::string text;
    std::map<std::string, std::string> passwords;
    if (MultiListFile::Read(number, folder, store, text, passwords)) {
        p_ListReadCheck = true;
        // Without this, selecting the saved preset's row in MP_PrefSet would load that preset over
        // the state just restored.
        p_PrefSetCheck = true;
        const MultiListFile::Restored restored = MultiListFile::Apply(*this, text, passwords);
        SetBounds(restored.header.left, restored.header.top, restored.header.width,
                  restored.header.height);
        appendCookies(restored.cookies);
        EditField1().SetText(restored.header.presetName);
        list.DeleteAllRows();
        for (const MultiListFile::Row& row : restored.rows) {
            // The columns are aligned once, before the first row goes in; an empty list is left
            // unaligned here.
            if (list.ListCount() == 0)
                queueGlue_.AlignColumns();
            // The order of the cells is fixed: the index has to land in column 3, where
            // MP_ListSave reads it.
            list.AddRow({row.url, row.size, row.statusText, row.index});
            // The queue is told every restored index, so that its label count does not lag behind
            // the rows.
            queue_.RaiseLabelCount(rt::Val(row.index));
            rt::yieldToLoop();
        }
        // Kept until this window has saved its own state.
        MultiListFile::MarkRestored(number, this);
        MP_PrefSet();
        p_PrefSetCheck = false;
    }
    list.SetVisible(true);
    MP_CountDisplay();
}
