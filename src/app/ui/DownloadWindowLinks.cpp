#include "app/ui/DownloadWindowLinks.h"

#include "base/myglobal.h"
#include "extract/ui/MainWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/Timer.h"
#include "single/ui/DownloadWindow.h"

#include <functional>
#include <utility>
#include <vector>

namespace app {

namespace {

class SingleTarget : public TourokuWindow {
public:
    explicit SingleTarget(DownloadWindow* w) : w_(w) {}
    int QueueRows() const override { return w_->ListBox1().ListCount(); }
    double Label() const override { return w_->p_Label; }
    void ReadDownloadList(const std::string& text, const std::string& referer) override {
        w_->MP_ReadDownloadList(text, referer, false);
    }
    void Show() override { w_->Show(); }
    bool DownloadStarted() const override { return w_->p_DownloadStartCheck; }
    void AutoStart() override { w_->MP_StartPush(); }

private:
    DownloadWindow* w_;
};

class MultiTarget : public TourokuWindow {
public:
    explicit MultiTarget(DownloadWindowM* w) : w_(w) {}
    int QueueRows() const override { return w_->ListBox1().ListCount(); }
    double Label() const override { return w_->p_Label; }
    void ReadDownloadList(const std::string& text, const std::string& referer) override {
        w_->MP_ReadDownloadList(text, referer, true, false);
    }
    void Show() override { w_->Show(); }
    bool DownloadStarted() const override { return w_->p_DownloadStartCheck; }
    void AutoStart() override { w_->AutoStartTimer().SetMode(rt::Timer::ModeSingle); }

private:
    DownloadWindowM* w_;
};

// The windows of one kind: W the window class, T its target adapter.
template <typename W, typename T> class Targets : public TourokuWindows {
public:
    Targets(std::vector<W*>& registry, bool& firstFlag, std::function<W*()> startup)
        : registry_(registry), first_(firstFlag), startup_(std::move(startup)) {}

    TourokuWindow* StartupWindow() override {
        W* w = startup_ ? startup_() : nullptr;
        return w && !w->IsClosed() ? wrap(w) : nullptr;
    }
    int RegistryCount() const override { return static_cast<int>(registry_.size()); }
    TourokuWindow* RegistryAt(int i) override {
        W* w = registry_[static_cast<std::size_t>(i)];
        return w && !w->IsClosed() ? wrap(w) : nullptr;
    }
    TourokuWindow* Create(double label, bool firstSetup, int entry) override {
        W* w = make();
        w->p_Label = label;
        if (firstSetup)
            w->p_FirstSetupCheck = true;
        if (entry < RegistryCount())
            registry_[static_cast<std::size_t>(entry)] = w;
        else
            registry_.push_back(w);
        return wrap(w);
    }
    bool& FirstOpenFlag() override { return first_; }

private:
    static W* make();
    TourokuWindow* wrap(W* w) {
        made_.push_back(std::make_unique<T>(w));
        return made_.back().get();
    }
    std::vector<W*>& registry_;
    bool& first_;
    std::function<W*()> startup_;
    std::vector<std::unique_ptr<TourokuWindow>> made_;
};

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
