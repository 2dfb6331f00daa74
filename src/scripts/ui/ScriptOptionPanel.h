#pragma once
#include "runtime/Dictionary.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/ControlArray.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TextField.h"
#include "scripts/ScriptOptionStore.h"

#include <functional>
#include <string>

// The option panel of the script settings windows (the preferences window's
// page "スクリプト2" and the floating script window): the window's four
// option control arrays (five popups, labels, text fields and check boxes),
// placed over the panel's placard as a script's option declaration asks
// (ScriptOptionDeclaration) and filled with the values stored for it.
//
// Building parks every member first (disabled, emptied, hidden, at -100,
// -100), then builds the declared ones, each filled while disabled and
// enabled last, so that building records nothing. The panel remembers the
// script it was built for: the user's changes are recorded under that
// script, whatever row of the list is selected meanwhile.
class ScriptOptionPanel {
public:
    ScriptOptionPanel(rt::ControlArray<rt::PopupMenu>& popups,
                      rt::ControlArray<rt::StaticText>& labels,
                      rt::ControlArray<rt::TextField>& fields,
                      rt::ControlArray<rt::CheckBox>& boxes, rt::Control& placard);

    void Build(const std::string& declaration, const std::string& fileName,
               const rt::Dictionary& values);
    // The script the panel shows ("" before the first build).
    const std::string& FileName() const { return fileName_; }
    // The panel's values into `values` under FileName(); those the user
    // changed since the build also into `changed`, the others into `kept`
    // (ScriptOptionStore::Record). Nothing before the first build.
    void Record(rt::Dictionary& values, rt::Dictionary& changed, rt::Dictionary& kept) const;
    ScriptOptionStore::Panel State() const;
    // Shows or hides the built members (a page of the window going out of
    // sight); parked members stay hidden.
    void SetShown(bool shown);

    // Raised when the user changes an enabled member.
    std::function<void()> Changed;

    static constexpr int kParked = -100;

private:
    void park();
    void place(rt::Control& c, int x, int y, int width, int height);

    rt::ControlArray<rt::PopupMenu>& popups_;
    rt::ControlArray<rt::StaticText>& labels_;
    rt::ControlArray<rt::TextField>& fields_;
    rt::ControlArray<rt::CheckBox>& boxes_;
    rt::Control& placard_;
    std::string fileName_;
    std::vector<rt::Control*> built_;
    ScriptOptionStore::Panel builtState_{};
    bool shown_ = true;
};
