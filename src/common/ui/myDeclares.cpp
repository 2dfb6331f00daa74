#include "common/ui/myDeclares.h"

#include "runtime/Thread.h"
#include "runtime/ui/Window.h"

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QMainWindow>

namespace myDeclares {

namespace {

constexpr int kSteps = 8;
constexpr int kStepMs = 15;

int half(int value, int change, int sign) {
    return static_cast<int>(value + sign * (change / 2.0));
}

FrameRect frameOf(const rt::Window& window) {
    const QRect g = window.qtWindow()->frameGeometry();
    return {g.top(), g.left(), g.top() + g.height(), g.left() + g.width()};
}

void apply(rt::Window& window, const Bounds& b, int anchor) {
    // With its top-left corner kept the window grows as any shown window
    // grows in code: where it would run past the screen's edge it moves
    // back as far as it must, and returns as it shrinks again.
    if (anchor != 0) {
        window.SetTop(b.top);
        window.SetLeft(b.left);
    }
    window.SetWidth(b.width);
    window.SetHeight(b.height);
}

} // namespace

AnchoredResize Anchor(const FrameRect& frame, int top, int left, int dW, int dH, int anchor) {
    AnchoredResize r{frame, top, left, true};
    FrameRect& f = r.frame;
    switch (anchor) {
    case 0:
        f.bottom += dH;
        f.right += dW;
        break;
    case 1:
        f.left -= dW;
        f.bottom += dH;
        r.left = left - dW;
        break;
    case 2:
        f.top -= dH;
        f.right += dW;
        r.top = top - dH;
        break;
    case 3:
        f.top -= dH;
        f.left -= dW;
        r.top = top - dH;
        r.left = left - dW;
        break;
    case 4:
        f.left = half(f.left, dW, -1);
        f.bottom += dH;
        f.right = half(f.right, dW, +1);
        r.left = half(left, dW, -1);
        break;
    case 5:
        f.top = half(f.top, dH, -1);
        f.bottom = half(f.bottom, dH, +1);
        f.right += dW;
        r.top = half(top, dH, -1);
        break;
    case 6:
        f.top -= dH;
        f.left = half(f.left, dW, -1);
        f.right = half(f.right, dW, +1);
        r.top = top - dH;
        r.left = half(left, dW, -1);
        break;
    case 7:
        f.top = half(f.top, dH, -1);
        f.left -= dW;
        f.bottom = half(f.bottom, dH, +1);
        r.top = half(top, dH, -1);
        r.left = left - dW;
        break;
    default:
        r.animated = false;
        break;
    }
    return r;
}

std::vector<Bounds> SmoothResizeSteps(const rt::Window& window, int width, int height, int anchor) {
    const int dW = width - window.Width();
    const int dH = height - window.Height();
    const FrameRect from = frameOf(window);
    const AnchoredResize target = Anchor(from, window.Top(), window.Left(), dW, dH, anchor);
    if (!target.animated || (dW == 0 && dH == 0))
        return {};
    // The frame moves edge by edge; the content keeps its place inside it.
    const int insetLeft = window.Left() - from.left;
    const int insetTop = window.Top() - from.top;
    const int chromeWidth = (from.right - from.left) - window.Width();
    const int chromeHeight = (from.bottom - from.top) - window.Height();
    const FrameRect& to = target.frame;
    auto at = [](int a, int b, int i) {
        return a + (b - a) * i / kSteps;
    };
    std::vector<Bounds> steps;
    for (int i = 1; i <= kSteps; ++i) {
        const FrameRect f{at(from.top, to.top, i), at(from.left, to.left, i),
                          at(from.bottom, to.bottom, i), at(from.right, to.right, i)};
        steps.push_back({f.left + insetLeft, f.top + insetTop, f.right - f.left - chromeWidth,
                         f.bottom - f.top - chromeHeight});
    }
    return steps;
}

void SmoothResize(rt::Window& window, int width, int height, int anchor) {
    rt::runOnMainStack([&] {
        const int dW = width - window.Width();
        const int dH = height - window.Height();
        const AnchoredResize target =
            Anchor(frameOf(window), window.Top(), window.Left(), dW, dH, anchor);
        if (window.Visible()) {
            const std::vector<Bounds> steps = SmoothResizeSteps(window, width, height, anchor);
            if (!steps.empty()) {
                // The old platform's transition returned when it had ended;
                // the steps run in a loop of their own that holds back the
                // user's input, so nothing else acts on the window meanwhile.
                QPointer<QMainWindow> alive = window.qtWindow();
                QEventLoop loop;
                QTimer timer;
                std::size_t next = 0;
                QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
                    if (alive)
                        apply(window, steps[next++], anchor);
                    if (!alive || next == steps.size()) {
                        timer.stop();
                        loop.quit();
                    }
                });
                timer.start(kStepMs);
                loop.exec(QEventLoop::ExcludeUserInputEvents);
                if (!alive)
                    return;
            }
        }
        apply(window, {target.left, target.top, width, height}, anchor);
        window.Refresh();
    });
}

} // namespace myDeclares
