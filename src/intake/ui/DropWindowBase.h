#pragma once
#include "app/WindowPort.h"
#include "app/ui/PortWindow.h"
#include "intake/DropWindowGeometry.h"
#include "runtime/Timer.h"
#include "runtime/ui/Canvas.h"
#include "runtime/ui/ContextualMenu.h"
#include "runtime/ui/ControlArray.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class QObject;

namespace rt {
class DragItem;
}

// The drop palette: a small window floating above every other, with three
// 40 x 40 picture buttons onto which text, links and files are dropped for
// the single-download window (button 0), the multi-download window (1) and
// the URL extractor (2). It stays collapsed to button 0 while the pointer is
// away, expands when the pointer comes over a button and collapses 100 ms
// after it has left. Holding a button down 800 ms, or a contextual click,
// opens the palette menu. One drop is taken per visit of the pointer. A
// palette parked against the screen's right (bottom) edge expands away from
// it, with button 0 where it stood.
//
// The logic serves both forms; DropWindow (horizontal) and DropWindow2
// (vertical) differ in their open flag of g_DropWindowCheck and in whether
// the menu's new download windows take the first-of-run mark.
//
// During a drag the window system reports no pointer entry or exit on the
// buttons, so the palette reads the drag's own positions over the window
// (drag enter, move, leave and the drop) and raises the buttons' entry and
// exit from them, as the pointer's would be.
class DropWindowBase : public app::PortWindow<app::WindowPort> {
public:
    // Where the palette sends things; the program's windows by default,
    // replaced by tests.
    struct Hooks {
        // The web import dialog, showing the address (not as a sheet).
        std::function<void(const std::string& url)> ShowWebImport;
        // Brings the program to the front (each press on a button).
        std::function<void()> BringForward;
    };
    static Hooks& Defaults();
    // The program's web import: the dialog by itself, the dropped line as it
    // came in its address field.
    static void OpenWebImport(const std::string& url);

    ~DropWindowBase() override;

    rt::Canvas& Canvas1(int index) const { return Canvas1_(index); }
    rt::ContextualMenu& ContextualMenu1() { return ContextualMenu1_; }
    rt::Timer& Timer1(int index) const { return Timer1_(index); }
    rt::Timer& Timer2() { return Timer2_; }
    const intake::DropWindowGeometry& Geometry() const { return geometry_; }

    std::array<bool, 3> p_EnterCheck{};
    std::array<bool, 3> p_MouseDownCheck{};
    bool p_DropCheck = false;
    int p_Form = 0;

    void Canvas1_MouseEnter(int index);
    void Canvas1_MouseExit(int index);
    bool Canvas1_MouseDown(int index, int x, int y);
    void Canvas1_MouseUp(int index, int x, int y);
    void Canvas1_MouseDrag(int index, int x, int y);
    void Timer1_Action(int index);
    void Timer2_Action();
    // The palette menu of the button pressed, and its action for that
    // button (a new window of the button's kind); outside a press's menu
    // 新規ウインドウ opens nothing.
    void MP_CMenu();
    void ContextualMenu1_Action(const std::string& item);
    void Event_DropObject(rt::DragItem& item, int action);

    // A drag over the window, at a point of the content area.
    void DragEntered(int x, int y);
    void DragMoved(int x, int y);
    void DragLeft();

protected:
    // slot: the entry of g_DropWindowCheck; firstMark: the menu marks the
    // first download window of a kind in the run to store its bounds.
    DropWindowBase(int slot, bool firstMark);

private:
    void Event_Open();
    bool Event_CancelClose(bool appQuitting);
    // The buttons where the palette's growth puts them (DropWindowGeometry).
    void layoutButtons();
    void setPicture(int index, bool over);
    // The menu for a press on button index; the press ends with it.
    void pressMenu(int index);
    // The button the pointer is over now, by p_EnterCheck; -1 for none.
    int hovered() const;
    // The pointer is over `button` (-1: none) and no other: the buttons it
    // is not over any more are left, that one entered.
    void pointerOnto(int button);
    // The buttons marked as the pointer stands now, wherever the window
    // system last said it was; now, or once the window system has said what
    // it has to say.
    void followPointer();
    void settleLater();
    void newSingleWindow();
    void newMultiWindow();

    const int slot_;
    const bool firstMark_;
    // The button whose menu is open, -1 while none is.
    int menuButton_ = -1;
    intake::DropWindowGeometry geometry_;
    rt::ControlArray<rt::Canvas> Canvas1_;
    rt::ContextualMenu ContextualMenu1_;
    rt::ControlArray<rt::Timer> Timer1_;
    rt::Timer Timer2_;
    rt::Timer settle_;
    std::unique_ptr<QObject> dragWatch_;
};
