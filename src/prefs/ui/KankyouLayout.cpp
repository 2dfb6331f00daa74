#include "prefs/ui/KankyouLayout.h"

#include "common/ui/allEditfield.h"
#include "runtime/ui/Control.h"
#include "runtime/ui/Window.h"

#include <QtWidgets/QTabBar>

namespace prefs_ui {

namespace {

// Compact tabs, as the old small tabs were: all ten fit in the panel's width
// without scroll arrows.
void compactTabs(rt::Control& tabs) {
    if (auto* bar = tabs.widget()->findChild<QTabBar*>())
        bar->setStyleSheet(
            QStringLiteral("QTabBar::tab { padding: 3px 6px; border: 1px solid palette(mid);"
                           " border-bottom: none; background: palette(button); }"
                           "QTabBar::tab:selected { background: palette(base); }"));
}

// The layout's pixel widths were made for a narrower font: a caption that
// would be cut takes a point or two less instead.
void fitCaption(const ControlSpec& s, rt::Control& c) {
    const bool captioned = s.kind == Kind::Check || s.kind == Kind::Radio ||
                           (s.kind == Kind::Label && !(s.flags & Multiline) && s.text);
    double size = c.TextSize();
    while (captioned && size > 8 && c.widget()->sizeHint().width() > s.width)
        c.SetTextSize(--size);
}

} // namespace

std::vector<std::unique_ptr<rt::Control>> BuildControls(rt::Window& window,
                                                        std::span<const ControlSpec> specs) {
    rt::ControlTableHooks hooks;
    hooks.font = "Osaka";
    hooks.size = 10;
    // The Edit rows are the program's edit fields (with its edit menu); the
    // Field rows plain text fields.
    hooks.make = [](const ControlSpec& s, rt::Container& parent) -> std::unique_ptr<rt::Control> {
        if (s.kind != Kind::Edit)
            return nullptr;
        return std::make_unique<allEditfield>(parent, s.left, s.top, s.width, s.height);
    };
    hooks.finish = [](std::size_t, const ControlSpec& s, rt::Control& c) {
        if (s.kind == Kind::Tab)
            compactTabs(c);
        fitCaption(s, c);
    };
    return rt::BuildControls(window, specs, hooks);
}

} // namespace prefs_ui
