#pragma once
#include "runtime/Timer.h"
#include "runtime/ui/ImageWell.h"
#include "runtime/ui/ProgressBar.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/Window.h"

#include <functional>
#include <memory>
#include <vector>

namespace URLALL {
class ExtractRun;
}

// The extraction progress sheet "URL抽出中" (450 x 250): the link counters
// of the four schemes, the status line, the parse and walk bars, the depth
// line, the URL line and the abort button "中止" (also Escape). It computes
// nothing: the runs write into it. The URL extractor window owns the one
// instance and makes a new one after a close.
class waitwindow : public rt::Window {
public:
    waitwindow();
    ~waitwindow() override;

    rt::StaticText& StaticText1() const { return *text1_; }
    rt::StaticText& StaticText2() const { return *text2_; }
    rt::StaticText& StaticText3() const { return *text3_; }
    rt::StaticText& StaticText4() const { return *text4_; }
    rt::StaticText& StaticText5() const { return *text5_; }
    rt::StaticText& StaticText6() const { return *text6_; }
    rt::StaticText& StaticText7() const { return *text7_; }
    rt::StaticText& StaticText8() const { return *text8_; }
    rt::StaticText& StaticText10() const { return *text10_; }
    rt::ProgressBar& ProgressBar1() const { return *bar1_; }
    rt::ProgressBar& ProgressBar2() const { return *bar2_; }
    rt::PushButton& PushButton1() const { return *stop_; }
    // The frames of the counter row and of the status block.
    rt::ImageWell& ImageWell1() const { return *well1_; }
    rt::ImageWell& ImageWell2() const { return *well2_; }

    // Shows run's status, counters and parse bar here while it runs.
    void Watch(const std::shared_ptr<URLALL::ExtractRun>& run);

    // The abort, given by the extractor window.
    std::function<void()> Abort;
    // Raised when the sheet closes, by any path.
    std::function<void()> Closed;

    // The least time between two paints of the sheet, in milliseconds: a
    // crawl changes its texts and bars at every page, and the sheet shows
    // them at most this often, the last of them always. A test lengthens it.
    static inline int PaintInterval = 50;

private:
    std::vector<std::unique_ptr<rt::Control>> controls_;
    rt::ImageWell* well1_ = nullptr;
    rt::ImageWell* well2_ = nullptr;
    rt::StaticText* text1_ = nullptr;
    rt::StaticText* text2_ = nullptr;
    rt::StaticText* text3_ = nullptr;
    rt::StaticText* text4_ = nullptr;
    rt::StaticText* text5_ = nullptr;
    rt::StaticText* text6_ = nullptr;
    rt::StaticText* text7_ = nullptr;
    rt::StaticText* text8_ = nullptr;
    rt::StaticText* text10_ = nullptr;
    rt::ProgressBar* bar1_ = nullptr;
    rt::ProgressBar* bar2_ = nullptr;
    rt::PushButton* stop_ = nullptr;
    rt::Timer redraw_;
    std::weak_ptr<URLALL::ExtractRun> watched_;
    void unwatch();
    class PaintPace;
    std::unique_ptr<PaintPace> pace_;
};
