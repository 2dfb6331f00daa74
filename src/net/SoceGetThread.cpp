#include "net/SoceGetThread.h"

#include "base/myglobal.h"
#include "common/Authorization.h"
#include "common/CookieStore.h"
#include "common/LogModule.h"
#include "common/RandomProxy.h"
#include "common/TextCharset.h"
#include "net/RefererRule.h"
#include "net/SoceGetSocket.h"
#include "net/SoceGetWindowM.h"
#include "net/SoceGetWindowS.h"
#include "runtime/Text.h"
#include "scripts/URLTranslationRunners.h"
#include "settings/prefa.h"

#include <algorithm>
#include <stdexcept>

namespace {

SoceGetThread::StageRunner& stageRunner() {
    static SoceGetThread::StageRunner runner;
    return runner;
}

// The lines of a stage's printed text: CR, LF and CR LF each end a line.
std::vector<std::string> lines(const std::string& text) {
    return rt::SplitFieldsB(rt::ReplaceAllB(rt::ReplaceAllB(text, "\r\n", "\r"), "\n", "\r"), "\r");
}

int translationTiming() {
    return myglobal::Pref ? myglobal::Pref->URLTranslationTiming : 0;
}

} // namespace

SoceGetThread::SoceGetThread(std::weak_ptr<int> ownerLife) : ownerLife_(std::move(ownerLife)) {}

SoceGetThread::~SoceGetThread() {
    Kill();
}

std::shared_ptr<SoceGetThread> SoceGetThread::Create(std::weak_ptr<int> ownerLife) {
    return std::shared_ptr<SoceGetThread>(new SoceGetThread(std::move(ownerLife)));
}

void SoceGetThread::SetStageRunner(StageRunner runner) {
    stageRunner() = std::move(runner);
}

void SoceGetThread::Execute() {
    if (!ended_) {
        try {
            MP_SoceGet();
        } catch (const std::exception&) {
            LogModule::MG_ErrorLogPrint("SoceGetThread Error<MP_SoceGet>");
        }
        ended_ = true;
    }
    // A page that came while the fetch was being started waits for it.
    while (page_) {
        const Page page = std::move(*page_);
        page_.reset();
        MP_Soce(page.source, page.pageURL, page.newCookie, page.failed);
    }
}

void SoceGetThread::TakePage(const std::string& source, const std::string& pageURL,
                             const std::string& newCookie, bool failed) {
    page_ = Page{source, pageURL, newCookie, failed};
    Run();
}

// --- The fetch --------------------------------------------------------------

void SoceGetThread::MP_SoceGet() {
    SoceGetOwner* owner = p_DownloadWindowS ? static_cast<SoceGetOwner*>(p_DownloadWindowS)
                                            : static_cast<SoceGetOwner*>(p_DownloadWindowM);
    if (!owner || ownerGone())
        return;
    if (p_DownloadWindowS)
        p_DownloadWindowS->SetBusyIndicator(true);

    // The test of a socket and its claim are one step with no yield between,
    // so no other page-source thread can claim the same socket.
    SoceGetSocket* socket = nullptr;
    while (!socket) {
        const int count = owner->PageSourceSocketCount();
        for (int slot = 0; slot < count; ++slot) {
            SoceGetSocket* s = owner->PageSourceSocket(slot);
            if (s && !s->ActiveCheck()) {
                s->Claim();
                socket = s;
                break;
            }
            rt::yieldToLoop();
            if (ownerGone())
                return;
        }
        if (socket)
            break;
        // Off a thread nothing could free a socket while this waits.
        if (!rt::onFiber())
            return;
        rt::sleepCurrent(kWaitMs);
        if (ownerGone())
            return;
    }
    p_HTTPSocket = socket;
    if (p_DownloadWindowS)
        p_DownloadWindowS->SetBusyIndicator(true);

    SoceGetSocket::Request r;
    r.FormSendText = p_FormSendText;
    for (const std::string& c : p_Cookie) {
        r.SetCookie.push_back(c);
        rt::yieldToLoop();
    }
    const prefa* pref = myglobal::Pref;
    // The owner's proxy, also one half given (which the socket refuses),
    // stands; without one the settings' is taken.
    const bool ownersProxy = !p_Proxy.empty() || p_ProxyPort != 0;
    if (!ownersProxy && pref && pref->ProxyCheck == 1) {
        // Host and port of the entry actually drawn, also for a random one;
        // one that leads nowhere is refused by the socket.
        const myglobal::ProxyTarget proxy = myglobal::SwitchedProxy(true, pref->Proxy);
        p_Proxy = proxy.host;
        p_ProxyPort = proxy.port;
    }
    if (p_Referer.empty())
        p_Referer = MP_RefererSet(p_URL);
    if (pref) {
        r.TimeOut = pref->TimeOut * 1000.0;
        r.RedirectKinsi = pref->RedirectCheck;
        if (pref->UserAgentCheck == 1)
            r.UserAgent = pref->UserAgent;
        if (pref->AuthorizationCheck == 1) {
            std::string id;
            std::string pass;
            if (myglobal::MG_Authorization(p_URL, id, pass)) {
                r.AuthorizationID = id;
                r.AuthorizationPass = pass;
            }
            r.AuthorizationOption = pref->AuthorizationOption;
            r.SavedAccounts = true;
        }
        r.CustomHeaderCheck = pref->CustomHeaderCheck == 1;
        for (std::size_t i = 0; i < 8; ++i) {
            r.CustomHeaderUse[i] = pref->CustomHeaderUse[i] == 1;
            r.CustomHeader[i] = pref->CustomHeader[i];
            rt::yieldToLoop();
        }
        if (pref->HTTP11Connection == 1) {
            r.HTTP11Check = true;
            r.HTTP11ZeroResume = pref->ZeroResume == 1;
        }
    }
    if (p_HeaderCheck)
        r.HeaderCheck = true;
    r.URL = p_URL;
    r.Proxy = p_Proxy;
    r.ProxyPort = p_ProxyPort;
    r.Referer = p_Referer;
    if (ownerGone())
        return;
    socket->StartPageSource(shared_from_this(), r);
}

std::string SoceGetThread::MP_RefererSet(const std::string& url) {
    return RefererRule::Apply(url);
}

// --- The result -------------------------------------------------------------

void SoceGetThread::chainEnded() {
    if (p_DownloadWindowS && !ownerGone()) {
        p_DownloadWindowS->SetBusyIndicator(false);
        p_DownloadWindowS->PageStepEnded(p_StepID);
    }
}

void SoceGetThread::MP_Soce(const std::string& source, const std::string& pageURL,
                            const std::string& newCookie, bool failed) {
    // The window may let go of this thread in one of the calls below.
    const std::shared_ptr<SoceGetThread> self = shared_from_this();
    SoceGetOwner* owner = p_DownloadWindowS ? static_cast<SoceGetOwner*>(p_DownloadWindowS)
                                            : static_cast<SoceGetOwner*>(p_DownloadWindowM);
    if (!owner || ownerGone())
        return;
    // A page that did not arrive whole is no page to read: the window hears
    // of the failure from its socket and deals with the item.
    if (failed) {
        chainEnded();
        return;
    }
    // An answer for an item that no longer waits for it changes nothing.
    if (p_DownloadWindowS &&
        p_DownloadWindowS->PageStepTarget(p_StepID) == SoceGetWindowS::StepTarget::Nobody) {
        chainEnded();
        return;
    }

    std::string cookieText;
    if (!newCookie.empty()) {
        const std::vector<std::string> entries =
            p_HTTPSocket ? p_HTTPSocket->CookieEntries() : std::vector<std::string>();
        for (const std::string& c : entries) {
            // What the request sent came from the window, which keeps it with
            // the page that set it; only what the answers set is new.
            if (std::find(p_Cookie.begin(), p_Cookie.end(), c) != p_Cookie.end())
                continue;
            owner->MP_CookieAppend(pageURL + "\x01" + c);
            if (ownerGone())
                return;
            rt::yieldToLoop();
        }
        cookieText = newCookie;
    }

    std::vector<std::string> handed;
    for (const std::string& e : owner->WindowCookies()) {
        if (myglobal::MG_Cookie(pageURL, e))
            handed.push_back(e);
        rt::yieldToLoop();
    }
    std::vector<std::string> windowCookies = handed;
    std::string fileNames;
    bool fetchAgain = false;
    bool headOnly = false;
    std::string referer;
    SplitDownloadTarget* split = p_DownloadWindowS ? p_DownloadWindowS->SplitTarget() : nullptr;
    const StageRunner runner = stageRunner();
    const std::string result =
        runner ? runner(source, p_URL, fileNames, p_ScriptName, fetchAgain, p_SplitNo,
                        p_OriginalURL, p_Container, pageURL, headOnly, p_FormSendText,
                        windowCookies, cookieText, referer, split)
               : myglobal::MG_ScriptGetSource(source, p_URL, fileNames, p_ScriptName, fetchAgain,
                                              p_SplitNo, p_OriginalURL, p_Container, pageURL,
                                              headOnly, p_FormSendText, windowCookies, cookieText,
                                              referer, split);
    if (ownerGone())
        return;

    // The stage saw only the entries that apply to the page; what it left
    // takes their place, and the window's other entries stay.
    std::vector<std::string>& list = owner->WindowCookies();
    for (const std::string& e : handed) {
        const auto it = std::find(list.begin(), list.end(), e);
        if (it != list.end())
            list.erase(it);
    }
    for (const std::string& e : windowCookies) {
        if (!e.empty())
            list.push_back(e);
        rt::yieldToLoop();
    }
    if (p_DownloadWindowS)
        p_DownloadWindowS->SetWindowTitle(list.empty() ? "Downloader" : "◆Downloader◆");
    // The stage ran while other events went on: the item may have moved on.
    const SoceGetWindowS::StepTarget target = p_DownloadWindowS
                                                  ? p_DownloadWindowS->PageStepTarget(p_StepID)
                                                  : SoceGetWindowS::StepTarget::NewItems;
    if (target == SoceGetWindowS::StepTarget::Nobody) {
        chainEnded();
        return;
    }

    if (fetchAgain || headOnly) {
        if (result.empty()) {
            chainEnded();
            return;
        }
        if (p_DownloadWindowS)
            p_DownloadWindowS->MP_SourceGetThread(result, p_SplitNo, p_ScriptName, p_OriginalURL,
                                                  p_Container, headOnly, p_FormSendText, p_StepID);
        else
            p_DownloadWindowM->MP_SourceGetThread(result, p_SplitNo, p_ScriptName, p_OriginalURL,
                                                  p_Container, headOnly, p_FormSendText,
                                                  p_IndexLabel, p_DownloadSocektIndex);
        return;
    }
    if (!result.empty())
        stageRan(result, fileNames, cookieText, referer,
                 target == SoceGetWindowS::StepTarget::CurrentItem);
    else if (p_DownloadWindowS) {
        chainEnded();
        // The stage belonged to the item being started and named no URL: the
        // window drops that item and goes on with its queue.
        if (translationTiming() != 0 && target == SoceGetWindowS::StepTarget::CurrentItem &&
            !ownerGone())
            p_DownloadWindowS->MP_TranslationFailed(p_OriginalURL);
    }
}

void SoceGetThread::stageRan(const std::string& result, const std::string& fileNames,
                             const std::string& cookieText, const std::string& referer,
                             bool forCurrentItem) {
    const std::vector<std::string> urls = lines(result);
    const std::vector<std::string> names = lines(fileNames);
    const bool atStart = translationTiming() != 0;
    if (p_DownloadWindowS) {
        p_DownloadWindowS->SetBusyIndicator(false);
        p_DownloadWindowS->PageStepEnded(p_StepID);
    }
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const std::string& url = urls[i];
        const std::string name = i < names.size() ? names[i] : std::string();
        if (SoceGetWindowS* w = p_DownloadWindowS) {
            if (atStart && i == 0 && forCurrentItem) {
                const std::string key = w->StageIndex() + "#";
                w->SetCurrentURL(url);
                rt::Dictionary& info = w->ListInfo();
                info[key + "0"] = url;
                info[key + "7"] = referer;
                info[key + "20"] = name;
                info[key + "15"] = cookieText;
                w->MP_DownloadSelect2(false);
            } else {
                w->MP_AddDownloadItem(url, referer, name, cookieText);
            }
        } else if (SoceGetWindowM* m = p_DownloadWindowM) {
            if (atStart && i == 0) {
                const std::string key = p_IndexLabel + "#";
                rt::Dictionary& info = m->ListInfo();
                // An item that left the queue or its translation meanwhile
                // is no longer waiting for this answer: starting it would
                // revive a deleted item or put a second transfer on its file.
                if (info.Value(key + "4") != "6")
                    continue;
                if (!fileNames.empty())
                    info[key + "20"] = name;
                if (!referer.empty())
                    info[key + "7"] = referer;
                if (!cookieText.empty())
                    info[key + "15"] = cookieText;
                m->SetItemStatus(p_IndexLabel, "1");
                m->MP_ListStatus();
                if (ownerGone())
                    return;
                m->MP_DownloadStart(p_DownloadSocektIndex, url, rt::Val(p_IndexLabel));
            } else {
                m->MP_AddDownloadItem(url, referer, name, cookieText);
            }
        }
        if (ownerGone())
            return;
        rt::yieldToLoop();
    }
}
