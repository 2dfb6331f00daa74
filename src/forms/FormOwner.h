#pragma once
#include <functional>
#include <string>

namespace forms {

// What the window that opened a form sender does for it. The form sender
// makes no connection of its own.
struct FormOwner {
    // "今すぐ送信": the owner's cookie or form fetch requests `address` at
    // once. A GET form's data is already the address's query (body empty,
    // isGet true); a POST form's data is `body`, form-encoded, and a POST
    // with an empty body is still a POST.
    std::function<void(const std::string& address, const std::string& body, bool isGet)> Send;
    // "DL時に送信": the item settings sheet's URL and POST fields take the
    // address and the body (empty for a GET form, whose data is in the
    // address). Not set (the multi-download window): the button is disabled.
    std::function<void(const std::string& address, const std::string& body)> WriteForDownload;
    // The charset of the page the forms came from (CookieSocket::PageCharset);
    // the data is sent in it unless the form names another.
    std::string PageCharset;
    // The href of that page's first base element (CookieSocket::PageBase),
    // "" without one: the base of the forms' relative actions.
    std::string PageBase;
};

} // namespace forms
