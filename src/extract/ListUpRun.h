#pragma once
#include "extract/ExtractorList.h"

#include <memory>
#include <string>

namespace URLALL {
class ExtractRun;
class LinkStore;
} // namespace URLALL

// The URL extractor window as the list-up run (Thread1) reaches it: its list
// (ExtractorList), its text area and the progress sheet.
class ListUpOwner : public ExtractorList {
public:
    // The text area's whole text.
    virtual std::string ListUpText() const = 0;
    // The progress sheet opened (when none is open) for run, its status line
    // set to status, the depth line hidden, "FTP:" and "HTTP:" shown.
    virtual void OpenProgress(const std::shared_ptr<URLALL::ExtractRun>& run,
                              const std::string& status) = 0;
    // The progress sheet closed (its close leaves the run flag False).
    virtual void CloseProgress() = 0;
    // After a run that hid the window (Pref.Windowhihyouji 1): the list made
    // visible and the window shown.
    virtual void ShowAfterRun() = 0;
};

namespace ListUpRun {

// Thread1: lists the links gathered by a web extraction (myglobal::g_webget)
// or the URLs of the text area into the list, then ends the run: count
// label, list saved, automatic registration, progress sheet closed, web and
// run flags False. A stop breaks the listing off; the closing steps still
// run, unless a later exclusive run has replaced this one (they are that
// run's). A run stopped before it began does nothing.
void Execute(ListUpOwner& owner, const std::shared_ptr<URLALL::ExtractRun>& run,
             URLALL::LinkStore& store);

} // namespace ListUpRun
