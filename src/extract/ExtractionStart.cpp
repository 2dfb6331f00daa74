/*
 * Checks and launches a web extraction requested from outside the extractor window, and reduces
 * clipboard text to one filtered candidate. A refused URL or an absent starter leaves all shared
 * state untouched. Otherwise the run is obtained, the page and flags are stored, and the starter
 * is called last, since it fetches the page found in Pref.URLsave.
 */
#include "extract/ExtractionStart.h"

#include "base/myglobal.h"
#include "common/myNTFCF.h"
#include "extract/ExtractRun.h"
#include "extract/FilterModule.h"
#include "extract/LinkStore.h"
#include "extract/URLIntake.h"
#include "runtime/Text.h"
#include "settings/prefa.h"

#include <utility>

namespace myglobal {

namespace {

CrawlStarter& crawlStarter() {
    static CrawlStarter starter;
    return starter;
}

} // namespace

void SetCrawlStarter(CrawlStarter starter) {
    crawlStarter() = std::move(starter);
}

namespace {

// The page address of url, or "" when it is none.
std::string pageAddress(const std::string& url) {
    const std::string t = URLIntake::TypedURL(url);
    if (rt::StartsWithCI(t, "http://") || rt::StartsWithCI(t, "https://"))
        return t;
    if (rt::StartsWithCI(t, "ttp://") || rt::StartsWithCI(t, "ttps://"))
        return "h" + t;
    return "";
}

} // namespace

bool MG_ExtractorAccepts(const std::string& url) {
    return !pageAddress(url).empty();
}

bool MG_Extractor(const std::string& url) {
    const std::string page = pageAddress(url);
    if (page.empty())
        return false;
    // The copy stays callable even if SetCrawlStarter replaces the stored one during the call.
    const CrawlStarter starter = crawlStarter();
    if (!starter || !Pref)
        return false;
    // Stops a running extraction before its page URL and flags are overwritten.
    std::shared_ptr<URLALL::ExtractRun> run = URLALL::ExtractRun::BeginExclusive();
    Pref->URLsave = page;
    g_webget = true;
    URLALL::Links().g_hajimeteget = true;
    starter(std::move(run));
    return true;
}

std::string MG_ClipboardFilter(const std::string& text) {
    // Clipboard text on this platform ends its lines in LF.
    const std::string normalised = rt::ReplaceAllB(rt::ReplaceAllB(text, "\r\n", "\r"), "\n", "\r");
    const std::string line = rt::Trim(myNTFCF::MG_nthField(normalised, "\r", 1));
    // Without settings, -1 lets the line through unfiltered.
    return FilterModule::MG_Filtering(line, Pref ? Pref->ClipboardFilterIndex : -1);
}

} // namespace myglobal
