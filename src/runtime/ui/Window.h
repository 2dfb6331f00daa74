#pragma once
#include "runtime/Event.h"
#include "runtime/ui/Container.h"
#include "runtime/ui/DropAcceptance.h"
#include "runtime/ui/MenuTargetEvents.h"

#include <QtCore/QMargins>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QEventLoop;
class QMainWindow;
class QWidget;

namespace rt {

class Control;
class DragItem;
class MenuItem;

// A window of the class library on a QMainWindow. Left/Top/Width/Height are
// those of the content area (below the menu bar and a window toolbar), Left
// and Top in screen coordinates; controls are placed in content coordinates.
//
// Life: a window subclass builds its controls in its constructor and wires
// their events, then calls Show() (a window visible at creation) or
// EnsureOpen() (one that opens hidden). Open is raised once, at the first of
// EnsureOpen/Show/ShowModal/ShowWithin: first each control's Open in creation
// order, then the window's. Closing (Close(), the close box, the
// application's quit) raises CancelClose(appQuitting) first, where true keeps
// the window; then OnClose (the class library's Close event) once, and the
// window is hidden for good. The owner releases the object after OnClose, not
// inside it (DisposeLater does that for a window that owns itself).
//
// Size: a size set in code takes effect as given, and Resized follows within
// the setting call; MinWidth/MinHeight/MaxWidth/MaxHeight bound only the
// user's resizing. Every change of the content size, by code or by the user,
// first moves and stretches the controls by their locks, then raises Resized.
//
// Frame kinds keep the class library's numbers (FrameKind). ShowWithin
// attaches a window to a parent: a sheet (FrameSheet, and the modal frames)
// becomes a window-modal dialog over the parent's content; a drawer
// (FrameDrawer) is a frameless tool window kept against the parent's edge and
// moved with it; any other frame becomes a tool window of the parent that
// keeps its own position.
//
// On the screen: a window opens wholly on the screen that holds its owner
// (the parent it is shown within, else itself). A drawer without room on
// its side opens on the other side; without room on either, where the screen
// is wide (or tall) enough for both, the parent moves across as far as it
// must so that the drawer opens on its side, beside the parent and not over
// it. A sheet, a drawer that still does not fit, and a window whose place
// (set in code, as from saved bounds) does not fit are moved onto the
// screen; a place that fits is kept. A drawer then
// follows its parent's moves on the side it opened at. Once shown, a window
// is where the user or code put it: a place set in code takes effect as
// given, past the screen's edge too, except through SetBounds.
//
// Growing: a size set in code changes a shown window from its top-left
// corner while it fits the screen; where it would run past the screen's
// right or bottom edge it moves left or up as far as it must, no further,
// and never past the left or top edge; shrinking again it moves back
// towards where it stood, unless it was moved meanwhile
// (Growth::KeepCorner). A window that must keep what lies at its near edge
// in place, under the pointer (a palette parked against the screen's edge),
// grows away from the edge instead: from its right or bottom edge where it
// has no room to grow right or down, shrinking back towards the edge it grew
// from (Growth::AwayFromTheEdge). GrowthPlace says where a size takes a
// window, for code that moves it there by steps of its own.
//
// Frames: the window manager's frame (title bar, border) counts wherever a
// window is judged against the screen. It comes only once a window is
// shown; until then the frame last seen around a window of the same kind
// stands in for it, and a window placed in code is placed again once its
// own frame is known. A place set in code is the content's: the frame goes
// around it.
//
// Too large for its screen: the window never ends past the screen. Where
// the screen is too small for what its layout needs (a resizable window's
// minimum size, any other window's size), the content keeps that size and
// scrolls within the window, so that every control can still be reached;
// a resizable window takes less than its size, down to its minimum, before
// it scrolls. Width and Height are the content's; the window's place
// (Left, Top) is that of the area it is seen through.
//
// SetBounds is the way to open a window at saved bounds, shown already or
// not: size and place are set as one, and the window is moved onto the
// screen only where the saved bounds do not fit.
//
// Window order: WindowAt(0) is the frontmost of the program's open windows by
// activation; showing or activating a window brings it to the front, hiding
// sends it to the back, closing removes it.
class Window : public MenuTargetEvents, public Container {
public:
    enum FrameKind {
        FrameDocument = 0,
        FrameMovableModal = 1,
        FrameModalDialog = 2,
        FrameFloating = 3,
        FramePlainBox = 4,
        FrameShadowedBox = 5,
        FrameRounded = 6,
        FrameGlobalFloating = 7,
        FrameSheet = 8,
        FrameTextured = 9, // a document window
        FrameDrawer = 10,
        FrameModelessDialog = 11,
    };
    enum PlacementKind {
        PlacementDefault = 0,
        PlacementParent = 1,     // centred on the front window
        PlacementMainScreen = 2, // centred on the main screen
        PlacementParentScreen = 3,
        PlacementStagger = 4,
    };
    // The edge a drawer is attached to (ShowWithin's facing argument).
    enum DrawerEdge { EdgeDefault = -1, EdgeTop = 0, EdgeLeft = 1, EdgeBottom = 2, EdgeRight = 3 };

    explicit Window(int width = 300, int height = 300, int frame = FrameDocument);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    int Left() const;
    int Top() const;
    int Width() const { return size_.width(); }
    int Height() const { return size_.height(); }
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    // Saved content bounds (see above); a width or height below 1 keeps the
    // window's own.
    void SetBounds(int left, int top, int width, int height);

    // How a shown window moves as code changes its size (see above).
    enum class Growth { KeepCorner, AwayFromTheEdge };
    void SetGrowth(Growth growth) { growth_ = growth; }
    // Whether growing moved the shown window left (up) from where it stood,
    // which shrinking gives back.
    bool GrewFromTheRight() const { return growthTaken_.x() > 0; }
    bool GrewFromTheBottom() const { return growthTaken_.y() > 0; }
    // Where the content's top-left corner goes when the shown window takes
    // `size` in code, its corner wanted at `wanted` (where it is now, or
    // where another corner stays in place); `wanted` for a hidden window.
    QPoint GrowthPlace(QPoint wanted, QSize size) const;

    int MinWidth() const { return minSize_.width(); }
    int MinHeight() const { return minSize_.height(); }
    int MaxWidth() const { return maxSize_.width(); }
    int MaxHeight() const { return maxSize_.height(); }
    void SetMinWidth(int w);
    void SetMinHeight(int h);
    void SetMaxWidth(int w);
    void SetMaxHeight(int h);

    std::string Title() const;
    void SetTitle(const std::string& title);
    int Frame() const { return frame_; }
    // Takes effect at the next showing; set it before the window is shown.
    void SetFrame(int frame);
    bool Resizable() const { return resizable_; }
    void SetResizable(bool on);
    int Placement() const { return placement_; }
    void SetPlacement(int placement);

    bool Visible() const;
    void SetVisible(bool visible);
    void Show();
    void Hide();
    // Asks the window to close (see above); true when it closed.
    bool Close(bool appQuitting = false);
    bool IsClosed() const { return closed_; }
    // Shows the window application-modal and returns when it is closed or
    // hidden. Runs its loop on the main stack (from a cooperative thread the
    // thread waits meanwhile).
    void ShowModal();
    void ShowWithin(Window& parent, int facing = EdgeDefault);
    // ShowWithin for a sheet, returning when it is closed or hidden.
    void ShowModalWithin(Window& parent);
    // The window this one is attached to by ShowWithin, or nullptr.
    Window* AttachedTo() const { return attachedTo_; }
    // Raises Open (controls first) unless it has already run.
    void EnsureOpen();
    bool Opened() const { return opened_; }

    void Refresh();
    void UpdateNow();

    void AcceptTextDrop();
    void AcceptFileDrop(const std::string& type);
    void AcceptURLDrop();

    // The window's controls in creation order, and lookup by name (and index
    // within a control array).
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    Control* ControlAt(int i) const;
    Control* FindControl(const std::string& name, int index = -1) const;
    // The control holding the keyboard focus in this window, or nullptr.
    Control* FocusedControl() const;

    // The Qt boundary. The menu layer sets the menu bar on qtWindow(); a
    // change of the menu bar or toolbars of a shown window is followed by
    // syncChrome(), which keeps the content size.
    QMainWindow* qtWindow() const;
    QWidget* content() const;
    void syncChrome();
    // The window a widget belongs to, or nullptr.
    static Window* ForWidget(const QWidget* widget);
    // Deletes a window at the next turn of the event loop: for a window
    // released from its own OnClose handler.
    static void DisposeLater(std::unique_ptr<Window> window);

    Window* containerWindow() const override { return const_cast<Window*>(this); }
    QWidget* containerWidget() const override { return content(); }
    bool HandleMenu(const std::string& name) override { return MenuHandler(name); }

    Event<void()> Open;
    Event<bool(bool appQuitting)> CancelClose;
    Event<void()> OnClose;
    Event<void()> Activate;
    Event<void()> Deactivate;
    Event<void()> Resized;
    Event<void()> Moved;
    Event<void()> EnableMenuItems;
    Event<bool(const std::string& name)> MenuHandler;
    Event<void(DragItem& item, int action)> DropObject;
    Event<bool(const std::string& key)> KeyDown;
    Event<bool(int x, int y)> MouseDown;
    Event<void(int x, int y)> MouseUp;
    // A context click on the content, or on a control that has no menu of its
    // own: ConstructContextualMenu(base, x, y) fills a fresh menu (x, y in
    // content coordinates) and returns true to have it shown; the item picked
    // goes to ContextualMenuAction. A menu left empty is not shown. Shown
    // through rt::ContextualMenu, so tests answer it with TestDialogs.
    Event<bool(MenuItem& base, int x, int y)> ConstructContextualMenu;
    Event<bool(MenuItem& hit)> ContextualMenuAction;

protected:
    void raiseEnableMenuItems() override { EnableMenuItems(); }

private:
    friend class Control;
    class QtFrame;
    class QtContent;
    class QtScroller;

    void registerControl(Control* c);
    void unregisterControl(Control* c);
    void rebaseInside(Control* c);
    void layoutControls();
    // The content's new size; a shown window goes to `at`, else where
    // growing takes it.
    void resizeContent(const QSize& size, std::optional<QPoint> at = std::nullopt);
    // What a shown window asked for `size` takes on its screen: the area
    // the content is seen through, the content's size, what its layout
    // needs, and whether it scrolls there and along which axes (see above).
    struct Fit {
        QSize view;
        QSize content;
        QSize floor;
        bool scrolls = false;
        bool across = false;
        bool down = false;
    };
    Fit fitFor(QSize size) const;
    // The room the scroll bars `fit` shows take from its view; the bars a
    // view of `room` needs for what `fit`'s layout needs.
    QSize barsOf(const Fit& fit) const;
    void scrollBars(Fit& fit, QSize room) const;
    // Gives the window `fit` (as resizeContent does a size).
    void takeFit(const Fit& fit, std::optional<QPoint> at = std::nullopt);
    // Shows the content through a scrolling view where `fit` scrolls, the
    // content at least `fit.content` there, else as the frame's own area.
    void setScrolling(const Fit& fit);
    // The frame's area below its menu bar and toolbars: the content, or the
    // view it scrolls in.
    QWidget* contentArea() const;
    void minimumChanged();
    void moveContentTo(const QPoint& p);
    void contentResized();
    void viewResized();
    void frameMoved();
    void activated(bool active);
    bool windowKey(int qtKey);
    void applyConstraints();
    void applyFrameFlags(QWidget* qtParent);
    void placeFirstTime();
    void placeAttached(bool opening = false);
    bool keptBesideParent() const;
    void placeOnOpening();
    // Placed on opening with a frame taken for the window's own: placed
    // again with its own.
    void placeAgainWithOwnFrame();
    // Moves a window whose place does not fit onto the screen; also one
    // the window manager was to place, where the screen has cut it.
    void keepOnScreen(bool cut);
    QRect ownerScreenArea() const;
    // `size` for the content, less what would take the whole frame past the
    // height or width of the screen's area: a window never ends past its
    // screen, whatever its layout or its minimum size asks for.
    QSize fittingSize(QSize size) const;
    // The frame around the window as it is taken to be (see above).
    QMargins frameMargins() const;
    int frameKindKey() const;
    // The whole frame with the content at `content` and of `size`; now.
    QRect outerAt(QPoint content, QSize size) const;
    QRect outerRect() const;
    // Puts the whole frame's top-left corner at `p`.
    void moveFrameTo(QPoint p);
    // Gives the frame's client area (menu bar and content) the screen
    // rectangle `r`, the one way code places and sizes a shown window.
    void setFrameRect(const QRect& r);
    // Whether the move or resize the window system tells of now answers an
    // older change made in code (see the .cpp); asks for the last again.
    bool staleAnswer();
    void exposed();
    struct Grown {
        QPoint at;
        QPoint taken;
    };
    Grown grown(QPoint wanted, QSize size) const;
    void placeAttachedChildren();
    void detachFromParent();
    void hideAttached();
    void bringToFront();
    void sendToBack();
    void leaveOrder();
    void runModal();
    void showMenuBar();
    QPoint contentOffset() const;

    QPointer<QtFrame> frame_qt_;
    QtContent* content_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<Control*> controls_;
    QSize size_;
    // The size of the content's area in the frame: the content's own,
    // unless it scrolls.
    QSize view_;
    // The content's size as code or the user last gave it, which the screen
    // may have cut.
    QSize wanted_;
    QtScroller* scroller_ = nullptr;
    // What the layout needs while the content scrolls.
    QSize floor_;
    QSize chrome_;
    QPoint cachedOffset_;
    QSize minSize_{64, 64};
    QSize maxSize_{32000, 32000};
    QPoint lastPos_{-100000, -100000};
    QPoint codePos_;
    int frame_ = FrameDocument;
    int placement_ = PlacementDefault;
    bool resizable_ = true;
    bool opened_ = false;
    bool shownOnce_ = false;
    bool positionSet_ = false;
    bool closing_ = false;
    bool closed_ = false;
    int settingSize_ = 0;
    Window* attachedTo_ = nullptr;
    int attachEdge_ = EdgeDefault;
    // The edge a drawer opened at: the one asked for, or the other side
    // where the screen had no room for it.
    int placedEdge_ = EdgeDefault;
    Growth growth_ = Growth::KeepCorner;
    // How far left and up growing has moved the window from where it stood,
    // and where it left it.
    QPoint growthTaken_;
    QPoint grownTo_;
    // The frame the window was last placed with on opening, where it stood
    // before and after, and whether the window manager's own frame is still
    // to come.
    QMargins placedWith_;
    QPoint openedFrom_;
    QPoint openedTo_;
    bool awaitingFrame_ = false;
    // The frame the window manager put around the window when it was last
    // mapped (none for no frame); nothing before it was.
    std::optional<QMargins> knownFrame_;
    // The client rectangles code asked for while the window was shown, the
    // last last, since the window system last told of one of its own; and
    // how often the last was asked for again since code asked for it.
    static constexpr std::size_t kAskedKept = 16;
    static constexpr int kReassertsAtMost = 4;
    std::vector<QRect> asked_;
    int reasserted_ = 0;
    std::vector<Window*> attached_;
    QEventLoop* modalLoop_ = nullptr;
    DropAcceptance drops_;
};

// The program's open windows, front to back (see Window).
Window* WindowAt(int i);
int WindowCount();

// The window the menu bar's commands go to: the frontmost visible document
// window that is not attached to another. A floating palette, a dialog or a
// sheet in front of it takes none, wherever it stands in the window order
// (a palette opened after the window stands in front of it, one that was
// open before the user clicked the window behind it). nullptr when no such
// window is open. Every menu rule that asks which window is in front asks
// here.
Window* MenuWindow();

// The window the user works in, which Close Window closes: the frontmost
// visible window that is not a floating palette, else the frontmost one.
Window* FrontWindow();

// The menu chain in front of the application: the focused control of
// MenuWindow() (after a sheet over it), then that window (see MenuBar).
std::vector<MenuTarget*> FrontMenuTargets();

} // namespace rt
