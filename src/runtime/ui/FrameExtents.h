#pragma once
#include <QtCore/QMargins>
#include <QtCore/QPoint>

#include <optional>

class QWidget;

namespace rt {

// The frame a window manager puts around a top-level window: its title bar
// and border. It comes only once the window is shown, from the window
// manager, which says so on the window itself (the freedesktop
// _NET_FRAME_EXTENTS property): the window system is asked each time, not
// Qt, whose own idea of the frame follows it late. Elsewhere than on X11,
// Qt's idea is all there is.
//
// Tests install another source to play a window manager's part.
class FrameExtents {
public:
    FrameExtents() = default;
    virtual ~FrameExtents() = default;
    FrameExtents(const FrameExtents&) = delete;
    FrameExtents& operator=(const FrameExtents&) = delete;

    // The frame around `window` (a top-level widget) now; nothing while the
    // window system knows none (the window not shown, or not framed yet).
    virtual std::optional<QMargins> Around(const QWidget& window) = 0;

    // Where the window system has the top-left of `window`'s content on the
    // screen now, asked of it and not of Qt, which hears of a move late and
    // may fold two moves into one; nothing where only Qt's idea is known.
    virtual std::optional<QPoint> ContentAt(const QWidget& window) {
        (void)window;
        return std::nullopt;
    }
    // Asks the window system to move `window`'s content to `at`, as Qt asks
    // it (the content's place, not the frame's), also when Qt believes the
    // window stands there already; false where that cannot be asked.
    virtual bool MoveContentTo(const QWidget& window, QPoint at) {
        (void)window;
        (void)at;
        return false;
    }

    // The installed source: the innermost Override, else the window
    // system's.
    static FrameExtents& Current();

    // Installs `source` until destroyed; overrides nest.
    class Override {
    public:
        explicit Override(FrameExtents& source);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        FrameExtents* previous_;
    };
};

} // namespace rt
