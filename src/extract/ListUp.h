#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ExtractorList;

namespace URLALL {
class ExtractRun;
class LinkStore;

// The plain-text links of a fetched page, for the crawler's special-link
// stage: every "http://" URL of text (the scheme in any letter case, written
// lower case, as MP_RegEX_http makes it), ended by the page terminators of
// PlainURLScanner, appended to list in text order; nothing de-duplicated or
// filtered. Only while Pref.HTTPlink is 0 and run is running; raises
// run.ProgressMaximum (occurrences of "http:" + 1) and run.ProgressValue (the
// URLs found). A stop drops the URL in hand. The scan position is the call's
// own: an earlier call that was stopped half-way changes nothing here.
void MG_URLlistup(const std::string& text, std::vector<std::string>& list, ExtractRun& run);

} // namespace URLALL

namespace myglobal {

// The four counters of the extraction progress window ("HTTP:", "HTTPS:",
// "FTP:", "mailto:") as one list-up run has set them; each operation below
// updates its own and raises run.Counters with all four.
struct ListUpCounters {
    std::int64_t http = 0;
    std::int64_t https = 0;
    std::int64_t ftp = 0;
    std::int64_t mailto = 0;
};

// The list-up of a text (the extractor window's text page): every
// "http://" URL (byte-exact scheme, list-up terminators) goes through the
// door (mesog_addlist) into window. Only while Pref.HTTPlink is 0; the list
// is made visible first in any case, hidden during the scan and shown again
// when the scan completes (a stop leaves it hidden for the stop handler).
// Status "HTTP 解析中"; ProgressMaximum occurrences of "http://" + 1;
// ProgressValue one more per search step; counters.http the URLs found.
void mesog_URLlistup(const std::string& text, ExtractorList& window, URLALL::ExtractRun& run,
                     ListUpCounters& counters);

// The same for "ftp://" URLs, while Pref.FTPlink is 1; status "FTP 解析中",
// counters.ftp. It hides and shows the list as the "http://" scan does.
void mesog_ftplistup(const std::string& text, ExtractorList& window, URLALL::ExtractRun& run,
                     ListUpCounters& counters);

// The end of a web extraction: merges store's g_SrcLink, g_HttpsLink (values
// copied), g_FTPlink and g_MailtoLink (with the empty value) into g_zenlink,
// each key only when g_zenlink lacks it, empties the four, sets the counters
// (HTTP the entries of g_zenlink after the src merge, the others the entries
// of their dictionary before its merge) and lists every key of g_zenlink
// through the door. The merge always completes; the listing ends at a stop
// and then leaves the list hidden.
void mesog_urlkanitoridasi(URLALL::LinkStore& store, ExtractorList& window, URLALL::ExtractRun& run,
                           ListUpCounters& counters);

} // namespace myglobal
