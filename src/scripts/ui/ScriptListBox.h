#pragma once
#include "scripts/ScriptList.h"

#include <vector>

namespace rt {
class Listbox;
}

// The script list of the script settings windows: five columns of which only
// the first shows (title; then help, option declaration and file name, read
// by the option panel; the fifth stays empty), odd rows tinted.
namespace ScriptListBox {

enum Column { Title = 0, Help = 1, Declaration = 2, FileName = 3 };

// Columns, widths and the striping.
void Setup(rt::Listbox& list);
// Replaces the rows; no row is selected afterwards.
void Fill(rt::Listbox& list, const std::vector<ScriptListRow>& rows);

} // namespace ScriptListBox
