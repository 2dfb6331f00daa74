#include "forms/FormTarget.h"

#include "common/HtmlTags.h"
#include "forms/FormSubmission.h"

namespace forms {

std::string FormTarget(std::string_view pageAddress, std::string_view pageBase,
                       std::string_view action) {
    // A form without an action goes to the page itself, whatever its base.
    if (HtmlTags::URLText(action).empty())
        return FormSubmission::ResolveAction(pageAddress, "");
    std::string base =
        pageBase.empty() ? std::string() : FormSubmission::ResolveAction(pageAddress, pageBase);
    if (base.empty())
        base = std::string(pageAddress);
    return FormSubmission::ResolveAction(base, action);
}

} // namespace forms
