#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The program's settings, one public member per setting, read and written by
// the rest of the program as `myglobal::Pref->Name`.
//
// A new object holds the values of creation (0, false, empty texts, empty
// lists, the fixed-size arrays sized and zeroed); these are not the first-run
// defaults, which SetDefaults() applies when no settings file is read. On/off
// switches are integers 1/0; eight of them are stored inverted (0 = on):
// HTTPlink, SameHostCheck, Kidou_MainWindow, RefererCheck, HrefCheck,
// SrcCheck, TokushuURLCheck and RenbanAddZero.
//
// The property table (PrefProperty.h) lists every member; the settings file
// reader and writer and the count check run from it. A member added here must
// be added there too.
class prefa {
public:
    prefa() = default;

    // The stated first-run values, set over the creation values before the
    // settings file is read: they stay for every setting the file does not
    // name, and for all of them on a first run. Does not touch the file
    // system (PrefFile::Read creates the first-run download folder).
    void SetDefaults();

    // The first-run download folder: "Brackenmoore Downloads" in the user's
    // documents folder (absolute path, no trailing "/").
    static std::string FirstRunDownloadFolder();

    // --- Link extraction, extractor and intake ---
    int32_t Chofuku = 0;
    int32_t Tuika = 0;
    int32_t HTTPlink = 0;
    int32_t HTTPSLink = 0;
    int32_t FTPlink = 0;
    int32_t mailtoLink = 0;
    int32_t HrefCheck = 0;
    int32_t SrcCheck = 0;
    int32_t TokushuURLCheck = 0;
    int32_t SameHostCheck = 0;
    int32_t LinkChosa = 0;
    int32_t Kaisou = 0;
    int32_t ExTimeOut = 0;
    int32_t ExRetry = 0;
    int32_t AutoAddDLlist = 0;
    int32_t DLlistAddWindow = 0;
    int32_t RefererSet = 0;
    int32_t Windowhihyouji = 0;
    int32_t ClickableURL = 0;
    std::string URLsave;
    // [0] the switch, [1] the filter set number (-1 none).
    std::array<int32_t, 2> FilterLink{};
    std::array<int32_t, 2> FilterPickUp{};
    int32_t ClipboardURL = 0;
    int32_t ClipboardFilterIndex = 0;
    int32_t QBLKFilterIndex = 0;
    int32_t QuickURLFilter = 0;
    int32_t QuickURLFilterNo = 0;
    std::array<std::string, 2> Filter_Text{};
    std::array<int32_t, 2> Filter_TextCheck{};
    int32_t URLListSave = 0;
    int32_t ToolbarText = 0;
    int32_t Renbantenkai = 0;
    int32_t RenbanAddZero = 0;

    // --- Downloads ---
    int32_t AutoDL = 0;
    int32_t Retry = 0;
    int32_t ReTryTimerTicks = 0; // milliseconds
    int32_t ListEndRetry = 0;
    int32_t TimeOut = 0; // seconds
    int32_t DLFolderCheck = 0;
    std::string DLFolder;
    int32_t DLFolderListNo = 0;
    int32_t DirectoryDownload = 0;
    int32_t GuessFileName = 0;
    int32_t ModifiedDate = 0;
    int32_t KakuchoshiSuisoku = 0;
    int32_t KakuchoshiHogo = 0;
    int32_t AppLaunch = 0;
    std::string AppLaunchPath;
    int32_t DLendWindowClose = 0;
    int32_t FileComment = 0;
    int32_t CompleteFolderOpen = 0;
    int32_t CompleteSound = 0;
    int32_t DLendDelete = 0;
    int32_t OneItemCompleteDelete = 0;
    int32_t cURLengine = 0;
    int32_t bunkatuDL = 0;
    double DownloadSize = 0; // bytes
    int32_t RedirectCheck = 0;
    double DownloadBufferSize = 0; // KB
    int32_t MaxDownload = 0;
    int32_t SameFileName = 0;
    int32_t HTTP11Connection = 0;
    int32_t ZeroResume = 0;
    int32_t LimitSpeedCheck = 0;
    std::string LimitSpeed; // KB/s as text
    int32_t DownloadInterval = 0;
    int32_t BunkatsuMaeCheck = 0;
    int32_t WindowCookieClear = 0;
    int32_t MDErrorLogPrint = 0;
    int32_t DownloadwindowMkeika = 0;
    int32_t MDLwindowListSave = 0;
    int32_t SDLwindowListSave = 0;
    int32_t WindowListPanelOpen = 0;
    int32_t URLEncodeCheck = 0;

    // --- Requests: authorisation, proxy, referer, user agent, headers ---
    int32_t AuthorizationCheck = 0;
    int32_t AuthorizationOption = 0;
    std::string AuthorizationName;
    std::string AuthorizationID;
    // Kept in the credential store, never in the settings file.
    std::string AuthorizationPass;
    // "prefix TAB ID TAB password" per entry; kept in its own file.
    std::vector<std::string> AuthorizationList;
    int32_t ProxyCheck = 0;
    int32_t ProxyListNo = 0;
    std::string Proxy;
    int32_t ProxyPort = 0;
    int32_t RefererCheck = 0;
    int32_t RefererSelect = 0;
    int32_t RefererListNo = 0;
    std::string Referer;
    int32_t UserAgentCheck = 0;
    std::string UserAgent;
    int32_t CustomHeaderCheck = 0;
    int32_t CustomHeaderSelect = 0;
    // Slots 0 to 7 of the loaded header set; rebuilt at every start.
    std::array<std::string, 8> CustomHeader{};
    std::array<int32_t, 8> CustomHeaderUse{};

    // --- Start-up and system ---
    int32_t Kidou_MainWindow = 0;
    int32_t Kidou_SpeedDownloadWindow = 0;
    int32_t Kidou_DownloadWindow = 0;
    int32_t kidou_DropWindow = 0;
    int32_t KidouLink = 0;
    int32_t DefaultBrowser = 0;
    int32_t DropWindowForm = 0;
    int32_t DropNewOpenWindow = 0;
    int32_t DropWindowCheck = 0;
    int32_t QBLKDLtoroku = 0;

    // --- Scripts and URL translation ---
    // One entry per loaded script file (its whole text); filled at every
    // start by the script loader.
    std::vector<std::string> ScriptDLtouroku;
    std::vector<std::string> ScriptReload;
    std::vector<std::string> ScriptDLFolder;
    std::vector<std::string> ScriptReferer;
    std::vector<std::string> ScriptExtractor;
    std::vector<std::string> ScriptMainExtractor;
    std::string ScriptSelDLtouroku;
    std::string ScriptSelReload;
    std::string ScriptSelDLFolder;
    std::string ScriptSelReferer;
    std::string ScriptSelExtractor;
    std::string ScriptSelMainExtractor;
    int32_t ScriptDLtourokuCheck = 0;
    int32_t ScriptReloadCheck = 0;
    int32_t ScriptExtractorCheck = 0;
    int32_t ScriptMainExtractorCheck = 0;
    int32_t URLTranslation = 0;
    int32_t URLTranslationTiming = 0;
    int32_t Debug = 0;
    bool DebugHTTPLog = false;
    // One row per translation script: column 0 the file name, columns 1 to
    // 10 its stages.
    std::vector<std::array<std::string, 11>> ScriptURLTranslation;

    // --- Logs ---
    int32_t ErrorLogCheck = 0;
    int32_t Log_kiroku = 0;
    int32_t Log_hozon = 0;
    std::string DownloadRirekiFolder;

    // --- Window bounds (pixels; a width below 1 means none stored) ---
    int32_t MainWindowLeft = 0;
    int32_t MainWindowTop = 0;
    int32_t MainWindowWidth = 0;
    int32_t MainWindowHeight = 0;
    int32_t DownloadWindowLeft = 0;
    int32_t DownloadWindowTop = 0;
    int32_t DownloadWindowWidth = 0;
    int32_t DownloadWindowHeight = 0;
    int32_t DownloadWindowMLeft = 0;
    int32_t DownloadWindowMTop = 0;
    int32_t DownloadWindowMWidth = 0;
    int32_t DownloadWindowMHeight = 0;
    int32_t DropWindowLeft = 0;
    int32_t DropWindowTop = 0;
    int32_t DropWindowWidth = 0;
    int32_t DropWindowHeight = 0;
    int32_t QBLKwindowLeft = 0;
    int32_t QBLKwindowTop = 0;
    int32_t QBLKwindowWidth = 0;
    int32_t QBLKwindowHeight = 0;
    int32_t ScrapWindowLeft = 0;
    int32_t ScrapWindowTop = 0;
    int32_t ScrapWindowWidth = 0;
    int32_t ScrapWindowHeight = 0;
    int32_t LogwindowLeft = 0;
    int32_t LogwindowTop = 0;
    int32_t LogwindowWidth = 0;
    int32_t LogwindowHeight = 0;
    int32_t ScriptWindowLeft = 0;
    int32_t ScriptWindowTop = 0;
    int32_t ScriptWindowWidth = 0;
    int32_t ScriptWindowHeight = 0;

    // --- Kept for the file only; nothing in the program reads them ---
    std::string ClipboardURLFilter;
    std::string Filter;
    int32_t FilterListNo = 0;
    int32_t FilterNO = 0;
    std::string Filter_Text_Link;
    int32_t Kakucho = 0;
    std::string YouTubeFileName;
};
