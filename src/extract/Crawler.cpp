#include "extract/Crawler.h"

#include "base/myglobal.h"
#include "common/Authorization.h"
#include "common/CookieStore.h"
#include "common/LogModule.h"
#include "common/RandomProxy.h"
#include "common/TextCharset.h"
#include "common/myNTFCF.h"
#include "extract/CrawlOwner.h"
#include "extract/ExtractRun.h"
#include "extract/LinkExtractor.h"
#include "extract/LinkStore.h"
#include "extract/URLPath.h"
#include "net/myHttpSocket.h"
#include "runtime/Text.h"
#include "settings/prefa.h"

#include <algorithm>
#include <array>
#include <string_view>

using myglobal::Pref;

namespace {

constexpr std::array<std::string_view, 16> kSkipped = {
    ".jpg", ".gif", ".png", ".sit", ".bin", ".zip", ".lzh", ".hqx",
    ".dmg", ".exe", ".wmv", ".mp3", ".mp4", ".mpg", ".avi", ".mov"};

// After the extraction status of a page cut at the page client's limit
// (myHttpSocket::kMaxResponseBytes, 300 KB).
constexpr const char* kCutNote = " (300KBまで)";
static_assert(myHttpSocket::kMaxResponseBytes == 300 * 1024, "the note names the limit");

std::string field1(const std::string& originValue) {
    return myNTFCF::MG_nthField(originValue, URLALL::kOriginSeparator, 1);
}

} // namespace

Crawler::Crawler(CrawlOwner& owner, URLALL::LinkStore& store) : owner_(owner), store_(store) {
    for (int i = 0; i < kSockets; ++i) {
        auto s = std::make_unique<myHttpSocket>();
        s->p_myIndexNo = i;
        s->URLkanryou = [this, i](const std::string& body, const std::string& url,
                                  const std::string& cookies) {
            pageArrived(i, body, url, cookies);
        };
        s->DownloadError = [this, i](int code, const std::string& text) {
            fetchFailed(i, code, text);
        };
        sockets_[i] = std::move(s);
    }
    endTimer_.SetPeriod(0);
    endTimer_.Action = [this] {
        owner_.CrawlEnded();
    };
}

Crawler::~Crawler() {
    // The threads read this object; they go before its members.
    thread2_.reset();
    step_.reset();
    retired_.clear();
}

bool Crawler::current(std::uint64_t generation) const {
    return generation == generation_ && run_;
}

bool Crawler::Running() const {
    return run_ && run_->Running();
}

bool Crawler::AnySocketInUse() const {
    for (const auto& s : sockets_)
        if (s->p_ShiyouCheck || s->Busy())
            return true;
    return false;
}

void Crawler::reset(myHttpSocket& s) {
    s.MP_Initialize();
    // The reset's disconnect announces its end at the next turn of the event
    // loop; a fetch started before that turn (the start yields before it
    // connects) would take the announcement for its own failure. The silent
    // close drops it.
    s.Close();
}

void Crawler::resetSockets() {
    for (int i = 0; i < kSockets; ++i) {
        retry_[i].reset();
        requestURL_[i].clear();
        requestReferer_[i].clear();
        reset(*sockets_[i]);
    }
}

void Crawler::CloseSockets() {
    if (Running())
        return;
    resetSockets();
}

void Crawler::Initialize() {
    ++generation_;
    endTimer_.SetMode(rt::Timer::ModeOff);
    g_getkaisuu = g_linknokazu = 0;
    store_.g_Kaisou = 0;
    p_RetryCount = 0;
    resetSockets();
}

void Crawler::Start(std::shared_ptr<URLALL::ExtractRun> run) {
    const std::uint64_t generation = beginCrawl(std::move(run));
    if (thread2_ && thread2_->State() != rt::Thread::NotRunning)
        retired_.push_back(std::move(thread2_));
    thread2_ = std::make_unique<rt::Thread>();
    thread2_->OnRun = [this, generation] {
        fetchFirstPage(generation);
    };
    thread2_->Run();
}

void Crawler::StartWithPage(std::shared_ptr<URLALL::ExtractRun> run, const std::string& body,
                            const std::string& url) {
    beginCrawl(std::move(run));
    startStep(body, url, "");
}

std::uint64_t Crawler::beginCrawl(std::shared_ptr<URLALL::ExtractRun> run) {
    // The pool belongs to the new crawl: whatever an earlier crawl left
    // (a pending retry, a taken or busy client) is dropped first.
    ++generation_;
    endTimer_.SetMode(rt::Timer::ModeOff);
    resetSockets();
    // A crawl cut off by this start leaves its levels behind; the walk
    // starts afresh.
    g_getkaisuu = g_linknokazu = 0;
    store_.g_Kaisou = 0;
    p_RetryCount = 0;
    startPages_.clear();
    store_.g_itijiURLhozon[0]->Clear();
    store_.g_itijiURLhozon[1]->Clear();
    run_ = std::move(run);
    return generation_;
}

void Crawler::fetchFirstPage(std::uint64_t generation) {
    try {
        if (!current(generation) || !run_->Running() || !Pref) {
            return;
        }
        myglobal::g_stop = true;
        owner_.CrawlBegins();
        owner_.SetStatus("取得中");
        const std::string url = Pref->URLsave;
        store_.g_Domain = URLALL::MG_Domain(url);
        // A start page found by an earlier extraction goes with the page it
        // was found on; any other with the referer rule of the settings.
        std::string referer;
        if (store_.g_zenlink.HasKey(url))
            referer = field1(store_.g_zenlink.Value(url));
        else
            referer = sockets_[0]->MP_RefererSet(url);
        const bool sent = request(url, referer);
        if (!current(generation))
            return;
        owner_.SetURLLine(url);
        if (!sent) {
            LogModule::MG_ErrorLogPrint("URL Extractor    Error<Thread2> no free page client");
            crawlEnd(generation);
        }
    } catch (const std::exception&) {
        LogModule::MG_ErrorLogPrint("URL Extractor    Error<Thread2>");
    }
}

bool Crawler::request(const std::string& url, const std::string& referer, int onSocket) {
    if (url.empty())
        return false;
    int chosen = -1;
    if (onSocket >= 0 && !sockets_[onSocket]->p_ShiyouCheck && !sockets_[onSocket]->Busy())
        chosen = onSocket;
    for (int i = 0; chosen < 0 && i < kSockets; ++i)
        if (!sockets_[i]->p_ShiyouCheck && !sockets_[i]->Busy())
            chosen = i;
    if (chosen < 0)
        return false;
    requestURL_[chosen] = url;
    requestReferer_[chosen] = referer;
    setUp(*sockets_[chosen], url, referer);
    return true;
}

void Crawler::setUp(myHttpSocket& s, const std::string& url, const std::string& referer) {
    const prefa& p = *Pref;
    reset(s);
    // Taken before the first yield below, so a second request never picks
    // the same client.
    s.p_ShiyouCheck = true;
    if (p.UserAgentCheck == 1)
        s.UserAgent = p.UserAgent;
    s.Referer = referer;
    if (p.AuthorizationCheck == 1) {
        std::string id;
        std::string pass;
        if (myglobal::MG_Authorization(url, id, pass)) {
            s.AuthorizationID = id;
            s.AuthorizationPass = pass;
        }
        s.AuthorizationOption = p.AuthorizationOption;
        s.SavedAccounts = true;
    }
    s.RedirectKinsi = p.RedirectCheck;
    s.CustomHeaderCheck = p.CustomHeaderCheck == 1;
    for (int j = 0; j < 8; ++j) {
        s.CustomHeaderUse[j] = p.CustomHeaderUse[j] == 1;
        s.CustomHeader[j] = p.CustomHeader[j];
    }
    // A copy: the page-complete handler may rebuild the jar meanwhile.
    const std::vector<std::string> jar = myglobal::g_Cookie;
    for (const std::string& entry : jar) {
        if (myglobal::MG_Cookie(url, entry))
            s.SetCookie.push_back(myglobal::CookiePair(entry));
        rt::yieldToLoop();
    }
    // A proxy given by its port alone, or switched on and leading nowhere,
    // is refused by the page client (error 10): never taken for no proxy.
    const myglobal::ProxyTarget proxy = myglobal::SwitchedProxy(p.ProxyCheck == 1, p.Proxy);
    s.meso_HttpGet(url, proxy.port, proxy.host);
}

void Crawler::pageArrived(int i, const std::string& body, const std::string& url,
                          const std::string& cookies) {
    if (!Running())
        return;
    p_RetryCount = 0;
    // Only what the fetch's responses set, each whole under the URL that
    // set it, so that its path and domain decide where it goes next; the
    // cookies the request sent would land on another host after a redirect.
    const std::vector<std::string> received = sockets_[i]->ReceivedCookies;
    for (const std::string& entry : received) {
        myglobal::MG_CookieAppend(entry);
        rt::yieldToLoop();
    }
    startStep(body, url, cookies, sockets_[i]->PageCut);
}

void Crawler::fetchFailed(int i, int code, const std::string& text) {
    if (!Running() || !Pref)
        return;
    const std::string message = ErrorMessage(code, text);
    ++p_RetryCount;
    owner_.SetStatus("エラー  : " + message);
    LogModule::MG_ErrorLogPrint(
        "ExtractionError    " +
        LogModule::HideSecrets(myglobal::MG_textconUni(sockets_[i]->GetURL)) + "    " + message);
    if (p_RetryCount > Pref->ExRetry) {
        p_RetryCount = 0;
        startStep("", "", "");
        return;
    }
    owner_.SetStatus("リトライ  : " + std::to_string(p_RetryCount) + "/" +
                     std::to_string(Pref->ExRetry));
    const std::string url = requestURL_[i];
    const std::string referer = requestReferer_[i];
    const std::uint64_t generation = generation_;
    retry_[i] = std::make_unique<rt::Timer>();
    retry_[i]->SetPeriod(RetryIntervalMs);
    retry_[i]->Action = [this, i, url, referer, generation] {
        if (!current(generation) || !Running())
            return;
        // The whole request again, as the first attempt made it.
        if (!request(url, referer, i)) {
            LogModule::MG_ErrorLogPrint("URL Extractor    Error<Retry> no free page client");
            crawlEnd(generation);
        }
    };
    retry_[i]->SetMode(rt::Timer::ModeSingle);
}

void Crawler::MP_URL(const std::string& body, const std::string& url, const std::string& cookie) {
    startStep(body, url, cookie);
}

void Crawler::startStep(const std::string& body, const std::string& url, const std::string& cookie,
                        bool cut) {
    const std::uint64_t generation = generation_;
    if (step_ && step_->State() != rt::Thread::NotRunning)
        retired_.push_back(std::move(step_));
    // Finished steps that were kept because their fiber was still on its way
    // out go now.
    std::erase_if(retired_, [](const std::unique_ptr<rt::Thread>& t) {
        return t->State() == rt::Thread::NotRunning;
    });
    step_ = std::make_unique<rt::Thread>();
    step_->OnRun = [this, body, url, cookie, cut, generation] {
        runStep(body, url, cookie, cut, generation);
    };
    step_->Run();
}

void Crawler::runStep(const std::string& body, const std::string& inURL, const std::string& cookie,
                      bool cut, std::uint64_t generation) {
    try {
        if (!current(generation) || !Pref)
            return;
        URLALL::ExtractRun& run = *run_;
        if (!run.Running()) {
            owner_.SetStatus("抽出中止");
            crawlEnd(generation);
            return;
        }
        const std::string page = inURL.empty() ? Pref->URLsave : inURL;
        // The same-host rule measures links against the start page as it was
        // fetched: one that redirected to another host (example.com to
        // www.example.com) is a page of that host.
        if (store_.g_hajimeteget && !inURL.empty())
            store_.g_Domain = URLALL::MG_Domain(inURL);
        if (!body.empty()) {
            // A page longer than the page client takes is read up to its
            // limit only; the progress says so while its links are taken.
            const char* const cutNote = cut ? kCutNote : "";
            owner_.ShowCaptions();
            owner_.SetURLLine(page);
            // Both extractions read the page decoded once.
            const myglobal::PageText text = myglobal::MG_PageText(body);
            if (Pref->HrefCheck == 0) {
                owner_.SetStatus(std::string("[ HREF ] リンク抽出中") + cutNote);
                URLALL::mesog_URLlink(text, page, cookie, run, store_);
            }
            if (!current(generation))
                return;
            if (Pref->SrcCheck == 0) {
                owner_.SetStatus(std::string("[ SRC ] リンク抽出中") + cutNote);
                URLALL::mesog_linkfile(text, page, cookie, run, store_);
            }
            if (!current(generation))
                return;
        }
        owner_.SetURLLine("");
        owner_.SetParseBar(0);
        if (!run.Running()) {
            owner_.SetStatus("抽出中止");
            crawlEnd(generation);
            return;
        }
        rt::URLDictionary& a = *store_.g_itijiURLhozon[0];
        rt::URLDictionary& b = *store_.g_itijiURLhozon[1];
        if (store_.g_hajimeteget) {
            startPages_ = {Pref->URLsave, page};
            // The start page's links, collected in A, become the walk of
            // depth 0 in B; A collects the next depth.
            for (std::int64_t k = 0; k < a.Count(); ++k) {
                b[a.Key(k)] = a.Item(k);
                rt::yieldToLoop();
            }
            a.Clear();
        }
        if (!current(generation))
            return;
        auto walked = [&]() -> rt::URLDictionary& {
            return store_.g_Kaisou % 2 == 0 ? b : a;
        };
        g_linknokazu = walked().Count() - 1;
        if (Pref->LinkChosa != 1) {
            crawlEnd(generation);
            return;
        }
        store_.g_hajimeteget = false;
        for (;;) {
            if (!current(generation))
                return;
            ++g_getkaisuu;
            if (g_getkaisuu > g_linknokazu + 1) {
                g_linknokazu = 0;
                owner_.SetWalkBar(0, 0, true);
                owner_.SetStatus("次のリンク先を追跡");
                ++store_.g_Kaisou;
                if (store_.g_Kaisou > Pref->Kaisou) {
                    crawlEnd(generation);
                    return;
                }
                // The dictionary just walked collects from now on.
                (store_.g_Kaisou % 2 == 0 ? a : b).Clear();
                if (walked().Count() == 0) {
                    crawlEnd(generation);
                    return;
                }
                g_linknokazu = walked().Count() - 1;
                g_getkaisuu = 0;
                continue;
            }
            const std::string url = walked().Key(g_getkaisuu - 1);
            // A link back to the start page (a site's "home" link) is
            // listed like any other but not fetched again: the start page's
            // links are already in hand.
            if (url.empty() || MP_KakuchosiCheck(url) ||
                std::find(startPages_.begin(), startPages_.end(), url) != startPages_.end()) {
                rt::yieldToLoop();
                continue;
            }
            const std::string referer = field1(walked().Value(url));
            if (!request(url, referer)) {
                LogModule::MG_ErrorLogPrint("URL Extractor    Error<Thread3> no free page client");
                crawlEnd(generation);
                return;
            }
            owner_.SetStatus("リンク追跡中");
            owner_.SetDepthLine("追跡[" + std::to_string(store_.g_Kaisou + 1) +
                                "]: " + std::to_string(g_getkaisuu - 1) + "/" +
                                std::to_string(g_linknokazu));
            owner_.SetURLLine(url);
            owner_.SetWalkBar(g_linknokazu + 1, g_getkaisuu, true);
            return;
        }
    } catch (const std::exception&) {
        LogModule::MG_ErrorLogPrint("URL Extractor    Error<Thread3>");
        // A step that failed cannot carry the crawl on: end it, so the list
        // gets what was found.
        crawlEnd(generation);
    }
}

void Crawler::crawlEnd(std::uint64_t generation) {
    if (!current(generation))
        return;
    ++generation_;
    store_.g_Kaisou = 0;
    g_getkaisuu = g_linknokazu = 0;
    store_.g_itijiURLhozon[0]->Clear();
    store_.g_itijiURLhozon[1]->Clear();
    owner_.SetParseBar(0);
    owner_.SetWalkBar(0, 0, false);
    for (int i = 0; i < kSockets; ++i)
        if (!sockets_[i]->Busy()) {
            retry_[i].reset();
            reset(*sockets_[i]);
        }
    // Handed to the event loop: the follow-up may start the next crawl, whose
    // threads replace the one running this.
    endTimer_.SetMode(rt::Timer::ModeSingle);
}

void Crawler::Abort() {
    if (run_)
        run_->Stop();
    ++generation_;
    endTimer_.SetMode(rt::Timer::ModeOff);
    resetSockets();
    store_.g_Kaisou = 0;
    g_getkaisuu = g_linknokazu = 0;
    store_.g_itijiURLhozon[0]->Clear();
    store_.g_itijiURLhozon[1]->Clear();
}

bool Crawler::MP_KakuchosiCheck(const std::string& url) {
    const std::string_view tail =
        url.size() > 4 ? std::string_view(url).substr(url.size() - 4) : std::string_view(url);
    for (std::string_view ext : kSkipped)
        if (rt::EqualsCI(tail, ext))
            return true;
    return false;
}

std::string Crawler::ErrorMessage(int code, const std::string& text) {
    static const std::array<const char*, 17> texts = {
        "Content-Length不明",
        "Content-Lengthサイズ異常",
        "URL異常",
        "ダウンロードフォルダ不明",
        "ダウンロードファイル不明",
        nullptr,
        "同名ファイル存在",
        "Bad Requestエラー",
        "403\u3000ファイル不明",
        "404\u3000ファイル不明",
        "プロキシ不正",
        "タイムアウト",
        "サイズ制限で制限されました",
        "リダイレクト制限エラー",
        "BASIC認証エラー",
        "CRC/MD5ハッシュ不一致",
        "リダイレクト数制限",
    };
    if (code >= 0 && code < static_cast<int>(texts.size()) && texts[code])
        return texts[code];
    return text;
}
