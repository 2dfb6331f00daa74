/*
 * Carries the multi-download window from construction through opening and activation to its close
 * and release. Opening numbers the window, makes the per-slot error timers and loads default
 * settings unless a saved state is filling it. Closing runs in two stages: Event_CancelClose stops
 * the work and saves bounds and list while the controls still exist, then Event_Close drops the
 * global references, ends the threads and, for a self-owned window, schedules deletion. The
 * destructor repeats the stopping and forgetting, so those helpers run twice after a normal close.
 */
#include "multi/ui/DownloadWindowM.h"

#include "app/DownloadWindowOpener.h"
#include "base/myglobal.h"
#include "multi/MultiLayout.h"
#include "multi/MultiListFile.h"
#include "runtime/Thread.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/ProjectPictures.h"
#include "runtime/ui/WindowEvents.h"
#include "settings/prefa.h"

#include <stdexcept>

namespace {

// The browser button's picture by Pref.DefaultBrowser.
const char* const kBrowserPicture[] = {"SF.pct", "IE.pct", "CM.pct", "MZ.pct", "OW.pct",
                                       "IC.pct", "OP.pct", "NN.pct", "FF.pct"};

} // namespace

DownloadWindowM::DownloadWindowM()
    : PortWindow(multi::FrameSpec().width, multi::FrameSpec().height, FrameTextured) {
    const multi::FrameSpec frame;
    SetTitle("RevevUzovavuduz");
    SetMinWidth(frame.minWidth);
    SetMinHeight(frame.minHeight);
    SetMaxWidth(frame.maxWidth);
    SetMaxHeight(frame.maxHeight);
    SetPlacement(PlacementMainScreen);
    SetResizable(true);

    // Controls must exist before wireControls attaches their handlers.
    buildControls();
    makeEngineControls();
    wireControls();
    AddMenuHandlers();

    rt::WireWindowEvents(*this);
}

DownloadWindowM::~DownloadWindowM() {
    // A window released without a close (a test, the quit) still stops its
    // workers before its members go, and leaves no reference behind.
    killThreads();
    stopWorkers();
    forgetWindow();
}

// Needs a window made with new and held by no other owner, because Event_Close hands this to a
// unique_ptr.
void DownloadWindowM::OwnSelf() {
    ownSelf_ = true;
}

// Only a missing control throws. The ctl accessors static_cast the result, so a wrong type under
// an existing name goes unnoticed.
rt::Control& DownloadWindowM::control(const char* name, int index) const {
    rt::Control* c = FindControl(name, index);
    if (!c)
        throw std::logic_error(std::string("DownloadWindowM: no control ") + name);
    return *c;
}

void DownloadWindowM::ReadURL(const std::string& url, const std::string& referer) {
    MP_ReadDownloadList(url, referer, false, false);
}

void DownloadWindowM::ReadDroppedFile(const rt::FolderItem& file) {
    queue_.ReadDroppedFile(file);
}

// --------------------------------------------------------------- window events

void DownloadWindowM::Event_Open() {
    for (const char* type : kDroppedFileTypes)
        AcceptFileDrop(type);
    AcceptTextDrop();
    MP_Browser();
    p_ListInfo.Clear();
    ++myglobal::g_MDLwindowCount;
    // Taken after the increment: if the counter stood at 4, this window becomes number 5.
    p_MDLwindowCount = myglobal::g_MDLwindowCount;
    p_ErrorNextTimer.clear();
    for (int slot = 0; slot < kSlots; ++slot) {
        p_ErrorNextTimer.push_back(std::make_unique<ErrorNextTimer>());
        rt::yieldToLoop();
    }
    if (!p_ListReadCheck) {
        // A stored width below 1 counts as no stored bounds, so this window takes on saving its
        // own at close.
        if (myglobal::Pref && myglobal::Pref->DownloadWindowMWidth < 1)
            p_FirstSetupCheck = true;
        PopupMenu14().SetListIndex(-1);
        MP_PrefSetDefault();
    }
    p_ReadcheckPref = true;
    myglobal::g_ActiveDWindowM = this;
    WindowWidthSave = Width();
    WindowHeightSave = Height();
}

void DownloadWindowM::Event_Activate() {
    myglobal::g_ActiveDWindowM = this;
    MP_Browser();
}

bool DownloadWindowM::Event_CancelClose(bool) {
    MP_AllStop(false);
    stopWorkers();
    myglobal::MG_DownloadWindowM_Nil(this);
    if (p_TimerWindow) {
        p_TimerWindow->Close();
        p_TimerWindow.reset();
    }
    if (p_ScriptWindow) {
        p_ScriptWindow->Close();
        p_ScriptWindow.reset();
    }
    if (p_FirstSetupCheck && myglobal::Pref) {
        prefa& p = *myglobal::Pref;
        p.DownloadWindowMTop = Top();
        p.DownloadWindowMLeft = Left();
        // Position is read live, but the size is the remembered list-page one, as another page may
        // be showing now.
        p.DownloadWindowMWidth = WindowWidthSave;
        p.DownloadWindowMHeight = WindowHeightSave;
    }
    // Holding Shift while closing skips saving the list.
    if (!rt::Keyboard::AsyncShiftKey())
        MP_ListSave();
    return false;
}

void DownloadWindowM::Event_Close() {
    forgetWindow();
    // Last, since the close may come from a slot thread, which then ends at
    // its next yield.
    killThreads();
    if (ownSelf_) {
        // Cleared first so that a repeated close cannot create a second owner. Deletion is
        // deferred because this method is still running on the object.
        ownSelf_ = false;
        rt::Window::DisposeLater(std::unique_ptr<rt::Window>(this));
    }
}

void DownloadWindowM::MP_Browser() {
    const int browser = myglobal::Pref ? myglobal::Pref->DefaultBrowser : 0;
    // The bounds match the nine entries of kBrowserPicture; any other value keeps the present
    // picture. Without Pref, index 0 gives SF.pct.
    if (browser < 0 || browser > 8)
        return;
    rt::ProjectPictures::Dress(BevelButton9(), kBrowserPicture[browser]);
}

// ------------------------------------------------------------ leaving for good

void DownloadWindowM::killThreads() {
    for (const auto& t : mdlThread1_)
        t->Kill();
    for (const auto& t : mdlCheckThread1_)
        t->Kill();
}

void DownloadWindowM::stopWorkers() {
    // No timer fires and no socket or shell reports once this has run, so a
    // slot thread that still runs until the close ends finds nothing to do.
    for (const auto& t : dlsTimer_)
        t->SetMode(rt::Timer::ModeOff);
    // Empty until the open event has run, so a window that never opened has nothing to stop here.
    for (const auto& t : p_ErrorNextTimer)
        t->SetMode(rt::Timer::ModeOff);
    for (const auto& s : downloadSocket1_)
        s->MP_Initialize();
    for (const auto& s : curlShell1_)
        s->MP_Initialize();
    for (const auto& s : soceGetHTTPSocket1_)
        s->MP_Initialize();
    cookieSocket1_.MP_Initialize();
    timer3_.SetMode(rt::Timer::ModeOff);
    autoStartTimer_.SetMode(rt::Timer::ModeOff);
    dlLoopTimer_.SetMode(rt::Timer::ModeOff);
    scheduleTimer1_.SetMode(rt::Timer::ModeOff);
}

void DownloadWindowM::forgetWindow() {
    MultiListFile::Forget(this);
    if (myglobal::g_ActiveDWindowM == this)
        myglobal::g_ActiveDWindowM = nullptr;
    if (myglobal::g_ClipBoardDLwindowM == this)
        myglobal::g_ClipBoardDLwindowM = nullptr;
    // The reference lets the matching entry be nulled in place, so other windows keep their
    // positions.
    for (DownloadWindowM*& w : myglobal::g_DownloaderM)
        if (w == this)
            w = nullptr;
}
