/*
 * Makes, fills and shows an item settings sheet, leaving its ownership with the caller's holder.
 */
#include "app/ui/ItemSheetOpener.h"

#include "items/ui/MItemInfoWindow.h"

#include <utility>

namespace app {

void OpenItemSheet(rt::Window& over, std::unique_ptr<rt::Window>& holder,
                   std::unique_ptr<items::SheetOwner> owner, const items::SheetFill& fill,
                   bool withRetries) {
    auto sheet = std::make_unique<MItemInfoWindow>();
    sheet->p_Owner = std::move(owner);
    sheet->Fill(fill, withRetries);
    // Taken before the move, which leaves `sheet` empty; the object itself stays where it is.
    MItemInfoWindow& shown = *sheet;
    holder = std::move(sheet);
    shown.ShowWithin(over);
}

} // namespace app
