// The menu bar's commands while the scrap pad is in front: copy, URL copy,
// paste, select all, delete selected, delete all and the list export, their
// enabling, and the list's "全削除" button.

#include "intake/ui/ScrapWindow.h"

#include "base/myglobal.h"
#include "extract/ListSave.h"
#include "runtime/Thread.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/MenuItem.h"

// Whether the window that owns the menus at this moment is this one. The enabling and the export
// both test it.
bool ScrapWindow::isFront() const {
    return rt::MenuWindow() == this;
}

// Only ever switches items on: an item whose condition fails is left as it was, not switched off.
// There may be no current menu bar, and an item missing from the bar is skipped.
void ScrapWindow::Event_EnableMenuItems() {
    rt::MenuBar* bar = rt::MenuBar::Current();
    if (!bar || !isFront())
        return;
    auto enable = [bar](const char* name) {
        if (rt::MenuItem* item = bar->Item(name))
            item->SetEnabled(true);
    };
    enable("EditPaste");
    SelListBox& list = ListBox1();
    // Paste is enabled before this test, so that an empty list can still take text. The commands
    // below need rows to work on.
    if (list.ListCount() == 0 || !list.ForcusCheck)
        return;
    enable("menu_All");
    enable("menu_del");
    enable("menu_URLListExport");
    enable("menu_SelDel");
    // Both copy commands put exactly this text on the clipboard, so an empty one would replace the
    // clipboard's content with nothing.
    if (!list.Text().empty()) {
        enable("EditCopy");
        enable("menu_urlcopy");
    }
}

bool ScrapWindow::_EditCopy_Action() {
    if (!ListBox1().ForcusCheck)
        return false;
    rt::Clipboard().SetText(ListBox1().Text());
    return false;
}

bool ScrapWindow::_menu_urlcopy_Action() {
    rt::Clipboard().SetText(ListBox1().Text());
    return false;
}

bool ScrapWindow::_EditPaste_Action() {
    if (!ListBox1().ForcusCheck)
        return false;
    const std::string text = rt::Clipboard().Text();
    if (text.empty())
        return false;
    // A long text, or one that comes while an earlier intake is still read, is queued for the
    // reading thread, so the rows may not be in the list yet when this returns.
    takeText(text);
    return true;
}

bool ScrapWindow::_menu_All_Action() {
    SelListBox& list = ListBox1();
    if (!list.ForcusCheck)
        return false;
    // The count is asked again at each turn, because the yield lets other events add or remove
    // rows meanwhile.
    for (int r = 0; r < list.ListCount(); ++r) {
        list.SetSelected(r, true);
        rt::yieldToLoop();
    }
    return false;
}

bool ScrapWindow::_menu_SelDel_Action() {
    MP_SelDelete();
    return false;
}

bool ScrapWindow::_menu_del_Action() {
    ListBox1().DeleteAllRows();
    // Removing the rows here does not go through MP_SelDelete, which prints the count itself, so
    // the label has to be refreshed separately.
    MP_ListCountPrint();
    return false;
}

void ScrapWindow::BevelButton10_Action() {
    if (ListBox1().ListCount() == 0)
        return;
    ListBox1().DeleteAllRows();
    MP_ListCountPrint();
}

bool ScrapWindow::_menu_URLListExport_Action() {
    if (!isFront())
        return false;
    // The rows are copied before the dialog opens: what is written is the list as it stood when
    // the command was chosen.
    const std::vector<std::string> rows = Rows();
    if (rows.empty())
        return false;
    // No file comes back when the dialog is cancelled; then nothing is written and nothing is
    // reported.
    const std::optional<rt::FolderItem> file =
        rt::Dialogs::GetSaveFile(myglobal::kListSavePrompt, myglobal::kListSaveSuggestedName,
                                 myglobal::MG_ListSaveFolder().AbsolutePath(), content());
    // A list the user believes saved must be: a failed write is said.
    if (file && !myglobal::MG_hozon(rows, *file))
        rt::Dialogs::MsgBox("URLリストを保存できませんでした", content());
    return false;
}
