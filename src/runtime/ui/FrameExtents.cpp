#include "runtime/ui/FrameExtents.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#ifdef BM_HAVE_XCB
#include <QtGui/QScreen>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#endif

namespace rt {

namespace {

FrameExtents* installed = nullptr;

#ifdef BM_HAVE_XCB
// The window's _NET_FRAME_EXTENTS (left, right, top, bottom) as the server
// has it; nothing where the window manager set none.
std::optional<QMargins> netFrameExtents(xcb_connection_t* c, xcb_window_t window) {
    static const xcb_atom_t atom = [c] {
        const char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    }();
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> m;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        m = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                     static_cast<int>(v[3]));
    }
    std::free(r);
    return m;
}

// The window system counts in its own pixels; the program, and Qt for it,
// in the window's device-independent ones: under a scale factor
// (QT_SCALE_FACTOR, a scaled screen) one of the program's pixels is several
// of the window system's. Qt maps a point about the origin of the window's
// screen, which both count alike.
qreal scaleOf(const QWindow& window) {
    const qreal scale = window.devicePixelRatio();
    return scale > 0 ? scale : 1.0;
}

QPoint screenOrigin(const QWindow& window) {
    return window.screen() ? window.screen()->geometry().topLeft() : QPoint();
}

// A frame as wide as a part of one of the program's pixels is counted as
// that pixel, so that a window judged against its screen keeps its whole
// frame on it.
QMargins fromSystemPixels(const QMargins& m, qreal scale) {
    const auto up = [scale](int v) {
        return static_cast<int>(std::ceil(v / scale - 1e-9));
    };
    return QMargins(up(m.left()), up(m.top()), up(m.right()), up(m.bottom()));
}

QPoint fromSystemPixels(QPoint p, const QWindow& window) {
    const QPoint origin = screenOrigin(window);
    const qreal scale = scaleOf(window);
    return origin + QPoint(static_cast<int>(std::lround((p.x() - origin.x()) / scale)),
                           static_cast<int>(std::lround((p.y() - origin.y()) / scale)));
}

QPoint toSystemPixels(QPoint p, const QWindow& window) {
    const QPoint origin = screenOrigin(window);
    const qreal scale = scaleOf(window);
    return origin + QPoint(static_cast<int>(std::lround((p.x() - origin.x()) * scale)),
                           static_cast<int>(std::lround((p.y() - origin.y()) * scale)));
}
#endif

class SystemFrameExtents : public FrameExtents {
public:
    std::optional<QMargins> Around(const QWidget& window) override {
        const QWindow* platform = window.windowHandle();
        if (!platform || !platform->handle())
            return std::nullopt;
#ifdef BM_HAVE_XCB
        // The offscreen platform may answer for X11 too, with no connection.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection() && QGuiApplication::platformName() == u"xcb") {
            const std::optional<QMargins> m =
                netFrameExtents(x11->connection(), static_cast<xcb_window_t>(platform->winId()));
            if (!m)
                return std::nullopt;
            return fromSystemPixels(*m, scaleOf(*platform));
        }
#endif
        const QRect g = window.geometry();
        const QRect f = window.frameGeometry();
        const QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                         f.bottom() - g.bottom());
        return m.isNull() ? std::nullopt : std::optional<QMargins>(m);
    }

    std::optional<QPoint> ContentAt(const QWidget& window) override {
        const QWindow* platform = window.windowHandle();
        if (!platform || !platform->handle())
            return std::nullopt;
#ifdef BM_HAVE_XCB
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection() && QGuiApplication::platformName() == u"xcb") {
            xcb_connection_t* c = x11->connection();
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            if (!screen)
                return std::nullopt;
            xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
                c,
                xcb_translate_coordinates(c, static_cast<xcb_window_t>(platform->winId()),
                                          screen->root, 0, 0),
                nullptr);
            if (!r)
                return std::nullopt;
            const QPoint at(r->dst_x, r->dst_y);
            std::free(r);
            return fromSystemPixels(at, *platform);
        }
#endif
        return std::nullopt;
    }

    bool MoveContentTo(const QWidget& window, QPoint at) override {
        const QWindow* platform = window.windowHandle();
        if (!platform || !platform->handle())
            return false;
#ifdef BM_HAVE_XCB
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection() && QGuiApplication::platformName() == u"xcb") {
            // Qt gives its windows static gravity: the place asked is the
            // content's, whatever frame the window manager puts around it.
            const QPoint system = toSystemPixels(at, *platform);
            const std::uint32_t values[] = {static_cast<std::uint32_t>(system.x()),
                                            static_cast<std::uint32_t>(system.y())};
            xcb_configure_window(x11->connection(), static_cast<xcb_window_t>(platform->winId()),
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
            xcb_flush(x11->connection());
            return true;
        }
#endif
        (void)at;
        return false;
    }
};

} // namespace

FrameExtents& FrameExtents::Current() {
    static SystemFrameExtents system;
    return installed ? *installed : system;
}

FrameExtents::Override::Override(FrameExtents& source) : previous_(installed) {
    installed = &source;
}

FrameExtents::Override::~Override() {
    installed = previous_;
}

} // namespace rt
