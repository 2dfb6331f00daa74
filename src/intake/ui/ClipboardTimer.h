#pragma once
#include "runtime/Timer.h"

#include <functional>
#include <string>

// The clipboard URL watcher: a timer that, while Pref.ClipboardURL is 1,
// looks at the clipboard at each tick and registers a newly copied URL into
// a download window (intake::ClipboardWatch says which texts count). The
// target is the start-up window of the kind while it is open, else the
// watcher's own window (g_ClipBoardDLwindowM / g_ClipBoardDLwindow), made on
// first need and reused until the user closes it.
//
// The application holds it as an rt::Timer, so it adds no member and no
// virtual function to the timer it is.
class ClipboardTimer : public rt::Timer {
public:
    ClipboardTimer();

    // One look at the clipboard.
    void Event_Action();
    // Registers url into a multi-download window (multi) or a single-download
    // window, and starts its queue when Pref.AutoDL is 1.
    void MP_DLURLTouroku(bool multi, const std::string& url);

    // Where a clipboard URL goes; unset, to MP_DLURLTouroku. Tests record
    // here.
    static inline std::function<void(bool multi, const std::string& url)> Registrar;
};
