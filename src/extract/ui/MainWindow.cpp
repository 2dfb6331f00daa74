// The URL extractor window's life: the accessor, the open sequence, closing,
// the minimum height, files dropped on the window and the two page buttons.

#include "extract/ui/MainWindow.h"

#include "common/URLPassword.h"
#include "common/ui/MG_EditMenu.h"
#include "extract/FilterModule.h"
#include "extract/Renban.h"
#include "extract/ui/QuickWindow.h"

#include "base/myglobal.h"
#include "extract/ExtractRun.h"
#include "extract/LinkStore.h"
#include "runtime/ui/DesktopServices.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/WindowEvents.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"

#include <QtCore/QDateTime>

using myglobal::Pref;

namespace {

std::unique_ptr<MainWindow>& instanceSlot() {
    static std::unique_ptr<MainWindow> w;
    return w;
}

} // namespace

std::function<DownloadWindow*()> MainWindow::StartupSingle;
std::function<DownloadWindowM*()> MainWindow::StartupMulti;
std::function<rt::FolderItem()> MainWindow::ListFileLocation;
std::function<bool(const std::string&)> MainWindow::ShowURL = [](const std::string& url) {
    return rt::DesktopServices::OpenMailLink(url) || rt::DesktopServices::OpenWebPage(url);
};

MainWindow& MainWindow::Instance() {
    std::unique_ptr<MainWindow>& slot = instanceSlot();
    if (!slot || slot->IsClosed()) {
        if (slot)
            rt::Window::DisposeLater(std::move(slot));
        slot = std::make_unique<MainWindow>();
        slot->EnsureOpen();
    }
    return *slot;
}

MainWindow* MainWindow::IfOpen() {
    std::unique_ptr<MainWindow>& slot = instanceSlot();
    return slot && !slot->IsClosed() ? slot.get() : nullptr;
}

MainWindow::MainWindow() : rt::Window(569, 281, FrameTextured), crawler_(*this, URLALL::Links()) {
    SetTitle("URL Extractor");
    SetMinWidth(510);
    SetMinHeight(350);
    SetMaxWidth(32000);
    SetMaxHeight(32000);
    SetResizable(true);
    buildControls();
    wire();
    followUp_.SetPeriod(0);
    followUp_.Action = [this] {
        meso_listkousin();
    };
}

MainWindow::~MainWindow() {
    Renban::Message = nullptr;
    FilterModule::Message = nullptr;
    // The threads read the window; they go first.
    thread1_.reset();
    windingDown_.clear();
    retiredThreads_.clear();
    scriptThreadTouroku_.reset();
    scriptThreadReload_.reset();
    if (wait_) {
        wait_->Abort = nullptr;
        wait_->Closed = nullptr;
    }
}

void MainWindow::wire() {
    // The extraction code raises its messages as events and leaves showing
    // them to this window.
    Renban::Message = [this](const std::string& text) {
        ShowRunMessage(text);
    };
    FilterModule::Message = [this](const std::string& text) {
        ShowRunMessage(text);
    };
    rt::WireWindowEvents(*this);
    MenuHandler = [this](const std::string& name) {
        return handleMenu(name);
    };

    BevelButton1().Action = [this] {
        BevelButton1_Action();
    };
    BevelButton2().Action = [this] {
        BevelButton2_Action();
    };
    BevelButton4().Open = [this] {
        BevelButton4_Open();
    };
    BevelButton4().Action = [this] {
        BevelButton4_Action();
    };
    BevelButton5().Action = [this] {
        BevelButton5_Action();
    };
    BevelButton7().Action = [this] {
        BevelButton7_Action();
    };
    BevelButton8().Action = [this] {
        BevelButton8_Action();
    };
    BevelButton9().Action = [this] {
        MP_Download();
    };
    BevelButton11().Open = [this] {
        BevelButton11_Open();
    };
    BevelButton11().Action = [this] {
        BevelButton11_Action();
    };
    BevelButton13().Action = [this] {
        MP_URLlistkakutei();
    };

    SelListBox& list = ListBox1();
    list.CellBackgroundPaint = [this](rt::Graphics& g, int row, int column) {
        return ListBox1_CellBackgroundPaint(g, row, column);
    };
    list.MouseDown = [this](int x, int y) {
        return ListBox1_MouseDown(x, y);
    };
    list.KeyDown = [this](const std::string& key) {
        return ListBox1_KeyDown(key);
    };
    list.DoubleClick = [this] {
        ListBox1_DoubleClick();
    };
    list.DragRow = [this](rt::DragItem& item, int row) {
        return ListBox1_DragRow(item, row);
    };
    list.Change = [this] {
        ListBox1_Change();
    };
    contextualMenu1_.Action = [this](const std::string& item) {
        ContextualMenu1_Action(item);
    };

    urlEditfield_A& text = EditField1();
    text.Opener = [](const std::string& url) {
        return ShowURL(url);
    };
    text.SelChange = [this] {
        BevelButton8().SetEnabled(!EditField1().SelText().empty());
    };
    EditField2().TextChange = [this] {
        p_Search.ClearCondition();
    };
    EditField2().KeyDown = [this](const std::string& key) {
        return EditField2_KeyDown(key);
    };
    EditField3().TextChange = [this] {
        EditField3_TextChange();
    };
    EditField2().MouseDown = [this](int, int) {
        return myglobal::MG_EditMenu(EditField2(), editCMenu1_);
    };
    EditField3().MouseDown = [this](int, int) {
        return myglobal::MG_EditMenu(EditField3(), editCMenu1_);
    };
    BevelButton6().Action = [this] {
        BevelButton6_Action();
    };
    RadioButton1().Action = [this] {
        RadioButton1_Action();
    };
    RadioButton2().Action = [this] {
        RadioButton2_Action();
    };
    BevelButton3().Open = [this] {
        BevelButton3_Open();
    };
    BevelButton3().Action = [this] {
        BevelButton3_Action();
    };
    BevelButton10().Action = [this] {
        BevelButton10_Action();
    };
    BevelButton12().Action = [this] {
        BevelButton12_Action();
    };

    toolbar_->Action = [this](const std::string& name) {
        Toolbar21_Action(name);
    };
    toolbar_->DropDownMenuAction = [this](const std::string& name, const std::string& row) {
        Toolbar21_DropDownMenuAction(name, row);
    };

    menuHandlers_ = {
        {"EditCopy", &MainWindow::_EditCopy_Action},
        {"menu_urlcopy", &MainWindow::_menu_urlcopy_Action},
        {"menu_All", &MainWindow::_menu_All_Action},
        {"menu_SelDel", &MainWindow::_menu_SelDel_Action},
        {"menu_del", &MainWindow::_menu_del_Action},
        {"menu_URLListExport", &MainWindow::_menu_URLListExport_Action},
    };
}

void MainWindow::Event_Open() {
    Hide();
    if (Pref && Pref->MainWindowWidth > 0)
        SetBounds(Pref->MainWindowLeft, Pref->MainWindowTop, Pref->MainWindowWidth,
                  Pref->MainWindowHeight);
    EditField1().URL_OFF = !Pref || Pref->ClickableURL == 0;
    MP_Initialize();
    MP_Browser();
    myglobal::g_MainWindowCheck = true;
    BevelButton1().SetValue(true);
    ListBox1().SetHeading(0, "URLソート");
    // A password written in a URL is never shown; a copy or a saved list
    // still gives the URL as it was found.
    ListBox1().SetColumnShown(0, URLPassword::Masked);
    p_Search.kensakubyte = 100;
    for (const char* type : {"text/plain", "text/ttro", "www/msie", "rtf"})
        AcceptFileDrop(type);
    EditField2().SetEnabled(false);
    EditField3().SetEnabled(false);
    RadioButton1().SetEnabled(false);
    RadioButton2().SetEnabled(false);
    BevelButton6().SetEnabled(false);
    CheckBox3().SetEnabled(false);
    BevelButton8().SetEnabled(false);
    Toolbar21_Open();
    BevelButton4_Open();
    BevelButton11_Open();
    Show();
    MP_Label();
    MP_ListRead();
}

bool MainWindow::Event_CancelClose(bool) {
    MP_ListSave();
    closeDrawer();
    return false;
}

void MainWindow::Event_Close() {
    if (Pref) {
        Pref->MainWindowTop = Top();
        Pref->MainWindowLeft = Left();
        Pref->MainWindowWidth = Width();
        Pref->MainWindowHeight = Height();
    }
    myglobal::g_MainWindowCheck = false;
    Renban::Message = nullptr;
    FilterModule::Message = nullptr;
    // Nothing of this window's runs goes on once it has gone.
    crawler_.Abort();
    if (listRun_)
        listRun_->Stop();
    if (wait_ && !wait_->IsClosed())
        wait_->Close();
    followUp_.SetMode(rt::Timer::ModeOff);
    myglobal::g_stop = false;
    myglobal::g_webget = false;
    // Released at the next turn of the event loop; the next use of the
    // accessor makes a new window.
    std::unique_ptr<MainWindow>& slot = instanceSlot();
    if (slot.get() == this)
        rt::Window::DisposeLater(std::move(slot));
}

void MainWindow::Event_Resized() {
    // The drawer is as tall as the window needs to show it whole.
    if (p_QuickWindow) {
        SetMinHeight(450);
        if (Height() < 450)
            SetHeight(450);
    } else {
        SetMinHeight(350);
    }
}

void MainWindow::Event_DropObject(rt::DragItem& item, int) {
    if (myglobal::g_stop)
        return;
    if (item.FolderItemAvailable()) {
        SetTitle(item.File().Name());
        MP_DropObject(item);
    }
}

void MainWindow::BevelButton1_Action() {
    if (BevelButton1().Value()) {
        BevelButton2().SetValue(false);
        ListBox1().SetVisible(true);
        PagePanel1().SetValue(0);
        for (rt::Control* c :
             std::initializer_list<rt::Control*>{&EditField2(), &EditField3(), &RadioButton1(),
                                                 &RadioButton2(), &BevelButton6(), &CheckBox3()}) {
            c->SetEnabled(false);
            c->SetVisible(false);
        }
        EditField1().SetVisible(false);
    }
    ListBox1().Refresh();
}

void MainWindow::BevelButton2_Action() {
    if (!BevelButton2().Value())
        return;
    BevelButton1().SetValue(false);
    PagePanel1().SetValue(1);
    for (rt::Control* c : std::initializer_list<rt::Control*>{
             &EditField3(), &RadioButton1(), &RadioButton2(), &BevelButton6(), &CheckBox3()})
        c->SetEnabled(true);
    for (rt::Control* c : std::initializer_list<rt::Control*>{
             &EditField2(), &EditField3(), &RadioButton1(), &RadioButton2(), &BevelButton6(),
             &CheckBox3(), &EditField1()})
        c->SetVisible(true);
}

void MainWindow::MP_Label() {
    // Ticks: sixtieths of a second of a steady clock.
    p_Label = static_cast<double>(QDateTime::currentMSecsSinceEpoch() * 60 / 1000);
}

waitwindow& MainWindow::Wait() {
    if (!wait_ || wait_->IsClosed()) {
        if (wait_)
            rt::Window::DisposeLater(std::move(wait_));
        wait_ = std::make_unique<waitwindow>();
        wait_->Abort = [this] {
            AbortRun();
        };
        wait_->Closed = [this] {
            crawler_.CloseSockets();
            myglobal::g_stop = false;
        };
    }
    return *wait_;
}

waitwindow* MainWindow::WaitIfOpen() const {
    return wait_ && !wait_->IsClosed() ? wait_.get() : nullptr;
}
