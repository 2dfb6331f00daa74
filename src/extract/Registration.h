#pragma once
#include "runtime/Dictionary.h"

#include <functional>
#include <string>
#include <vector>

// A download window as the URL extractor's registration reaches it. Once the
// window has closed, every call throws std::runtime_error.
class TourokuWindow {
public:
    virtual ~TourokuWindow() = default;
    // Rows of its queue list (ListBox1).
    virtual int QueueRows() const = 0;
    // p_Label: the stamp of the extractor list that registration created it
    // for (0 for a window it did not create).
    virtual double Label() const = 0;
    // MP_ReadDownloadList(text, referer, translateNow False); the
    // multi-download window's noAutoStart True.
    virtual void ReadDownloadList(const std::string& text, const std::string& referer) = 0;
    virtual void Show() = 0;
    // p_DownloadStartCheck.
    virtual bool DownloadStarted() const = 0;
    // The single-download window's MP_StartPush; the multi-download window's
    // AutoStartTimer armed once.
    virtual void AutoStart() = 0;
};

// The download windows of one kind: the start-up window and the registry of
// windows registration created (g_DownloaderS / g_DownloaderM).
class TourokuWindows {
public:
    virtual ~TourokuWindows() = default;
    // App.Downloader (App.DownloaderM) while it is open; nullptr otherwise.
    virtual TourokuWindow* StartupWindow() = 0;
    virtual int RegistryCount() const = 0;
    // nullptr for an empty entry.
    virtual TourokuWindow* RegistryAt(int i) = 0;
    // A new window of the kind, opened, stamped with label, marked to keep
    // its bounds when firstSetup, stored in entry i (i == RegistryCount():
    // appended).
    virtual TourokuWindow* Create(double label, bool firstSetup, int entry) = 0;
    // g_FirstOpenCheckS / g_FirstOpenCheckM.
    virtual bool& FirstOpenFlag() = 0;
};

namespace Registration {

// MP_DLURLTouroku: moves pending into pending2, picks the target window of
// the kind (single when exactly one of Pref.DLlistAddWindow != 0 and the
// Command key holds), hands it every entry of pending2 with its page of
// origin as referer (Pref.RefererSet 1), giving the event loop a turn after
// each, shows it and starts it when Pref.AutoDL is 1 and it is idle. Both
// lists are empty afterwards, also when a step failed (the failure, a target
// that closed meanwhile among them, is rethrown for the "登録エラー" message),
// so a later registration never hands the same entries over again.
TourokuWindow* MP_DLURLTouroku(std::vector<std::string>& pending,
                               std::vector<std::string>& pending2, const rt::URLDictionary& links,
                               double label, bool commandKey, TourokuWindows& single,
                               TourokuWindows& multi);

// Raised after each entry MP_DLURLTouroku handed over; tests hold the
// registering thread there.
inline std::function<void()> EntryHandedOver;

// The referer that registration gives entry: field 1 of its link origin
// value while Pref.RefererSet is 1 and links holds it, else "".
std::string Referer(const std::string& entry, const rt::URLDictionary& links);

} // namespace Registration
