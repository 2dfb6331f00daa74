#pragma once
#include "items/SheetFill.h"
#include "items/SheetOwner.h"

#include <memory>

namespace rt {
class Window;
}

namespace app {

// How a download window opens the item settings sheet over itself, without
// knowing the sheet: a new sheet for `owner`, filled with `fill`
// (`withRetries` false disables the retry fields), is put into `holder` (the
// window's p_ItemInfoWindow, which lets a sheet shown before go) and then
// shown as a sheet of `over`.
void OpenItemSheet(rt::Window& over, std::unique_ptr<rt::Window>& holder,
                   std::unique_ptr<items::SheetOwner> owner, const items::SheetFill& fill,
                   bool withRetries);

} // namespace app
