#include "prefs/ui/KankyouLayout.h"

#include "common/ui/allEditfield.h"
#include "runtime/Text.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/Placard.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/RadioButton.h"
#include "runtime/ui/Separator.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/TextField.h"
#include "runtime/ui/Window.h"

#include <QtWidgets/QTabBar>

#include <map>
#include <stdexcept>
#include <string>

namespace prefs_ui {

namespace {

std::vector<std::string> lines(const char* text) {
    return text ? rt::SplitFieldsB(text, "\n") : std::vector<std::string>();
}

std::unique_ptr<rt::Control> make(const ControlSpec& s, rt::Container& parent) {
    const std::string text = s.text ? s.text : "";
    const int l = s.left, t = s.top, w = s.width, h = s.height;
    switch (s.kind) {
    case Kind::Tab: {
        auto tabs = std::make_unique<rt::TabPanel>(parent, l, t, w, h, lines(s.text));
        // Compact tabs, as the old small tabs were: all ten fit in the
        // panel's width without scroll arrows.
        if (auto* bar = tabs->widget()->findChild<QTabBar*>())
            bar->setStyleSheet(
                QStringLiteral("QTabBar::tab { padding: 3px 6px; border: 1px solid palette(mid);"
                               " border-bottom: none; background: palette(button); }"
                               "QTabBar::tab:selected { background: palette(base); }"));
        return tabs;
    }
    case Kind::Group:
        return std::make_unique<rt::GroupBox>(parent, l, t, w, h, text);
    case Kind::Check: {
        auto c = std::make_unique<rt::CheckBox>(parent, l, t, w, h, text);
        c->SetValue(s.flags & On);
        return c;
    }
    case Kind::Radio: {
        auto r = std::make_unique<rt::RadioButton>(parent, l, t, w, h, text);
        if (s.flags & On)
            r->SetValue(true);
        return r;
    }
    case Kind::Push: {
        auto b = std::make_unique<rt::PushButton>(parent, l, t, w, h, text);
        b->SetDefault(s.flags & DefaultButton);
        b->SetCancel(s.flags & CancelButton);
        return b;
    }
    case Kind::Popup: {
        auto p = std::make_unique<rt::PopupMenu>(parent, l, t, w, h);
        p->AddRows(lines(s.text));
        if (p->ListCount() > 0)
            p->SetListIndex(0);
        return p;
    }
    case Kind::Label: {
        auto label = std::make_unique<rt::StaticText>(parent, l, t, w, h, text);
        label->SetMultiline(s.flags & Multiline);
        if (s.flags & AlignRight)
            label->SetTextAlign(3);
        return label;
    }
    case Kind::Field:
    case Kind::Edit: {
        std::unique_ptr<rt::TextField> f;
        if (s.kind == Kind::Edit)
            f = std::make_unique<allEditfield>(parent, l, t, w, h);
        else
            f = std::make_unique<rt::TextField>(parent, l, t, w, h);
        f->SetText(text);
        f->SetPassword(s.flags & Password);
        return f;
    }
    case Kind::List: {
        auto list = std::make_unique<rt::Listbox>(parent, l, t, w, h, s.extra > 0 ? s.extra : 1);
        const std::vector<std::string> headings = lines(s.text);
        list->SetHasHeading(!headings.empty());
        for (std::size_t i = 0; i < headings.size(); ++i)
            list->SetHeading(static_cast<int>(i), headings[i]);
        return list;
    }
    case Kind::Line:
        return std::make_unique<rt::Separator>(parent, l, t, w, h);
    case Kind::Placard:
        return std::make_unique<rt::Placard>(parent, l, t, w, h);
    }
    return nullptr;
}

} // namespace

std::vector<std::unique_ptr<rt::Control>> BuildControls(rt::Window& window,
                                                        std::span<const ControlSpec> specs) {
    std::vector<std::unique_ptr<rt::Control>> made;
    std::map<std::string, rt::Control*> byName;
    rt::TabPanel* tabs = nullptr;
    for (const ControlSpec& s : specs) {
        rt::Container* parent = &window;
        const std::string p = s.parent;
        if (!p.empty() && p[0] == 'P' && p.size() <= 3 && tabs) {
            parent = &tabs->Page(std::stoi(p.substr(1)) - 1);
        } else if (!p.empty()) {
            const auto it = byName.find(p);
            if (it == byName.end())
                throw std::logic_error("control before its parent: " + std::string(s.name));
            parent = it->second;
        }
        std::unique_ptr<rt::Control> c = make(s, *parent);
        c->SetName(s.name);
        c->SetTextFont(s.font ? s.font : "Osaka");
        double size = s.size > 0 ? s.size : 10;
        c->SetTextSize(size);
        // The layout's pixel widths were made for a narrower font: a caption
        // that would be cut takes a point or two less instead.
        const bool captioned = s.kind == Kind::Check || s.kind == Kind::Radio ||
                               (s.kind == Kind::Label && !(s.flags & Multiline) && s.text);
        while (captioned && size > 8 && c->widget()->sizeHint().width() > s.width)
            c->SetTextSize(--size);
        if (s.help)
            c->SetHelpTag(s.help);
        if (s.flags & Disabled)
            c->SetEnabled(false);
        if (s.flags & Hidden)
            c->SetVisible(false);
        if (s.kind == Kind::Tab)
            tabs = static_cast<rt::TabPanel*>(c.get());
        byName[s.name] = c.get();
        made.push_back(std::move(c));
    }
    return made;
}

} // namespace prefs_ui
