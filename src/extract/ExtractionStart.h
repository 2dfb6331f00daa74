#pragma once
#include <functional>
#include <memory>
#include <string>

namespace URLALL {
class ExtractRun;
}

namespace myglobal {

// Starts the crawler's first-page fetch (Thread2, kept in g_LinkThread) for
// the page at Pref.URLsave under the given run. Installed by the crawler;
// until then no web extraction can start.
using CrawlStarter = std::function<void(std::shared_ptr<URLALL::ExtractRun> run)>;
void SetCrawlStarter(CrawlStarter starter);

// A web extraction of url from outside the extractor window (a second start
// with --extu, the web import dialog, the one-touch extraction). url, trimmed,
// must begin "http://", "https://", "ttp://" or "ttps://" in any letter case
// ("h" is put in front of the last two); anything else changes nothing.
// Stores the page URL in Pref.URLsave, sets g_webget and the store's
// g_hajimeteget, and hands a new exclusive run to the crawler: an extraction
// still running is stopped first, so two crawls never fill the one list and
// link store together. False when url was refused or no crawler is
// installed.
bool MG_Extractor(const std::string& url);
// Whether MG_Extractor takes url as a page address (its scheme test alone).
bool MG_ExtractorAccepts(const std::string& url);

// The clipboard watcher's candidate URL: the first line of text (line ends
// CR, LF or CR LF), trimmed, through the filter set Pref.ClipboardFilterIndex;
// "" when the set drops it or the line is empty.
std::string MG_ClipboardFilter(const std::string& text);

} // namespace myglobal
