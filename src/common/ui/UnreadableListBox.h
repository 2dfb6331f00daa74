#pragma once
#include <string>
#include <vector>

class QWidget;

// A list file of the settings folder that is there but cannot be read (its
// permissions, a folder in its place, bytes that are not text): the window
// that lists it shows it empty and saves no change to it, so that the empty
// list never replaces the entries the file holds, until the file is mended
// and the window opened again. These say so in a caution box over `parent`;
// `window` names the window to open again ("設定" for the preferences).
namespace UnreadableListBox {

// At the opening: the files that could not be read.
void Opened(const std::vector<std::string>& names, const std::string& window, QWidget* parent);
// At a change to the list of the file `name`, which is not saved.
void Refused(const std::string& name, const std::string& window, QWidget* parent);

} // namespace UnreadableListBox
