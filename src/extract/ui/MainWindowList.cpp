// The URL list of the extractor window: stripes, the context menu, keys,
// selection follow-up, deletion, copying, the menu items it answers and
// enables, and the saved list "URLlist.txt" with its confirmation.

#include "extract/ui/MainWindow.h"

#include "base/myglobal.h"
#include "common/ui/MG_EditMenu.h"
#include "extract/LinkStore.h"
#include "extract/ListRunEnd.h"
#include "extract/ListSave.h"
#include "extract/URLListFile.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/MenuItem.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"

using myglobal::Pref;

// Reads, changes and saves the rows of the extractor's list, taking ListBox1 itself as the current
// state of the list. Clicks, keys and menu commands end in a few row operations: remove the
// selected rows, clear, select or copy; saving and confirming work on a copy of the rows taken by
// Rows(). While p_menuActionCheck is set, ListBox1_Change does nothing, and while myglobal::g_stop
// is set it leaves the selection-dependent buttons alone. The link store's g_zenlink is passed
// along with the rows when the list is saved, read back or confirmed.
std::vector<std::string> MainWindow::Rows() const {
    std::vector<std::string> rows;
    const SelListBox& list = ListBox1();
    const int n = list.ListCount();
    rows.reserve(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r)
        rows.push_back(list.List(r));
    return rows;
}

bool MainWindow::ListBox1_CellBackgroundPaint(rt::Graphics& g, int row, int) {
    ListBox1().FillStripe(g, row);
    return false;
}

// The texts double as command names: ContextualMenu1_Action compares against the same strings, so
// a label must be changed in both places. "-" is a marker that ListBox1_MouseDown turns into a
// separator. A list of three rows with none selected gives "全て削除", "-" and "全てを選択"; an empty list
// gives nothing, and then no menu opens.
std::vector<std::string> MainWindow::ContextMenuRows() const {
    std::vector<std::string> rows;
    const SelListBox& list = ListBox1();
    const int current = list.ListIndex();
    // The index is tested first so that Selected is not asked about a negative row.
    if (current >= 0 && list.Selected(current))
        rows.push_back("選択項目削除");
    if (list.ListCount() > 0) {
        rows.push_back("全て削除");
        rows.push_back("-");
        rows.push_back("全てを選択");
    }
    return rows;
}

bool MainWindow::ListBox1_MouseDown(int x, int y) {
    if (!myglobal::IsContextualClick())
        return false;
    // The menu object is a member used again for each click, so the rows of the previous click
    // have to go first.
    contextualMenu1_.DeleteAllRows();
    for (const std::string& row : ContextMenuRows()) {
        if (row == "-")
            contextualMenu1_.AddSeparator();
        else
            contextualMenu1_.AddRow(row);
    }
    // The chosen row arrives in ContextualMenu1_Action.
    if (contextualMenu1_.Count() > 0)
        contextualMenu1_.Open(x, y, ListBox1().widget());
    return true;
}

void MainWindow::ContextualMenu1_Action(const std::string& item) {
    SelListBox& list = ListBox1();
    if (item == "選択項目削除") {
        MP_SelDelete();
    } else if (item == "全て削除") {
        list.DeleteAllRows();
        EditField1().SetText("");
        mesop_textsyokika();
        SetTitle("UR抽出");
        StaticText2().SetText(ExtractorList::CountLabel(0));
        list.Refresh();
        MP_Label();
    } else if (item == "全てを選択") {
        for (int r = 0; r < list.ListCount(); ++r)
            list.SetSelected(r, true);
    }
}

bool MainWindow::ListBox1_KeyDown(const std::string& key) {
    SelListBox& list = ListBox1();
    // "\x03" is the Enter key of the numeric pad, "\r" is Return.
    if (key == "\x03" || key == "\r") {
        MP_Download();
        return true;
    }
    if (key == "\x08") {
        // The index moves on only past a row that stays, because a removal shifts the following
        // rows up by one. With A, B and C where A and B are selected, A goes at 0, B is now at 0
        // and goes too, then C at 0 is kept and the loop ends at 1.
        for (int r = 0; r < list.ListCount();) {
            if (list.Selected(r))
                list.RemoveRow(r);
            else
                ++r;
        }
        list.Refresh();
        return true;
    }
    // The comparison ignores case, so Command-A also works with Caps Lock on; without the Command
    // key the letter falls through.
    if (rt::EqualsCI(key, "a") && rt::Keyboard::AsyncCommandKey()) {
        for (int r = 0; r < list.ListCount(); ++r)
            list.SetSelected(r, true);
        return false;
    }
    return false;
}

void MainWindow::ListBox1_DoubleClick() {
    const std::string text = ListBox1().Text();
    if (!text.empty())
        ShowURL(text);
}

// One text item per selected row, in list order, so that a receiver gets the
// URLs apart rather than joined into one text.
bool MainWindow::ListBox1_DragRow(rt::DragItem& item, int) {
    SelListBox& list = ListBox1();
    // Taken once, so that rows added while the loop yields do not lengthen the drag; the second
    // bound in the loop covers rows that go.
    const int count = list.ListCount();
    // Rows may go while the loop yields; a row no longer there is not read.
    for (int row = 0; row < count && row < list.ListCount(); ++row) {
        if (list.Selected(row))
            item.AddText(list.List(row));
        rt::yieldToLoop();
    }
    return true;
}

void MainWindow::ListBox1_Change() {
    if (p_menuActionCheck)
        return;
    SelListBox& list = ListBox1();
    // g_stop is raised when a list-up is started and cleared by AbortRun. In between, the buttons
    // that depend on the selection stay as they are, while the save button and the count below
    // still follow the list.
    if (!myglobal::g_stop) {
        if (list.SelCount() == 0) {
            BevelButton7().SetCaption("削除");
            BevelButton6().SetEnabled(false);
            BevelButton6().SetCaption("URLサーチ");
            RadioButton1().SetValue(true);
            RadioButton2().SetValue(false);
            // Nothing to show in the browser without a row.
            BevelButton8().SetEnabled(false);
        } else {
            // The caption tells which branch of MP_ListDelete a click will take: "項目削除" removes
            // the selected rows, "削除" clears the whole list.
            BevelButton7().SetCaption("項目削除");
            BevelButton6().SetEnabled(true);
            BevelButton6().SetCaption("語句サーチ");
            BevelButton8().SetEnabled(true);
        }
    }
    BevelButton4().SetEnabled(list.ListCount() > 0);
    StaticText2().SetText(ExtractorList::CountLabel(list.ListCount()));
}

void MainWindow::MP_SelDelete() {
    SelListBox& list = ListBox1();
    // With 5 rows and 2 selected, the rows are removed one by one; with all 5 selected, the list
    // is cleared in one call. An empty list compares 0 with 0 and also takes the second branch,
    // which sets the label to zero.
    if (list.SelCount() < list.ListCount()) {
        for (int r = 0; r < list.ListCount();) {
            if (list.Selected(r))
                list.RemoveRow(r);
            else
                ++r;
        }
        StaticText2().SetText(ExtractorList::CountLabel(list.ListCount()));
    } else {
        list.DeleteAllRows();
        StaticText2().SetText(ExtractorList::CountLabel(0));
    }
}

void MainWindow::BevelButton7_Action() {
    MP_ListDelete();
}

// No selection means the whole list, and the text field, title and label are reset with it;
// otherwise just the selected rows go.
void MainWindow::MP_ListDelete() {
    SelListBox& list = ListBox1();
    if (list.ListCount() == 0 || list.SelCount() == 0) {
        // Must be read before DeleteAllRows, after which the count would be zero and the stored
        // links and registration lists below would never be cleared.
        const bool hadRows = list.ListCount() > 0;
        list.DeleteAllRows();
        EditField1().SetText("");
        SetTitle("URL Extractor");
        mesop_textsyokika();
        StaticText2().SetText(ExtractorList::CountLabel(0));
        list.Refresh();
        MP_Label();
        if (hadRows) {
            URLALL::Links().g_zenlink.Clear();
            p_TourokuURLList.clear();
            p_TourokuURLList2.clear();
            p_URLList.clear();
        }
    } else {
        for (int r = 0; r < list.ListCount();) {
            if (list.Selected(r))
                list.RemoveRow(r);
            else
                ++r;
        }
    }
    // Runs after both branches, so it sees the list as the deletion left it. The run pointer is
    // null as long as no list-up has been started.
    myglobal::mesog_urllist(*this, listRun_.get());
}

// Turns items on and never off. With rows but no selection, just menu_del and menu_URLListExport
// are enabled; the copy and selection items need a selected row as well.
void MainWindow::Event_EnableMenuItems() {
    if (rt::MenuWindow() != this)
        return;
    rt::MenuBar* bar = rt::MenuBar::Current();
    if (!bar)
        return;
    SelListBox& list = ListBox1();
    if (list.ListCount() == 0)
        return;
    auto enable = [bar](const char* name) {
        if (rt::MenuItem* item = bar->Item(name))
            item->SetEnabled(true);
    };
    enable("menu_del");
    enable("menu_URLListExport");
    if (list.SelCount() > 0) {
        enable("menu_urlcopy");
        enable("EditCopy");
        enable("menu_SelDel");
        if (list.ForcusCheck)
            enable("menu_All");
    }
}

// Item names are matched without regard to case and the first match wins. False does not prove
// that the name was unknown, since the menu handlers below return false after doing their work.
bool MainWindow::handleMenu(const std::string& name) {
    for (const auto& [item, handler] : menuHandlers_)
        if (rt::EqualsCI(item, name))
            return (this->*handler)();
    return false;
}

bool MainWindow::_EditCopy_Action() {
    const std::string text = ListBox1().Text();
    // Copies only while the list button is switched on, and an empty text leaves the clipboard's
    // content alone.
    if (BevelButton1().Value() && !text.empty())
        rt::Clipboard().SetText(text);
    return false;
}

bool MainWindow::_menu_urlcopy_Action() {
    rt::Clipboard().SetText(ListBox1().Text());
    return false;
}

bool MainWindow::_menu_All_Action() {
    // Any ListBox1_Change raised while the rows are being selected returns at once, instead of
    // updating the buttons and count for each row.
    p_menuActionCheck = true;
    SelListBox& list = ListBox1();
    if (list.ForcusCheck)
        for (int r = 0; r < list.ListCount(); ++r)
            list.SetSelected(r, true);
    p_menuActionCheck = false;
    return false;
}

bool MainWindow::_menu_SelDel_Action() {
    p_menuActionCheck = true;
    MP_SelDelete();
    p_menuActionCheck = false;
    return false;
}

bool MainWindow::_menu_del_Action() {
    ListBox1().DeleteAllRows();
    EditField1().SetText("");
    return false;
}

bool MainWindow::_menu_URLListExport_Action() {
    if (rt::MenuWindow() == this)
        saveListTo();
    return false;
}

void MainWindow::saveListTo() {
    // Copied before the dialog opens, so the file gets the list as it was when the user asked. An
    // empty list never brings up the dialog.
    const std::vector<std::string> rows = Rows();
    if (rows.empty())
        return;
    const std::optional<rt::FolderItem> file =
        rt::Dialogs::GetSaveFile(myglobal::kListSavePrompt, myglobal::kListSaveSuggestedName,
                                 myglobal::MG_ListSaveFolder().AbsolutePath(), content());
    // A cancelled dialog gives no file and ends quietly; the message is for a failed write.
    if (file && !myglobal::mesog_hozon(rows, *file))
        rt::Dialogs::MsgBox("URLリストを保存できませんでした", content());
}

namespace {

rt::FolderItem listFile() {
    // Asked first, so that when a location is supplied the settings folder is neither resolved nor
    // created.
    if (MainWindow::ListFileLocation)
        return MainWindow::ListFileLocation();
    SettingsFolder::Resolution folder = SettingsFolder::Resolve();
    if (!folder.Folder.Exists())
        folder.Folder.CreateAsFolder();
    return folder.Folder.Child(URLListFile::kFileName);
}

} // namespace

void MainWindow::MP_ListSave() {
    if (!Pref || Pref->URLListSave != 1)
        return;
    const rt::FolderItem file = listFile();
    // The credential store belongs to the folder holding the list file. MP_ListRead derives it
    // from the same parent, which is how the two find the same passwords.
    URLListFile::Save(file, Rows(), URLALL::Links().g_zenlink,
                      rt::CredentialStore::ForFolder(file.Parent()));
}

// The label is set on every path. With the preference off it shows zero; with it on but no file
// present, the list is left alone and its present rows are counted.
void MainWindow::MP_ListRead() {
    int count = 0;
    if (Pref && Pref->URLListSave == 1) {
        const rt::FolderItem file = listFile();
        if (file.Exists()) {
            std::string bytes;
            if (auto in = file.OpenAsTextFile())
                bytes = in->ReadAll();
            SelListBox& list = ListBox1();
            list.DeleteAllRows();
            // Only a list with user information in its URLs can have any.
            const URLPassword::Named passwords =
                bytes.find('@') == std::string::npos
                    ? URLPassword::Named{}
                    : URLListFile::StoredPasswords(rt::CredentialStore::ForFolder(file.Parent()));
            for (const std::string& row :
                 URLListFile::Parse(bytes, URLALL::Links().g_zenlink, passwords))
                list.AddRow(row);
        }
        count = ListBox1().ListCount();
    }
    StaticText2().SetText(ExtractorList::CountLabel(count));
}

void MainWindow::MP_URLlistkakutei() {
    URLListFile::Confirm(Rows(), URLALL::Links().g_zenlink);
    rt::Dialogs::MsgBox("URLリストを確定しました", content());
}
