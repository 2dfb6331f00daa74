// The queue side of DownloadWindowM: the list page's handlers, drops and the
// list's menu commands. The logic lives in MQueue; these handlers read the
// controls and hand over.
#include "multi/ui/DownloadWindowM.h"

#include "app/FileTypes.h"
#include "app/ui/ItemSheetOpener.h"
#include "base/myglobal.h"
#include "common/MultiCookies.h"
#include "common/PlatformServices.h"
#include "common/TextCharset.h"
#include "common/URLPassword.h"
#include "common/ui/ChecksumListChooser.h"
#include "common/ui/MG_EditMenu.h"
#include "extract/ListSave.h"
#include "items/SheetFill.h"
#include "multi/ItemHandOver.h"
#include "multi/ListInfoRecord.h"
#include "multi/ui/MItemSheetOwner.h"
#include "runtime/FolderItem.h"
#include "runtime/Text.h"
#include "runtime/TextInputStream.h"
#include "runtime/Thread.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/Window.h"

#include <exception>

void DownloadWindowM::wireQueueControls() {
    SelListBox& list = ListBox1();
    list.MouseDown = [this](int x, int y) {
        return ListBox1_MouseDown(x, y);
    };
    list.DoubleClick = [this] {
        ListBox1_DoubleClick();
    };
    list.CellBackgroundPaint = [this](rt::Graphics& g, int row, int column) {
        return ListBox1_CellBackgroundPaint(g, row, column);
    };
    list.CellTextPaint = [this](rt::Graphics& g, int row, int column, int x, int y) {
        return ListBox1_CellTextPaint(g, row, column, x, y);
    };
    list.KeyDown = [this](const std::string& key) {
        return ListBox1_KeyDown(key);
    };
    list.DropObject = [this](rt::DragItem& item, int action) {
        ListBox1_DropObject(item, action);
    };
    list.Open = [this] {
        ListBox1_Open();
    };
    list.DragRow = [this](rt::DragItem& item, int row) {
        return ListBox1_DragRow(item, row);
    };
    // The queue keeps what it knows of the rows in step with them, whoever
    // moves them: the queue itself, the engine, a sort, a drag.
    list.RowsInserted = [this](int row, int count) {
        queue_.RowsInserted(row, count);
    };
    list.RowsRemoved = [this](int row, int count) {
        queue_.RowsRemoved(row, count);
    };
    list.RowsReordered = [this] {
        queue_.RowsReordered();
    };
    EditField2().MouseDown = [this](int x, int y) {
        return EditField2_MouseDown(x, y);
    };
    EditField2().KeyDown = [this](const std::string& key) {
        return EditField2_KeyDown(key);
    };
    BevelButton9().Action = [this] {
        BevelButton9_Action();
    };
    BevelButton3().Action = [this] {
        BevelButton3_Action();
    };
    BevelButton4().Open = [this] {
        BevelButton4_Open();
    };
    BevelButton4().Action = [this] {
        BevelButton4_Action();
    };
    contextualMenu1_.Action = [this](const std::string& text) {
        ContextualMenu1_Action(text);
    };
}

// --- the queue list ----------------------------------------------------------

bool DownloadWindowM::ListBox1_MouseDown(int, int) {
    if (!myglobal::IsContextualClick())
        return false;
    rt::ContextualMenu& menu = ContextualMenu1();
    menu.DeleteAllRows();
    for (const std::string& label : queue_.ContextMenuLabels())
        menu.AddRow(label);
    menu.Open();
    return true;
}

void DownloadWindowM::ListBox1_DoubleClick() {
    MP_SelectItemInfo();
}

bool DownloadWindowM::ListBox1_CellBackgroundPaint(rt::Graphics& g, int row, int) {
    ListBox1().FillStripe(g, row);
    return false;
}

bool DownloadWindowM::ListBox1_CellTextPaint(rt::Graphics& g, int row, int column, int, int) {
    if (column != 2)
        return false;
    const std::string key = ListInfoRecord::Key(ListBox1().Cell(row, 3), ListInfoRecord::Status);
    if (p_ListInfo.HasKey(key))
        g.SetForeColor(ListInfoRecord::StatusColour(p_ListInfo.Value(key)));
    return false;
}

bool DownloadWindowM::ListBox1_KeyDown(const std::string& key) {
    if (key == "\x08") {
        MP_SelectDelete();
        return true;
    }
    if (rt::EqualsCI(key, "a") && rt::Keyboard::AsyncCommandKey())
        queue_.SelectAll();
    return false;
}

// The list never receives a drop of its own rows (the runtime reorders them
// or refuses the drop), so every drop that arrives is new text and
// p_DragCheck is not needed to tell them apart; it is not set by a drag, so a
// drag that ends in another program cannot make the list ignore the next
// drop. A link dragged from a browser arrives as a URL item and counts as
// text. A file dragged onto the list is read as one dropped on the window.
void DownloadWindowM::ListBox1_DropObject(rt::DragItem& item, int) {
    if (!p_DragCheck) {
        item.Rewind();
        do {
            if (item.TextAvailable() || item.URLAvailable()) {
                const std::string text = item.TextAvailable() ? item.Text() : item.URL();
                MP_ReadDownloadList(myglobal::MG_textcon(text), "", false, false);
            }
            rt::yieldToLoop();
        } while (item.NextItem());
        readFirstDroppedFile(item);
    }
    p_DragCheck = false;
}

// A file manager's drag offers the file's path as text too, so the list
// takes it whenever it takes text: it must then read the file, not drop it.
void DownloadWindowM::ListBox1_Open() {
    // A password written in a URL is never shown; a drag or a saved list
    // still gives the URL as it was typed.
    ListBox1().SetColumnShown(0, URLPassword::Masked);
    ListBox1().AcceptTextDrop();
    ListBox1().AcceptURLDrop();
    for (const char* type : kDroppedFileTypes)
        ListBox1().AcceptFileDrop(type);
}

bool DownloadWindowM::ListBox1_DragRow(rt::DragItem& item, int) {
    SelListBox& list = ListBox1();
    for (int row = 0; row < list.ListCount(); ++row) {
        if (list.Selected(row))
            item.AddText(list.Cell(row, 0));
        rt::yieldToLoop();
    }
    return true;
}

// --- URL entry and the edit button -------------------------------------------

bool DownloadWindowM::EditField2_MouseDown(int, int) {
    return myglobal::MG_EditMenu(EditField2(), EditCMenu1());
}

bool DownloadWindowM::EditField2_KeyDown(const std::string& key) {
    if (key != "\r" && key != "\x03")
        return false;
    BevelButton3_Action();
    return true;
}

// Where the browser gives no front page (every browser here unless a query
// command is set), what the user typed stays in the field.
void DownloadWindowM::BevelButton9_Action() {
    const std::string url = myglobal::MG_BrowserDownloadURL();
    if (!url.empty())
        EditField2().SetText(url);
}

void DownloadWindowM::BevelButton3_Action() {
    const std::string text = EditField2().Text();
    MP_ReadDownloadList(text, "", false, false);
    EditField2().SetText("");
}

void DownloadWindowM::BevelButton4_Open() {
    rt::BevelButton& button = BevelButton4();
    button.DeleteAllRows();
    for (const std::string& label : MQueue::ActionMenuLabels())
        button.AddRow(label);
}

void DownloadWindowM::BevelButton4_Action() {
    try {
        const std::vector<std::string>& labels = MQueue::ActionMenuLabels();
        const int value = BevelButton4().MenuValue();
        if (value >= 0 && value < static_cast<int>(labels.size()))
            queue_.RunAction(labels[static_cast<std::size_t>(value)]);
        BevelButton4_Open();
    } catch (const std::exception&) {
        rt::Dialogs::MsgBox("Error<DownloadWindowM.B4>", content());
    }
}

void DownloadWindowM::ContextualMenu1_Action(const std::string& itemText) {
    queue_.RunAction(itemText);
}

// --- texts and files dropped onto the window ---------------------------------

// The window takes dropped text as the list does, so text dropped around the
// list is queued too, unchanged, instead of being accepted and lost.
void DownloadWindowM::Event_DropObject(rt::DragItem& item, int) {
    if (!p_DragCheck) {
        item.Rewind();
        do {
            if (item.TextAvailable() || item.URLAvailable())
                MP_ReadDownloadList(item.TextAvailable() ? item.Text() : item.URL(), "", false,
                                    false);
            rt::yieldToLoop();
        } while (item.NextItem());
    }
    readFirstDroppedFile(item);
}

void DownloadWindowM::readFirstDroppedFile(rt::DragItem& item) {
    item.Rewind();
    do {
        if (item.FolderItemAvailable()) {
            queue_.ReadDroppedFile(item.File());
            return;
        }
    } while (item.NextItem());
}

// --- menu commands -------------------------------------------------------------

bool DownloadWindowM::_EditPaste_Action() {
    if (!ListBox1().ForcusCheck)
        return false;
    const std::string text = rt::Clipboard().Text();
    if (text.empty())
        return false;
    MP_ReadDownloadList(myglobal::MG_textcon(text), "", false, false);
    return true;
}

bool DownloadWindowM::_menu_URLlistExport_Action() {
    if (rt::MenuWindow() != this)
        return false;
    SelListBox& list = ListBox1();
    if (list.ListCount() == 0)
        return false;
    const std::optional<rt::FolderItem> file =
        rt::Dialogs::GetSaveFile(myglobal::kListSavePrompt, myglobal::kListSaveSuggestedName,
                                 myglobal::MG_ListSaveFolder().AbsolutePath(), content());
    if (!file)
        return false;
    std::vector<std::string> urls;
    for (int row = 0; row < list.ListCount(); ++row)
        urls.push_back(list.Cell(row, 0));
    myglobal::mesog_hozon(urls, *file);
    return false;
}

bool DownloadWindowM::_menu_SelDel_Action() {
    MP_SelectDelete();
    return false;
}

bool DownloadWindowM::_menu_All_Action() {
    if (ListBox1().ForcusCheck)
        queue_.SelectAll();
    return false;
}

bool DownloadWindowM::_menu_del_Action() {
    queue_.DeleteAllRows();
    MP_CountDisplay();
    return false;
}

bool DownloadWindowM::_menu_urlcopy_Action() {
    rt::Clipboard().SetText(ListBox1().Text());
    return false;
}

bool DownloadWindowM::_EditCopy_Action() {
    if (ListBox1().ForcusCheck)
        rt::Clipboard().SetText(ListBox1().Text());
    return false;
}

bool DownloadWindowM::_menu_CRCListRead_Action() {
    std::vector<rt::Dialogs::FileType> types;
    if (const FileTypes::FileType* type = FileTypes::Find("crc/text"))
        types.push_back({type->name, type->extensions});
    std::unique_ptr<rt::TextInputStream> in = ChooseChecksumListFile(content(), std::move(types));
    if (!in)
        return false;
    const std::string firstLine = in->ReadLine();
    queue_.ReadChecksumList(firstLine, *in);
    in->Close();
    return false;
}

bool DownloadWindowM::_menu_ItemInfo_Action() {
    MP_SelectItemInfo();
    return false;
}

// --- the queue's operations ------------------------------------------------------

void DownloadWindowM::MP_ReadDownloadList(const std::string& text, const std::string& referer,
                                          bool noAutoStart, bool translateNow) {
    queue_.MP_ReadDownloadList(text, referer, noAutoStart, translateNow);
}

void DownloadWindowM::MP_AddDownloadItem(const std::string& url, const std::string& referer,
                                         const std::string& saveName, const std::string& cookies) {
    queue_.MP_AddDownloadItem(url, referer, saveName, cookies);
}

void DownloadWindowM::MP_SelectDelete() {
    queue_.MP_SelectDelete();
}
void DownloadWindowM::MP_CompleteDelete() {
    queue_.MP_CompleteDelete();
}
void DownloadWindowM::MP_ErrorDelete() {
    queue_.MP_ErrorDelete();
}
void DownloadWindowM::MP_SelectInitialize() {
    queue_.MP_SelectInitialize();
}
void DownloadWindowM::MP_AllInitialize() {
    queue_.MP_AllInitialize();
}
void DownloadWindowM::MP_CountDisplay() {
    queue_.MP_CountDisplay();
}
void DownloadWindowM::MP_ListStatus() {
    queue_.MP_ListStatus();
}
void DownloadWindowM::MP_CRCListRead(const std::string& text, const std::string& separator,
                                     bool hashFirst) {
    queue_.MP_CRCListRead(text, separator, hashFirst);
}

// The sheet shows the values the selected items share; where one is empty
// the window's default in force, never the settings' password.
void DownloadWindowM::MP_SelectItemInfo() {
    if (ListBox1().SelCount() == 0)
        return;
    std::map<int, std::string> merged = ItemHandOver::Collect(*this, queueGlue_);
    for (auto& [n, value] : merged) {
        std::string fallback;
        if (value.empty() && ItemHandOver::DefaultOf(*this, n, fallback))
            value = fallback;
    }
    // The window's cookies go with the origins that set them: the sheet
    // sends each only where it matches.
    app::OpenItemSheet(*this, p_ItemInfoWindow, std::make_unique<MItemSheetOwner>(*this),
                       items::FillFromItems(merged, p_SetCookie, true), true);
}
