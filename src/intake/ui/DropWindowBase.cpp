#include "intake/ui/DropWindowBase.h"

#include "app/App.h"
#include "app/DownloadWindowPort.h"
#include "app/ui/DownloadWindowLinks.h"
#include "app/ui/WindowOpeners.h"
#include "base/myglobal.h"
#include "extract/URLIntake.h"
#include "runtime/Thread.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/Pointer.h"
#include "runtime/ui/ProjectPictures.h"
#include "settings/prefa.h"

#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMainWindow>

#include <exception>
#include <optional>

using intake::DropWindowGeometry;
using myglobal::Pref;

namespace {

constexpr int kLongPress = 800;
constexpr int kCollapseDelay = 100;
const char* const kPictures[3] = {"Drop1.pct", "Drop2.pct", "Drop3.pct"};
const char* const kOverPictures[3] = {"Drop1over.pct", "Drop2over.pct", "Drop3over.pct"};

// The text an item gives the download windows and the web import dialog: a
// dragged link counts as text.
std::optional<std::string> itemText(const rt::DragItem& item) {
    if (item.TextAvailable())
        return item.Text();
    if (item.URLAvailable())
        return item.URL();
    return std::nullopt;
}

// Whether a download window has a use for the item: text, a link or a file.
bool forDownloads(const rt::DragItem& item) {
    return item.TextAvailable() || item.URLAvailable() || item.FolderItemAvailable();
}

// The item to a download window: text and links to its intake, a file to be
// read as a file dropped on the window is (a URL or checksum list).
void handOver(app::DownloadWindowPort& window, const rt::DragItem& item) {
    if (const std::optional<std::string> text = itemText(item))
        window.ReadURL(URLIntake::ToProgramLineBreaks(*text), "");
    else
        window.ReadDroppedFile(item.File());
}

// The drag's positions over the palette, in content coordinates. Watches the
// Qt frame's drag events before the frame handles them, so the buttons'
// state is up to date when the drop reaches DropObject.
class DragWatch : public QObject {
public:
    explicit DragWatch(DropWindowBase& palette) : palette_(palette) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            const QPoint at = palette_.content()->mapFrom(
                palette_.qtWindow(), static_cast<QDropEvent*>(e)->position().toPoint());
            if (e->type() == QEvent::DragEnter)
                palette_.DragEntered(at.x(), at.y());
            else
                palette_.DragMoved(at.x(), at.y());
            break;
        }
        case QEvent::DragLeave:
            palette_.DragLeft();
            break;
        default:
            break;
        }
        return false;
    }

private:
    DropWindowBase& palette_;
};

void bringProgramForward() {
    // Back to front, so that the windows keep their order.
    for (int i = rt::WindowCount() - 1; i >= 0; --i) {
        rt::Window* w = rt::WindowAt(i);
        if (w->Visible())
            w->qtWindow()->raise();
    }
    if (rt::WindowCount() > 0)
        rt::WindowAt(0)->qtWindow()->activateWindow();
}

} // namespace

void DropWindowBase::OpenWebImport(const std::string& url) {
    app::windows::ShowWebImportAlone(url);
}

DropWindowBase::Hooks& DropWindowBase::Defaults() {
    static Hooks hooks{
        OpenWebImport,
        bringProgramForward,
    };
    return hooks;
}

DropWindowBase::DropWindowBase(int slot, bool firstMark)
    : PortWindow(169, 121, FrameGlobalFloating), slot_(slot), firstMark_(firstMark), geometry_(0) {
    SetTitle("");
    SetResizable(false);
    SetPlacement(PlacementMainScreen);
    SetMinWidth(DropWindowGeometry::kButtonSize);
    SetMinHeight(DropWindowGeometry::kButtonSize);
    // Parked against the screen's far edge it grows away from it, button 0
    // staying under the pointer (and a drag held still on its button), so
    // that buttons 1 and 2 come onto the screen.
    SetGrowth(Growth::AwayFromTheEdge);
    for (int i = 0; i < DropWindowGeometry::kButtons; ++i) {
        const DropWindowGeometry::Rect r = DropWindowGeometry(0).Button(i);
        rt::Canvas& c = Canvas1_.Emplace(*this, r.left, r.top, r.width, r.height);
        c.SetName("Canvas1");
        c.SetBackdrop(rt::ProjectPictures::Get(kPictures[i]));
        rt::Timer& t = Timer1_.Emplace();
        t.SetPeriod(kLongPress);
    }
    Canvas1_.Bind(&rt::Canvas::MouseEnter, [this](int i) {
        Canvas1_MouseEnter(i);
        settleLater();
    });
    Canvas1_.Bind(&rt::Canvas::MouseExit, [this](int i) {
        Canvas1_MouseExit(i);
        settleLater();
    });
    Canvas1_.Bind(&rt::Control::MouseDown,
                  [this](int i, int x, int y) { return Canvas1_MouseDown(i, x, y); });
    Canvas1_.Bind(&rt::Control::MouseUp, [this](int i, int x, int y) { Canvas1_MouseUp(i, x, y); });
    Canvas1_.Bind(&rt::Control::MouseDrag,
                  [this](int i, int x, int y) { Canvas1_MouseDrag(i, x, y); });
    Timer1_.Bind(&rt::Timer::Action, [this](int i) { Timer1_Action(i); });
    Timer2_.SetPeriod(kCollapseDelay);
    Timer2_.Action = [this] {
        Timer2_Action();
    };
    ContextualMenu1_.Action = [this](const std::string& item) {
        ContextualMenu1_Action(item);
    };
    Open = [this] {
        Event_Open();
    };
    Resized = [this] {
        layoutButtons();
        settleLater();
    };
    Moved = [this] {
        settleLater();
    };
    // Growing away from the screen's edge moves the palette as it resizes
    // it, which the window system may do in steps: it tells the buttons of
    // the pointer against the place the palette had at some step, and of
    // the next step perhaps nothing. Once it has said all it will, the
    // buttons follow the pointer itself.
    settle_.SetPeriod(0);
    settle_.Action = [this] {
        followPointer();
    };
    CancelClose = [this](bool appQuitting) {
        return Event_CancelClose(appQuitting);
    };
    DropObject = [this](rt::DragItem& item, int action) {
        Event_DropObject(item, action);
    };
    dragWatch_ = std::make_unique<DragWatch>(*this);
    qtWindow()->installEventFilter(dragWatch_.get());
}

DropWindowBase::~DropWindowBase() {
    if (qtWindow())
        qtWindow()->removeEventFilter(dragWatch_.get());
}

void DropWindowBase::Event_Open() {
    myglobal::g_DropWindowCheck[slot_] = true;
    if (Pref) {
        Pref->DropWindowCheck = 1;
        p_Form = Pref->DropWindowForm;
    }
    geometry_ = DropWindowGeometry(p_Form);
    SetWidth(DropWindowGeometry::CollapsedWidth());
    SetHeight(DropWindowGeometry::CollapsedHeight());
    layoutButtons();
    AcceptFileDrop("text/plain");
    AcceptFileDrop("text/ttro");
    AcceptFileDrop("www/msie");
    AcceptTextDrop();
    AcceptURLDrop();
}

bool DropWindowBase::Event_CancelClose(bool) {
    if (Pref) {
        // Where it stands folded, button 0's place: grown away from the
        // screen's edge the palette stands left of (above) it.
        Pref->DropWindowLeft = Left() + Canvas1(0).Left();
        Pref->DropWindowTop = Top() + Canvas1(0).Top();
        Pref->DropWindowWidth = Width();
        Pref->DropWindowHeight = Height();
        Pref->DropWindowCheck = 0;
    }
    myglobal::g_DropWindowCheck[slot_] = false;
    return false;
}

void DropWindowBase::layoutButtons() {
    const bool vertical = geometry_.Vertical();
    geometry_ =
        DropWindowGeometry(vertical ? 1 : 0, vertical ? GrewFromTheBottom() : GrewFromTheRight());
    for (int i = 0; i < DropWindowGeometry::kButtons; ++i) {
        const DropWindowGeometry::Rect r = geometry_.Button(i);
        Canvas1(i).SetBounds(r.left, r.top, r.width, r.height);
    }
}

void DropWindowBase::setPicture(int index, bool over) {
    Canvas1(index).SetBackdrop(rt::ProjectPictures::Get((over ? kOverPictures : kPictures)[index]));
}

int DropWindowBase::hovered() const {
    return intake::DropWindowRouting::TargetButton(p_EnterCheck);
}

// ------------------------------------------------------------------ pointer

void DropWindowBase::Canvas1_MouseEnter(int index) {
    p_EnterCheck[static_cast<std::size_t>(index)] = true;
    Timer2_.SetMode(rt::Timer::ModeOff);
    SetWidth(geometry_.ExpandedWidth());
    SetHeight(geometry_.ExpandedHeight());
    setPicture(index, true);
    Refresh();
}

void DropWindowBase::Canvas1_MouseExit(int index) {
    p_EnterCheck[static_cast<std::size_t>(index)] = false;
    Timer2_.SetMode(rt::Timer::ModeSingle);
    setPicture(index, false);
    p_MouseDownCheck[static_cast<std::size_t>(index)] = false;
    Timer1(index).SetMode(rt::Timer::ModeOff);
    p_DropCheck = false;
    Refresh();
}

bool DropWindowBase::Canvas1_MouseDown(int index, int, int) {
    p_MouseDownCheck[static_cast<std::size_t>(index)] = true;
    Timer1(index).SetMode(rt::Timer::ModeSingle);
    const bool contextual =
        (QGuiApplication::mouseButtons() & Qt::RightButton) || rt::Keyboard::AsyncControlKey();
    const std::weak_ptr<const bool> alive = Life();
    if (contextual)
        pressMenu(index);
    if (alive.expired())
        return true;
    if (Defaults().BringForward)
        Defaults().BringForward();
    // Taking the press brings its release to Canvas1_MouseUp, which disarms
    // the long press.
    return true;
}

void DropWindowBase::Canvas1_MouseUp(int index, int, int) {
    p_MouseDownCheck[static_cast<std::size_t>(index)] = false;
    Timer1(index).SetMode(rt::Timer::ModeOff);
}

// The window system reports the leave of a held press only at its release:
// the press ends as soon as the pointer is dragged off the button, so that
// the long press opens nothing.
void DropWindowBase::Canvas1_MouseDrag(int index, int x, int y) {
    const rt::Canvas& c = Canvas1(index);
    if (x < 0 || y < 0 || x >= c.Width() || y >= c.Height())
        Canvas1_MouseUp(index, x, y);
}

void DropWindowBase::Timer1_Action(int index) {
    if (p_MouseDownCheck[static_cast<std::size_t>(index)])
        pressMenu(index);
}

void DropWindowBase::pressMenu(int index) {
    const std::weak_ptr<const bool> alive = Life();
    // The menu takes the pointer as it opens, and the window system then
    // tells the buttons of the pointer's comings and goings late or not at
    // all: the menu and its choice belong to the button pressed, fixed here.
    menuButton_ = index;
    MP_CMenu();
    if (alive.expired())
        return;
    menuButton_ = -1;
    // The menu took the mouse, and with it the release of the press that
    // opened it, which never reaches Canvas1_MouseUp: the press ends here,
    // or the long press would open the menu again.
    Canvas1_MouseUp(index, 0, 0);
    // A button the pointer left while the menu had it is never told so.
    followPointer();
}

void DropWindowBase::followPointer() {
    const std::optional<QPoint> pointer = rt::PointerOnScreen();
    if (!pointer)
        return;
    const QPoint at = content()->mapFromGlobal(*pointer);
    pointerOnto(geometry_.ButtonAt(at.x(), at.y(), Width(), Height()));
}

void DropWindowBase::settleLater() {
    settle_.SetMode(rt::Timer::ModeSingle);
}

void DropWindowBase::Timer2_Action() {
    if (geometry_.Vertical())
        SetHeight(DropWindowGeometry::CollapsedHeight());
    else
        SetWidth(DropWindowGeometry::CollapsedWidth());
}

// --------------------------------------------------------------------- drag

void DropWindowBase::DragEntered(int x, int y) {
    // A new drag comes from outside: the pointer has left whatever button it
    // was last seen on (a drop is followed by no leave of its drag).
    pointerOnto(-1);
    pointerOnto(geometry_.ButtonAt(x, y, Width(), Height()));
}

void DropWindowBase::DragMoved(int x, int y) {
    pointerOnto(geometry_.ButtonAt(x, y, Width(), Height()));
}

void DropWindowBase::DragLeft() {
    pointerOnto(-1);
}

void DropWindowBase::pointerOnto(int button) {
    bool left = false;
    for (int i = 0; i < DropWindowGeometry::kButtons; ++i)
        if (i != button && p_EnterCheck[static_cast<std::size_t>(i)]) {
            Canvas1_MouseExit(i);
            left = true;
        }
    // Entered again after a leave, so that the palette does not fold under
    // the pointer.
    if (button >= 0 && (left || !p_EnterCheck[static_cast<std::size_t>(button)]))
        Canvas1_MouseEnter(button);
}

// --------------------------------------------------------------------- menu

void DropWindowBase::MP_CMenu() {
    ContextualMenu1_.DeleteAllRows();
    ContextualMenu1_.AddRow(menuButton_ == 2 ? "抽出ウインドウ" : "新規ウインドウ");
    ContextualMenu1_.AddSeparator();
    ContextualMenu1_.AddRow("環境設定...");
    ContextualMenu1_.AddSeparator();
    ContextualMenu1_.AddRow("終了");
    ContextualMenu1_.Open();
}

void DropWindowBase::ContextualMenu1_Action(const std::string& item) {
    try {
        if (item == "新規ウインドウ") {
            if (menuButton_ == 0)
                newSingleWindow();
            else if (menuButton_ == 1)
                newMultiWindow();
        } else if (item == "抽出ウインドウ") {
            app::windows::ShowExtractor();
        } else if (item == "環境設定...") {
            app::windows::ShowPreferences();
        } else if (item == "終了") {
            if (App* a = App::Current())
                a->Quit();
        }
    } catch (const std::exception&) {
        rt::Dialogs::MsgBox("ERROR<DropWindow.ContextualMenu1>");
    }
}

void DropWindowBase::newSingleWindow() {
    app::DownloadWindowPort* w = &app::Port(*app::NewSingleDownloadWindow());
    w->SetVisible(false);
    // Its height is the layout's.
    if (Pref && Pref->DownloadWindowWidth > 0)
        w->SetBounds(Pref->DownloadWindowLeft, Pref->DownloadWindowTop, Pref->DownloadWindowWidth,
                     0);
    if (firstMark_ && !myglobal::g_FirstOpenCheckS) {
        w->SetFirstSetupCheck(true);
        myglobal::g_FirstOpenCheckS = true;
    }
    w->SetVisible(true);
}

void DropWindowBase::newMultiWindow() {
    app::DownloadWindowPort* w = &app::Port(*app::NewMultiDownloadWindow());
    w->SetVisible(false);
    if (Pref && Pref->DownloadWindowMWidth > 0)
        w->SetBounds(Pref->DownloadWindowMLeft, Pref->DownloadWindowMTop,
                     Pref->DownloadWindowMWidth, Pref->DownloadWindowMHeight);
    if (firstMark_ && !myglobal::g_FirstOpenCheckM) {
        w->SetFirstSetupCheck(true);
        myglobal::g_FirstOpenCheckM = true;
    }
    w->SetVisible(true);
}

// --------------------------------------------------------------------- drop

void DropWindowBase::Event_DropObject(rt::DragItem& item, int) {
    if (p_DropCheck)
        return;
    p_DropCheck = true;
    const int button = hovered();
    const std::weak_ptr<const bool> alive = Life();
    const bool newWindow = Pref && Pref->DropNewOpenWindow == 1;
    if (button == 0) {
        // A new window is made before the first item, whatever the items
        // carry, and takes every item of the drop.
        DownloadWindow* made = nullptr;
        if (newWindow || !myglobal::g_ActiveDWindowS) {
            made = app::NewSingleDownloadWindow();
            app::Port(*made).Show();
        }
        do {
            if (forDownloads(item)) {
                DownloadWindow* w = made ? made : myglobal::g_ActiveDWindowS;
                if (!w) {
                    // The active window closed between two items.
                    made = app::NewSingleDownloadWindow();
                    app::Port(*made).Show();
                    w = made;
                }
                handOver(app::Port(*w), item);
            }
            rt::yieldToLoop();
            if (alive.expired())
                return;
        } while (item.NextItem());
    } else if (button == 1) {
        DownloadWindowM* made = nullptr;
        auto create = [] {
            DownloadWindowM* w = app::NewMultiDownloadWindow();
            app::Port(*w).Show();
            return w;
        };
        if (newWindow || !myglobal::g_ActiveDWindowM)
            made = create();
        do {
            if (forDownloads(item)) {
                DownloadWindowM* w = made ? made : myglobal::g_ActiveDWindowM;
                if (!w)
                    w = made = create();
                handOver(app::Port(*w), item);
            }
            rt::yieldToLoop();
            if (alive.expired())
                return;
        } while (item.NextItem());
    } else if (button == 2) {
        item.Rewind();
        const std::optional<std::string> text = itemText(item);
        app::windows::MakeExtractor();
        switch (intake::DropWindowRouting::ForExtractor(text.has_value(), text.value_or(""),
                                                        item.FolderItemAvailable())) {
        case intake::DropWindowRouting::ExtractorWay::WebImport:
            if (Defaults().ShowWebImport)
                Defaults().ShowWebImport(*text);
            break;
        case intake::DropWindowRouting::ExtractorWay::Extractor:
            app::windows::ExtractorDrop(item);
            break;
        case intake::DropWindowRouting::ExtractorWay::Nothing:
            break;
        }
        app::windows::ShowExtractor();
    }
}
