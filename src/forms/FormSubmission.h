#pragma once
#include "forms/FormField.h"

#include <string>
#include <string_view>
#include <vector>

namespace forms {

// Turning the rows of a form into the request a browser makes for it.
class FormSubmission {
public:
    // Whether a row of this type is a submit button (submit, image).
    static bool IsSubmitter(std::string_view type);
    // The row a submission is made with: `selected` when that row is a submit
    // button, else the first submit button of the rows, else -1 (no button).
    static int Submitter(const std::vector<FormField>& rows, int selected);

    // The form data, application/x-www-form-urlencoded, in row order: every
    // text-like row (also with an empty value), a ticked checkbox, a checked
    // radio button, a select, a textarea; of the submit buttons only
    // `submitter` (an image button as name.x=0&name.y=0); a file field as
    // its name alone; never reset or plain buttons, nor any field without a
    // name. Names and values are written in `charset` (UTF-8 when
    // empty or unknown to the converters; a character it cannot hold as a
    // numeric character reference, as browsers send it), line breaks as CR
    // LF, then form-encoded: ASCII letters, digits and "*-._" stay, a blank
    // becomes "+", every other byte "%" and two upper-case hex digits.
    static std::string Data(const std::vector<FormField>& rows, int submitter,
                            std::string_view charset);

    // The address of the form's action: resolved against the page's address
    // as a browser resolves it (the page's scheme and host for a relative
    // action, "//host" taking the page's scheme, the page itself for an empty
    // one), without its fragment. "" when the page address is no http or
    // https URL or the result is none (javascript:, mailto:, ftp and so on),
    // so such a form is never sent.
    // `pageCharset`: the encoding of the page the form came from; a query
    // written in the action goes in it, as a browser sends it (empty: UTF-8).
    static std::string ResolveAction(std::string_view page, std::string_view action,
                                     std::string_view pageCharset = {});

    // The address a GET form requests: the action's query replaced by the
    // form data ("?" and the data).
    static std::string GetAddress(std::string_view resolvedAction, std::string_view data);

    // The charset a form is sent in: the first name of the form's
    // accept-charset that the converters know, else the page's charset,
    // else UTF-8.
    static std::string Charset(std::string_view acceptCharset, std::string_view pageCharset);
};

} // namespace forms
