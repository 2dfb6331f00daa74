#pragma once
#include "runtime/Dictionary.h"
#include "runtime/FolderItem.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The multi-download window's own state: its settings copy, its queue flags
// and one element per download slot in each per-slot array. The window
// (DownloadWindowM) derives from it; code that needs no control takes a
// MultiWindowState& and runs without a window.
//
// Every member starts at its zero value; the window's open event fills the
// settings from Pref, a preset or a saved window state.
struct MultiWindowState {
    static constexpr int kSlots = 10;
    template <typename T> using PerSlot = std::array<T, kSlots>;

    // Per slot: the socket reported the file complete, so its next Error
    // finishes the item.
    PerSlot<bool> p_DownloadComplete{};
    // The queue is running.
    bool p_DownloadStartCheck = false;
    // Per slot: item number (field #3) of the item the slot works on.
    PerSlot<double> p_ListLabel{};
    // The item number the next added item receives.
    double LabelCount = 0;
    int32_t p_DownloadCompleteCount = 0;
    bool p_AllDownloadComplete = false;
    PerSlot<bool> p_DownloadStopCheck{};
    // Highest slot index in use: the row of PopupMenu1 (0 = one slot).
    int32_t p_MaxDownload = 0;
    int32_t p_CompleteFolderOpen = 0;
    int32_t p_CompleteSound = 0;
    int32_t p_DLendDelete = 0;
    std::string p_DLFolder;
    std::string p_Proxy;
    int32_t p_Retry = 0;
    int32_t p_ProxyCheck = 0;
    int32_t p_RefererCheck = 0;
    std::string p_Referer;
    // Set at the end of the open event.
    bool p_ReadcheckPref = false;
    int32_t p_DirectoryDownload = 0;
    rt::FolderItem p_DLselectFolder;
    PerSlot<double> p_SpeedTicks{};
    PerSlot<double> p_SpeedResumeSize{};
    // This window stores its bounds in Pref when it closes.
    bool p_FirstSetupCheck = false;
    // Rows of the queue list are being dragged.
    bool p_DragCheck = false;
    double p_ReTryTimerTicks = 0;
    // The list-page size remembered for Pref and the saved window state.
    int32_t WindowHeightSave = 0;
    PerSlot<bool> p_DLSocketWorkCheck{};
    // Cookie entries: origin URL, Chr(1), Set-Cookie text.
    std::vector<std::string> p_SetCookie;
    int32_t p_TimeOut = 0;
    int32_t WindowWidthSave = 0;
    int32_t p_UserAgentCheck = 0;
    std::string p_UserAgent;
    double p_DownloadSize = 0;
    int32_t p_RedirectCheck = 0;
    int32_t p_FileComment = 0;
    PerSlot<std::string> p_PrintDownloadSize{};
    double p_DownloadBufferSize = 0;
    // The item records, keyed "<item number>#<field>".
    rt::Dictionary p_ListInfo;
    int32_t p_DownloadwindowMkeika = 0;
    int32_t p_SameFileName = 0;
    int32_t p_OneItemCompleteDelete = 0;
    int32_t p_ProxyListNo = 0;
    int32_t p_RefererSelect = 0;
    int32_t p_RefererListNo = 0;
    // True while a preset or a saved state is loaded into the settings page.
    bool p_PrefSetCheck = false;
    int32_t p_cURLengine = 0;
    PerSlot<bool> p_DownloadCRCComplete{};
    // This window's number, from g_MDLwindowCount at open.
    int32_t p_MDLwindowCount = 0;
    // The window is being filled from a saved window state.
    bool p_ListReadCheck = false;
    std::string p_DLprefNo;
    int32_t p_DLendWindowClose = 0;
    int32_t p_ListEndRetry = 0;
    std::string p_AppLaunchPath;
    int32_t p_AppLaunch = 0;
    int32_t p_ModifiedDate = 0;
    int32_t p_KakuchoshiHogo = 0;
    int32_t p_KakuchoshiSuisoku = 0;
};
