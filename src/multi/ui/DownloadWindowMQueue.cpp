// The queue side of DownloadWindowM: the list page's handlers, drops and the
// list's menu commands.
#include "multi/ui/DownloadWindowM.h"

#include "runtime/ui/DragItem.h"
#include "runtime/ui/Graphics.h"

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

bool DownloadWindowM::ListBox1_MouseDown(int, int) {
    return false;
}
void DownloadWindowM::ListBox1_DoubleClick() {}
bool DownloadWindowM::ListBox1_CellBackgroundPaint(rt::Graphics&, int, int) {
    return false;
}
bool DownloadWindowM::ListBox1_CellTextPaint(rt::Graphics&, int, int, int, int) {
    return false;
}
bool DownloadWindowM::ListBox1_KeyDown(const std::string&) {
    return false;
}
void DownloadWindowM::ListBox1_DropObject(rt::DragItem&, int) {}
void DownloadWindowM::ListBox1_Open() {}
bool DownloadWindowM::ListBox1_DragRow(rt::DragItem&, int) {
    return false;
}
bool DownloadWindowM::EditField2_MouseDown(int, int) {
    return false;
}
bool DownloadWindowM::EditField2_KeyDown(const std::string&) {
    return false;
}
void DownloadWindowM::BevelButton9_Action() {}
void DownloadWindowM::BevelButton3_Action() {}
void DownloadWindowM::BevelButton4_Open() {}
void DownloadWindowM::BevelButton4_Action() {}
void DownloadWindowM::ContextualMenu1_Action(const std::string&) {}
void DownloadWindowM::Event_DropObject(rt::DragItem&, int) {}

bool DownloadWindowM::_EditPaste_Action() {
    return false;
}
bool DownloadWindowM::_menu_URLlistExport_Action() {
    return false;
}
bool DownloadWindowM::_menu_SelDel_Action() {
    return false;
}
bool DownloadWindowM::_menu_All_Action() {
    return false;
}
bool DownloadWindowM::_menu_del_Action() {
    return false;
}
bool DownloadWindowM::_menu_urlcopy_Action() {
    return false;
}
bool DownloadWindowM::_EditCopy_Action() {
    return false;
}
bool DownloadWindowM::_menu_CRCListRead_Action() {
    return false;
}
bool DownloadWindowM::_menu_ItemInfo_Action() {
    return false;
}

void DownloadWindowM::MP_ReadDownloadList(const std::string&, const std::string&, bool, bool) {}
