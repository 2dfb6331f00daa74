/*
 * Turns plain text or the gathered link dictionaries into rows of the extractor's list, and page
 * text into a vector of URLs. The text paths share scanAll, which drives a PlainURLScanner chunk
 * by chunk; its sink either appends to the vector or passes the URL through mesog_addlist. The
 * dictionary path first folds four dictionaries into g_zenlink and then walks that one by index.
 * Stops are cooperative: the loops test run.Running() between yields, and an early end leaves in
 * place what was already added.
 */
#include "extract/ListUp.h"

#include "base/myglobal.h"
#include "common/PlainURLScanner.h"
#include "common/myNTFCF.h"
#include "extract/ExtractRun.h"
#include "extract/ExtractorList.h"
#include "extract/LinkStore.h"
#include "extract/ListIntake.h"
#include "extract/MarkupNormaliser.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <algorithm>
#include <string_view>

namespace {

// The text goes to the scanner in chunks so that the run's stop is seen
// between two chunks; the scanner itself never yields, so a stop can only
// arrive there or inside the sink.
constexpr std::size_t kChunk = 4096;

// Feeds text to scanner while run is running; false when the scan ended
// early (a stop, or the sink said so).
bool scanAll(PlainURLScanner& scanner, std::string_view text, URLALL::ExtractRun& run,
             const PlainURLScanner::Sink& sink) {
    for (std::size_t pos = 0; pos < text.size(); pos += kChunk) {
        if (!run.Running())
            return false;
        if (!scanner.Feed(text.substr(pos, kChunk), sink))
            return false;
        rt::yieldToLoop();
    }
    // The yield after the last chunk may have brought a stop; without this test Finish would still
    // hand over a URL left open at the end of the text.
    if (!run.Running())
        return false;
    return scanner.Finish(sink);
}

void raiseCounters(URLALL::ExtractRun& run, const myglobal::ListUpCounters& c) {
    run.Counters(c.http, c.https, c.ftp, c.mailto);
}

// The member pointer picks the one counter this scan sets, so the http and ftp scans share the
// code and the other three keep their values. Hiding the list comes after the running test, so a
// run already stopped does not touch its visibility.
void listUpText(const std::string& text, const std::string& scheme, const std::string& status,
                std::int64_t myglobal::ListUpCounters::*counter, ExtractorList& window,
                URLALL::ExtractRun& run, myglobal::ListUpCounters& counters) {
    if (!run.Running())
        return;
    run.Status(status);
    run.ProgressMaximum(myNTFCF::MG_countFields(text, scheme));
    window.SetListVisible(false);

    std::int64_t step = 0;
    std::int64_t handed = 0;
    const auto searchStep = [&] {
        counters.*counter = handed;
        raiseCounters(run, counters);
        run.ProgressValue(++step);
    };
    searchStep();
    PlainURLScanner scanner(scheme, PlainURLScanner::Terminators::ListUp);
    const bool complete = scanAll(scanner, text, run, [&](const std::string& url) {
        ++handed;
        myglobal::mesog_addlist(url, window, &run);
        run.Step("listing");
        if (!run.Running())
            return false;
        searchStep();
        return true;
    });
    // A stopped scan leaves the list hidden; the stop handler shows it.
    if (complete)
        window.SetListVisible(true);
}

// A key that target already has keeps its place and its value there, and the source's value for it
// is dropped. The source is emptied only after the whole walk, since clearing earlier would shift
// the indexes.
void mergeInto(rt::URLDictionary& target, rt::URLDictionary& source, bool copyValues) {
    for (std::int64_t i = 0; i < source.Count(); ++i) {
        const std::string& key = source.Key(i);
        if (!target.HasKey(key))
            target.SetValue(key, copyValues ? source.Item(i) : std::string());
        rt::yieldToLoop();
    }
    source.Clear();
}

} // namespace

namespace URLALL {

void MG_URLlistup(const std::string& text, std::vector<std::string>& list, ExtractRun& run) {
    if (!myglobal::Pref || myglobal::Pref->HTTPlink != 0 || !run.Running())
        return;
    // The scanner matches the scheme byte for byte, so the schemes are put in lower case first, in
    // a copy; the caller's text stays as it is.
    const std::string working = MP_RegEX_http(text);
    run.ProgressMaximum(myNTFCF::MG_countFields(working, "http:"));
    std::int64_t found = 0;
    PlainURLScanner scanner("http://", PlainURLScanner::Terminators::Page);
    // The URL is appended before the yield, so a stop that arrives there still keeps it. The
    // result of the scan is not needed, because list already holds what was found.
    scanAll(scanner, working, run, [&](const std::string& url) {
        run.ProgressValue(++found);
        list.push_back(url);
        rt::yieldToLoop();
        return run.Running();
    });
}

} // namespace URLALL

namespace myglobal {

void mesog_URLlistup(const std::string& text, ExtractorList& window, URLALL::ExtractRun& run,
                     ListUpCounters& counters) {
    window.SetListVisible(true);
    if (!Pref || Pref->HTTPlink != 0)
        return;
    listUpText(text, "http://", "HTTP 解析中", &ListUpCounters::http, window, run, counters);
}

void mesog_ftplistup(const std::string& text, ExtractorList& window, URLALL::ExtractRun& run,
                     ListUpCounters& counters) {
    if (!Pref || Pref->FTPlink != 1)
        return;
    listUpText(text, "ftp://", "FTP 解析中", &ListUpCounters::ftp, window, run, counters);
}

void mesog_urlkanitoridasi(URLALL::LinkStore& store, ExtractorList& window, URLALL::ExtractRun& run,
                           ListUpCounters& counters) {
    mergeInto(store.g_zenlink, store.g_SrcLink, true);
    // Read after the src merge, so shared keys count once: 10 entries plus 5 from g_SrcLink, 2 of
    // them shared, give 13. The three other counters must be read before their merges, which empty
    // the dictionaries.
    counters.http = store.g_zenlink.Count();
    raiseCounters(run, counters);
    counters.https = store.g_HttpsLink.Count();
    raiseCounters(run, counters);
    mergeInto(store.g_zenlink, store.g_HttpsLink, true);
    counters.ftp = store.g_FTPlink.Count();
    raiseCounters(run, counters);
    mergeInto(store.g_zenlink, store.g_FTPlink, false);
    counters.mailto = store.g_MailtoLink.Count();
    raiseCounters(run, counters);
    mergeInto(store.g_zenlink, store.g_MailtoLink, false);

    // The progress value is the zero-based index, so the maximum is the count less one: 3 links
    // run through 0, 1 and 2.
    run.ProgressMaximum(store.g_zenlink.Count() - 1);
    window.SetListVisible(false);
    for (std::int64_t i = 0; i < store.g_zenlink.Count(); ++i) {
        if (!run.Running())
            return;
        // A copy: the door yields, and the dictionary may grow meanwhile.
        const std::string key = store.g_zenlink.Key(i);
        mesog_addlist(key, window, &run);
        run.ProgressValue(i);
        run.Step("listing");
    }
    window.SetListVisible(true);
}

} // namespace myglobal
