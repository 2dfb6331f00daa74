#pragma once
#include "runtime/Event.h"
#include "runtime/ScriptHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace URLALL {

// One extraction run: its own stop flag (in place of the one module-wide run
// flag, so that ending a single-download window's link import no longer ends
// a crawl of the URL extractor, nor the other way round) and the progress
// display it drives (in place of direct calls into the extraction progress
// window, which assigns these events when it shows a run; a run nobody
// watches drops them).
//
// The extraction code reads Running() at the points where the old code read
// the run flag; a run is running from its creation until Stop().
class ExtractRun {
public:
    ExtractRun() = default;
    ExtractRun(const ExtractRun&) = delete;
    ExtractRun& operator=(const ExtractRun&) = delete;

    bool Running() const { return running_; }
    // Ends this run at its next check, and a user script it waits for at
    // once; raises Stopped the first time.
    void Stop();
    // Stops the user scripts the run hands its URLs to (the main extractor
    // script) with the run.
    const std::shared_ptr<rt::ScriptStop>& Scripts() const { return scripts_; }

    // A step of the run's loops (after each URL listed, each row read or put
    // back): raises Stepping with where, then gives the event loop a turn.
    // Tests hold the run in Stepping.
    void Step(const char* where);
    static inline std::function<void(ExtractRun& run, const std::string& where)> Stepping;

    // The runs of the URL extractor window (list-up, web extraction, crawl)
    // fill its one list and the module's link dictionaries, so only one of
    // them may run at a time: beginning one stops the run in progress (its
    // owner hears Stopped and ends its thread) before the new one is
    // registered. Link imports of download windows create plain runs.
    static std::shared_ptr<ExtractRun> BeginExclusive();
    // The exclusive run that is still running, or nullptr.
    static std::shared_ptr<ExtractRun> Current();
    // An exclusive run that a later one has replaced: what the run would
    // still change (the list, the progress sheet, the run and web flags) is
    // the later run's now. A plain run is never replaced.
    bool Replaced() const;

    // The parse progress bar (ProgressBar1): its maximum and its value.
    rt::Event<void(std::int64_t)> ProgressMaximum;
    rt::Event<void(std::int64_t)> ProgressValue;
    // The status line (StaticText1), e.g. "重複リンク調査中".
    rt::Event<void(const std::string&)> Status;
    // The four counters shown after "HTTP:", "HTTPS:", "FTP:" and "mailto:".
    rt::Event<void(std::int64_t http, std::int64_t https, std::int64_t ftp, std::int64_t mailto)>
        Counters;
    // Raised once, inside the first Stop().
    rt::Event<void()> Stopped;

private:
    bool running_ = true;
    std::shared_ptr<rt::ScriptStop> scripts_ = std::make_shared<rt::ScriptStop>();
    // The place of an exclusive run in the order they began; 0 for a plain run.
    std::uint64_t serial_ = 0;
};

} // namespace URLALL
