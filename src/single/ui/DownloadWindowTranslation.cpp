// URL translation of the single-download window: stage 1 of the user's
// translation scripts on one URL, and the page-source steps a script asks
// for, each a page fetch on one of the window's page-source sockets.

#include "single/ui/DownloadWindow.h"

#include "base/myglobal.h"
#include "common/CookieStore.h"
#include "common/LogModule.h"
#include "common/TextCharset.h"
#include "common/ui/allEditfield.h"
#include "net/SoceGetHTTPSocket.h"
#include "net/SoceGetThread.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/ProgressWheel.h"
#include "scripts/TranslationChain.h"
#include "scripts/URLTranslationRunners.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindowPageSource.h"

// ------------------------------------------------ the page-source owner

SoceGetSocket* DownloadWindowPageSource::PageSourceSocket(int slot) {
    return window_.SoceGetHTTPSocket1(slot);
}

std::vector<std::string>& DownloadWindowPageSource::WindowCookies() {
    return window_.p_Cookie;
}

void DownloadWindowPageSource::MP_CookieAppend(const std::string& entry) {
    myglobal::MG_CookieAppend(window_.p_Cookie, entry);
}

void DownloadWindowPageSource::MP_AddDownloadItem(const std::string& url,
                                                  const std::string& referer,
                                                  const std::string& saveName,
                                                  const std::string& cookies) {
    window_.MP_AddDownloadItem(url, referer, saveName, cookies);
}

rt::Dictionary& DownloadWindowPageSource::ListInfo() {
    return *window_.p_ListInfo;
}

void DownloadWindowPageSource::MP_SourceGetThread(const std::string& url, int splitNo,
                                                  const std::string& scriptName,
                                                  const std::string& originalURL,
                                                  const std::string& container, bool headerCheck,
                                                  const std::string& formText,
                                                  const std::string& stepID) {
    window_.MP_SourceGetThread(url, splitNo, scriptName, originalURL, container, headerCheck,
                               formText, stepID);
}

SoceGetWindowS::StepTarget DownloadWindowPageSource::PageStepTarget(const std::string& stepID) {
    return window_.PageStepTarget(stepID);
}

void DownloadWindowPageSource::PageStepEnded(const std::string& stepID) {
    window_.PageStepEnded(stepID);
}

void DownloadWindowPageSource::MP_TranslationFailed(const std::string& originalURL) {
    window_.MP_TranslationFailed(originalURL, "");
}

void DownloadWindowPageSource::MP_DownloadSelect2(bool startNow) {
    if (window_.DispatchCurrentItem)
        window_.DispatchCurrentItem(startNow);
}

bool DownloadWindowPageSource::DownloadStartCheck() const {
    return window_.p_DownloadStartCheck;
}

std::string DownloadWindowPageSource::StageIndex() const {
    return window_.p_StageIndex;
}

void DownloadWindowPageSource::SetCurrentURL(const std::string& url) {
    window_.EditField1().SetURL(url);
}

void DownloadWindowPageSource::SetBusyIndicator(bool visible) {
    window_.ChasingArrows1().SetVisible(visible);
}

void DownloadWindowPageSource::SetWindowTitle(const std::string& title) {
    window_.SetTitle(title);
}

void DownloadWindowPageSource::SetItijiBunkatsuDLStop() {
    window_.p_itijiBunkatsuDLStop = true;
}

void DownloadWindowPageSource::TickSplitDownload() {
    window_.CheckBox1().SetValue(true);
}

// -------------------------------------------------------------- the window

DownloadWindowPageSource& DownloadWindow::PageSource() {
    if (!pageSource_)
        pageSource_ = std::make_unique<DownloadWindowPageSource>(*this);
    return *pageSource_;
}

std::string DownloadWindow::MP_URLhenkan(const std::string& url, std::string& fileName,
                                         std::string& referer, bool forIntake) {
    // Named before the scripts run, which let other events in.
    const std::string stepID = forIntake ? "@" + std::to_string(++intakeSteps_) : currentStepID();
    ChasingArrows1().SetVisible(true);
    bool sourceGetCheck = false;
    bool headerCheck = false;
    std::string scriptName;
    std::string container;
    std::string formText;
    int splitNo = 0;
    // The script's referer replaces the caller's only when a script claims
    // the URL, so a URL no script claims keeps the referer it came with.
    fileName.clear();
    const auto life = Life();
    const std::string out = myglobal::MG_ScriptURLTranslation(
        url, sourceGetCheck, fileName, scriptName, splitNo, container, headerCheck, formText,
        &PageSource(), referer, p_Cookie);
    if (life.expired())
        return {};
    ChasingArrows1().SetVisible(false);
    if (!sourceGetCheck && !headerCheck)
        return out;
    if (!out.empty()) {
        sourceSteps_[stepID] = 0;
        MP_SourceGetThread(out, splitNo, scriptName, url, container, headerCheck, formText, stepID);
    }
    return {};
}

// An item's steps are named by its id and by the stop count, which every
// stop, end and new start of an item moves on; an intake's by "@" and a
// number.
std::string DownloadWindow::currentStepID() const {
    return p_StageIndex + "@" + std::to_string(itemSerial_);
}

SoceGetWindowS::StepTarget DownloadWindow::PageStepTarget(const std::string& stepID) const {
    if (stepID.empty() || stepID.front() == '@')
        return SoceGetWindowS::StepTarget::NewItems;
    if (p_DownloadStartCheck && !EditField1().URL().empty() && stepID == currentStepID())
        return SoceGetWindowS::StepTarget::CurrentItem;
    return SoceGetWindowS::StepTarget::Nobody;
}

void DownloadWindow::PageStepEnded(const std::string& stepID) {
    sourceSteps_.erase(stepID);
}

void DownloadWindow::MP_SourceGetThread(const std::string& url, int splitNo,
                                        const std::string& scriptName,
                                        const std::string& untranslatedURL,
                                        const std::string& container, bool headerCheck,
                                        const std::string& formText, const std::string& stepID) {
    const SoceGetWindowS::StepTarget target = PageStepTarget(stepID);
    // A further page for an item that no longer waits for it is not fetched.
    if (target == SoceGetWindowS::StepTarget::Nobody) {
        sourceSteps_.erase(stepID);
        ChasingArrows1().SetVisible(false);
        return;
    }
    // A script whose stages keep asking for pages would fetch for ever.
    if (++sourceSteps_[stepID] > TranslationChain::kMaxFetches) {
        sourceSteps_.erase(stepID);
        LogModule::MG_ErrorLogPrint("URL Translation Error - " + untranslatedURL +
                                    "    more than " +
                                    std::to_string(TranslationChain::kMaxFetches) + " pages");
        ChasingArrows1().SetVisible(false);
        if (target == SoceGetWindowS::StepTarget::CurrentItem)
            MP_TranslationFailed(untranslatedURL, "");
        return;
    }
    DownloadWindowPageSource& owner = PageSource();
    const std::shared_ptr<SoceGetThread> thread = owner.NewSoceGetThread();
    thread->p_DownloadWindowS = &owner;
    // The page is fetched for the current item: it goes with the referer
    // the item's own rule (else the settings') makes of the current URL, as
    // the item's download does. A referer script may let other events in.
    const auto life = Life();
    thread->p_Referer = MP_RefererSet(EditField1().URL());
    if (life.expired())
        return;
    // A fragment names a place in the page: it is never sent, nor used to
    // choose cookies.
    thread->p_URL = url.substr(0, url.find('#'));
    thread->p_ScriptName = scriptName;
    thread->p_SplitNo = splitNo;
    thread->p_OriginalURL = untranslatedURL;
    thread->p_StepID = stepID;
    thread->p_Container = container;
    thread->p_HeaderCheck = headerCheck;
    thread->p_FormSendText = formText;
    thread->p_Cookie.clear();
    for (const std::string& entry : p_Cookie) {
        if (myglobal::MG_Cookie(thread->p_URL, entry)) {
            const std::size_t sep = entry.find('\x01');
            thread->p_Cookie.push_back(sep == std::string::npos ? entry : entry.substr(sep + 1));
        }
        rt::yieldToLoop();
    }
    ChasingArrows1().SetVisible(true);
    thread->Run();
}

// An item whose translation came to nothing: with translation when the item
// starts, the item fails with an error-log and a history line and the queue
// goes on. The history names the file the item was to be saved as: the
// name the failing translation gave, else the item's save-as name.
void DownloadWindow::MP_TranslationFailed(const std::string& untranslatedURL,
                                          const std::string& fileName) {
    ChasingArrows1().SetVisible(false);
    if (myglobal::Pref->URLTranslationTiming == 0 || !p_DownloadStartCheck)
        return;
    const std::string url = myglobal::MG_textconUni(untranslatedURL);
    const std::string saveAs = p_StageIndex + "#20";
    const std::string name = !fileName.empty()            ? rt::SplitFieldsB(fileName, "\r").front()
                             : p_ListInfo->HasKey(saveAs) ? p_ListInfo->Value(saveAs)
                                                          : std::string();
    LogModule::MG_ErrorLogPrint("Download Error -  " + url + "    アドレス変換失敗");
    LogModule::MG_Log("Error アドレス変換失敗", url, name, "");
    itemFailed();
    EditField1().SetURL("");
    p_ListInfo->SetValue(p_StageIndex + "#0", "");
    // The next item starts with a first pass of its own.
    p_AddresshenkanStartCheck = false;
    if (DispatchCurrentItem)
        DispatchCurrentItem(false);
}
