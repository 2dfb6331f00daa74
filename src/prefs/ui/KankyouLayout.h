#pragma once
#include "runtime/ui/ControlTable.h"

#include <memory>
#include <span>
#include <vector>

namespace prefs_ui {

// The control inventory of the preferences window as data: one row per
// control in creation order, read by BuildControls. The rows are the
// runtime's control table rows ("P1" to "P10" name a page of TabPanel1).
using Kind = rt::ControlKind;
using ControlSpec = rt::ControlRow;
using enum rt::ControlFlag;

std::span<const ControlSpec> KankyouControls();

// Creates every control of the table on `window`, each named by its row, and
// hands them over in creation order. The tab panel comes first; a control's
// parent always precedes it.
std::vector<std::unique_ptr<rt::Control>> BuildControls(rt::Window& window,
                                                        std::span<const ControlSpec> specs);

} // namespace prefs_ui
