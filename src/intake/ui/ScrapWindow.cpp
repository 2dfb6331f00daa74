// The scrap pad's life, its pages and its count label, and the wiring of
// every control's events to the handlers in the other files.

#include "intake/ui/ScrapWindow.h"

#include "base/myglobal.h"
#include "common/URLPassword.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/MenuItem.h"
#include "runtime/ui/ProjectPictures.h"
#include "runtime/ui/WindowEvents.h"
#include "settings/prefa.h"

#include <QtGui/QIcon>

using myglobal::Pref;

std::function<DownloadWindow*()> ScrapWindow::StartupSingle;
std::function<DownloadWindowM*()> ScrapWindow::StartupMulti;

ScrapWindow::ScrapWindow() : PortWindow(519, 369, FrameTextured) {
    SetTitle("ScrapWindow");
    // Narrower, the generator's hint and the list counter are cut at our
    // Japanese font.
    SetMinWidth(470);
    SetMinHeight(350);
    SetMaxWidth(32000);
    SetMaxHeight(32000);
    SetResizable(true);
    SetPlacement(PlacementDefault);
    buildControls();
    wire();
}

ScrapWindow::~ScrapWindow() {
    // The reading thread's body uses the window: it ends first.
    partReader_.reset();
}

ScrapWindow* ScrapWindow::New() {
    auto* w = new ScrapWindow;
    w->Show();
    return w;
}

ScrapWindow* ScrapWindow::NewPlaced() {
    ScrapWindow* w = New();
    if (Pref && Pref->ScrapWindowHeight > 0)
        w->SetBounds(Pref->ScrapWindowLeft, Pref->ScrapWindowTop, Pref->ScrapWindowWidth,
                     Pref->ScrapWindowHeight);
    return w;
}

ScrapWindow* ScrapWindow::OpenWithText(const std::string& html) {
    ScrapWindow* w = NewPlaced();
    w->MP_KirikaeEditor();
    w->EditField2().SetText(html);
    return w;
}

void ScrapWindow::wire() {
    rt::WireWindowEvents(*this);
    MenuHandler = [this](const std::string& name) {
        for (const auto& [item, handler] : menuHandlers_)
            if (rt::EqualsCI(item, name))
                return (this->*handler)();
        return false;
    };
    menuHandlers_ = {
        {"EditCopy", &ScrapWindow::_EditCopy_Action},
        {"EditPaste", &ScrapWindow::_EditPaste_Action},
        {"menu_All", &ScrapWindow::_menu_All_Action},
        {"menu_del", &ScrapWindow::_menu_del_Action},
        {"menu_SelDel", &ScrapWindow::_menu_SelDel_Action},
        {"menu_URLListExport", &ScrapWindow::_menu_URLListExport_Action},
        {"menu_urlcopy", &ScrapWindow::_menu_urlcopy_Action},
    };

    // Page buttons.
    BevelButton1().Open = [this] {
        BevelButton1().AcceptTextDrop();
        BevelButton1().AcceptURLDrop();
    };
    BevelButton1().Action = [this] {
        MP_KirikaeURLlist();
    };
    BevelButton1().DropObject = [this](rt::DragItem& item, int action) {
        BevelButton1_DropObject(item, action);
    };
    BevelButton2().Action = [this] {
        MP_KirikaeEditor();
    };
    BevelButton4().Action = [this] {
        MP_KirikaeGenerator();
    };

    // The URL List page.
    SelListBox& list = ListBox1();
    list.Open = [this] {
        // A password written in a URL is never shown; a copy or a drag
        // still gives the URL as it was taken.
        ListBox1().SetColumnShown(0, URLPassword::Masked);
        // Text, links and files (any file; plain text files): the list's
        // drop handler reads them all.
        ListBox1().AcceptTextDrop();
        ListBox1().AcceptURLDrop();
        ListBox1().AcceptFileDrop("special/any");
        ListBox1().AcceptFileDrop("text/plain");
    };
    list.DropObject = [this](rt::DragItem& item, int action) {
        ListBox1_DropObject(item, action);
    };
    list.KeyDown = [this](const std::string& key) {
        return ListBox1_KeyDown(key);
    };
    list.DragRow = [this](rt::DragItem& item, int row) {
        return ListBox1_DragRow(item, row);
    };
    list.CellBackgroundPaint = [this](rt::Graphics& g, int row, int column) {
        return ListBox1_CellBackgroundPaint(g, row, column);
    };
    list.ConstructContextualMenu = [this](rt::MenuItem& base, int x, int y) {
        return ListBox1_ConstructContextualMenu(base, x, y);
    };
    list.ContextualMenuAction = [this](rt::MenuItem& hit) {
        return ListBox1_ContextualMenuAction(hit);
    };
    BevelButton10().Action = [this] {
        BevelButton10_Action();
    };
    BevelButton9().Action = [this] {
        BevelButton9_Action();
    };

    // The TextEdit page.
    EditField2().Open = [this] {
        EditField2().URLencodeCheck = true;
        EditField2().URLdecodeCheck = true;
    };
    EditField2().ConstructContextualMenu = [](rt::ContextualMenu&, int, int) {
        return true;
    };
    EditField2().ContextualMenuAction = [](rt::MenuItem&) {
        return true;
    };
    PushButton1().Action = [this] {
        PushButton1_Action();
    };
    BevelButton11().Action = [this] {
        BevelButton11_Action();
    };
    BevelButton3().Action = [this] {
        BevelButton3_Action();
    };

    // The URL Generator page.
    for (allEditfield* part :
         {&allEditfield2(), &allEditfield3(), &allEditfield4(), &allEditfield5()})
        part->TextChange = [this] {
            MP_RenbanPreviw();
        };
    allEditfield1().TextChange = [this] {
        allEditfield1_TextChange();
    };
    allEditfield1().KeyDown = [this](const std::string& key) {
        return allEditfield1_KeyDown(key);
    };
    PushButton2().Action = [this] {
        PushButton2_Action();
    };
}

void ScrapWindow::Event_Open() {
    // Dragged files are declared on the list, whose drop handler reads them:
    // here a window's declaration does not reach its controls, and the
    // window itself has no drop handler.
    p_URLDic.Clear();
    CheckBox1().SetValue(Pref && Pref->RenbanAddZero == 0);
    // The count label shows a number from the start, not its bare caption.
    MP_ListCountPrint();
}

bool ScrapWindow::Event_CancelClose(bool) {
    if (Pref) {
        Pref->ScrapWindowTop = Top();
        Pref->ScrapWindowLeft = Left();
        Pref->ScrapWindowWidth = Width();
        Pref->ScrapWindowHeight = Height();
    }
    return false;
}

void ScrapWindow::Event_Close() {
    // What is still to be read goes with the window.
    partSources_.clear();
    if (partReader_)
        partReader_->Kill();
    // Nothing else holds the window: it goes at the next turn of the loop.
    rt::Window::DisposeLater(std::unique_ptr<rt::Window>(this));
}

void ScrapWindow::Event_Moved() {
    Refresh();
}

void ScrapWindow::switchPage(int page, rt::BevelButton& on) {
    PagePanel1().SetValue(page);
    on.SetValue(true);
    for (rt::BevelButton* b : {&BevelButton1(), &BevelButton2(), &BevelButton4()}) {
        if (b == &on)
            continue;
        b->SetValue(false);
        rt::ProjectPictures::Dress(*b, "back.pct");
    }
    rt::ProjectPictures::Dress(on, "back2.pct");
    UpdateNow();
}

void ScrapWindow::MP_KirikaeURLlist() {
    switchPage(0, BevelButton1());
}

void ScrapWindow::MP_KirikaeEditor() {
    switchPage(1, BevelButton2());
}

void ScrapWindow::MP_KirikaeGenerator() {
    switchPage(2, BevelButton4());
}

void ScrapWindow::MP_ListCountPrint() {
    StaticText1().SetText("リスト項目数: " + std::to_string(ListBox1().ListCount()));
}
