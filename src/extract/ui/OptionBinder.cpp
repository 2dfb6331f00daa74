/*
 * Keeps a window's option controls and the preferences in step, driven by one table of bindings
 * that serves both the dialog and the drawer under different control names. Wire attaches handlers
 * that store a single setting as soon as its control changes. Load goes the other way and fills
 * the controls, with a flag raised so that those handlers write nothing back. StoreAll reads the
 * plain check boxes and popups in one sweep. A binding whose control the window lacks is skipped
 * in all three.
 */
#include "extract/ui/OptionBinder.h"

#include "base/myglobal.h"
#include "common/ui/allEditfield.h"
#include "runtime/Text.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/Window.h"
#include "settings/prefa.h"

#include <cstring>

using ExtractionOptions::Binding;
using ExtractionOptions::Coding;

// The window is held by reference and must outlive the binder. The handlers set in Wire capture
// the binder itself, so it must in turn exist for as long as the controls can call them.
OptionBinder::OptionBinder(rt::Window& window, bool drawer) : window_(window), drawer_(drawer) {}

const char* OptionBinder::ControlName(const Binding& b) const {
    return drawer_ ? b.drawerControl : b.dialogControl;
}

void OptionBinder::Wire() {
    for (const Binding& b : ExtractionOptions::Bindings()) {
        rt::Control* c = window_.FindControl(ControlName(b));
        if (!c)
            continue;
        // The handler keeps the address of the table entry, so the table must stay in place after
        // this loop. The casts below rely on the coding matching the control's real class, as
        // nothing checks it at run time.
        const Binding* bp = &b;
        switch (b.coding) {
        case Coding::Direct:
        case Coding::Inverted:
            static_cast<rt::CheckBox*>(c)->Action = [this, bp] {
                store(*bp);
            };
            break;
        case Coding::Row:
            static_cast<rt::PopupMenu*>(c)->Change = [this, bp] {
                store(*bp);
            };
            break;
        case Coding::Number:
            static_cast<allEditfield*>(c)->TextChange = [this, bp] {
                store(*bp);
            };
            break;
        }
    }
}

void OptionBinder::store(const Binding& b) {
    prefa* pref = myglobal::Pref;
    // Changes made by Load are not the user's and must not be stored or announced.
    if (loading_ || !pref)
        return;
    rt::Control* c = window_.FindControl(ControlName(b));
    std::int32_t& slot = ExtractionOptions::Slot(*pref, b);
    switch (b.coding) {
    case Coding::Direct:
    case Coding::Inverted: {
        const bool ticked = static_cast<rt::CheckBox*>(c)->Value();
        slot = ExtractionOptions::StoredFor(b.coding, ticked);
        if (std::strcmp(b.setting, "LinkChosa") == 0) {
            // "リンク追跡" also takes the depth shown beside it.
            if (auto* depth = static_cast<rt::PopupMenu*>(window_.FindControl("PopupMenu1")))
                pref->Kaisou = depth->ListIndex();
        }
        // Only bindings that belong to a pair are announced, after the setting is stored. The
        // first argument is true for the FilterLink pair and false for any other.
        if (b.pair && SwitchChanged)
            SwitchChanged(b.pair == &prefa::FilterLink, ticked);
        break;
    }
    case Coding::Row: {
        const int row = static_cast<rt::PopupMenu*>(c)->ListIndex();
        // A popup left without a row (its rows rebuilt) chooses nothing new.
        if (row < 0)
            return;
        slot = row;
        if (b.pair && PresetChosen)
            PresetChosen(b.pair == &prefa::FilterLink, row);
        break;
    }
    case Coding::Number:
        slot = ExtractionOptions::NumberOf(static_cast<allEditfield*>(c)->Text());
        break;
    }
}

void OptionBinder::Load() {
    const prefa* pref = myglobal::Pref;
    if (!pref)
        return;
    // Setting a value may fire the control's own handler. Without the flag, that would store
    // settings and call the callbacks while the window is still being filled.
    loading_ = true;
    for (const Binding& b : ExtractionOptions::Bindings()) {
        rt::Control* c = window_.FindControl(ControlName(b));
        if (!c)
            continue;
        const std::int32_t v = ExtractionOptions::Value(*pref, b);
        switch (b.coding) {
        case Coding::Direct:
        case Coding::Inverted:
            static_cast<rt::CheckBox*>(c)->SetValue(ExtractionOptions::Ticked(b.coding, v));
            break;
        case Coding::Row:
            static_cast<rt::PopupMenu*>(c)->SetListIndex(v);
            break;
        case Coding::Number:
            static_cast<allEditfield*>(c)->SetText(rt::Str(v));
            break;
        }
    }
    loading_ = false;
}

// Unlike store, this calls neither callback. Number fields and paired bindings are left out, so
// their settings change only through their own handlers here.
void OptionBinder::StoreAll() {
    prefa* pref = myglobal::Pref;
    if (!pref)
        return;
    for (const Binding& b : ExtractionOptions::Bindings()) {
        if (b.coding == Coding::Number || b.pair)
            continue;
        rt::Control* c = window_.FindControl(ControlName(b));
        if (!c)
            continue;
        if (b.coding == Coding::Row) {
            const int row = static_cast<rt::PopupMenu*>(c)->ListIndex();
            // A popup without a chosen row reports a negative index; the stored setting is then
            // kept.
            if (row >= 0)
                ExtractionOptions::Slot(*pref, b) = row;
        } else {
            ExtractionOptions::Slot(*pref, b) =
                ExtractionOptions::StoredFor(b.coding, static_cast<rt::CheckBox*>(c)->Value());
        }
    }
}
