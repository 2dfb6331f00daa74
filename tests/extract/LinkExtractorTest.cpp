/*
 * Runs the four link extractors over stored pages and compares what they file with tables of
 * expected URLs. The crawler variants, mesog_URLlink and mesog_linkfile, write into the
 * dictionaries of the link store, while the import variants, MG_URLlink and MG_linkfile, work on a
 * list owned by the caller. The big table varies page, page URL and switches; the tests after it
 * cover what depends on order or time, such as earlier pages, a stop in the middle and an
 * exception from a callback. LinkTestWorld supplies the settings, the store and two level
 * dictionaries.
 */
#include "extract/LinkExtractor.h"
#include "extract/ExtractRun.h"
#include "extract/LinkStore.h"
#include "extract/LinkTestWorld.h"
#include "extract/URLPath.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

// GCC 12 warns about members left out of a designated initializer even when
// they have default values; the rows below leave out what they do not use.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Values = std::vector<std::string>;
using bm::test::LinkTestWorld;
using bm::test::ReadExtractFixture;

// The extraction switches as the settings store keeps them: HTTPlink,
// TokushuURLCheck, SameHostCheck, HrefCheck and SrcCheck are on at 0;
// HTTPSLink, FTPlink and mailtoLink at 1; Chofuku 0 removes duplicates.
struct Switches {
    // A row that names no switch therefore takes http links, including the special ones, only from
    // the permitted host and without duplicates, and leaves https, ftp and mailto links out.
    int HTTPlink = 0;
    int HTTPSLink = 0;
    int FTPlink = 0;
    int mailtoLink = 0;
    int TokushuURLCheck = 0;
    int SameHostCheck = 0;
    int Chofuku = 0;
    int HrefCheck = 0;
    int SrcCheck = 0;
};

// Says which of the four functions is called and so where its result is looked for: in the store
// for the crawler, in the caller's list for the import.
enum class Variant { CrawlerHref, CrawlerSrc, ImportHref, ImportSrc };

// Members left out keep their empty defaults and are checked as such: a row without https expects
// g_HttpsLink to stay empty.
struct ExtractionCase {
    const char* name;
    Variant variant;
    const char* fixture;
    const char* pageURL;
    Switches switches;
    // The host of the web extraction's start URL (crawler variants).
    const char* domain = "";
    // Crawler href: keys of g_zenlink; crawler src: keys of g_SrcLink;
    // import: the caller's list after the call.
    Values links;
    // Crawler href: keys of the level dictionary.
    Values level;
    // These three are compared for every variant, since the import functions file such links in
    // the store as well.
    Values https;
    Values ftp;
    Values mailto;
    // Import: the caller's list before the call.
    Values prior;
};

// Becomes part of the origin that MG_LinkOrigin makes from the page URL, and that the crawler
// stores beside each link.
constexpr const char* kCookie = "SID=1; ";
constexpr const char* kPage = "http://www.example/site/index.html";
constexpr const char* kSecurePage = "https://www.example/site/index.html";
constexpr const char* kMirrorPage = "http://mirror/dir/index.html";
constexpr const char* kFramesPage = "http://www.example/site/frames.html";
constexpr const char* kEmbedPage = "http://www.example/site/embed.html";

// links.html, resolved against its base tag http://mirror/dir/.
const std::string kBase = "http://mirror/dir/";
// The expected URLs also fix the spelling: capitals in a path and an apostrophe inside a value
// have to come through unchanged.
const std::string kA = "http://mirror/dir/a.html";
const std::string kB = "http://mirror/dir/b.html";
const std::string kC = "http://mirror/dir/C.html";
const std::string kD = "http://mirror/it's/d.html";
const std::string kE = "http://mirror/dir/SRC/Frame/e.html";
const std::string kOther = "http://other.example/o.html";
const std::string kText = "http://text.example/page.html";
const std::string kBackground = "http://mirror/dir/img/bg.gif";
const std::string kHttps = "https://secure.example/s.html#sec";
const std::string kFtp = "ftp://files.example/f.zip";
const std::string kMailto = "mailto:me@example.com";

// frames.html, resolved against its page URL.
// A "src" inside a value is no attribute: /src/top.html is one link.
const Values kFrameLinks = {"http://www.example/site/Menu.HTML", "http://www.example/src/top.html",
                            "http://www.example/site/it's.html"};
// A background counts as a special link. The crawler takes it, while the import row for the same
// page expects the frame links alone.
const std::string kFrameBackground = "http://www.example/site/BG/Back.gif";

// embed.html, resolved against its base tag http://www.example/assets/.
const std::string kLogo = "http://www.example/assets/Logo.PNG";
const std::string kPhoto = "http://www.example/assets/photo.jpg";
const std::string kScript = "http://www.example/assets/js/app.js";
const std::string kAbs = "http://www.example/abs.gif";
const std::string kPort = "http://www.example:8080/p.gif";
const std::string kOtherImage = "http://other.example/x.gif";
// Differs from kPhoto only in its fragment. The src variants keep the fragment, so the two are no
// duplicates and both are expected.
const std::string kAgain = "http://www.example/assets/photo.jpg#again";

// Takes the first list by value, so the shared constants stay as they are.
Values with(Values v, const Values& more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

// Order matters here: constants of one source file are initialized from top to bottom, and the
// case table copies these lists, so they have to be defined before it.
const Values kMirrorLinks = {kBase, kA, kB, kC, kD, kE};
// kText and kBackground are found only with the special links switched on, and only by the
// crawler. kOther is an ordinary link that the host rule removes.
const Values kAllLinks = with(kMirrorLinks, {kOther, kText, kBackground});

// Some rows show switches acting on each other. Allowing duplicates also skips the host rule, so
// CrawlerDuplicatesAllowedSkipsHostRule expects foreign hosts although SameHostCheck is 0. The
// relative links of an https page follow HTTPSLink, even though the base tag turns them into http
// URLs; an ftp page gets none. With HTTPlink off g_zenlink stays empty, yet two URLs still reach
// the level. The import href rows treat the prior list like new links: "p.html#x" loses its
// fragment, and goes altogether when the host rule is on.
const ExtractionCase kCases[] = {
    {.name = "CrawlerDefaults",
     .variant = Variant::CrawlerHref,
     .fixture = "links.html",
     .pageURL = kPage,
     .domain = "mirror",
     .links = with(kMirrorLinks, {kBackground}),
     .level = with(kMirrorLinks, {kBackground})},
    {.name = "CrawlerAllSchemesAllHosts",
     .variant = Variant::CrawlerHref,
     .fixture = "links.html",
     .pageURL = kPage,
     .switches = {.HTTPSLink = 1, .FTPlink = 1, .mailtoLink = 1, .SameHostCheck = 1},
     .domain = "mirror",
     .links = kAllLinks,
     .level = kAllLinks,
     .https = {kHttps},
     .ftp = {kFtp},
     .mailto = {kMailto}},
    {.name = "CrawlerHttpLinksOff",
     .variant = Variant::CrawlerHref,
     .fixture = "links.html",
     .pageURL = kPage,
     .switches = {.HTTPlink = 1, .SameHostCheck = 1},
     .domain = "mirror",
     .links = {},
     .level = {kBase, kOther}},
    {.name = "CrawlerSpecialLinksOff",
     .variant = Variant::CrawlerHref,
     .fixture = "links.html",
     .pageURL = kPage,
     .switches = {.TokushuURLCheck = 1, .SameHostCheck = 1},
     .domain = "mirror",
     .links = with(kMirrorLinks, {kOther}),
     .level = with(kMirrorLinks, {kOther})},
    {.name = "CrawlerDuplicatesAllowedSkipsHostRule",
     .variant = Variant::CrawlerHref,
     .fixture = "links.html",
     .pageURL = kPage,
     .switches = {.Chofuku = 1},
     .domain = "mirror",
     .links = kAllLinks,
     .level = kAllLinks},
    {.name = "CrawlerHttpsPageRelativeOff",
     .variant = Variant::CrawlerHref,
     .fixture = "links.html",
     .pageURL = kSecurePage,
     .switches = {.SameHostCheck = 1},
     .domain = "mirror",
     .links = {kBase, kOther, kText},
     .level = {kBase, kOther, kText}},
    {.name = "CrawlerHttpsPageRelativeOn",
     .variant = Variant::CrawlerHref,
     .fixture = "links.html",
     .pageURL = kSecurePage,
     .switches = {.HTTPSLink = 1, .SameHostCheck = 1},
     .domain = "mirror",
     .links = kAllLinks,
     .level = kAllLinks,
     .https = {kHttps}},
    {.name = "CrawlerFtpPageTakesNoRelative",
     .variant = Variant::CrawlerHref,
     .fixture = "links.html",
     .pageURL = "ftp://files.example/pub/",
     .switches = {.SameHostCheck = 1},
     .domain = "mirror",
     .links = {kBase, kOther, kText},
     .level = {kBase, kOther, kText}},
    {.name = "CrawlerFrameset",
     .variant = Variant::CrawlerHref,
     .fixture = "frames.html",
     .pageURL = kFramesPage,
     .domain = "www.example",
     .links = with(kFrameLinks, {kFrameBackground}),
     .level = with(kFrameLinks, {kFrameBackground})},
    {.name = "CrawlerPlainPage",
     .variant = Variant::CrawlerHref,
     .fixture = "plain.html",
     .pageURL = "http://plain.example/index.html",
     .domain = "plain.example",
     .links = {"http://plain.example/a.zip", "http://PLAIN.EXAMPLE/B.ZIP"},
     .level = {"http://plain.example/a.zip", "http://PLAIN.EXAMPLE/B.ZIP"}},
    {.name = "CrawlerSrcDefaults",
     .variant = Variant::CrawlerSrc,
     .fixture = "embed.html",
     .pageURL = kEmbedPage,
     .domain = "www.example",
     .links = {kLogo, kPhoto, kScript, kAbs, kPort, kAgain}},
    {.name = "CrawlerSrcAllSchemesAllHosts",
     .variant = Variant::CrawlerSrc,
     .fixture = "embed.html",
     .pageURL = kEmbedPage,
     .switches = {.HTTPSLink = 1, .FTPlink = 1, .mailtoLink = 1, .SameHostCheck = 1},
     .domain = "www.example",
     .links = {kLogo, kPhoto, kScript, kAbs, kPort, kOtherImage, kAgain},
     .https = {"https://secure.example/s.gif"},
     .ftp = {"ftp://files.example/f.gif"},
     .mailto = {kMailto}},
    {.name = "CrawlerSrcHttpLinksOffTakesNothing",
     .variant = Variant::CrawlerSrc,
     .fixture = "embed.html",
     .pageURL = kEmbedPage,
     .switches = {.HTTPlink = 1, .HTTPSLink = 1, .FTPlink = 1, .mailtoLink = 1},
     .domain = "www.example"},
    {.name = "ImportHrefDefaults",
     .variant = Variant::ImportHref,
     .fixture = "links.html",
     .pageURL = kMirrorPage,
     .links = kMirrorLinks,
     .prior = {"http://prior.example/p.html#x"}},
    {.name = "ImportHrefAllHostsAllSchemes",
     .variant = Variant::ImportHref,
     .fixture = "links.html",
     .pageURL = kMirrorPage,
     .switches = {.HTTPSLink = 1, .FTPlink = 1, .mailtoLink = 1, .SameHostCheck = 1},
     .links = with({"http://prior.example/p.html"}, with(kMirrorLinks, {kOther})),
     .https = {kHttps},
     .ftp = {kFtp},
     .mailto = {kMailto},
     .prior = {"http://prior.example/p.html#x"}},
    {.name = "ImportHrefSwitchedOff",
     .variant = Variant::ImportHref,
     .fixture = "links.html",
     .pageURL = kMirrorPage,
     .switches = {.HrefCheck = 1},
     .links = {"http://prior.example/p.html#x"},
     .prior = {"http://prior.example/p.html#x"}},
    {.name = "ImportFrameset",
     .variant = Variant::ImportHref,
     .fixture = "frames.html",
     .pageURL = kFramesPage,
     .links = kFrameLinks},
    {.name = "ImportSrcDefaults",
     .variant = Variant::ImportSrc,
     .fixture = "embed.html",
     .pageURL = kEmbedPage,
     .switches = {.HTTPSLink = 1, .FTPlink = 1, .mailtoLink = 1},
     .links = {kLogo, kPhoto, kScript, kAbs, kPort, kAgain}},
    {.name = "ImportSrcAllHosts",
     .variant = Variant::ImportSrc,
     .fixture = "embed.html",
     .pageURL = kEmbedPage,
     .switches = {.SameHostCheck = 1},
     .links = {kLogo, kPhoto, kScript, kAbs, kPort, kOtherImage, kAgain}},
    {.name = "ImportSrcSwitchedOff",
     .variant = Variant::ImportSrc,
     .fixture = "embed.html",
     .pageURL = kEmbedPage,
     .switches = {.SrcCheck = 1},
     .links = {"http://prior.example/p.html"},
     .prior = {"http://prior.example/p.html"}},
};

class ExtractionTable : public testing::TestWithParam<ExtractionCase> {
protected:
    // Sets every switch, including those at 0, so a row never depends on the values the settings
    // start with.
    void apply(const Switches& s) {
        world.pref->HTTPlink = s.HTTPlink;
        world.pref->HTTPSLink = s.HTTPSLink;
        world.pref->FTPlink = s.FTPlink;
        world.pref->mailtoLink = s.mailtoLink;
        world.pref->TokushuURLCheck = s.TokushuURLCheck;
        world.pref->SameHostCheck = s.SameHostCheck;
        world.pref->Chofuku = s.Chofuku;
        world.pref->HrefCheck = s.HrefCheck;
        world.pref->SrcCheck = s.SrcCheck;
    }

    LinkTestWorld world;
};

// Compares the keys as a vector, so their order counts too. All entries of one dictionary must
// carry the same value, as they come from a single page.
void expectValues(const rt::URLDictionary& d, const Values& keys, const std::string& value,
                  const char* what) {
    EXPECT_EQ(d.Keys(), keys) << what;
    for (const std::string& key : d.Keys())
        EXPECT_EQ(d.Value(key), value) << what << " " << key;
}

TEST_P(ExtractionTable, FilesTheLinksOfThePage) {
    const ExtractionCase& c = GetParam();
    apply(c.switches);
    // Must be set before the extraction, because the crawler's host rule compares the links with
    // it.
    world.store.g_Domain = c.domain;
    const std::string source = ReadExtractFixture(c.fixture);
    // An empty page has no links and would satisfy the rows that expect nothing, so a fixture that
    // could not be read has to stop the test here.
    ASSERT_FALSE(source.empty());
    const std::string origin = URLALL::MG_LinkOrigin(c.pageURL, kCookie);

    URLALL::ExtractRun run;
    // A copy, as the import functions change the list in place and the table is const.
    Values list = c.prior;
    switch (c.variant) {
    case Variant::CrawlerHref:
        URLALL::mesog_URLlink(source, c.pageURL, kCookie, run, world.store);
        expectValues(world.store.g_zenlink, c.links, origin, "g_zenlink");
        expectValues(world.level0, c.level, origin, "level");
        // The href variant also leaves the directory of the page behind in the store. The stop
        // test further down shows that this happens only when the extraction runs to its end.
        EXPECT_EQ(world.store.g_host, URLALL::MG_DirectoryURL(c.pageURL));
        break;
    case Variant::CrawlerSrc:
        URLALL::mesog_linkfile(source, c.pageURL, kCookie, run, world.store);
        expectValues(world.store.g_SrcLink, c.links, origin, "g_SrcLink");
        break;
    case Variant::ImportHref:
        URLALL::MG_URLlink(source, c.pageURL, kCookie, list, run, world.store);
        EXPECT_EQ(list, c.links);
        break;
    case Variant::ImportSrc:
        URLALL::MG_linkfile(source, c.pageURL, kCookie, list, run, world.store);
        EXPECT_EQ(list, c.links);
        break;
    }
    // Importing must not feed a crawl: the crawler's own dictionaries stay empty, and the found
    // links show up only in the caller's list.
    if (c.variant == Variant::ImportHref || c.variant == Variant::ImportSrc) {
        EXPECT_EQ(world.store.g_zenlink.Count(), 0);
        EXPECT_EQ(world.store.g_SrcLink.Count(), 0);
        EXPECT_EQ(world.level0.Count(), 0);
    }
    expectValues(world.store.g_HttpsLink, c.https, origin, "g_HttpsLink");
    // Unlike https links, ftp and mailto links are stored without an origin.
    expectValues(world.store.g_FTPlink, c.ftp, "", "g_FTPlink");
    expectValues(world.store.g_MailtoLink, c.mailto, "", "g_MailtoLink");
    // New links go to the level chosen by g_Kaisou, which the table leaves alone, so nothing may
    // turn up one level further down.
    EXPECT_EQ(world.level1.Count(), 0);
    EXPECT_EQ(myglobal::g_ErrorLog, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractionTable, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class CrawlerStore : public testing::Test {
protected:
    LinkTestWorld world;
    URLALL::ExtractRun run;
};

// The same link on two pages is filed once, at the level and with the origin of the page that had
// it first.
TEST_F(CrawlerStore, LinkKnownFromAnEarlierPageKeepsItsFirstOrigin) {
    world.pref->SameHostCheck = 1;
    URLALL::mesog_URLlink(R"(<a href="x.html">)", "http://h/1.html", "", run, world.store);
    // Sends the links of the second page to level1. x.html is already in g_zenlink and is not
    // filed again, so only y.html arrives there.
    world.store.g_Kaisou = 1;
    URLALL::mesog_URLlink(R"(<a href="x.html"><a href="y.html">)", "http://h/2.html", "", run,
                          world.store);
    EXPECT_EQ(world.store.g_zenlink.Keys(), (Values{"http://h/x.html", "http://h/y.html"}));
    EXPECT_EQ(world.store.g_zenlink.Value("http://h/x.html"),
              URLALL::MG_LinkOrigin("http://h/1.html", ""));
    EXPECT_EQ(world.level0.Keys(), Values{"http://h/x.html"});
    EXPECT_EQ(world.level1.Keys(), Values{"http://h/y.html"});
}

// The filter decides what is followed, not what is listed: b.gif stays in g_zenlink but is missing
// from the level dictionary from which the crawl goes on.
TEST_F(CrawlerStore, LinkFilterChoosesWhatTheCrawlerFollows) {
    // Extension filter "exclude gif", string filter off, AND.
    FilterModule::p_FilterSet = {"NoGif\x02"
                                 "1\x02"
                                 "gif\x02"
                                 "0\x02\x02"
                                 "0\x02\x02"
                                 "0\x02"
                                 "0\x02"
                                 "0\x02"};
    // Filtering of links switched on, with set number 0, the record above.
    world.pref->FilterLink = {1, 0};
    world.pref->SameHostCheck = 1;
    URLALL::mesog_URLlink(R"(<a href="a.html"><img href="b.gif">)", "http://h/p.html", "", run,
                          world.store);
    EXPECT_EQ(world.store.g_zenlink.Keys(), (Values{"http://h/a.html", "http://h/b.gif"}));
    EXPECT_EQ(world.level0.Keys(), Values{"http://h/a.html"});
}

TEST_F(CrawlerStore, DirectoryOfThePageIsNoLinkUnderTheHostRule) {
    world.store.g_Domain = "h";
    URLALL::mesog_URLlink(R"(<a href="./"><a href="b.html"><a href="http://x/">)",
                          "http://h/a/p.html", "", run, world.store);
    EXPECT_EQ(world.store.g_zenlink.Keys(), Values{"http://h/a/b.html"});
}

TEST_F(CrawlerStore, ShowsStatusAndCountersIncludingSrcLinks) {
    world.pref->HTTPSLink = 1;
    world.pref->SameHostCheck = 1;
    // Placed in the store beforehand, since the http counter adds the src links already known to
    // the href links.
    world.store.g_SrcLink["http://h/s1.gif"] = "";
    world.store.g_SrcLink["http://h/s2.gif"] = "";
    Values status;
    std::vector<std::int64_t> counters;
    run.Status = [&](const std::string& s) {
        status.push_back(s);
    };
    run.Counters = [&](std::int64_t http, std::int64_t https, std::int64_t ftp, std::int64_t mail) {
        // Each report overwrites the one before, so the comparison below sees the last state.
        counters = {http, https, ftp, mail};
    };
    URLALL::mesog_URLlink(ReadExtractFixture("links.html"), kPage, kCookie, run, world.store);
    EXPECT_EQ(status, (Values{"特殊リンク抽出中", "重複リンク調査中"}));
    // The nine are kAllLinks: six from the mirror, one from the other host, one from plain text
    // and the background. Ftp and mailto links are switched off and count 0.
    EXPECT_EQ(counters, (std::vector<std::int64_t>{2 + 9, 1, 0, 0}));
}

TEST_F(CrawlerStore, EmptyPageURLStandsForTheStartURL) {
    // Used for both purposes of the page URL: a.html is resolved against it, and it goes into the
    // origin in place of the empty one.
    world.pref->URLsave = "http://start/dir/index.html";
    world.pref->SameHostCheck = 1;
    URLALL::mesog_URLlink(R"(<a href="a.html">)", "", "c=1; ", run, world.store);
    EXPECT_EQ(world.store.g_zenlink.Value("http://start/dir/a.html"),
              URLALL::MG_LinkOrigin("http://start/dir/index.html", "c=1; "));
}

TEST_F(CrawlerStore, StopOnTheHrefPathDropsTheCandidates) {
    world.pref->HTTPSLink = 1;
    world.store.g_host = "unchanged";
    // The callback runs inside the extraction, so the stop takes effect in the middle of the page,
    // at its second segment.
    run.ProgressValue = [&](std::int64_t segment) {
        if (segment == 2)
            run.Stop();
    };
    URLALL::mesog_URLlink(R"(<a href="https://s/x"><a href="r.html"><br><a href="q.html">)",
                          "http://h/p.html", "", run, world.store);
    // The https link goes into the store as soon as it is found, so it survives. Http links are
    // collected first and stored at the end, a step that a stopped run does not reach.
    EXPECT_EQ(world.store.g_HttpsLink.Keys(), Values{"https://s/x"});
    EXPECT_EQ(world.store.g_zenlink.Count(), 0);
    EXPECT_EQ(world.level0.Count(), 0);
    EXPECT_EQ(world.store.g_host, "unchanged");
}

TEST_F(CrawlerStore, StopOnTheFramePathStillStores) {
    // No link of the page is on this host, so a host rule that really ran would remove the
    // background as well. Its survival shows that the rule broke off at once.
    world.store.g_Domain = "elsewhere";
    // Stopped before the call: the extractor meets a run that is already over and still takes the
    // frame path through to the store.
    run.Stop();
    URLALL::mesog_URLlink(ReadExtractFixture("frames.html"), kFramesPage, "", run, world.store);
    // No frame source is read and no plain-text URL listed while stopped;
    // the background and the store still run, and the host rule ends at
    // once.
    EXPECT_EQ(world.store.g_zenlink.Keys(), Values{kFrameBackground});
}

struct FailureCase {
    const char* name;
    const char* fixture;
    // The status text or event during which the failure is raised.
    const char* at;
    // The number stands for the first checkpoint not reached. On the href path a failure among the
    // special links gives 2, in the duplicate check 4 and in the counters 5, while the frame path
    // gives 1 for its duplicate check. Adding or moving a checkpoint changes these numbers.
    const char* logLine;
};

const FailureCase kFailureCases[] = {
    {"HrefPathInSpecialLinks", "links.html", "特殊リンク抽出中",
     "URL Extractor    Error<mesog_URLlink> ErrorNo.2"},
    {"HrefPathInDuplicateCheck", "links.html", "重複リンク調査中",
     "URL Extractor    Error<mesog_URLlink> ErrorNo.4"},
    {"HrefPathInCounters", "links.html", "counters",
     "URL Extractor    Error<mesog_URLlink> ErrorNo.5"},
    {"FramePathInDuplicateCheck", "frames.html", "重複リンク調査中",
     "URL Extractor    Error<mesog_URLlink> ErrorNo.1"},
};

class CrawlerFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CrawlerFailure, LogsTheFirstMissingCheckpointAndKeepsWhatWasStored) {
    LinkTestWorld world;
    world.pref->HTTPSLink = 1;
    world.pref->SameHostCheck = 1;
    const std::string at = GetParam().at;
    URLALL::ExtractRun run;
    // The exception comes out of a callback, in the middle of the extractor's work. The extractor
    // has to catch and log it; if it got out, the test would fail at the call.
    run.Status = [&](const std::string& s) {
        if (s == at)
            throw std::runtime_error("failure");
    };
    // Serves the row whose event is no status text. With any other row it does nothing, so each
    // row fails at exactly one point.
    run.Counters = [&](std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
        if (at == "counters")
            throw std::runtime_error("failure");
    };
    URLALL::mesog_URLlink(ReadExtractFixture(GetParam().fixture), kPage, "", run, world.store);
    // The CR belongs to the search text: it ends the entry, so "ErrorNo.1" cannot be found in a
    // longer number that begins with 1.
    EXPECT_NE(myglobal::g_ErrorLog.find(std::string(GetParam().logLine) + "\r"), std::string::npos)
        << myglobal::g_ErrorLog;
    if (std::string(GetParam().fixture) == "links.html") {
        // The https link is filed before the first of these failures, and an error does not take
        // it back.
        EXPECT_EQ(world.store.g_HttpsLink.Keys(), Values{kHttps});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrawlerFailure, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrawlerSrcFailure, LogsItsName) {
    LinkTestWorld world;
    URLALL::ExtractRun run;
    run.Status = [](const std::string&) {
        // Thrown at the first status text. The src links are not yet stored by then, so the
        // dictionary has to be empty, and the log entry carries no checkpoint number.
        throw std::runtime_error("failure");
    };
    URLALL::mesog_linkfile(ReadExtractFixture("embed.html"), kEmbedPage, "", run, world.store);
    EXPECT_NE(myglobal::g_ErrorLog.find("URL Extractor    Error<mesog_linkfile>\r"),
              std::string::npos);
    EXPECT_EQ(world.store.g_SrcLink.Count(), 0);
}

TEST(ImportStop, HrefPageReturnsUntouchedFramePageStillFinishes) {
    LinkTestWorld world;
    // Switches the host rule off; otherwise it might remove the prior links of host a, and the
    // result would say nothing about the stop.
    world.pref->SameHostCheck = 1;
    URLALL::ExtractRun run;
    run.Stop();
    Values list = {"http://a/x#1", "http://a/x#2"};
    URLALL::MG_URLlink(ReadExtractFixture("links.html"), kMirrorPage, "", list, run, world.store);
    // Stopped on the href path, the function returns before the tidying up, so both fragments are
    // still there.
    EXPECT_EQ(list, (Values{"http://a/x#1", "http://a/x#2"}));
    URLALL::MG_URLlink(ReadExtractFixture("frames.html"), kFramesPage, "", list, run, world.store);
    // The frame path goes on to its end: with the fragments cut off, x#1 and x#2 become the same
    // URL and one is kept. No frame source is added, as none is read while stopped.
    EXPECT_EQ(list, Values{"http://a/x"});
}

} // namespace
