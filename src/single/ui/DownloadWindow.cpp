/*
 * Sets up the single-download window and ties its parts together. The constructor builds the
 * controls, creates the sockets, shells, timers and the extractor thread, and then binds their
 * events to methods of the window, which do the actual work. Those methods reach the controls
 * through accessors that look them up by name, and the sockets and shells through accessors that
 * test the index. Since the bound events call back into the window, the destructor stops the
 * workers before the members go.
 */
#include "single/ui/DownloadWindow.h"

#include "common/ui/EditCMenu.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "net/DownloadSocket.h"
#include "net/ExtractorThread.h"
#include "net/InfoDownloadSocket.h"
#include "net/SoceGetHTTPSocket.h"
#include "net/SpeedDownloadSocket.h"
#include "net/myHttpSocket.h"
#include "runtime/Thread.h"
#include "runtime/Timer.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/Canvas.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/ProgressBar.h"
#include "runtime/ui/ProgressWheel.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/WindowEvents.h"
#include "single/ListPanelLayout.h"
#include "single/TimerInterval.h"
#include "single/ui/DownloadWindowControls.h"
#include "single/ui/DownloadWindowPageSource.h"
#include "transfer/curlShell.h"

// One factory shared by all windows. It is empty until it is assigned, and calling an empty
// std::function throws, so it has to be tested or set first.
std::function<std::unique_ptr<rt::Window>()> DownloadWindow::NewScriptWindow;

// EnsureOpen waits until the constructor has returned, so the members and event handlers are in
// place when the window opens.
DownloadWindow* DownloadWindow::New() {
    auto* w = new DownloadWindow;
    w->EnsureOpen();
    return w;
}

DownloadWindow::DownloadWindow() : PortWindow(455, 130, FrameTextured) {
    SetTitle("Downloader");
    SetMinWidth(400);
    // The least and the greatest height are equal, so while these limits stand the window can be
    // resized in width only, from 400 to 32000.
    SetMinHeight(ListPanelLayout::kClosedHeight);
    SetMaxWidth(32000);
    SetMaxHeight(ListPanelLayout::kClosedHeight);
    SetPlacement(PlacementMainScreen);
    SetResizable(true);
    // The order counts from here on: bindEvents looks the controls up by name and sets handlers
    // through the member pointers, so both the controls and the members must exist before it runs.
    controls_ = DownloadWindowControls::Build(*this);
    createMembers();
    bindEvents();
    bindEngineEvents();
    AddMenuHandlers();
}

// The list holds weak pointers, so workers that are already gone are skipped, while lock keeps a
// live one in existence until its Kill call returns.
DownloadWindow::~DownloadWindow() {
    // The workers go first: they call into the members below.
    for (const auto& worker : workers_)
        if (auto t = worker.lock())
            t->Kill();
    // Dropped by hand, ahead of the automatic destruction of the members, because its OnRun
    // handler captures this window.
    ExtractorThread1_.reset();
    p_ScriptWindow.reset();
}

void DownloadWindow::createMembers() {
    // In the layout's order: sockets, shells, the thread and the timers, every
    // switch off; the engine sets them up before each start.
    for (auto& s : SpeedDownloadSocket1_)
        s = std::make_unique<SpeedDownloadSocket>();
    InfoDownloadSocket1_ = std::make_unique<InfoDownloadSocket>();
    DownloadSocket1_ = std::make_unique<DownloadSocket>();
    EditCMenu1_ = std::make_unique<EditCMenu>();
    SegmentCheckTimer_ = std::make_unique<rt::Timer>();
    SegmentCheckTimer_->SetPeriod(500);
    InfoDownloadSocket2_ = std::make_unique<InfoDownloadSocket>();
    curlShell1_ = std::make_unique<curlShell>();
    // Asynchronous, so that the window need not wait for a running command to end.
    curlShell1_->Mode = rt::Shell::ModeAsynchronous;
    for (auto& s : SpeedcurlShell_) {
        s = std::make_unique<curlShell>();
        s->Mode = rt::Shell::ModeAsynchronous;
    }
    for (auto& s : SoceGetHTTPSocket1_)
        s = std::make_unique<SoceGetHTTPSocket>();
    myHttpSocket1_ = std::make_unique<myHttpSocket>();
    ExtractorThread1_ = std::make_unique<ExtractorThread>();
    // Sets the period only; the Action of each timer follows in bindEvents.
    auto timer = [](int period) {
        auto t = std::make_unique<rt::Timer>();
        t->SetPeriod(period);
        return t;
    };
    AutoDownloadTimer_ = timer(5000);
    // Made without the helper above, which returns a plain rt::Timer and could not supply the
    // FirstCheck flag of the derived class.
    Timer_Interval_ = std::make_unique<TimerInterval>();
    Timer_Interval_->SetPeriod(1000);
    BackgroundTimer_ = timer(8000);
    WindowCloseTimer_ = timer(1500);
    DownloadWindowRetryTimer_ = timer(5000);
}

void DownloadWindow::bindEvents() {
    bindQueueEvents();
    rt::WireWindowEvents(*this);
    MenuHandler = [this](const std::string& name) {
        return handleMenu(name);
    };

    URLField& e1 = EditField1();
    // Capturing e1 by reference binds to the control, not to the local name, so the handler stays
    // valid after this method returns, for as long as the control exists.
    e1.MouseDown = [this, &e1](int x, int y) {
        return EditField1_MouseDown(e1, x, y);
    };
    e1.Open = [this, &e1] {
        EditField1_Open(e1);
    };
    // Here the control is not captured but looked up again by name whenever the event fires.
    PushButton1().Action = [this] {
        PushButton1_Action(PushButton1());
    };
    StopCanvas().MouseDown = [this](int x, int y) {
        return StopCanvas_MouseDown(StopCanvas(), x, y);
    };
    // MouseDown, KeyDown and DragRow must hand the method's result back to the list; DoubleClick,
    // DropObject and Open return nothing.
    SelListBox& list = ListBox1();
    list.DoubleClick = [this, &list] {
        ListBox1_DoubleClick(list);
    };
    list.MouseDown = [this, &list](int x, int y) {
        return ListBox1_MouseDown(list, x, y);
    };
    list.KeyDown = [this, &list](const std::string& key) {
        return ListBox1_KeyDown(list, key);
    };
    list.DropObject = [this, &list](rt::DragItem& item, int action) {
        ListBox1_DropObject(list, item, action);
    };
    list.Open = [this, &list] {
        ListBox1_Open(list);
    };
    list.DragRow = [this, &list](rt::DragItem& item, int row) {
        return ListBox1_DragRow(list, item, row);
    };
    allEditfield& e2 = EditField2();
    e2.MouseDown = [this, &e2](int x, int y) {
        return EditField2_MouseDown(e2, x, y);
    };
    e2.KeyDown = [this, &e2](const std::string& key) {
        return EditField2_KeyDown(e2, key);
    };
    e2.Open = [this, &e2] {
        EditField2_Open(e2);
    };
    DisclosureTriangle1().Action = [this] {
        DisclosureTriangle1_Action(DisclosureTriangle1());
    };
    BevelButton6().Action = [this] {
        BevelButton6_Action(BevelButton6());
    };
    BevelButton3().Action = [this] {
        BevelButton3_Action(BevelButton3());
    };
    PopupMenu1().Change = [this] {
        PopupMenu1_Change(PopupMenu1());
    };
    BevelButton1().Action = [this] {
        BevelButton1_Action(BevelButton1());
    };
    CheckBox1().Action = [this] {
        CheckBox1_Action(CheckBox1());
    };
    BevelButton2().Open = [this] {
        BevelButton2_Open(BevelButton2());
    };
    BevelButton2().Action = [this] {
        BevelButton2_Action(BevelButton2());
    };
    BevelButton7().Action = [this] {
        BevelButton7_Action(BevelButton7());
    };
    BevelButton7().Open = [this] {
        BevelButton7_Open(BevelButton7());
    };
    DisclosureTriangle2().Action = [this] {
        DisclosureTriangle2_Action(DisclosureTriangle2());
    };

    // The member pointer is read when the event fires, but the handler itself belongs to the timer
    // object: a new timer put into the member would need its Action bound again.
    SegmentCheckTimer_->Action = [this] {
        SegmentCheckTimer_Action(*SegmentCheckTimer_);
    };
    ExtractorThread1_->OnRun = [this] {
        ExtractorThread1_Run(*ExtractorThread1_);
    };
    AutoDownloadTimer_->Action = [this] {
        AutoDownloadTimer_Action(*AutoDownloadTimer_);
    };
    Timer_Interval_->Action = [this] {
        Timer_Interval_Action(*Timer_Interval_);
    };
    BackgroundTimer_->Action = [this] {
        BackgroundTimer_Action(*BackgroundTimer_);
    };
    WindowCloseTimer_->Action = [this] {
        WindowCloseTimer_Action(*WindowCloseTimer_);
    };
    DownloadWindowRetryTimer_->Action = [this] {
        DownloadWindowRetryTimer_Action(*DownloadWindowRetryTimer_);
    };
}

void DownloadWindow::ReadURL(const std::string& url, const std::string& referer) {
    MP_ReadDownloadList(url, referer, false);
}

void DownloadWindow::AdoptWorker(std::weak_ptr<rt::Thread> worker) {
    // Clears out finished workers at each call, so the list does not grow with every worker ever
    // started. The weak pointer does not keep a worker alive; it only lets the destructor find and
    // kill it.
    std::erase_if(workers_, [](const auto& w) { return w.expired(); });
    workers_.push_back(std::move(worker));
}

// ----------------------------------------------------------------- accessors

template <typename C> C& DownloadWindow::control(const char* name, int index) const {
    // The result is dereferenced at once and static_cast checks nothing at run time, so the name
    // and index must belong to a built control and C must be the class it was built as.
    return static_cast<C&>(*FindControl(name, index));
}

// The const covers the window only; callers may change the control through the reference they get.
URLField& DownloadWindow::EditField1() const {
    return control<URLField>("EditField1");
}
rt::PushButton& DownloadWindow::PushButton1() const {
    return control<rt::PushButton>("PushButton1");
}
rt::ProgressBar& DownloadWindow::ProgressBar1() const {
    return control<rt::ProgressBar>("ProgressBar1");
}
rt::StaticText& DownloadWindow::StaticText1() const {
    return control<rt::StaticText>("StaticText1");
}
rt::StaticText& DownloadWindow::StaticText2() const {
    return control<rt::StaticText>("StaticText2");
}
rt::StaticText& DownloadWindow::StaticText3() const {
    return control<rt::StaticText>("StaticText3");
}
rt::StaticText& DownloadWindow::StaticText4() const {
    return control<rt::StaticText>("StaticText4");
}
rt::StaticText& DownloadWindow::StaticText5() const {
    return control<rt::StaticText>("StaticText5");
}
rt::StaticText& DownloadWindow::StaticText6() const {
    return control<rt::StaticText>("StaticText6");
}
rt::ProgressWheel& DownloadWindow::ChasingArrows1() const {
    return control<rt::ProgressWheel>("ChasingArrows1");
}
rt::Canvas& DownloadWindow::StopCanvas() const {
    return control<rt::Canvas>("StopCanvas");
}
SelListBox& DownloadWindow::ListBox1() const {
    return control<SelListBox>("ListBox1");
}
allEditfield& DownloadWindow::EditField2() const {
    return control<allEditfield>("EditField2");
}
rt::DisclosureTriangle& DownloadWindow::DisclosureTriangle1() const {
    return control<rt::DisclosureTriangle>("DisclosureTriangle1");
}
rt::DisclosureTriangle& DownloadWindow::DisclosureTriangle2() const {
    return control<rt::DisclosureTriangle>("DisclosureTriangle2");
}
rt::BevelButton& DownloadWindow::BevelButton1() const {
    return control<rt::BevelButton>("BevelButton1");
}
rt::BevelButton& DownloadWindow::BevelButton2() const {
    return control<rt::BevelButton>("BevelButton2");
}
rt::BevelButton& DownloadWindow::BevelButton3() const {
    return control<rt::BevelButton>("BevelButton3");
}
rt::BevelButton& DownloadWindow::BevelButton6() const {
    return control<rt::BevelButton>("BevelButton6");
}
rt::BevelButton& DownloadWindow::BevelButton7() const {
    return control<rt::BevelButton>("BevelButton7");
}
// Returns a pointer, unlike the accessors above, because an index outside 0 to 4 is allowed and
// gives nullptr without a lookup. Callers must test for it.
rt::ProgressBar* DownloadWindow::ProgressBar2(int i) const {
    return i >= 0 && i < 5 ? static_cast<rt::ProgressBar*>(FindControl("ProgressBar2", i))
                           : nullptr;
}
rt::PopupMenu& DownloadWindow::PopupMenu1() const {
    return control<rt::PopupMenu>("PopupMenu1");
}
rt::CheckBox& DownloadWindow::CheckBox1() const {
    return control<rt::CheckBox>("CheckBox1");
}
rt::CheckBox& DownloadWindow::CheckBox2() const {
    return control<rt::CheckBox>("CheckBox2");
}

// The range is tested before the cast, which would turn -1 into a huge index. The window keeps
// ownership, so callers must not delete the socket.
SpeedDownloadSocket* DownloadWindow::SpeedDownloadSocket1(int i) const {
    return i >= 0 && i < 5 ? SpeedDownloadSocket1_[static_cast<std::size_t>(i)].get() : nullptr;
}
curlShell* DownloadWindow::SpeedcurlShell(int i) const {
    return i >= 0 && i < 5 ? SpeedcurlShell_[static_cast<std::size_t>(i)].get() : nullptr;
}
// The limit here is ten, not five: indexes 0 to 9 are valid.
SoceGetHTTPSocket* DownloadWindow::SoceGetHTTPSocket1(int i) const {
    return i >= 0 && i < 10 ? SoceGetHTTPSocket1_[static_cast<std::size_t>(i)].get() : nullptr;
}
