/*
 * Turns a script's option declaration into controls laid over a placard and reads their values
 * back. Build parks the members, places and fills those declared, then takes a snapshot through
 * State(). Record later hands the current state and that snapshot to the option store, so that
 * user changes can be told from built values. The control handlers are bound once, in the
 * constructor, and a member's enabled flag decides whether its events are reported.
 */
#include "scripts/ui/ScriptOptionPanel.h"

#include "scripts/ScriptOptionDeclaration.h"

#include <algorithm>

ScriptOptionPanel::ScriptOptionPanel(rt::ControlArray<rt::PopupMenu>& popups,
                                     rt::ControlArray<rt::StaticText>& labels,
                                     rt::ControlArray<rt::TextField>& fields,
                                     rt::ControlArray<rt::CheckBox>& boxes, rt::Control& placard)
    : popups_(popups), labels_(labels), fields_(fields), boxes_(boxes), placard_(placard) {
    // Build and park alter values while a member is disabled, so events raised by that stop at
    // this test.
    const auto changed = [this](rt::Control& member) {
        if (member.Enabled() && Changed)
            Changed();
    };
    popups_.Bind(&rt::PopupMenu::Change, [this, changed](int i) { changed(popups_(i)); });
    boxes_.Bind(&rt::CheckBox::Action, [this, changed](int i) { changed(boxes_(i)); });
    fields_.Bind(&rt::TextField::TextChange, [this, changed](int i) { changed(fields_(i)); });
}

// x and y count from the placard's corner: with the placard at 7, 207, an option at 10, 5 lands at
// 17, 212. Negative sizes become 0.
void ScriptOptionPanel::place(rt::Control& c, int x, int y, int width, int height) {
    c.SetBounds(placard_.Left() + x, placard_.Top() + y, std::max(0, width), std::max(0, height));
    c.SetVisible(shown_);
    // A member declared twice is placed twice but listed once.
    if (std::find(built_.begin(), built_.end(), &c) == built_.end())
        built_.push_back(&c);
}

// Clears what State() would otherwise still read from the previous script: popup rows, captions
// and field texts.
void ScriptOptionPanel::park() {
    // Parked members are hidden as well: one declared larger than 100 pixels
    // would still reach into the window from -100, -100.
    for (int i = 0; i < ScriptOptionDeclaration::kMembers; ++i) {
        auto& popup = popups_(i);
        popup.SetEnabled(false);
        popup.DeleteAllRows();
        popup.SetBounds(kParked, kParked, popup.Width(), popup.Height());
        popup.SetVisible(false);
        auto& label = labels_(i);
        label.SetBounds(kParked, kParked, label.Width(), label.Height());
        label.SetText("");
        label.SetVisible(false);
        auto& box = boxes_(i);
        box.SetEnabled(false);
        box.SetCaption("");
        box.SetBounds(kParked, kParked, box.Width(), box.Height());
        box.SetVisible(false);
        auto& field = fields_(i);
        field.SetEnabled(false);
        field.SetText("");
        field.SetBounds(kParked, kParked, field.Width(), field.Height());
        field.SetVisible(false);
    }
    // With the list emptied, SetShown cannot bring a parked member back into view.
    built_.clear();
}

void ScriptOptionPanel::Build(const std::string& declaration, const std::string& fileName,
                              const rt::Dictionary& values) {
    fileName_ = fileName;
    park();
    for (const ScriptOption& o : ScriptOptionDeclaration::Parse(declaration)) {
        const std::string key = ScriptOptionStore::Key(fileName, o.kind, o.index);
        switch (o.kind) {
        case 'P': {
            auto& popup = popups_(o.index);
            // Needed even after park(): a second declaration of the same popup replaces the first
            // one's rows instead of adding to them.
            popup.SetEnabled(false);
            popup.DeleteAllRows();
            place(popup, o.x, o.y, o.width, o.height);
            popup.AddRows(o.rows);
            int row = 0;
            if (values.HasKey(key)) {
                // A stored row the rows no longer have (the declaration
                // changed since) shows the first row.
                const int stored = ScriptOptionDeclaration::Number(values.Value(key));
                // A stored -1 passes through unchanged. With three rows, 0 to 2 are kept as well,
                // while 3 or -2 gives 0.
                row = stored == -1 || (stored >= 0 && stored < popup.ListCount()) ? stored : 0;
            }
            popup.SetListIndex(row);
            popup.SetHelpTag(o.help);
            popup.SetEnabled(true);
            popup.Refresh();
            break;
        }
        case 'S': {
            auto& label = labels_(o.index);
            label.SetText("");
            place(label, o.x, o.y, o.width, o.height);
            label.SetText(o.content);
            label.SetHelpTag(o.help);
            break;
        }
        case 'C': {
            auto& box = boxes_(o.index);
            box.SetEnabled(false);
            box.SetCaption("");
            place(box, o.x, o.y, o.width, o.height);
            box.SetHelpTag(o.help);
            box.SetCaption(o.caption);
            // The declared state is only the default: a stored value wins, and anything but "1"
            // clears the box.
            box.SetValue(o.on);
            if (values.HasKey(key))
                box.SetValue(values.Value(key) == "1");
            box.SetEnabled(true);
            break;
        }
        case 'T': {
            auto& field = fields_(o.index);
            field.SetEnabled(false);
            field.SetText("");
            place(field, o.x, o.y, o.width, o.height);
            // Set before the text arrives, so that a password is not put into a field still
            // showing plain text.
            field.SetPassword(o.password);
            field.SetText(o.content);
            field.SetHelpTag(o.help);
            // Only the key's presence counts, so an empty stored text also replaces the declared
            // content.
            if (values.HasKey(key))
                field.SetText(values.Value(key));
            field.SetEnabled(true);
            break;
        }
        default:
            break;
        }
    }
    // Taken last: an earlier snapshot would make the values filled in above look like user
    // changes.
    builtState_ = State();
}

// Covers parked members too, so slot i describes member i whatever the script declares. Labels are
// left out, as they take no input.
ScriptOptionStore::Panel ScriptOptionPanel::State() const {
    ScriptOptionStore::Panel panel;
    for (int i = 0; i < ScriptOptionDeclaration::kMembers; ++i) {
        ScriptOptionStore::Member& m = panel[static_cast<std::size_t>(i)];
        m.popupRows = popups_(i).ListCount();
        m.popupIndex = popups_(i).ListIndex();
        m.checkCaption = boxes_(i).Caption();
        m.checkValue = boxes_(i).Value();
        m.fieldEnabled = fields_(i).Enabled();
        m.fieldText = fields_(i).Text();
    }
    return panel;
}

void ScriptOptionPanel::Record(rt::Dictionary& values, rt::Dictionary& changed,
                               rt::Dictionary& kept) const {
    // Also the case after a build with an empty file name.
    if (fileName_.empty())
        return;
    ScriptOptionStore::Record(State(), builtState_, fileName_, values, changed, kept);
}

// The flag outlasts this call: place() applies it, so a script built while the page is out of
// sight stays hidden until it is shown again.
void ScriptOptionPanel::SetShown(bool shown) {
    shown_ = shown;
    for (rt::Control* c : built_)
        c->SetVisible(shown);
}
