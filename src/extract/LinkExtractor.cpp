/*
 * Collects the links of one page, for the crawler's store or for a caller's list. A LinkScanner
 * hands each value it finds to a SchemeSort, which makes it absolute and files it by scheme,
 * either in an output vector or in a dictionary of the store. The vector then goes through the
 * duplicate check. The mesog_ functions move the result into the store and raise the run's
 * counters, while the MG_ functions leave it in the list they were given. Exceptions end at these
 * entry points as a log line, so what was filed before one stays filed.
 */
#include "extract/LinkExtractor.h"

#include "base/myglobal.h"
#include "common/HtmlEntities.h"
#include "common/HtmlTags.h"
#include "common/LogModule.h"
#include "common/TextCharset.h"
#include "common/WebURL.h"
#include "extract/ExtractRun.h"
#include "extract/FilterModule.h"
#include "extract/LinkList.h"
#include "extract/LinkScanner.h"
#include "extract/LinkStore.h"
#include "extract/ListUp.h"
#include "extract/MarkupNormaliser.h"
#include "extract/URLPath.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <array>
#include <stdexcept>

namespace URLALL {

namespace {

// The points a call has passed, for the error number of its log line: the
// lowest point not yet passed, 11 when all are.
class Checkpoints {
public:
    // n must lie between 0 and 10, because the index is not checked.
    void Pass(int n) { passed_[static_cast<std::size_t>(n)] = true; }
    // After points 0, 1 and 2 the answer is 3. A page read for its frames never passes points 1 to
    // 6, so an error there is logged as 1 however far it got.
    int FirstMissing() const {
        for (std::size_t i = 0; i < passed_.size(); ++i)
            if (!passed_[i])
                return static_cast<int>(i);
        return static_cast<int>(passed_.size());
    }

private:
    std::array<bool, 11> passed_{};
};

// Throwing, instead of handing out a null pointer, sends a missing settings object to the catch
// block of the calling extractor. Calls therefore belong inside its try.
const prefa& settings() {
    if (!myglobal::Pref)
        throw std::logic_error("no settings object");
    return *myglobal::Pref;
}

// How one extractor files the values it finds, by their scheme.
struct SortRules {
    // Absolute "http://" values are taken only while Pref.HTTPlink is 0.
    bool httpNeedsSwitch = false;
    // When set, absolute "http://" values whose host differs from it are
    // dropped.
    const std::string* hostFilter = nullptr;
    // "https://", "ftp://" and "mailto:" values go to the store's
    // dictionaries by their switches; otherwise they are dropped.
    bool fileOtherSchemes = true;
};

// The scheme sort of one page: http links and relative links made absolute go
// to out; https, ftp and mailto links to their dictionaries.
class SchemeSort {
public:
    // Only the charset is copied; rules, base, origin, out and store are kept as references and
    // must outlive the sort. A temporary passed for one of them would dangle at the first value.
    SchemeSort(const SortRules& rules, const std::string& base, const std::string& pageURL,
               const std::string& origin, std::vector<std::string>& out, LinkStore& store,
               const myglobal::PageText& page)
        : rules_(rules), base_(base), origin_(origin), out_(out), store_(store),
          charset_(page.charset) {
        const std::size_t mark = pageURL.find("://");
        const std::string scheme =
            mark == std::string::npos ? pageURL + "://" : pageURL.substr(0, mark + 3);
        // The page's own scheme picks the switch that governs its relative links. On a page of
        // neither scheme both flags stay false and relative links are dropped.
        httpPage_ = rt::EqualsCI(scheme, "http://");
        httpsPage_ = rt::EqualsCI(scheme, "https://");
    }

    void operator()(const std::string& written) {
        const prefa& pref = settings();
        // An http or https link is read as a browser reads it, its query in
        // the page's charset; one a browser refuses (no host, no usable port)
        // is none.
        const std::string value =
            MG_HasScheme(written) ? MP_URLPath(base_, written, charset_) : written;
        if (value.empty())
            return;
        // The switches are coded in opposite senses: HTTPlink takes links at 0, while HTTPSLink,
        // mailtoLink and FTPlink take them at 1.
        if (rt::StartsWithCI(value, "http://")) {
            if (rules_.httpNeedsSwitch && pref.HTTPlink != 0)
                return;
            // Only absolute http values meet this test. A relative link reaches the output further
            // down without a host comparison.
            if (rules_.hostFilter && !rt::EqualsCI(MG_Domain(value), *rules_.hostFilter))
                return;
            out_.push_back(value);
        } else if (rt::StartsWithCI(value, "https://")) {
            // The link is the key and the page's origin the value. The mailto and ftp entries
            // below carry an empty value, so for them the key alone counts.
            if (rules_.fileOtherSchemes && pref.HTTPSLink == 1)
                store_.g_HttpsLink[value] = origin_;
        } else if (rt::StartsWithCI(value, "mailto:")) {
            if (rules_.fileOtherSchemes && pref.mailtoLink == 1)
                store_.g_MailtoLink[value] = std::string();
        } else if (rt::StartsWithCI(value, "ftp://")) {
            if (rules_.fileOtherSchemes && pref.FTPlink == 1)
                store_.g_FTPlink[value] = std::string();
        } else if (!value.empty() && !MG_HasScheme(value)) {
            // A value of another scheme (an unquoted "javascript:" call, a
            // data or news URL) names nothing to fetch: only relative links
            // are made absolute.
            if ((httpPage_ && pref.HTTPlink == 0) || (httpsPage_ && pref.HTTPSLink == 1))
                if (std::string link = MP_URLPath(base_, value, charset_); !link.empty())
                    out_.push_back(std::move(link));
        }
    }

private:
    const SortRules& rules_;
    const std::string& base_;
    const std::string& origin_;
    std::vector<std::string>& out_;
    LinkStore& store_;
    const std::string charset_;
    bool httpPage_ = false;
    bool httpsPage_ = false;
};

void cutFragments(std::vector<std::string>& list) {
    for (std::string& link : list) {
        const std::size_t hash = link.find('#');
        if (hash != std::string::npos)
            link.erase(hash);
        rt::yieldToLoop();
    }
}

// Sends totals of the whole store, not the gain of one page. The first number adds the src files
// to the followed links, since both crawler functions report through here.
void raiseCounters(ExtractRun& run, const LinkStore& store) {
    run.Counters(store.g_SrcLink.Count() + store.g_zenlink.Count(), store.g_HttpsLink.Count(),
                 store.g_FTPlink.Count(), store.g_MailtoLink.Count());
}

// Which checkpoints the candidate store passes on each path of the crawler's
// href extraction (-1: none).
struct StorePoints {
    // The callers fill these by position, so the field order matters: {9, -1, 10, -1, -1} makes
    // host 9 and duplicates 10 and leaves the other three out.
    int host = -1;
    int known = -1;
    int duplicates = -1;
    int counters = -1;
    int level = -1;
};

// Keeps -1 away from Pass, where the cast to an unsigned index would turn it into a huge number.
void pass(Checkpoints& points, int n) {
    if (n >= 0)
        points.Pass(n);
}

// The crawler's candidate store: fragments cut and known links dropped, the
// duplicate check, g_zenlink, the counters and the level dictionary.
void storeCandidates(std::vector<std::string>& candidates, const std::string& directory,
                     const std::string& origin, ExtractRun& run, LinkStore& store,
                     Checkpoints& points, const StorePoints& at) {
    const prefa& pref = settings();
    store.g_host = directory;
    pass(points, at.host);

    std::vector<std::string> fresh;
    fresh.reserve(candidates.size());
    for (std::string& link : candidates) {
        // The page's plain-text URLs join the links here: each is read as a
        // browser reads it, and one a browser refuses is none.
        if (WebURL::IsWebScheme(WebURL::SchemeOf(link)))
            link = WebURL::Read(link);
        // The fragment has to go before the lookup below, because g_zenlink is filled with cut
        // links: "p.html#b" would otherwise look new after "p.html" was stored.
        const std::size_t hash = link.find('#');
        if (hash != std::string::npos)
            link.erase(hash);
        // This page's links enter g_zenlink only further down, so two equal links on the page both
        // pass here. Removing such pairs is left to the duplicate check.
        if (!link.empty() && !store.g_zenlink.HasKey(link))
            fresh.push_back(std::move(link));
        rt::yieldToLoop();
    }
    // The kept links were moved out of candidates, so the old vector is replaced as a whole.
    candidates = std::move(fresh);
    pass(points, at.known);

    if (pref.Chofuku == 0) {
        run.Status("重複リンク調査中");
        mesog_linklist(candidates, run, store);
    }
    pass(points, at.duplicates);

    // With the switch off, the candidates are not remembered in g_zenlink but still go on to the
    // level dictionary below.
    if (pref.HTTPlink == 0) {
        for (const std::string& link : candidates) {
            store.g_zenlink[link] = origin;
            rt::yieldToLoop();
        }
    }
    raiseCounters(run, store);
    pass(points, at.counters);

    // Taken once before the yielding loop, so that the links of one page all go into the same
    // dictionary.
    rt::URLDictionary& level = store.LevelDictionary();
    for (const std::string& link : candidates) {
        // The follow filter decides only about the level dictionary. A link it drops is already in
        // g_zenlink and so counts as known on later pages.
        if (!FilterModule::MG_FilterStart(link, true).empty())
            level[link] = origin;
        rt::yieldToLoop();
    }
    pass(points, at.level);
}

// The special links of a page: its plain-text URLs and, when asked, the
// background image of its body.
void specialLinks(const std::string& source, bool withBackground, std::vector<std::string>& list,
                  SchemeSort& sort, ExtractRun& run) {
    // Here too 0 means switched on; any other value skips both the plain-text URLs and the
    // background.
    if (settings().TokushuURLCheck != 0)
        return;
    run.Status("特殊リンク抽出中");
    // The plain-text URLs go into the list directly, not through the SchemeSort, so its switches
    // do not apply to them. The background below does pass through it.
    MG_URLlistup(source, list, run);
    if (withBackground) {
        const std::string background =
            HtmlTags::URLText(URIed::HtmlAttributeText(MP_TokushuLink_Background(source, "<body")));
        if (!background.empty())
            sort(background);
    }
}

} // namespace

// Takes exactly one of three paths: a page with href attributes is read for those and its frames
// are ignored, a page without them is read for frames, and one with neither gives only its
// plain-text URLs. Each path that completes ends in storeCandidates.
void mesog_URLlink(const myglobal::PageText& text, const std::string& pageURL,
                   const std::string& cookie, ExtractRun& run, LinkStore& store) {
    Checkpoints points;
    try {
        const std::string& source = text.text;
        // An empty page URL stands for the start page in the settings. The lookup sits inside the
        // try because settings() may throw.
        const std::string page = pageURL.empty() ? settings().URLsave : pageURL;
        LinkScanner scanner(source, text.charset);
        const std::string base = scanner.BaseURL(page);
        const std::string origin = MG_LinkOrigin(page, cookie);
        const std::string directory = MG_DirectoryURL(page);
        points.Pass(0);

        std::vector<std::string> candidates;
        // The default rules let absolute http links of any host through, whatever HTTPlink says.
        const SortRules rules;
        SchemeSort sort(rules, base, page, origin, candidates, store, text);
        const LinkScanner::Sink sink = [&](const std::string& value) {
            sort(value);
        };

        if (scanner.HasHref()) {
            // A scan that returns false abandons the page: the candidates are discarded, but
            // https, ftp and mailto links already sorted remain in the store.
            if (!scanner.ScanAttributes("href", run, sink, true))
                return;
            points.Pass(1);
            specialLinks(source, true, candidates, sort, run);
            storeCandidates(candidates, directory, origin, run, store, points, {2, 3, 4, 5, 6});
        } else if (scanner.HasFrame()) {
            points.Pass(7);
            scanner.ScanFrames(run, [&](const std::string& value) {
                // Passed by the first frame value, so the point stays open when the scan delivers
                // none.
                points.Pass(8);
                sort(value);
            });
            specialLinks(source, true, candidates, sort, run);
            storeCandidates(candidates, directory, origin, run, store, points, {9, -1, 10, -1, -1});
        } else {
            specialLinks(source, false, candidates, sort, run);
            storeCandidates(candidates, directory, origin, run, store, points, {});
        }
    } catch (const std::exception&) {
        LogModule::MG_ErrorLogPrint("URL Extractor    Error<mesog_URLlink> ErrorNo." +
                                    std::to_string(points.FirstMissing()));
    }
}

void mesog_linkfile(const myglobal::PageText& text, const std::string& pageURL,
                    const std::string& cookie, ExtractRun& run, LinkStore& store) {
    try {
        const prefa& pref = settings();
        // Leaves before scanning, so with HTTPlink at 1 the https, ftp and mailto values of src
        // attributes are not filed either.
        if (pref.HTTPlink == 1)
            return;
        LinkScanner scanner(text.text, text.charset);
        const std::string base = scanner.BaseURL(pageURL);
        const std::string origin = MG_LinkOrigin(pageURL, cookie);

        std::vector<std::string> links;
        SortRules rules;
        rules.httpNeedsSwitch = true;
        // Compares with the domain held in the store, not with the host of pageURL as MG_linkfile
        // does. A null pointer turns the comparison off.
        rules.hostFilter = pref.SameHostCheck == 0 ? &store.g_Domain : nullptr;
        SchemeSort sort(rules, base, pageURL, origin, links, store, text);

        // A page without src attributes skips the scan but still raises the counters below.
        if (scanner.HasSrc() &&
            !scanner.ScanAttributes(
                "src", run, [&](const std::string& value) { sort(value); }, true))
            return;
        if (pref.Chofuku == 0) {
            run.Status("重複リンク調査中");
            mesog_linklist(links, run, store);
        }
        // Src files go into g_SrcLink alone; they are neither put through the follow filter nor
        // entered in the level dictionary.
        for (const std::string& link : links) {
            store.g_SrcLink[link] = origin;
            rt::yieldToLoop();
        }
        raiseCounters(run, store);
    } catch (const std::exception&) {
        LogModule::MG_ErrorLogPrint("URL Extractor    Error<mesog_linkfile>");
    }
}

// The list counterpart of the crawler's function: links are appended to list, and the store
// receives only https, ftp and mailto links. A HrefCheck other than 0 leaves both unchanged.
void MG_URLlink(const myglobal::PageText& text, const std::string& pageURL,
                const std::string& cookie, std::vector<std::string>& list, ExtractRun& run,
                LinkStore& store) {
    Checkpoints points;
    try {
        if (settings().HrefCheck != 0)
            return;
        LinkScanner scanner(text.text, text.charset);
        const std::string base = scanner.BaseURL(pageURL);
        const std::string origin = MG_LinkOrigin(pageURL, cookie);
        const std::string pageHost = MG_Domain(pageURL);
        points.Pass(0);

        const SortRules rules;
        SchemeSort sort(rules, base, pageURL, origin, list, store, text);

        if (scanner.HasHref()) {
            if (!scanner.ScanAttributes(
                    "href", run, [&](const std::string& value) { sort(value); }, false))
                return;
            points.Pass(1);
            // Points 2, 5 and 6 mark no step of their own here; passing them keeps the numbering
            // in line with the crawler's href path. An exception in cutFragments is logged as 3,
            // one in MG_linklist as 4.
            points.Pass(2);
            cutFragments(list);
            points.Pass(3);
            MG_linklist(list, pageHost, run);
            points.Pass(4);
            points.Pass(5);
            points.Pass(6);
        } else if (scanner.HasFrame()) {
            points.Pass(7);
            scanner.ScanFrames(run, [&](const std::string& value) {
                points.Pass(8);
                sort(value);
            });
            points.Pass(9);
            cutFragments(list);
            MG_linklist(list, pageHost, run);
            points.Pass(10);
        } else {
            // Even with nothing to scan, the entries the caller brought along are cut and checked
            // for duplicates.
            cutFragments(list);
            MG_linklist(list, pageHost, run);
        }
    } catch (const std::exception&) {
        LogModule::MG_ErrorLogPrint("URL Extractor    Error<MG_URLlink> ErrorNo." +
                                    std::to_string(points.FirstMissing()));
    }
}

void MG_linkfile(const myglobal::PageText& text, const std::string& pageURL,
                 const std::string& cookie, std::vector<std::string>& list, ExtractRun& run,
                 LinkStore& store) {
    try {
        const prefa& pref = settings();
        if (pref.SrcCheck != 0)
            return;
        LinkScanner scanner(text.text, text.charset);
        const std::string base = scanner.BaseURL(pageURL);
        const std::string origin = MG_LinkOrigin(pageURL, cookie);
        const std::string pageHost = MG_Domain(pageURL);

        SortRules rules;
        // pageHost is declared before the sort and lives as long as it, which the pointer relies
        // on.
        rules.hostFilter = pref.SameHostCheck == 0 ? &pageHost : nullptr;
        // With this off the sort writes nothing to the store, and absolute https, ftp and mailto
        // values are dropped.
        rules.fileOtherSchemes = false;
        SchemeSort sort(rules, base, pageURL, origin, list, store, text);

        if (scanner.HasSrc() &&
            !scanner.ScanAttributes(
                "src", run, [&](const std::string& value) { sort(value); }, false))
            return;
        // Runs over the whole list, so new src links are also checked against entries from earlier
        // calls.
        MG_linklist(list, pageHost, run);
    } catch (const std::exception&) {
        LogModule::MG_ErrorLogPrint("URL Extractor    Error<MG_linkfile>");
    }
}

// The overloads taking a plain string build the PageText anew on each call. A caller that needs
// both href and src links of a page can build it once and use the other overloads.
void mesog_URLlink(const std::string& source, const std::string& pageURL, const std::string& cookie,
                   ExtractRun& run, LinkStore& store) {
    mesog_URLlink(myglobal::MG_PageText(source), pageURL, cookie, run, store);
}

void mesog_linkfile(const std::string& source, const std::string& pageURL,
                    const std::string& cookie, ExtractRun& run, LinkStore& store) {
    mesog_linkfile(myglobal::MG_PageText(source), pageURL, cookie, run, store);
}

void MG_URLlink(const std::string& source, const std::string& pageURL, const std::string& cookie,
                std::vector<std::string>& list, ExtractRun& run, LinkStore& store) {
    MG_URLlink(myglobal::MG_PageText(source), pageURL, cookie, list, run, store);
}

void MG_linkfile(const std::string& source, const std::string& pageURL, const std::string& cookie,
                 std::vector<std::string>& list, ExtractRun& run, LinkStore& store) {
    MG_linkfile(myglobal::MG_PageText(source), pageURL, cookie, list, run, store);
}

} // namespace URLALL
