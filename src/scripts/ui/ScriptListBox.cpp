/*
 * Prepares a listbox to hold scripts and refills it, keeping each script's data in its row.
 */
#include "scripts/ui/ScriptListBox.h"

#include "runtime/Thread.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/Listbox.h"

namespace ScriptListBox {

void Setup(rt::Listbox& list) {
    list.SetColumnCount(5);
    list.SetColumnWidths("*,0,0,0,0");
    list.SetDefaultRowHeight(16);
    list.CellBackgroundPaint = [&list](rt::Graphics& g, int row, int) {
        list.FillStripe(g, row);
        return false;
    };
}

void Fill(rt::Listbox& list, const std::vector<ScriptListRow>& rows) {
    // Old rows go first, so a second fill replaces the list instead of adding to it.
    list.DeleteAllRows();
    for (const ScriptListRow& r : rows) {
        list.AddRow({r.title, r.help, r.declaration, r.fileName, std::string()});
        rt::yieldToLoop();
    }
}

} // namespace ScriptListBox
