// The single-download window's resizing and side panels: the segment bars
// laid out again on every width change, the list panel below the compact
// window, and the script panel (a window of its own beside this one).

#include "single/ui/DownloadWindow.h"

#include "base/myglobal.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/ProgressBar.h"
#include "settings/prefa.h"
#include "single/ListPanelLayout.h"
#include "single/SegmentBarLayout.h"

namespace {

// The controls of the list panel, which follow the bottom edge except while
// the panel itself changes the window's height.
template <typename F> void forPanel(DownloadWindow& w, F f) {
    f(static_cast<rt::Control&>(w.ListBox1()));
    f(static_cast<rt::Control&>(w.EditField2()));
    f(static_cast<rt::Control&>(w.BevelButton3()));
}

} // namespace

void DownloadWindow::Event_Resized() {
    SetMinHeight(ListPanelLayout::MinHeight(DisclosureTriangle1().Value()));
    forPanel(*this, [](rt::Control& c) { c.SetLockBottom(true); });
    p_WindowChangeSize = Width() - p_WindowWidth;
    p_WindowWidth = Width();
    if (p_WindowChangeSize == 0)
        return;
    SegmentBarLayout::Row row;
    for (int i = 0; i < SegmentBarLayout::kBars; ++i) {
        row.left[static_cast<std::size_t>(i)] = ProgressBar2(i)->Left();
        row.width[static_cast<std::size_t>(i)] = ProgressBar2(i)->Width();
    }
    row = SegmentBarLayout::WidthPass(row, p_WindowChangeSize, ProgressBar1().Width());
    for (int i = 0; i < SegmentBarLayout::kBars; ++i) {
        rt::ProgressBar& bar = *ProgressBar2(i);
        bar.SetLeft(row.left[static_cast<std::size_t>(i)]);
        bar.SetWidth(row.width[static_cast<std::size_t>(i)]);
    }
}

void DownloadWindow::DisclosureTriangle1_Action(rt::DisclosureTriangle& triangle) {
    forPanel(*this, [](rt::Control& c) { c.SetLockBottom(false); });
    const bool open = triangle.Value();
    const ListPanelLayout::Heights h = ListPanelLayout::Toggle(open, Height(), ListBox1().Height());
    SetHeight(h.height);
    SetMaxHeight(h.maxHeight);
    forPanel(*this, [open](rt::Control& c) { c.SetVisible(open); });
}

void DownloadWindow::DisclosureTriangle2_Action(rt::DisclosureTriangle&) {
    if (p_ScriptWindow) {
        if (!p_ScriptWindow->IsClosed())
            p_ScriptWindow->Close();
        p_ScriptWindow.reset();
        return;
    }
    if (!NewScriptWindow)
        return;
    p_ScriptWindow = NewScriptWindow();
    if (!p_ScriptWindow)
        return;
    const prefa& pref = *myglobal::Pref;
    if (pref.ScriptWindowWidth > 0)
        p_ScriptWindow->SetBounds(pref.ScriptWindowLeft, pref.ScriptWindowTop,
                                  pref.ScriptWindowWidth, pref.ScriptWindowHeight);
    p_ScriptWindow->ShowWithin(*this, 2);
}
