#pragma once
#include <map>
#include <string>
#include <vector>

namespace prefs {

// One saved account as the authorisation page holds it: the password stays
// beside the row and is never a cell's text.
struct AuthRow {
    std::string site;
    std::string id;
    std::string password;
    // For a password the credential store could not give: the entry's mark
    // of its stored secret (AuthorizationListFile::UnknownMark), kept with
    // the row so that OK keeps the secret.
    std::string unknown;
    bool operator==(const AuthRow&) const = default;
};

// One step of filling the preferences window: a value given to a control (or
// to a working property of the window) by its name. The window carries the
// steps out in order through its controls, so every handler a value change
// raises runs as when the user made that change.
struct FormOp {
    enum class Kind {
        Check,    // a check box's tick
        Radio,    // a radio button switched on
        Rows,     // a popup menu's rows replaced (none chosen afterwards)
        Row,      // a popup menu's chosen row (-1 none)
        Text,     // a text field's or a label's text
        Property, // p_DLFolder, p_AppLaunchPath, p_LogFolder
        AuthRows, // the rows of the authorisation list
    };
    Kind kind = Kind::Check;
    std::string control;
    bool on = false;
    int row = -1;
    std::string text;
    std::vector<std::string> rows;
    std::vector<AuthRow> auth;
};

inline FormOp MakeOp(FormOp::Kind kind, const std::string& control) {
    FormOp op;
    op.kind = kind;
    op.control = control;
    return op;
}
inline FormOp CheckOp(const std::string& control, bool on) {
    FormOp op = MakeOp(FormOp::Kind::Check, control);
    op.on = on;
    return op;
}
inline FormOp RadioOp(const std::string& control) {
    return MakeOp(FormOp::Kind::Radio, control);
}
inline FormOp RowsOp(const std::string& control, std::vector<std::string> rows) {
    FormOp op = MakeOp(FormOp::Kind::Rows, control);
    op.rows = std::move(rows);
    return op;
}
inline FormOp RowOp(const std::string& control, int row) {
    FormOp op = MakeOp(FormOp::Kind::Row, control);
    op.row = row;
    return op;
}
inline FormOp TextOp(const std::string& control, const std::string& text) {
    FormOp op = MakeOp(FormOp::Kind::Text, control);
    op.text = text;
    return op;
}
inline FormOp PropertyOp(const std::string& name, const std::string& value) {
    FormOp op = MakeOp(FormOp::Kind::Property, name);
    op.text = value;
    return op;
}

// What the settings map reads back at OK: the preferences window's controls
// by name, or a FormState. A name that is not a control of the asked kind
// reads as unticked, no row, empty.
class PrefsForm {
public:
    virtual ~PrefsForm() = default;
    virtual bool Check(const std::string& name) const = 0;
    virtual bool Radio(const std::string& name) const = 0;
    virtual int Row(const std::string& name) const = 0;
    // The chosen row's text; empty when none is chosen.
    virtual std::string RowText(const std::string& name) const = 0;
    virtual std::vector<std::string> Rows(const std::string& name) const = 0;
    virtual std::string Text(const std::string& name) const = 0;
    virtual std::string Property(const std::string& name) const = 0;
    virtual std::vector<AuthRow> AuthRows() const = 0;
};

// A form without controls: it keeps what the steps give it and runs no
// handler. The settings map is tested through it.
class FormState : public PrefsForm {
public:
    void Apply(const FormOp& op);
    void Apply(const std::vector<FormOp>& ops) {
        for (const FormOp& op : ops)
            Apply(op);
    }

    bool Check(const std::string& name) const override;
    bool Radio(const std::string& name) const override;
    int Row(const std::string& name) const override;
    std::string RowText(const std::string& name) const override;
    std::vector<std::string> Rows(const std::string& name) const override;
    std::string Text(const std::string& name) const override;
    std::string Property(const std::string& name) const override;
    std::vector<AuthRow> AuthRows() const override { return auth_; }

    // Radio buttons switched on exclude the others of their group.
    void SetRadioGroup(const std::vector<std::string>& names);
    void SetCheck(const std::string& name, bool on) { checks_[name] = on; }
    void SetRow(const std::string& name, int row) { rows_[name] = row; }
    void SetText(const std::string& name, const std::string& text) { texts_[name] = text; }
    void SetRadio(const std::string& name);

private:
    std::map<std::string, bool> checks_;
    std::map<std::string, bool> radios_;
    std::map<std::string, int> rows_;
    std::map<std::string, std::vector<std::string>> popupRows_;
    std::map<std::string, std::string> texts_;
    std::map<std::string, std::string> properties_;
    std::vector<std::vector<std::string>> radioGroups_;
    std::vector<AuthRow> auth_;
};

} // namespace prefs
