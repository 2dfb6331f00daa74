#pragma once
#include "runtime/Event.h"
#include "runtime/ui/Container.h"
#include "runtime/ui/DropAcceptance.h"
#include "runtime/ui/MenuTargetEvents.h"

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QKeyEvent;

namespace rt {

class DragItem;
class Window;

// Base of every control: one Qt widget placed at the class library's pixel
// geometry.
//
// Construction reads like the layout tables: `PushButton b(parent, left, top,
// width, height)`, where parent is the window, a page of a PagePanel/TabPanel
// (`panel.Page(i)`), a GroupBox or another control. Left/Top/Width/Height are
// always window content coordinates; the control maps them into its Qt parent.
// The control object is owned by whoever made it (normally the window
// subclass, as a member or a unique_ptr) and deletes its widget with itself;
// a widget whose window went first is already gone and is left alone.
//
// Locks: LockLeft/LockTop/LockRight/LockBottom (left and top on by default)
// move and stretch the control when its window's content size changes,
// relative to the geometry it had and the window size at the time that
// geometry (or a lock) was last set: locked left and right stretches, right
// only moves with the right edge, neither or left only stays; likewise
// vertically. Setting a control's geometry in code also re-bases the controls
// inside it, so they keep their place relative to it.
//
// Events are rt::Event members. Open is raised once, when the window opens
// (before the window's own Open), for the controls existing then. MouseDown
// (x, y relative to the control) returning true takes the click from the
// widget, and MouseUp follows on release; false lets the widget handle the
// click and no MouseUp comes. Between the two, MouseDrag reports each move of
// the held pointer (x, y relative to the control, also when the pointer has
// left it: the window system tells the leave only at the release). KeyDown gets the key as text
// (see KeyText); true swallows the key. DropObject is raised for drops of the kinds accepted with
// AcceptTextDrop / AcceptFileDrop / AcceptURLDrop.
//
// Menu commands: the menu layer asks the focused control (Control::ForWidget
// of the focus widget) first, through MenuTarget: EnableMenuItems raises the
// event of that name, HandleMenu(name) raises MenuHandler(name).
//
// Control arrays: members of one name are kept in an rt::ControlArray, each
// knowing its Index (-1 outside an array); ControlArray::Bind gives one
// handler to every member, called with the member's index first.
//
// A subclass creates its widget in the constructor's initialiser
// (`Control(parent, new QPushButton, ...)`), connects the widget's signals
// with eventContext() as the receiver (so nothing is raised once the control
// is being destroyed), and raises its own events inside its value setters.
class Control : public MenuTargetEvents, public Container {
public:
    ~Control() override;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    // Also the widget's object name, so that the widget tree reads like the
    // window's control table (Qt's tools, the program's process tests).
    void SetName(const std::string& name);
    int Index() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    // The window the control lies on; nullptr once that window is gone.
    rt::Window* Window() const { return window_; }

    int Left() const { return contentRect().left(); }
    int Top() const { return contentRect().top(); }
    int Width() const { return widget_ ? widget_->width() : 0; }
    int Height() const { return widget_ ? widget_->height() : 0; }
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetBounds(int left, int top, int width, int height);

    bool LockLeft() const { return lockLeft_; }
    bool LockTop() const { return lockTop_; }
    bool LockRight() const { return lockRight_; }
    bool LockBottom() const { return lockBottom_; }
    void SetLockLeft(bool on);
    void SetLockTop(bool on);
    void SetLockRight(bool on);
    void SetLockBottom(bool on);
    void SetLocks(bool left, bool top, bool right, bool bottom);

    // The control's own flags: a control inside a hidden page or a disabled
    // GroupBox keeps its own Visible/Enabled while Qt hides or disables it.
    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    // The tooltip.
    std::string HelpTag() const { return helpTag_; }
    void SetHelpTag(const std::string& text);

    const std::string& TextFont() const { return textFont_; }
    void SetTextFont(const std::string& name);
    // In the class library's points (pixels, see uiFont); 0 is the
    // platform's default size.
    double TextSize() const { return textSize_; }
    void SetTextSize(double size);
    bool Bold() const { return bold_; }
    void SetBold(bool bold);

    void SetFocus();
    bool HasFocus() const;
    // Whether the control takes the keyboard focus at all (the class
    // library's AcceptFocus): false keeps it out of the Tab order for good.
    // Besides, a control with nothing of it on screen (laid out past its
    // window's edge or its holder's) takes no focus while it stays so, and
    // takes it again once a resize or a move brings it into sight: no key
    // can reach what nobody sees.
    bool AcceptFocus() const { return acceptFocus_; }
    void SetAcceptFocus(bool on);
    // Repaints the control.
    void Refresh();

    void AcceptTextDrop();
    void AcceptFileDrop(const std::string& type);
    void AcceptURLDrop();

    // The Qt boundary: the control's widget, and the control that a widget
    // (or one of its ancestors) belongs to.
    QWidget* widget() const { return widget_; }
    static Control* ForWidget(const QWidget* widget);

    // A key as the class library named it: the typed text, or one control
    // character for the special keys: Return "\r", Enter (keypad) Chr(3),
    // Backspace Chr(8), Tab Chr(9), Escape Chr(27), Delete Chr(127), Left 28,
    // Right 29, Up 30, Down 31, Home 1, End 4, Page Up 11, Page Down 12,
    // Help 5. A letter typed with Ctrl gives the letter. Empty for keys that
    // type nothing (modifiers alone).
    static std::string KeyText(const QKeyEvent& event);

    rt::Window* containerWindow() const override { return window_; }
    QWidget* containerWidget() const override { return widget_; }

    bool HandleMenu(const std::string& name) override { return MenuHandler(name); }

    Event<void()> Open;
    Event<void()> GotFocus;
    Event<void()> LostFocus;
    Event<bool(int x, int y)> MouseDown;
    Event<void(int x, int y)> MouseUp;
    Event<void(int x, int y)> MouseDrag;
    Event<bool(const std::string& key)> KeyDown;
    Event<void(DragItem& item, int action)> DropObject;
    Event<void()> EnableMenuItems;
    Event<bool(const std::string& name)> MenuHandler;

protected:
    Control(Container& parent, QWidget* widget, int left, int top, int width, int height);
    // A control that the toolkit places itself (a window toolbar): it has no
    // content geometry of its own and locks do not move it.
    Control(rt::Window& window, QWidget* widget);

    // The receiver to connect the widget's signals to.
    QObject* eventContext() const;
    // Routes mouse, key, focus and drop events of an inner widget (a scroll
    // area's viewport) to this control's events as well.
    void watchEvents(QWidget* inner);
    // Applies TextFont/TextSize/Bold to the widget; a subclass whose text
    // lives elsewhere overrides it.
    virtual void applyFont();
    // A key that no focused widget took reached the window (Return, Enter,
    // Escape): a default or cancel button answers true after acting on it.
    virtual bool handleWindowKey(int qtKey) { return (void)qtKey, false; }
    // Called when the window has opened, after Open; for subclasses that
    // finish their set-up then.
    virtual void opened() {}
    // A contextual click (or the menu key) on a control that left its
    // widget's menu to Qt: a text control shows the program's field menu
    // instead and answers true (see TextField::FieldMenu).
    virtual bool showFieldMenu() { return false; }

    void raiseEnableMenuItems() override { EnableMenuItems(); }
    // The control and those inside it judged again for whether they are in
    // sight: for a holder that lays out widgets of its own (pages, tabs).
    void updateReachWithin();

private:
    friend class rt::Window;
    class Filter;

    QRect contentRect() const;
    QPoint hostOrigin() const;
    void place(const QRect& contentRect);
    void setGeometryFromCode(const QRect& contentRect);
    void rebase();
    void applyLocks(const QSize& windowSize);
    // Whether any of the control lies within its window's content and every
    // holder on the way; gives the focus back or takes it as that changes.
    bool onScreen() const;
    void updateReach();
    void detachFromWindow();
    void init(QWidget* widget);

    rt::Window* window_ = nullptr;
    QPointer<QWidget> widget_;
    std::unique_ptr<Filter> filter_;
    std::string name_;
    int index_ = -1;
    bool placed_ = true;
    bool lockLeft_ = true, lockTop_ = true, lockRight_ = false, lockBottom_ = false;
    QRect baseRect_;
    QSize baseSize_;
    std::string helpTag_;
    std::string textFont_ = "System";
    double textSize_ = 0;
    bool bold_ = false;
    DropAcceptance drops_;
    bool acceptFocus_ = true;
    Qt::FocusPolicy refusedPolicy_ = Qt::NoFocus;
    // The focus taken from the control's widgets while it is out of sight,
    // to be given back as it was.
    bool outOfSight_ = false;
    std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> takenFocus_;
};

} // namespace rt
