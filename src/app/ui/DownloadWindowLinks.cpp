/*
 * Connects URL registration and the application core to the single and multi download windows.
 * SingleRegistrationWindows and MultiRegistrationWindows each make a Targets over the myglobal
 * registry of their kind, and registration asks it for the start-up window, a registered one or a
 * new one. What it gets back is a SingleTarget or MultiTarget, which holds the window through a
 * WindowRef and moves the calls that change it to the main stack. The registry and the first-open
 * flag are used by reference, so changes made here are seen wherever those globals are read.
 */
#include "app/ui/DownloadWindowLinks.h"

#include "app/WindowPort.h"
#include "base/myglobal.h"
#include "extract/ui/MainWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/Thread.h"
#include "runtime/Timer.h"
#include "single/ui/DownloadWindow.h"

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace app {

namespace {

// A download window as registration reaches it. Registration may run on a
// worker thread that gives the event loop a turn between entries, and the
// window may close meanwhile: every call then finds it gone and fails, which
// ends the registration ("登録エラー"). What changes the window runs whole on
// the main stack, where nothing yields, so the thread never waits inside a
// window that could close and be released under it.
template <typename W> class TargetOf : public TourokuWindow {
public:
    explicit TargetOf(W* w) : w_(w) {}
    int QueueRows() const override { return open().ListBox1().ListCount(); }
    double Label() const override { return open().p_Label; }
    void Show() override {
        onMainStack([](W& w) { w.Show(); });
    }
    bool DownloadStarted() const override { return open().p_DownloadStartCheck; }

protected:
    // Asks the reference again on each call. The result must not be kept across a point where the
    // event loop can run, since the window may have closed by then.
    W& open() const {
        if (W* w = w_.get())
            return *w;
        throw std::runtime_error("the download window has closed");
    }
    // open() is called inside the step, so the window is checked on the main stack right before it
    // is used, not before the switch.
    template <typename F> void onMainStack(F&& step) {
        rt::runOnMainStack([&] { step(open()); });
    }

private:
    WindowRef<W> w_;
};

class SingleTarget : public TargetOf<DownloadWindow> {
public:
    using TargetOf::TargetOf;
    void ReadDownloadList(const std::string& text, const std::string& referer) override {
        onMainStack([&](DownloadWindow& w) { w.MP_ReadDownloadList(text, referer, false); });
    }
    void AutoStart() override {
        onMainStack([](DownloadWindow& w) { w.MP_StartPush(); });
    }
};

class MultiTarget : public TargetOf<DownloadWindowM> {
public:
    using TargetOf::TargetOf;
    void ReadDownloadList(const std::string& text, const std::string& referer) override {
        onMainStack([&](DownloadWindowM& w) { w.MP_ReadDownloadList(text, referer, true, false); });
    }
    // Sets the window's timer to single mode instead of starting directly, as SingleTarget does.
    void AutoStart() override {
        onMainStack([](DownloadWindowM& w) { w.AutoStartTimer().SetMode(rt::Timer::ModeSingle); });
    }
};

// The windows of one kind: W the window class, T its target adapter.
template <typename W, typename T> class Targets : public TourokuWindows {
public:
    // The start-up lookup is held by value, so a later change of the MainWindow hook does not
    // reach a Targets already made.
    Targets(std::vector<W*>& registry, bool& firstFlag, std::function<W*()> startup)
        : registry_(registry), first_(firstFlag), startup_(std::move(startup)) {}

    TourokuWindow* StartupWindow() override {
        W* w = startup_ ? startup_() : nullptr;
        return w && !w->IsClosed() ? wrap(w) : nullptr;
    }
    int RegistryCount() const override { return static_cast<int>(registry_.size()); }
    // The index is not checked here: i must lie in 0 to RegistryCount() - 1. A null or closed
    // entry gives nullptr but keeps its place in the registry.
    TourokuWindow* RegistryAt(int i) override {
        W* w = registry_[static_cast<std::size_t>(i)];
        return w && !w->IsClosed() ? wrap(w) : nullptr;
    }
    TourokuWindow* Create(double label, bool firstSetup, int entry) override {
        W* w = make();
        w->p_Label = label;
        if (firstSetup)
            w->p_FirstSetupCheck = true;
        // With two windows registered, entry 1 replaces the second pointer, while entry 2 and
        // entry 5 would both append at index 2, so the registry never gets gaps.
        if (entry < RegistryCount())
            registry_[static_cast<std::size_t>(entry)] = w;
        else
            registry_.push_back(w);
        return wrap(w);
    }
    bool& FirstOpenFlag() override { return first_; }

private:
    static W* make();
    // The adapter is owned by made_, so the returned pointer is good only while this Targets
    // lives. Wrapping the same window twice makes two adapters.
    TourokuWindow* wrap(W* w) {
        made_.push_back(std::make_unique<T>(w));
        return made_.back().get();
    }
    std::vector<W*>& registry_;
    bool& first_;
    std::function<W*()> startup_;
    std::vector<std::unique_ptr<TourokuWindow>> made_;
};

// Both specializations stand ahead of the functions that instantiate Targets, because the language
// wants them declared before the first use.
template <> DownloadWindow* Targets<DownloadWindow, SingleTarget>::make() {
    return NewSingleDownloadWindow();
}
template <> DownloadWindowM* Targets<DownloadWindowM, MultiTarget>::make() {
    return NewMultiDownloadWindow();
}

} // namespace

std::unique_ptr<TourokuWindows> SingleRegistrationWindows() {
    return std::make_unique<Targets<DownloadWindow, SingleTarget>>(
        myglobal::g_DownloaderS, myglobal::g_FirstOpenCheckS, MainWindow::StartupSingle);
}

std::unique_ptr<TourokuWindows> MultiRegistrationWindows() {
    return std::make_unique<Targets<DownloadWindowM, MultiTarget>>(
        myglobal::g_DownloaderM, myglobal::g_FirstOpenCheckM, MainWindow::StartupMulti);
}

DownloadWindow* StartupSingleDownloadWindow() {
    return MainWindow::StartupSingle ? MainWindow::StartupSingle() : nullptr;
}

DownloadWindowM* StartupMultiDownloadWindow() {
    return MainWindow::StartupMulti ? MainWindow::StartupMulti() : nullptr;
}

DownloadWindow* NewSingleDownloadWindow() {
    return DownloadWindow::New();
}

DownloadWindowM* NewMultiDownloadWindow() {
    auto* w = new DownloadWindowM();
    // The window owns itself from here on, so the returned pointer is not the caller's to delete.
    w->OwnSelf();
    w->EnsureOpen();
    return w;
}

DownloadWindowPort& Port(DownloadWindow& window) {
    return window;
}

DownloadWindowPort& Port(DownloadWindowM& window) {
    return window;
}

std::unique_ptr<TourokuWindow> RegistrationTarget(DownloadWindow* window) {
    if (!window || window->IsClosed())
        return nullptr;
    return std::make_unique<SingleTarget>(window);
}

std::unique_ptr<TourokuWindow> RegistrationTarget(DownloadWindowM* window) {
    if (!window || window->IsClosed())
        return nullptr;
    return std::make_unique<MultiTarget>(window);
}

} // namespace app
