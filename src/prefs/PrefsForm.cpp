/*
 * Holds the state of a form as maps from control name to value, with no window needed. Apply takes
 * one operation at a time and the getters read the result, giving false, -1 or empty for a control
 * that was never set. Order matters: radio groups must be registered before their buttons are set,
 * and a popup's rows before its chosen row.
 */
#include "prefs/PrefsForm.h"

#include <algorithm>

namespace prefs {

namespace {

// Looks up with find, so reading an unknown name adds no entry. The fallback's type is also the
// return type, which is why callers pass std::string() and not a literal.
template <typename M, typename V> V valueOr(const M& map, const std::string& key, V fallback) {
    const auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

} // namespace

void FormState::Apply(const FormOp& op) {
    switch (op.kind) {
    case FormOp::Kind::Check:
        checks_[op.control] = op.on;
        break;
    case FormOp::Kind::Radio:
        SetRadio(op.control);
        break;
    case FormOp::Kind::Rows:
        popupRows_[op.control] = op.rows;
        // New rows drop the earlier choice, since its number could now point at a different text;
        // a Row operation has to follow to choose again.
        rows_[op.control] = -1;
        break;
    case FormOp::Kind::Row: {
        const int count = static_cast<int>(Rows(op.control).size());
        // The row is checked against the rows held at this moment: with three rows, 0 to 2 are
        // kept and 3 becomes -1.
        rows_[op.control] = op.row >= 0 && op.row < count ? op.row : -1;
        break;
    }
    case FormOp::Kind::Text:
        texts_[op.control] = op.text;
        break;
    case FormOp::Kind::Property:
        properties_[op.control] = op.text;
        break;
    case FormOp::Kind::AuthRows:
        auth_ = op.auth;
        break;
    }
}

void FormState::SetRadioGroup(const std::vector<std::string>& names) {
    radioGroups_.push_back(names);
}

// Clears every group holding the name first and sets the button last, because the name is itself
// among those cleared. A button in no group is switched on without touching others.
void FormState::SetRadio(const std::string& name) {
    for (const auto& group : radioGroups_)
        if (std::find(group.begin(), group.end(), name) != group.end())
            for (const std::string& other : group)
                radios_[other] = false;
    radios_[name] = true;
}

bool FormState::Check(const std::string& name) const {
    return valueOr(checks_, name, false);
}

bool FormState::Radio(const std::string& name) const {
    return valueOr(radios_, name, false);
}

int FormState::Row(const std::string& name) const {
    return valueOr(rows_, name, -1);
}

// Empty means either no chosen row or a chosen row without text; Row tells the two apart.
std::string FormState::RowText(const std::string& name) const {
    const std::vector<std::string> rows = Rows(name);
    const int row = Row(name);
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)]
                                                           : std::string();
}

std::vector<std::string> FormState::Rows(const std::string& name) const {
    return valueOr(popupRows_, name, std::vector<std::string>());
}

std::string FormState::Text(const std::string& name) const {
    return valueOr(texts_, name, std::string());
}

std::string FormState::Property(const std::string& name) const {
    return valueOr(properties_, name, std::string());
}

} // namespace prefs
