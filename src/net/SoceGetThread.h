#pragma once
#include "runtime/Thread.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SoceGetSocket;
class SoceGetWindowM;
class SoceGetWindowS;
class SplitDownloadTarget;

// One page fetch for a URL translation script: the page that a stage asked
// for is fetched, and the next stage runs on its source. A download window
// makes one per fetch (SoceGetOwner::NewSoceGetThread), sets its owner
// (p_DownloadWindowS or p_DownloadWindowM; the single-download window when
// both) and its inputs, and runs it.
//
// The run claims the first free page-source socket of the owner, slot 0
// upwards, waiting without a time limit while all are busy (without cost:
// it sleeps between passes), configures it from its inputs and the settings
// (proxy, referer rule, time-out, redirects, user agent, the authorisation
// list, header slots, HTTP/1.1, HEAD, form, cookies) and starts it; the run
// then ends. The socket later calls MP_Soce with the page.
//
// MP_Soce runs the next stage of the script (myglobal::MG_ScriptGetSource)
// on the page and turns what it left into a further fetch, queue items, or
// the translated URL of the item being started. A fetch that failed runs no
// stage: the window hears of the failure from its socket and deals with the
// item. The stage sees the window's cookies that apply to the page and what
// it hands back replaces exactly those, so cookies of other sites stay.
class SoceGetThread : public rt::Thread, public std::enable_shared_from_this<SoceGetThread> {
public:
    ~SoceGetThread() override;

    // --- Inputs, set by the window before Run.
    // The page to fetch, without anything from its first "#" on.
    std::string p_URL;
    // The socket claimed by the run; nullptr before.
    SoceGetSocket* p_HTTPSocket = nullptr;
    SoceGetWindowM* p_DownloadWindowM = nullptr;
    SoceGetWindowS* p_DownloadWindowS = nullptr;
    // Empty: the proxy of the settings, when they use one.
    std::string p_Proxy;
    int p_ProxyPort = 0;
    // Empty: MP_RefererSet chooses one.
    std::string p_Referer;
    // The translation script (its file name) and the stage to run on the
    // page; the stage's own choices replace p_SplitNo, p_Container and
    // p_FormSendText.
    std::string p_ScriptName;
    int p_SplitNo = 0;
    std::string p_OriginalURL;
    std::string p_Container;
    // The Set-Cookie texts to send (the window's entries that apply to
    // p_URL, each the part after Chr(1)).
    std::vector<std::string> p_Cookie;
    // Ask for the head only (HEAD).
    bool p_HeaderCheck = false;
    // Not empty: a POST with this body.
    std::string p_FormSendText;
    // Single-download window only: the step as the window names it (the
    // item it serves, or the intake), handed back with the answer.
    std::string p_StepID;
    // Multi-download window only: the item's index text and its slot.
    std::string p_IndexLabel;
    int p_DownloadSocektIndex = 0;

    // Claims, configures and starts a page-source socket (the run's body).
    void MP_SoceGet();
    // The referer rule (RefererRule) on the whole URL.
    static std::string MP_RefererSet(const std::string& url);
    // The page has arrived (failed false), or the fetch has failed (true),
    // from the URL pageURL (after redirects); newCookie is the name=value
    // part of the last cookie the fetch received, or "".
    void MP_Soce(const std::string& source, const std::string& pageURL,
                 const std::string& newCookie, bool failed);
    // The socket's report of the page (MP_Soce's arguments): MP_Soce runs on
    // this thread, once the socket has finished with the page, while the
    // event loop goes on; the stage's script may take its time there
    // without holding the socket or its time-out.
    void TakePage(const std::string& source, const std::string& pageURL,
                  const std::string& newCookie, bool failed);

    // The run has ended.
    bool Ended() const { return ended_; }

    // Runs one stage of a URL translation script, with the arguments of
    // myglobal::MG_ScriptGetSource. Tests install a fake; nullptr puts the
    // script engine's runner back.
    using StageRunner = std::function<std::string(
        const std::string& source, const std::string& url, std::string& downloadFileName,
        const std::string& scriptName, bool& sourceGetCheck, int& splitNo,
        const std::string& originalURL, std::string& container, const std::string& redirectURL,
        bool& headerCheck, std::string& formText, std::vector<std::string>& windowCookies,
        std::string& cookie, std::string& referer, SplitDownloadTarget* window)>;
    static void SetStageRunner(StageRunner runner);

    // Between two passes over busy sockets the run sleeps this long.
    static constexpr int kWaitMs = 20;

protected:
    void Execute() override;

private:
    friend class SoceGetOwner;
    static std::shared_ptr<SoceGetThread> Create(std::weak_ptr<int> ownerLife);
    explicit SoceGetThread(std::weak_ptr<int> ownerLife);

    void stageRan(const std::string& result, const std::string& fileNames,
                  const std::string& cookieText, const std::string& referer, bool forCurrentItem);
    void chainEnded();
    bool ownerGone() const { return ownerLife_.expired(); }

    std::weak_ptr<int> ownerLife_;
    bool ended_ = false;
    struct Page {
        std::string source;
        std::string pageURL;
        std::string newCookie;
        bool failed = false;
    };
    std::optional<Page> page_;
};
