#pragma once
#include "net/SoceGetOwner.h"

#include <string>

class SplitDownloadTarget;

// What a page-source thread needs of the single-download window (DownloadWindow)
// besides SoceGetOwner.
class SoceGetWindowS : public SoceGetOwner {
public:
    // Starts the next stage's page-source thread for url, for the same step
    // (SoceGetThread::p_StepID) as the stage that asked for it.
    virtual void MP_SourceGetThread(const std::string& url, int splitNo,
                                    const std::string& scriptName, const std::string& originalURL,
                                    const std::string& container, bool headerCheck,
                                    const std::string& formText, const std::string& stepID) = 0;
    // Where the answer of the step named stepID goes: into the item being
    // started that waits for it, into new items (a step of an intake), or
    // nowhere (its item has ended, failed or been started again since).
    enum class StepTarget { NewItems, CurrentItem, Nobody };
    virtual StepTarget PageStepTarget(const std::string& stepID) = 0;
    // The step's chain of fetches has ended.
    virtual void PageStepEnded(const std::string& stepID) = 0;
    // The item being started gets no URL from its translation: it fails
    // (error-log and history lines) and the queue goes on.
    virtual void MP_TranslationFailed(const std::string& originalURL) = 0;
    // The window's dispatcher: goes on with the current item, or takes the
    // next one when the current-URL field holds no URL.
    virtual void MP_DownloadSelect2(bool startNow) = 0;
    // p_DownloadStartCheck: the window is downloading its queue.
    virtual bool DownloadStartCheck() const = 0;
    // p_StageIndex: the index text of the current item.
    virtual std::string StageIndex() const = 0;
    // The current-URL field EditField1.
    virtual void SetCurrentURL(const std::string& url) = 0;
    // The busy indicator ChasingArrows1.
    virtual void SetBusyIndicator(bool visible) = 0;
    // The window's Title.
    virtual void SetWindowTitle(const std::string& title) = 0;
    // What a translation stage may change in the window (S_SplitDownload).
    virtual SplitDownloadTarget* SplitTarget() { return nullptr; }
};
