#pragma once
#include <string>

namespace forms {

// One row of the form sender's field list: the four columns Type, Name,
// Value and Elements.
//
//   type              Value                         Elements
//   text-like, "---"  the value to send             unused
//   checkbox          "" unticked, = Elements ticked  the value sent when ticked
//   radio             this button's value           "checked" on the chosen one
//   select            the chosen option's value     option values, each + TAB
//   textarea          its text                      unused
//   submit, image     the button's value            unused
//
// Types are kept in lower case; "---" is an input written without a type,
// which a browser treats as a text field.
struct FormField {
    std::string type;
    std::string name;
    std::string value;
    std::string elements;

    bool operator==(const FormField&) const = default;
};

} // namespace forms
