#pragma once
#include "forms/FormField.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

// A form of a page as a browser reads it.
struct ParsedForm {
    // The action attribute of the form tag, entities decoded and surrounding
    // blanks removed ("" when absent: the page itself).
    std::string action;
    // The method: GET unless the form tag says post (letter case ignored).
    bool isGet = true;
    // The form tag's accept-charset attribute ("" when absent).
    std::string acceptCharset;
    // The fields in page order, as FormField describes them.
    std::vector<FormField> rows;
};

// The forms text of the page fetch clients: one part per form, each
// followed by Chr(0) Chr(1). Each non-empty part with its number, counted
// over every part from 1.
struct FormPart {
    int number = 0;
    std::string text;
};
std::vector<FormPart> SplitForms(std::string_view formsText);

// One form part ("<form ..." up to its "</form>") parsed the way a browser
// builds its form: tags and attribute names in any letter case, attributes
// separated by any white space, values in double quotes, single quotes or
// none, character references decoded (in attribute values as HTML decodes
// them there: "&#38" and "&amp" need no ";", "&copy=" stays). Tags are
// found where a browser's tokenizer finds them (HtmlTags): none in comments,
// scripts and styles; a quoted value runs to its closing quote, so it may
// hold markup; a tag the text ends in before its ">" is none. Inputs keep
// their value whatever their type; a checkbox or radio written checked starts
// ticked; a textarea's value is its content (one line break right after the
// tag dropped); a select takes its last selected option, else its first; an
// option without a value attribute has its text as value. Disabled fields,
// which a browser never sends, are left out; a <button> counts as a submit
// button unless its type says otherwise. A method other than "get" or
// "post" reads as get, as in a browser; nullopt only for a text that holds
// no form tag.
std::optional<ParsedForm> ParseForm(std::string_view formText);

} // namespace forms
