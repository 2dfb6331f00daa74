#include "runtime/ui/FrameExtents.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#ifdef BM_HAVE_XCB
#include <xcb/xcb.h>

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
        if (x11 && x11->connection() && QGuiApplication::platformName() == u"xcb")
            return netFrameExtents(x11->connection(), static_cast<xcb_window_t>(platform->winId()));
#endif
        const QRect g = window.geometry();
        const QRect f = window.frameGeometry();
        const QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                         f.bottom() - g.bottom());
        return m.isNull() ? std::nullopt : std::optional<QMargins>(m);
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
