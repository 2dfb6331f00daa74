#pragma once
#include "runtime/Dictionary.h"

#include <string>
#include <vector>

class prefa;
class DownloadWindow;
class DownloadWindowM;
class Thread2;
class Thread3;
namespace rt {
class Timer;
}

// The program's module-wide state, shared by every subsystem on the one event
// loop (no locks). Windows of later subsystems add their registries here.
namespace myglobal {

// The one settings object, created at start-up before the settings file is
// read and present until quit. Tests install their own (see ScopedPref).
inline prefa* Pref = nullptr;

// The program's line break: one CR. Every intake of outside text normalises
// CR, LF and CR LF to it.
inline const std::string CL = "\r";

// The local offset from GMT in whole seconds, east positive, taken once at
// start-up.
inline double g_GMTseconds = 0;

// The run's error log (lines ending in CL), kept in memory only.
inline std::string g_ErrorLog;

// True while the log window is open; writers test it so that logging never
// creates the window.
inline bool g_LogwindowCheck = false;

// The extractor's cookie jar: origin URL, Chr(1), Set-Cookie text.
inline std::vector<std::string> g_Cookie;

// Extraction run flag and web-extraction flag.
inline bool g_stop = false;
inline bool g_webget = false;

// Plain-text list-up scan position.
inline double urllistupcount = 0;

// Single-instance windows that are open.
inline bool g_MainWindowCheck = false;
inline bool g_QBLKwindowCheck = false;
// [0] the first drop palette open, [1] the second.
inline bool g_DropWindowCheck[2] = {false, false};

// The first download window of each kind in a run records its bounds.
inline bool g_FirstOpenCheckS = false;
inline bool g_FirstOpenCheckM = false;

// Raised by each download window's Open, never lowered.
inline int g_SDLwindowCount = 0;
inline int g_MDLwindowCount = 0;

// MD5 of the last clipboard URL text seen by the clipboard watcher.
inline std::string g_SaveClipboardURLhash;

// The download window of each kind opened or activated last; each window sets
// its own in its Open and Activate and clears it in its close when it still
// names that window.
inline DownloadWindow* g_ActiveDWindowS = nullptr;
inline DownloadWindowM* g_ActiveDWindowM = nullptr;
// The windows the clipboard watcher created for itself; cleared by their
// close.
inline DownloadWindow* g_ClipBoardDLwindow = nullptr;
inline DownloadWindowM* g_ClipBoardDLwindowM = nullptr;
// The windows the URL extractor's registration created: a closing window's
// entries become nullptr (MG_DownloadWindowS_Nil / _M_Nil), and empty entries
// are reused, so the lists never shrink. Each starts with one empty entry.
inline std::vector<DownloadWindow*> g_DownloaderS{nullptr};
inline std::vector<DownloadWindowM*> g_DownloaderM{nullptr};

// The crawler thread of the current web extraction and its current step.
inline Thread2* g_LinkThread = nullptr;
inline Thread3* g_URLThread = nullptr;
// The two crawl level dictionaries: link URL to link origin value.
inline rt::URLDictionary g_itijiURLhozon0;
inline rt::URLDictionary g_itijiURLhozon1;

// The one clipboard watcher, from start-up to quit (owned by App); nullptr
// while the program has none.
inline rt::Timer* g_ClipboardTimer = nullptr;

} // namespace myglobal
