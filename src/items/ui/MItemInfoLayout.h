#pragma once
#include "runtime/ui/ControlTable.h"

#include <memory>
#include <span>
#include <vector>

// The item settings sheet's control inventory: one row per control in
// creation order (window coordinates, as every layout of the program).
namespace items::layout {

// The rows are the runtime's control table rows; the sheet's own classes
// (allEditfield for Edit, SelListBox for List) are made by the builder's hook.
using Kind = rt::ControlKind;
using Spec = rt::ControlRow;
using enum rt::ControlFlag;

std::span<const Spec> Controls();

// Makes every control of the table on `window`, named by its row.
std::vector<std::unique_ptr<rt::Control>> Build(rt::Window& window);

} // namespace items::layout
