#include "forms/FormTarget.h"

#include "common/HtmlTags.h"
#include "forms/FormSubmission.h"

namespace forms {

std::string FormTarget(std::string_view pageAddress, std::string_view pageBase,
                       std::string_view action, std::string_view pageCharset) {
    // A form without an action goes to the page itself, whatever its base.
    if (HtmlTags::URLText(action).empty())
        return FormSubmission::ResolveAction(pageAddress, "", pageCharset);
    std::string base = pageBase.empty()
                           ? std::string()
                           : FormSubmission::ResolveAction(pageAddress, pageBase, pageCharset);
    if (base.empty())
        base = std::string(pageAddress);
    return FormSubmission::ResolveAction(base, action, pageCharset);
}

} // namespace forms
