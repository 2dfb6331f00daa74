#pragma once
#include "runtime/Thread.h"
#include "runtime/Timer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CrawlOwner;
class myHttpSocket;

namespace URLALL {
class ExtractRun;
class LinkStore;
} // namespace URLALL

// The URL extractor's page crawler: the five page clients (HttpSocket1(0..4)),
// the first-page fetch (Thread2), the crawler step (Thread3) that walks the
// links level by level, breadth first, up to Pref.Kaisou, and the retries of
// failed fetches. One per extractor window; it draws nothing and reaches the
// window only through CrawlOwner.
//
// A crawl runs under one ExtractRun; a stop of the run (the sheet's abort, a
// new exclusive run) ends it at the step's next check. A new Start owns the
// whole pool: every client is reset first, so a crawl that was stopped,
// failed or cut off by a closed window never leaves a client taken.
//
// Beyond the old crawler:
//   - a retry sends the whole request again (user agent, credentials, custom
//     headers, referer, cookies), not the cut-down copy the client kept;
//   - the jar takes only the cookies that the fetch's responses set, each
//     whole with its attributes under the URL that set it, never the ones
//     the request sent (which would follow a redirect to another host);
//   - no free client, or a step that fails, ends the crawl instead of
//     leaving it waiting for a page that was never asked for;
//   - every link of a level is tested for the skipped extensions, the first
//     one too;
//   - a step of a crawl that has been stopped or replaced never runs the
//     crawl's end, so an abort lists the links found once.
//   - a link back to the start page is not fetched again.
class Crawler {
public:
    Crawler(CrawlOwner& owner, URLALL::LinkStore& store);
    ~Crawler();
    Crawler(const Crawler&) = delete;
    Crawler& operator=(const Crawler&) = delete;

    static constexpr int kSockets = 5;
    myHttpSocket& HttpSocket1(int i) const { return *sockets_[i]; }

    // Thread2: fetches Pref.URLsave under run. The caller has set
    // g_hajimeteget (MG_Extractor does).
    void Start(std::shared_ptr<URLALL::ExtractRun> run);
    // The sheet's abort: stops the run, drops pending retries, resets every
    // client and empties the level dictionaries. The caller lists what was
    // found (meso_listkousin) once.
    void Abort();
    // MP_Initialize's share: thread references dropped, counters and the
    // retry count 0, clients reset.
    void Initialize();

    // A crawl under run that starts from a page given by hand (the one-touch
    // extraction's page source): the step runs on body as the page at url,
    // no request is sent for it and no client is taken for it.
    void StartWithPage(std::shared_ptr<URLALL::ExtractRun> run, const std::string& body,
                       const std::string& url);
    // The crawler step on a page given by hand (MP_URL; the one-touch
    // extraction's page source).
    void MP_URL(const std::string& body, const std::string& url, const std::string& cookie);

    // The sheet's close: every client reset, pending retries dropped, unless
    // a crawl is under way (one the close did not end: the follow-up of an
    // abort, or a crawl asked for from outside while a filter ran).
    void CloseSockets();
    // The run of the crawl in hand, for the progress sheet; nullptr before
    // the first.
    const std::shared_ptr<URLALL::ExtractRun>& CurrentRun() const { return run_; }

    // Whether any client is taken or busy.
    bool AnySocketInUse() const;
    bool Running() const;

    // The step's extension test: the last four bytes of url (all of it when
    // shorter) against the sixteen skipped extensions, letter case ignored.
    static bool MP_KakuchosiCheck(const std::string& url);
    // The status text of a failed fetch's code (the event's text where the
    // code has none).
    static std::string ErrorMessage(int code, const std::string& text);

    int p_RetryCount = 0;
    // Milliseconds between a failure and its retry (5000); tests shorten it.
    int RetryIntervalMs = 5000;
    // The crawl level counters (URLALL.g_getkaisuu, URLALL.g_linknokazu).
    std::int64_t g_getkaisuu = 0;
    std::int64_t g_linknokazu = 0;

private:
    std::uint64_t beginCrawl(std::shared_ptr<URLALL::ExtractRun> run);
    void fetchFirstPage(std::uint64_t generation);
    void runStep(const std::string& body, const std::string& pageURL, const std::string& cookie,
                 bool cut, std::uint64_t generation);
    void crawlEnd(std::uint64_t generation);
    bool request(const std::string& url, const std::string& referer, int onSocket = -1);
    void setUp(myHttpSocket& s, const std::string& url, const std::string& referer);
    void pageArrived(int i, const std::string& body, const std::string& url,
                     const std::string& cookies);
    void fetchFailed(int i, int code, const std::string& text);
    // cut: the page client delivered the page cut at its size limit.
    void startStep(const std::string& body, const std::string& url, const std::string& cookie,
                   bool cut = false);
    void resetSockets();
    static void reset(myHttpSocket& s);
    bool current(std::uint64_t generation) const;

    CrawlOwner& owner_;
    URLALL::LinkStore& store_;
    std::array<std::unique_ptr<myHttpSocket>, kSockets> sockets_;
    // Per client: the retry waiting to send the failed request again, and
    // that request's URL and referer.
    std::array<std::unique_ptr<rt::Timer>, kSockets> retry_;
    std::array<std::string, kSockets> requestURL_;
    std::array<std::string, kSockets> requestReferer_;
    std::shared_ptr<URLALL::ExtractRun> run_;
    // The crawl's start page as asked for and as it arrived (after a
    // redirect): the walk does not fetch it again.
    std::vector<std::string> startPages_;
    // Raised by every Start, Abort and Initialize: work of an older crawl
    // finds itself outdated.
    std::uint64_t generation_ = 0;
    // Raises CrawlEnded from the event loop.
    rt::Timer endTimer_;
    std::unique_ptr<rt::Thread> thread2_;
    std::unique_ptr<rt::Thread> step_;
    // Steps replaced while their fiber had not yet returned.
    std::vector<std::unique_ptr<rt::Thread>> retired_;
};
