// The one builder that turns a window's control table into controls.
#include "runtime/ui/ControlTable.h"

#include "runtime/ui/BevelButton.h"
#include "runtime/ui/Canvas.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/PagePanel.h"
#include "runtime/ui/Placard.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/ProgressBar.h"
#include "runtime/ui/ProgressWheel.h"
#include "runtime/ui/ProjectPictures.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/RadioButton.h"
#include "runtime/ui/Separator.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/TextArea.h"
#include "runtime/ui/TextField.h"
#include "runtime/ui/Window.h"

#include <cctype>
#include <map>
#include <stdexcept>

namespace rt {

namespace {

// A row's text split into lines (tabs, rows, headings): at line ends, or at
// TABs where the text has them.
std::vector<std::string> lines(const char* text) {
    // Null and empty text both give an empty vector, not one empty line, so callers can pass a
    // row's text unchecked and test the result with empty().
    std::vector<std::string> out;
    if (!text || !*text)
        return out;
    const std::string s = text;
    // A single TAB anywhere makes TAB the only separator, and line ends then stay inside the
    // pieces: "A\tB\nC" gives "A" and "B\nC".
    const char sep = s.find('\t') != std::string::npos ? '\t' : '\n';
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = s.find(sep, from);
        // On the last piece `at` is npos, and substr cuts the oversized length at the end of the
        // string. A trailing separator yields a final empty piece: "A\n" gives "A" and "".
        out.push_back(s.substr(from, at - from));
        if (at == std::string::npos)
            return out;
        from = at + 1;
    }
}

// Only constructs the control. Text that a constructor doesn't take, such as popup rows, field
// contents and list headings, is applied afterwards by dress().
std::unique_ptr<Control> make(const ControlRow& r, Container& parent) {
    // A std::string must not be built from a null pointer, hence the fallback to "".
    const std::string text = r.text ? r.text : "";
    const int l = r.left, t = r.top, w = r.width, h = r.height;
    switch (r.kind) {
    case ControlKind::Panel:
        return std::make_unique<PagePanel>(parent, l, t, w, h, r.extra);
    case ControlKind::Tab:
        return std::make_unique<TabPanel>(parent, l, t, w, h, lines(r.text));
    case ControlKind::Group:
        return std::make_unique<GroupBox>(parent, l, t, w, h, text);
    case ControlKind::Placard:
        return std::make_unique<Placard>(parent, l, t, w, h);
    case ControlKind::Label:
        return std::make_unique<StaticText>(parent, l, t, w, h, text);
    case ControlKind::Check:
        return std::make_unique<CheckBox>(parent, l, t, w, h, text);
    case ControlKind::Radio:
        return std::make_unique<RadioButton>(parent, l, t, w, h, text);
    case ControlKind::Push:
        return std::make_unique<PushButton>(parent, l, t, w, h, text);
    case ControlKind::Bevel:
        return std::make_unique<BevelButton>(parent, l, t, w, h, text);
    case ControlKind::Popup:
        return std::make_unique<PopupMenu>(parent, l, t, w, h);
    case ControlKind::Field:
    case ControlKind::Edit:
        return std::make_unique<TextField>(parent, l, t, w, h);
    case ControlKind::Area:
        return std::make_unique<TextArea>(parent, l, t, w, h);
    case ControlKind::List:
        return std::make_unique<Listbox>(parent, l, t, w, h, r.columns());
    case ControlKind::Line:
        return std::make_unique<Separator>(parent, l, t, w, h);
    case ControlKind::Bar:
        return std::make_unique<ProgressBar>(parent, l, t, w, h);
    case ControlKind::Wheel:
        return std::make_unique<ProgressWheel>(parent, l, t, w, h);
    case ControlKind::Canvas:
        return std::make_unique<Canvas>(parent, l, t, w, h);
    case ControlKind::Triangle:
        return std::make_unique<DisclosureTriangle>(parent, l, t, w, h);
    }
    // Each enumerator returns above, so only a value outside the enum gets here.
    throw std::logic_error("control table: unknown kind for " + std::string(r.name));
}

// What the row asks of the control as the runtime class its kind names.
void dress(const ControlRow& r, Control& c) {
    // The casts below are unchecked. A control made by the window's hook passes through here too,
    // so it must derive from the runtime class its row's kind names.
    switch (r.kind) {
    case ControlKind::Label: {
        auto& label = static_cast<StaticText&>(c);
        // The flags are tested in turn, so the last one set wins: AlignLeft with AlignRight ends
        // at 3. With none set, the label keeps the alignment it was made with.
        if (r.has(AlignLeft))
            label.SetTextAlign(1);
        if (r.has(AlignCentre))
            label.SetTextAlign(2);
        if (r.has(AlignRight))
            label.SetTextAlign(3);
        if (r.has(Multiline))
            label.SetMultiline(true);
        break;
    }
    case ControlKind::Check:
        static_cast<CheckBox&>(c).SetValue(r.has(On));
        break;
    case ControlKind::Radio:
        // Unlike the check box, which is set either way, a radio button without On is left
        // untouched.
        if (r.has(On))
            static_cast<RadioButton&>(c).SetValue(true);
        break;
    case ControlKind::Push: {
        auto& b = static_cast<PushButton&>(c);
        b.SetDefault(r.has(DefaultButton));
        b.SetCancel(r.has(CancelButton));
        break;
    }
    case ControlKind::Bevel: {
        auto& b = static_cast<BevelButton&>(c);
        if (r.picture && *r.picture)
            ProjectPictures::Dress(b, r.picture);
        if (r.has(Toggle))
            b.SetButtonType(BevelButton::TypeToggles);
        // Set in both cases, so a row without Menu also overrides a menu mode that the hook gave
        // the button.
        b.SetHasMenu(r.has(Menu) ? BevelButton::MenuOnClick : BevelButton::MenuNone);
        if (r.has(On))
            b.SetValue(true);
        break;
    }
    case ControlKind::Popup: {
        auto& p = static_cast<PopupMenu&>(c);
        p.AddRows(lines(r.text));
        // An empty popup gets no selection and its row's choice is ignored; otherwise the default
        // choice of 0 is passed.
        if (p.ListCount() > 0)
            p.SetListIndex(r.choice);
        break;
    }
    case ControlKind::Field:
    case ControlKind::Edit: {
        auto& f = static_cast<TextField&>(c);
        // Null keeps whatever text the field was made with, while "" replaces it with empty text.
        if (r.text)
            f.SetText(r.text);
        if (r.has(Password))
            f.SetPassword(true);
        if (r.has(AlignRight))
            f.SetAlignment(3);
        break;
    }
    case ControlKind::List: {
        auto& list = static_cast<Listbox&>(c);
        if (r.widths)
            list.SetColumnWidths(r.widths);
        // Headings alone switch the heading row on: "Name\tSize" without the Heading flag sets
        // heading 0 to "Name" and heading 1 to "Size".
        const std::vector<std::string> headings = lines(r.text);
        if (r.has(Heading) || !headings.empty())
            list.SetHasHeading(true);
        for (std::size_t i = 0; i < headings.size(); ++i)
            list.SetHeading(static_cast<int>(i), headings[i]);
        if (r.has(MultiSelect))
            list.SetSelectionType(Listbox::SelectionMultiple);
        if (r.has(DragRows)) {
            list.SetEnableDrag(true);
            list.SetEnableDragReorder(true);
        }
        break;
    }
    case ControlKind::Bar: {
        auto& bar = static_cast<ProgressBar&>(c);
        bar.SetMaximum(100);
        bar.SetValue(0);
        break;
    }
    case ControlKind::Triangle:
        if (r.has(On))
            static_cast<DisclosureTriangle&>(c).SetValue(true);
        break;
    default:
        break;
    }
}

} // namespace

// Each row goes through the same steps: find the parent, make the control, dress it, apply the
// settings common to all kinds, call the finish hook, then register it for later rows. If a row
// throws, the controls already made are destroyed with the local vector.
std::vector<std::unique_ptr<Control>>
BuildControls(Window& window, std::span<const ControlRow> rows, const ControlTableHooks& hooks) {
    std::vector<std::unique_ptr<Control>> made;
    // Plain pointers into `made`. They stay valid as the vector grows, because only the
    // unique_ptrs move and not the controls.
    std::map<std::string, Control*> byName;
    PagePanel* pages = nullptr;
    TabPanel* tabs = nullptr;
    auto pageOf = [&](int n) -> Container* {
        if (tabs)
            return &tabs->Page(n);
        if (pages)
            return &pages->Page(n);
        // With no panel made yet, a page number falls back to the window itself.
        return &window;
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& r = rows[i];
        const std::string p = r.parent ? r.parent : "";
        Container* parent = &window;
        if (p.empty() && r.page >= 0) {
            parent = pageOf(r.page);
        } else if (p.size() >= 2 && p.size() <= 3 && p[0] == 'P' && (tabs || pages) &&
                   std::isdigit(static_cast<unsigned char>(p[1]))) {
            // "P" names count from 1 and pages from 0, so "P3" means Page(2), the same page as
            // `page` = 2 with an empty parent. Before any panel exists, such a name is looked up
            // as an ordinary control name below.
            parent = pageOf(std::stoi(p.substr(1)) - 1);
        } else if (!p.empty()) {
            // Holds only rows already built, so a parent must stand above its children in the
            // table.
            const auto it = byName.find(p);
            if (it == byName.end())
                throw std::logic_error("control before its parent: " + std::string(r.name));
            parent = it->second;
        }
        // An empty std::function throws when called, so the hook is tested first. A missing hook
        // and a null result both lead to make().
        std::unique_ptr<Control> c = hooks.make ? hooks.make(r, *parent) : nullptr;
        if (!c)
            c = make(r, *parent);
        dress(r, *c);
        c->SetName(r.name);
        if (r.index >= 0)
            c->SetIndex(r.index);
        // A row's "" is not null, so it beats the table's font and then fails the test below,
        // leaving the control's font alone.
        const char* font = r.font ? r.font : hooks.font;
        if (font && *font)
            c->SetTextFont(font);
        // Zero means unset here, so a row can't opt out of the table's size as it can of its font.
        const double size = r.size > 0 ? r.size : hooks.size;
        if (size > 0)
            c->SetTextSize(size);
        // Zero is a real setting, no locks at all, so "unset" needs its own value. LockToLeft |
        // LockToRight is 5 and passes true, false, true, false, which makes the control stretch
        // with the window's width.
        if (r.locks != LocksUnset)
            c->SetLocks(r.locks & LockToLeft, r.locks & LockToTop, r.locks & LockToRight,
                        r.locks & LockToBottom);
        if (r.help && *r.help)
            c->SetHelpTag(r.help);
        if (r.has(Disabled))
            c->SetEnabled(false);
        if (r.has(Hidden))
            c->SetVisible(false);
        // Recorded only after this row's own parent was resolved, so a panel can itself lie on a
        // page of an earlier one.
        if (r.kind == ControlKind::Panel)
            pages = static_cast<PagePanel*>(c.get());
        if (r.kind == ControlKind::Tab)
            tabs = static_cast<TabPanel*>(c.get());
        // Runs after all the row's settings, so what the hook changes stands.
        if (hooks.finish)
            hooks.finish(i, r, *c);
        // Rows may share a name, as members of a control array do; a later child naming it then
        // goes into the latest one made.
        byName[r.name] = c.get();
        made.push_back(std::move(c));
    }
    return made;
}

} // namespace rt
