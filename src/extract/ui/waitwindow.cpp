/*
 * Builds the extraction progress sheet and links it to one run at a time. Watch puts callbacks
 * into the run that write its status, parse progress and link counts straight into the controls;
 * closing or destroying the sheet takes them out again, since they hold a bare pointer to it.
 * Separately, a filter on the sheet's Qt window thins out its paint requests, and a timer
 * refreshes the sheet while it is open.
 */
#include "extract/ui/waitwindow.h"

#include "extract/ExtractRun.h"
#include "runtime/Pace.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <limits>

namespace {

// Brings a 64-bit count into the int range of a progress bar: -1 becomes 0, and 3000000000 becomes
// 2147483647 instead of wrapping to a negative number.
int clampInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}

} // namespace

// Qt paints a window at the next turn of the event loop after any of its
// widgets changed (an update request posted to the window); a crawl turns
// the loop between its pages and changes the sheet at each, so the sheet
// would paint once a page. The pace lets a request through when the last
// one let through is PaintInterval old, and holds any other back until
// then: what changed meanwhile is painted together, the last change too.
class waitwindow::PaintPace : public QObject {
public:
    explicit PaintPace(QWidget* window) : window_(window) {
        window_->installEventFilter(this);
        // The request posted here passes through eventFilter again and is asked about like any
        // other. Its low priority lets events already waiting go first, so their changes can join
        // the same paint.
        pace_.Due = [this] {
            if (window_)
                QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest),
                                            Qt::LowEventPriority);
        };
    }
    ~PaintPace() override {
        if (window_)
            window_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object != window_ || event->type() != QEvent::UpdateRequest)
            return false;
        // Returning true swallows the request. With an interval of 50, after a paint at 0 ms the
        // changes at 10 and 30 ms are held back and share one paint at about 50 ms.
        return !pace_.Ask();
    }

private:
    QPointer<QWidget> window_;
    // A function rather than a number, so a PaintInterval changed after construction still counts.
    rt::Pace pace_{[] {
        return PaintInterval;
    }};
};

waitwindow::waitwindow() : rt::Window(450, 250, FrameSheet) {
    SetTitle("URL抽出中");
    SetResizable(false);
    SetPlacement(PlacementMainScreen);
    // controls_ owns each control, while the named members are plain pointers into it; moving the
    // unique_ptr into the vector leaves the control itself where it was.
    auto well = [this](int l, int t, int w, int h) {
        auto c = std::make_unique<rt::ImageWell>(*this, l, t, w, h);
        rt::ImageWell* raw = c.get();
        controls_.push_back(std::move(c));
        return raw;
    };
    auto label = [this](rt::Container& in, int l, int t, int w, int h, const char* text) {
        auto c = std::make_unique<rt::StaticText>(in, l, t, w, h, text);
        c->SetTextFont("Osaka");
        c->SetTextSize(10);
        rt::StaticText* raw = c.get();
        controls_.push_back(std::move(c));
        return raw;
    };
    auto bar = [this](rt::Container& in, int l, int t, int w, int h) {
        auto c = std::make_unique<rt::ProgressBar>(in, l, t, w, h);
        rt::ProgressBar* raw = c.get();
        controls_.push_back(std::move(c));
        return raw;
    };
    // The status block, then the counter row, each in its frame.
    well2_ = well(11, 50, 428, 148);
    bar1_ = bar(*well2_, 29, 82, 390, 12);
    text1_ = label(*well2_, 29, 62, 206, 16, "解析中");
    text6_ = label(*well2_, 29, 147, 390, 40, "");
    text6_->SetMultiline(true);
    text7_ = label(*well2_, 29, 103, 206, 16, "追跡[0]: 0/0");
    bar2_ = bar(*well2_, 29, 124, 390, 12);
    // Positions inside a frame count from the window: this frame spans 14 to 44, and its labels at
    // 22 with height 16 end at 38.
    well1_ = well(11, 14, 428, 30);
    text2_ = label(*well1_, 68, 22, 63, 16, "0");
    text3_ = label(*well1_, 29, 22, 32, 16, "HTTP:");
    text4_ = label(*well1_, 271, 22, 45, 16, "0");
    text5_ = label(*well1_, 241, 22, 23, 16, "FTP:");
    text8_ = label(*well1_, 185, 22, 50, 16, "0");
    label(*well1_, 138, 22, 40, 16, "HTTPS:");
    text10_ = label(*well1_, 370, 22, 39, 16, "0");
    label(*well1_, 323, 22, 40, 16, "mailto:");
    auto stop = std::make_unique<rt::PushButton>(*this, 360, 210, 79, 20, "中止");
    stop->SetTextFont("Osaka");
    stop->SetTextSize(12);
    stop->SetCancel(true);
    stop_ = stop.get();
    // The button only passes the request on; it does not close the sheet itself.
    stop_->Action = [this] {
        if (Abort)
            Abort();
    };
    controls_.push_back(std::move(stop));
    bar1_->SetMaximum(0);
    bar2_->SetMaximum(0);
    redraw_.SetPeriod(500);
    redraw_.Action = [this] {
        Refresh();
    };
    redraw_.SetMode(rt::Timer::ModeMultiple);
    pace_ = std::make_unique<PaintPace>(content()->window());
    // The timer and the run's callbacks are stopped before Closed is raised, so the owner hears of
    // the close when nothing writes here any more.
    OnClose = [this] {
        redraw_.SetMode(rt::Timer::ModeOff);
        unwatch();
        if (Closed)
            Closed();
    };
}

// Covers a sheet destroyed without a close; after a close watched_ is already empty and this does
// nothing.
waitwindow::~waitwindow() {
    unwatch();
}

// The run is held weakly, so one that has already ended its life needs no clearing.
void waitwindow::unwatch() {
    if (const auto run = watched_.lock()) {
        run->Status = nullptr;
        run->ProgressMaximum = nullptr;
        run->ProgressValue = nullptr;
        run->Counters = nullptr;
    }
    watched_.reset();
}

// The run must not be null. The earlier run is released first, so two runs never write into the
// same controls.
void waitwindow::Watch(const std::shared_ptr<URLALL::ExtractRun>& runPtr) {
    unwatch();
    watched_ = runPtr;
    URLALL::ExtractRun& run = *runPtr;
    run.Status = [this](const std::string& s) {
        text1_->SetText(s);
    };
    run.ProgressMaximum = [this](std::int64_t m) {
        bar1_->SetMaximum(clampInt(m));
    };
    run.ProgressValue = [this](std::int64_t v) {
        bar1_->SetValue(clampInt(v));
    };
    // The label numbers do not follow the scheme order: https goes to text8_, ftp to text4_.
    run.Counters = [this](std::int64_t http, std::int64_t https, std::int64_t ftp,
                          std::int64_t mailto) {
        text2_->SetText(std::to_string(http));
        text8_->SetText(std::to_string(https));
        text4_->SetText(std::to_string(ftp));
        text10_->SetText(std::to_string(mailto));
    };
}
