#pragma once
#include "runtime/Event.h"

#include <memory>
#include <string>
#include <vector>

class PageSourceFetcher;
struct PageSourceReply;
class SplitDownloadTarget;

// One URL translation of one queue item, from stage 1 through the page
// fetches it asks for to the URLs to download: stage 1
// (MG_ScriptURLTranslation) on the URL; while a stage asks for a fetch and
// printed a URL, the page is fetched through the fetcher and stage S_SplitNo
// of the claiming script runs on it (MG_ScriptGetSource), with S_Container,
// the form text and the HEAD choice carried from stage to stage.
//
// The window's cookie store is shared with the stages: stage 1 sees all of
// it; a later stage sees only the entries that apply to the fetched URL, and
// what it hands back replaces exactly those entries, so cookies of other
// hosts stay. A walk stops after kMaxFetches page fetches (a stage that keeps
// naming itself would loop for ever), with an error-log line.
class TranslationChain {
public:
    static constexpr int kMaxFetches = 16;

    struct Item {
        std::string URL;
        // The line of S_DownloadFileName that belongs to the URL, or "".
        std::string FileName;
    };
    struct Outcome {
        // A script claimed the URL.
        bool Claimed = false;
        // Claimed, but no URL came of it (an empty print, a failed fetch,
        // too many fetches).
        bool Failed = false;
        // The URLs to download: the printed lines (CR, LF or CR LF between
        // them; empty lines skipped), or the URL itself when nothing claimed
        // it.
        std::vector<Item> Items;
        // S_Referer of the last stage.
        std::string Referer;
        // S_Cookie of the last stage (later stages only).
        std::string Cookie;
        // Page fetches made.
        int Fetches = 0;
    };

    // `windowCookies` is the window's cookie store; it and the fetcher must
    // outlive the chain. `window` may be null (the multi-download window).
    TranslationChain(PageSourceFetcher& fetcher, std::vector<std::string>& windowCookies,
                     SplitDownloadTarget* window = nullptr);
    ~TranslationChain();
    TranslationChain(const TranslationChain&) = delete;
    TranslationChain& operator=(const TranslationChain&) = delete;

    // Starts the translation of url; Finished follows once, possibly before
    // Start returns (no fetch needed). A second Start while one runs is
    // ignored.
    void Start(const std::string& url);
    bool Running() const { return running_; }

    rt::Event<void(const Outcome&)> Finished;

    // The lines of a stage's printed text (or of S_DownloadFileName).
    static std::vector<std::string> Lines(const std::string& text);

private:
    void fetch(const std::string& printed);
    void pageArrived(const PageSourceReply& reply);
    void finishWith(const std::string& printed, const std::string& fileNames);
    void fail();
    void finish();

    PageSourceFetcher& fetcher_;
    std::vector<std::string>& cookies_;
    SplitDownloadTarget* window_;
    std::shared_ptr<bool> alive_;
    bool running_ = false;
    Outcome outcome_;

    // The state carried between stages (the page-source thread's fields).
    std::string p_URL;
    std::string p_ScriptName;
    int p_SplitNo = 0;
    std::string p_OriginalURL;
    std::string p_Container;
    std::string p_FormSendText;
    bool p_HeaderCheck = false;
    std::vector<std::string> handedCookies_;
};
