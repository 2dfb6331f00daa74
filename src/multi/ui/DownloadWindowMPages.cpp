// The page buttons, the size rules of each page, the resize event, the folder
// button and the script window switch of DownloadWindowM.
#include "multi/ui/DownloadWindowM.h"

#include "base/myglobal.h"
#include "multi/MultiLayout.h"
#include "multi/MultiPages.h"
#include "runtime/ui/ProjectPictures.h"
#include "settings/prefa.h"

namespace {

// ListPage and any unknown number both end at BevelButton1.
rt::BevelButton& pageButton(DownloadWindowM& w, int page) {
    switch (page) {
    case multi::ProgressPage:
        return w.BevelButton2();
    case multi::SettingsPage:
        return w.BevelButton5();
    default:
        return w.BevelButton1();
    }
}

} // namespace

void DownloadWindowM::BevelButton1_Action() {
    pageButtonClicked(multi::ListPage);
}

void DownloadWindowM::BevelButton2_Action() {
    pageButtonClicked(multi::ProgressPage);
}

void DownloadWindowM::BevelButton5_Action() {
    pageButtonClicked(multi::SettingsPage);
}

void DownloadWindowM::ShowPage(int page) {
    // As a click: the toggle flips, then its handler runs.
    rt::BevelButton& b = pageButton(*this, page);
    // For the page already shown, true flips to false; pageButtonClicked then sets it back to true
    // and applies the size rules again.
    b.SetValue(!b.Value());
    b.Action();
}

void DownloadWindowM::pageButtonClicked(int page) {
    // The click has already flipped the toggle: a button that came up was the
    // shown page's own, and goes down again; the page stays.
    rt::BevelButton& clicked = pageButton(*this, page);
    // Only the switching is skipped here. The size rules below run in both cases.
    if (!clicked.Value()) {
        clicked.SetValue(true);
    } else {
        const multi::PageView view = multi::ViewOf(page);
        if (view.listBox) {
            ListBox1().SetVisible(true);
            PagePanel1().SetValue(page);
        } else {
            PagePanel1().SetValue(page);
            ListBox1().SetVisible(false);
        }
        PopupMenu14().SetVisible(view.presetControls);
        PushButton6().SetVisible(view.presetControls);
        EditField1().SetVisible(view.presetControls);
        PushButton1().SetVisible(view.startAndCounter);
        StaticText3().SetVisible(view.startAndCounter);
        setPagePictures(page);
        // The shift is worked out once, from slot 0, before any bar moves. Every slot then moves
        // by that same amount, so the bars keep their places relative to each other; a shift of 0
        // moves none.
        if (const int shift = multi::ProgressBarShift(page, ProgressBar1(0).Left()))
            for (int slot = 0; slot < kSlots; ++slot)
                ProgressBar1(slot).SetLeft(ProgressBar1(slot).Left() + shift);
    }

    // The size comes before the limits; the window takes a size set in code
    // whatever the limits, which bound only the user's resizing.
    const multi::PageSize size =
        multi::SizeOf(page, p_MaxDownload, WindowWidthSave, WindowHeightSave);
    // Each limit or size is tested for presence, not for its value: an absent one leaves the
    // window's current setting alone.
    if (size.width)
        SetWidth(*size.width);
    if (size.height)
        SetHeight(*size.height);
    if (size.minHeight)
        SetMinHeight(*size.minHeight);
    if (size.maxHeight)
        SetMaxHeight(*size.maxHeight);
    if (size.minWidth)
        SetMinWidth(*size.minWidth);
    if (size.maxWidth)
        SetMaxWidth(*size.maxWidth);
    // Read back after the sizes and limits above are applied, so the saved values are what the
    // window really has. They go into SizeOf at the next page click.
    if (size.recordWidth)
        WindowWidthSave = Width();
    if (size.recordHeight)
        WindowHeightSave = Height();
    PagePanel1().Refresh();
}

// Makes the three buttons act as one group. The shown page's button is not set here because
// pageButtonClicked calls this only when that button is already down.
void DownloadWindowM::setPagePictures(int page) {
    for (int p : {multi::ListPage, multi::ProgressPage, multi::SettingsPage}) {
        rt::BevelButton& b = pageButton(*this, p);
        if (p != page)
            b.SetValue(false);
        rt::ProjectPictures::Dress(b, p == page ? "back2.pct" : "back.pct");
    }
}

// Width and height are recorded independently, as the current page's rule says, so a page can
// leave either saved value untouched.
void DownloadWindowM::Event_Resized() {
    const int page = PagePanel1().Value();
    const multi::ResizeRecord record = multi::RecordOnResize(page);
    if (record.width)
        WindowWidthSave = Width();
    if (record.height)
        WindowHeightSave = Height();
    if (page == multi::SettingsPage) {
        // The panel is disabled only while the two repaint calls run, and must be enabled again
        // afterwards or the settings page would stay disabled.
        PagePanel1().SetEnabled(false);
        UpdateNow();
        Refresh();
        PagePanel1().SetEnabled(true);
    }
}

void DownloadWindowM::BevelButton6_Action() {
    MP_DLfolderOpen();
}

// Static, so one factory serves every DownloadWindowM. It has to be set before the triangle can
// open anything.
std::function<std::unique_ptr<rt::Window>()> DownloadWindowM::NewScriptWindow;

// Works as a switch on p_ScriptWindow: if it holds a window, this click closes and releases it; if
// it is null, the click makes a new one. IsClosed covers a window that was closed some other way
// and is still held here.
void DownloadWindowM::DisclosureTriangle1_Action() {
    if (p_ScriptWindow) {
        if (!p_ScriptWindow->IsClosed())
            p_ScriptWindow->Close();
        p_ScriptWindow.reset();
        return;
    }
    // A factory that returns null leaves p_ScriptWindow null, so the next click tries again.
    if (!NewScriptWindow || !(p_ScriptWindow = NewScriptWindow()))
        return;
    // Only the width decides whether the stored bounds are used. With a width of 0 the new window
    // keeps the bounds it was created with.
    if (myglobal::Pref && myglobal::Pref->ScriptWindowWidth > 0) {
        const prefa& pref = *myglobal::Pref;
        p_ScriptWindow->SetBounds(pref.ScriptWindowLeft, pref.ScriptWindowTop,
                                  pref.ScriptWindowWidth, pref.ScriptWindowHeight);
    }
    p_ScriptWindow->ShowWithin(*this, 2);
}

void DownloadWindowM::PushButton6_Open() {
    PushButton6().SetTop(11);
}
