#pragma once
#include "app/WindowPort.h"

#include <string>

namespace app {

// What the application's two log menu commands do with the log window.
class LogWindowPort : public WindowPort {
public:
    // The tab shown: 0 download history, 1 error log, 2 free text.
    virtual int Tab() const = 0;
    virtual void SetTab(int tab) = 0;
    virtual void SetErrorText(const std::string& text) = 0;
    // Empties the history list.
    virtual void DeleteAllRows() = 0;
    // Refill the history list from today's daily file, or from the backup
    // file.
    virtual void MP_LogRead() = 0;
    virtual void MP_LogRead2() = 0;
};

} // namespace app
