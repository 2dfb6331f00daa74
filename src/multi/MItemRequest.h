#pragma once
#include "net/OwnFile.h"
#include "common/RandomProxy.h"
#include "runtime/FolderItem.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class DownloadSocket;
class ListInfoRecord;
class curlShell;
struct MultiWindowState;

// The request of one queued item of a multi-download window: every setting
// taken from the item's own record field when it has one, else from the
// window's settings or from Pref, brought into the engine's unit and form.
// Build reads; ApplyTo resets an engine and writes the settings into it; the
// window then starts the engine with Folder, ProxyHost, ProxyPort and
// Referer. An optional member left empty is not written, so the engine keeps
// its reset value.
struct MItemRequest {
    // The row text of the folder-creation popup for a rule number; nullopt
    // when the popup has no such row.
    using FolderRuleName = std::function<std::optional<std::string>(int row)>;

    // Item field #11 when present and not empty, else the window's folder
    // (p_DLFolder, or the folder chosen at the start while Pref.DLFolderCheck
    // is not 0). Invalid when no folder results.
    rt::FolderItem Folder;
    // The curl engine: the window's switch, or any ftp URL.
    bool UseCurl = false;
    // Empty host: no proxy.
    std::string ProxyHost;
    int ProxyPort = 0;
    // A proxy is asked for (the window's switch, or the item's own text) and
    // leads to none (an empty choice while switched on, or "ランダム" with no
    // line in "ProxyList"): the item fails with error 10 rather than connect
    // directly in its place. ProxyPort then holds ProxyTarget::kMissingPort,
    // which every engine refuses as well.
    bool ProxyMissing = false;
    std::string Referer;

    int DirectorySave = 0;
    std::string ScriptSelDLFolder;
    // False when the folder-creation rule names a popup row that does not
    // exist (a download-folder script gone since the item was set).
    bool FolderRuleKnown = true;
    double TimeOutSeconds = 0;
    double DownloadRestriction = 0;
    int RedirectKinsi = 0;
    int CommentCheck = 0;
    // Bytes; the socket engine only.
    double FileBufferSize = 0;
    std::vector<std::string> SetCookie;
    std::optional<std::string> UserAgent;
    // The credentials written: id and pass may stay unset when the
    // authorisation list has no entry, while the option is still written.
    std::optional<std::string> AuthorizationID;
    std::optional<std::string> AuthorizationPass;
    std::optional<int> AuthorizationOption;
    // The account comes from the saved accounts (the item has none of its
    // own): a redirect's target takes the one kept for it.
    bool SavedAccounts = false;
    std::optional<std::string> SaveName;
    bool KakuchoshiCheck = false;
    bool KakuchoshiHogo = false;
    bool ModifiedDateCheck = false;
    int SameFileName = 0;
    std::optional<std::string> CRCHash;
    std::optional<std::string> FormSendText;
    // KB per second; the curl engine only.
    std::optional<std::string> LimitSpeed;
    bool CustomHeaderCheck = false;
    std::array<bool, 8> CustomHeaderUse{};
    std::array<std::string, 8> CustomHeader{};
    // The socket engine only.
    bool HTTP11Check = false;
    bool HTTP11ZeroResume = false;
    // The item the download works for (OwnFile): its files are noted with
    // its key and claimed under its holder, which the window keeps.
    OwnFile::Owner Owner;

    static MItemRequest Build(const MultiWindowState& window, const ListInfoRecord& item,
                              const std::string& url, const FolderRuleName& folderRuleName,
                              int selectedFolderRule);

    // MP_Initialize, then every setting of that engine.
    void ApplyTo(DownloadSocket& socket) const;
    void ApplyTo(curlShell& shell) const;

    // The window's switch and choice, which its items without a proxy of
    // their own follow (myglobal::ItemProxy; the multi-download window's line
    // in the error log when "ランダム" finds its list unreadable).
    static myglobal::ProxySetting WindowProxySetting(const MultiWindowState& w);
    // The window's own proxy, for the page-source thread: the chosen one
    // while the window's switch is on, none while it is off; one switched on
    // that leads nowhere is missing.
    static myglobal::ProxyTarget WindowProxy(const MultiWindowState& w);
};
