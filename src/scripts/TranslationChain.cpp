/*
 * Drives one URL through a script's stages by callbacks: the first stage either settles the result
 * at once or prints a page URL, which is fetched and handed to the stage it named, until a stage
 * asks for no further fetch. Control runs from Start through fetch and pageArrived, and a walk
 * that ends, well or badly, goes through finish. The stage number, container, form text and HEAD
 * flag wait in fields between callbacks, and running_ keeps a second walk from overwriting them.
 * The cookie list belongs to the caller and is changed in place.
 */
#include "scripts/TranslationChain.h"

#include "common/CookieStore.h"
#include "common/LogModule.h"
#include "common/TextCharset.h"
#include "scripts/PageSourceFetcher.h"
#include "scripts/URLTranslationRunners.h"

#include <algorithm>

TranslationChain::TranslationChain(PageSourceFetcher& fetcher,
                                   std::vector<std::string>& windowCookies,
                                   SplitDownloadTarget* window)
    : fetcher_(fetcher), cookies_(windowCookies), window_(window),
      alive_(std::make_shared<bool>(true)) {}

// The flag goes false before Cancel, so a reply delivered from inside Cancel or after it does not
// reach the object being destroyed.
TranslationChain::~TranslationChain() {
    *alive_ = false;
    if (running_)
        fetcher_.Cancel();
}

// Empty lines in the middle are kept because finishWith pairs URLs and names by position. The text
// "a", CR LF, "b", CR gives "a" and "b": the pair counts as one break and the final break adds no
// line.
std::vector<std::string> TranslationChain::Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

void TranslationChain::Start(const std::string& url) {
    if (running_)
        return;
    running_ = true;
    outcome_ = Outcome();
    p_OriginalURL = url;
    // A name left from an earlier walk would make an unclaimed URL look claimed below.
    p_ScriptName.clear();

    bool sourceGetCheck = false;
    std::string fileNames;
    int splitNo = 0;
    std::string container;
    bool headerCheck = false;
    std::string formText;
    std::string referer;
    const std::string printed = myglobal::MG_ScriptURLTranslation(
        url, sourceGetCheck, fileNames, p_ScriptName, splitNo, container, headerCheck, formText,
        window_, referer, cookies_);
    if (p_ScriptName.empty()) {
        outcome_.Items.push_back({url, {}});
        finish();
        return;
    }
    outcome_.Claimed = true;
    outcome_.Referer = referer;
    if (printed.empty()) {
        fail();
        return;
    }
    if (sourceGetCheck || headerCheck) {
        p_SplitNo = splitNo;
        p_Container = container;
        p_FormSendText = formText;
        p_HeaderCheck = headerCheck;
        fetch(printed);
        return;
    }
    finishWith(printed, fileNames);
}

void TranslationChain::fetch(const std::string& printed) {
    // The count is tested before it is raised, so the 16th fetch still goes out and the request
    // for a 17th fails the walk.
    if (outcome_.Fetches >= kMaxFetches) {
        LogModule::MG_ErrorLogPrint("URL Translation Error - " +
                                    myglobal::MG_textconUni(p_OriginalURL) + " : more than " +
                                    std::to_string(kMaxFetches) + " pages");
        fail();
        return;
    }
    ++outcome_.Fetches;
    // Without a "#", find gives npos and substr keeps the whole text; "page#part" is fetched as
    // "page".
    p_URL = printed.substr(0, printed.find('#'));
    handedCookies_.clear();
    for (const std::string& entry : cookies_)
        if (!entry.empty() && myglobal::MG_Cookie(p_URL, entry))
            handedCookies_.push_back(entry);

    PageSourceRequest request;
    request.URL = p_URL;
    request.FormText = p_FormSendText;
    request.HeadOnly = p_HeaderCheck;
    request.Cookies = handedCookies_;
    // The callback may outlive the chain, so it holds the flag weakly: after destruction lock
    // gives null, and during it the flag is already false.
    std::weak_ptr<bool> alive = alive_;
    fetcher_.Fetch(request, [this, alive](const PageSourceReply& reply) {
        const auto token = alive.lock();
        if (token && *token)
            pageArrived(reply);
    });
}

void TranslationChain::pageArrived(const PageSourceReply& reply) {
    if (!running_)
        return;
    if (!reply.OK) {
        fail();
        return;
    }
    std::string fileNames;
    bool sourceGetCheck = false;
    bool headerCheck = false;
    std::string cookie = reply.Cookie;
    std::string referer;
    // The stage edits a copy, because handedCookies_ must still list what to take out of the store
    // afterwards.
    std::vector<std::string> stageCookies = handedCookies_;
    const std::string printed = myglobal::MG_ScriptGetSource(
        reply.Source, p_URL, fileNames, p_ScriptName, sourceGetCheck, p_SplitNo, p_OriginalURL,
        p_Container, reply.FetchedURL, headerCheck, p_FormSendText, stageCookies, cookie, referer,
        window_);

    // The stage saw only the entries that apply to the page; its list takes
    // their place and leaves the others.
    for (const std::string& entry : handedCookies_) {
        // One match is erased per handed entry, so an entry stored twice was handed twice and goes
        // twice. An entry that left the store during the fetch is skipped.
        const auto it = std::find(cookies_.begin(), cookies_.end(), entry);
        if (it != cookies_.end())
            cookies_.erase(it);
    }
    cookies_.insert(cookies_.end(), stageCookies.begin(), stageCookies.end());

    outcome_.Referer = referer;
    outcome_.Cookie = cookie;
    if (printed.empty()) {
        fail();
        return;
    }
    if (sourceGetCheck || headerCheck) {
        // The runner has already updated stage number, container and form text in place; only the
        // HEAD flag came back in a local.
        p_HeaderCheck = headerCheck;
        fetch(printed);
        return;
    }
    finishWith(printed, fileNames);
}

void TranslationChain::finishWith(const std::string& printed, const std::string& fileNames) {
    const std::vector<std::string> urls = Lines(printed);
    const std::vector<std::string> names = Lines(fileNames);
    // An empty URL line still uses up its name: URLs "a", "", "c" with names "1", "2", "3" give a
    // with 1 and c with 3.
    for (std::size_t i = 0; i < urls.size(); ++i)
        if (!urls[i].empty())
            outcome_.Items.push_back({urls[i], i < names.size() ? names[i] : std::string()});
    if (outcome_.Items.empty())
        outcome_.Failed = true;
    finish();
}

void TranslationChain::fail() {
    outcome_.Failed = true;
    outcome_.Items.clear();
    finish();
}

void TranslationChain::finish() {
    // The flag falls before the event so that a handler can call Start again at once; the copy
    // keeps its outcome intact when that Start resets outcome_.
    running_ = false;
    const Outcome outcome = outcome_;
    Finished(outcome);
}
