#pragma once
#include "forms/FormOwner.h"
#include "runtime/Dictionary.h"

#include <functional>
#include <string>

class QWidget;

namespace rt {
class DragItem;
}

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

// The URL extractor window (made at its first use): made without showing it;
// shown; given a drop; given a URL list (keys the URLs, values their
// referers).
void MakeExtractor();
void ShowExtractor();
void ExtractorDrop(rt::DragItem& item);
void ExtractorTakeURLList(const rt::URLDictionary& links);
// The web import dialog on its own, for `url`.
void ShowWebImportAlone(const std::string& url);

// A new scrap pad that takes the URLs (keys) of `links`.
void NewScrapWindow(const rt::URLDictionary& links);

// A form sender for the forms in `formsText` of the page at `pageAddress`,
// owned by `owner` (see forms::ui::OpenFormWindow).
void OpenFormWindow(QWidget* ownerWidget, const std::string& pageAddress,
                    const std::string& formsText, forms::FormOwner owner);

} // namespace app::windows
