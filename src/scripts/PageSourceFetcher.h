#pragma once
#include <functional>
#include <string>
#include <vector>

// A page fetch between two stages of a URL translation, as TranslationChain
// asks for it. The page clients (the page-source thread of the download
// windows) implement it with the window's proxy, Referer and user agent
// settings; tests implement it with a small client of their own.
struct PageSourceRequest {
    // The page: a stage's printed text up to its first "#".
    std::string URL;
    // The body of a POST; empty for a GET (or HEAD).
    std::string FormText;
    // Fetch with the HEAD method.
    bool HeadOnly = false;
    // The window's cookie entries that apply to URL (origin URL, Chr(1),
    // Set-Cookie text; see myglobal::MG_Cookie and CookiePair).
    std::vector<std::string> Cookies;
};

struct PageSourceReply {
    // False when no page arrived (the translation then ends without URL).
    bool OK = false;
    // The body as received.
    std::string Source;
    // The URL the page finally came from, after redirects.
    std::string FetchedURL;
    // For each Set-Cookie header of the answer its text up to the first "; ",
    // followed by "; ".
    std::string Cookie;
};

class PageSourceFetcher {
public:
    virtual ~PageSourceFetcher() = default;
    // Starts one fetch. `done` is called exactly once, on the event loop's
    // thread, unless Cancel comes first; it may be called before Fetch
    // returns. One fetch at a time.
    virtual void Fetch(const PageSourceRequest& request,
                       std::function<void(const PageSourceReply&)> done) = 0;
    // Drops the running fetch, if any; its `done` is not called.
    virtual void Cancel() = 0;
};
