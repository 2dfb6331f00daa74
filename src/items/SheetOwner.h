#pragma once
#include "common/RandomProxy.h"
#include "items/SheetValues.h"

#include <functional>
#include <string>
#include <vector>

namespace items {

// The download window an item settings sheet was opened over, as the sheet
// sees it. Each download window gives its sheet one of these; the sheet
// knows no download window.
class SheetOwner {
public:
    virtual ~SheetOwner() = default;

    // The multi-download window: its sheet checks the retry fields too.
    virtual bool Multi() const = 0;
    // Writes the confirmed sheet's values into the chosen items through the
    // window's write-back target. "" when written (or when there was nothing
    // to write); otherwise the message the sheet shows, and nothing was
    // written. `check`: see WriteBack::Run.
    virtual std::string Write(const SheetValues& values,
                              const std::function<std::string()>& check = {}) = 0;
    // The cookie tool's "set for every item": entries of origin URL, Chr(1)
    // and cookie text become the window's cookies.
    virtual void SetCookies(const std::vector<std::string>& entries) = 0;
    // The proxy setting that the window's items follow when they hold none
    // of their own, as it stands now.
    virtual myglobal::ProxySetting ItemsProxy() const = 0;
};

} // namespace items
