#pragma once
#include <string>
#include <string_view>

namespace forms {

// The address a form is sent to, as a browser sends it: its action taken
// against the page's base (pageBase: the href of the page's first base
// element, HtmlTags::BaseHref, itself taken against the page's address; ""
// when the page has none), an empty action the page's own address. "" for a
// form no browser sends (FormSubmission::ResolveAction). pageCharset: the
// page's encoding, in which the action's query is sent.
std::string FormTarget(std::string_view pageAddress, std::string_view pageBase,
                       std::string_view action, std::string_view pageCharset = "");

} // namespace forms
