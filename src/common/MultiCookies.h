#pragma once
#include <string>
#include <string_view>
#include <vector>

// The cookie page of a multi-download window without its widgets: the parts
// of a cookie entry (origin URL, Chr(1), Set-Cookie text) as the cookie list
// shows them, the removal of one cookie, and the check of a fetched page's
// forms before a form sender is offered; the item settings sheet reads its
// cookies the same way. Pure.
namespace MultiCookies {

// Column 0 of a cookie list row: the entry before its first Chr(1) (the whole
// entry when it has none).
std::string Origin(std::string_view entry);
// Column 1: the text after the first Chr(1), up to a second one.
std::string Text(std::string_view entry);

// url without a user name and password before its host: the origin a
// cookie entry keeps, so that no password is stored with the cookies.
std::string WithoutUserInfo(std::string_view url);

// The entries of the Set-Cookie values a fetch of pageURL received
// (`setCookies`: each value followed by CR LF), in order, each kept under the
// page that set it (without its user name and password). A value the page
// may not set (myglobal::CookieMaySet: a domain that does not cover its host,
// Secure from a plain page) is left out, whatever its path; Chr(1) and
// Chr(2), which separate stored entries and rows, are dropped from the values.
std::vector<std::string> Received(const std::string& pageURL, const std::string& setCookies);

// Removes the first entry whose Set-Cookie text equals `text` (letter case
// ignored); returns whether one went.
bool Remove(std::vector<std::string>& entries, const std::string& text);

// The value after the first occurrence of `attribute` (byte-exact) in text:
// a leading double quote is skipped; the value ends at a double quote or
// ">", an unquoted one also at a space. "" when the attribute is absent. The
// whole text is scanned, so a form whose method= stands after its first
// thousand bytes is still found.
std::string MP_HTMLsep(std::string_view text, std::string_view attribute);

// The forms text with the markup words that the form check and the form
// sender look for written in lower case (" Action", " Method", "<Input ",
// " Type=", "<Select", "</Select>", "<Textarea", "<Option", " Name",
// " Value", " Radio", " Checked", matched in any letter case).
std::string NormaliseForms(const std::string& forms);

// Whether normalised forms text offers a form to send: a non-empty action=
// and a method= of "post" or "get" (letter case ignored).
bool OffersForm(const std::string& normalisedForms);

} // namespace MultiCookies
