#pragma once
#include "forms/FormOwner.h"
#include "runtime/Dictionary.h"

#include <functional>
#include <string>

class QWidget;

// How a window reaches a window of another subsystem without knowing it: the
// application's window side opens or finds the window. A window includes
// this instead of the other window's header.
namespace app::windows {

// Shows the preferences window (made at its first use), at tab page `tab`
// when it is 0 or more.
void ShowPreferences(int tab = -1);
// The preferences window, when it has been made, follows the custom header
// sets: reloads them after a change, or renumbers its chosen sets.
void CustomHeadersChanged();
void CustomHeadersRenumbered(const std::function<int(int)>& renumber);

// A new scrap pad that takes the URLs (keys) of `links`.
void NewScrapWindow(const rt::URLDictionary& links);

// A form sender for the forms in `formsText` of the page at `pageAddress`,
// owned by `owner` (see forms::ui::OpenFormWindow).
void OpenFormWindow(QWidget* ownerWidget, const std::string& pageAddress,
                    const std::string& formsText, forms::FormOwner owner);

} // namespace app::windows
