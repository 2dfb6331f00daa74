/*
 * Checks the URL filter from a single record up to the stored list of sets. MG_Filtering judges
 * one URL by one record and gives it back unchanged or as an empty string, MG_FilterStart picks
 * the record by the settings, and MG_FilterSet and MG_FilterQuickPref build the list from the
 * "FilterPref" file and the drawer. Two tables cover the decisions and the text matching; the
 * tests after them cover set numbers, messages and the file. The list, the quick records and the
 * message hook are shared static state, which the base fixture clears around each test.
 */
#include "extract/FilterModule.h"

#include "runtime/FolderItem.h"
#include "support/ScopedPref.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Ends each field of a record, the last one included. It stays a constant of its own because a hex
// escape inside a longer literal would swallow following characters such as "0" or "a".
const std::string S = "\x02";

// A record with every field given: mode, extensions, extract switch and
// text, exclude switch and text, the two pattern switches, combination.
std::string Rec(const std::string& mode, const std::string& exts, bool exOn,
                const std::string& exText, bool xOn, const std::string& xText, bool exRe = false,
                bool xRe = false, const std::string& comb = "0") {
    // Ten fields in a fixed order, the set's name first. Written with | for the separator,
    // Rec("0", "jpg", false, "", false, "") gives set|0|jpg|0||0||0|0|0|, so an empty text still
    // takes up its place and the switches behind it do not shift.
    return "set" + S + mode + S + exts + S + (exOn ? "1" : "0") + S + exText + S +
           (xOn ? "1" : "0") + S + xText + S + (exRe ? "1" : "0") + S + (xRe ? "1" : "0") + S +
           comb + S;
}

class FilterModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        FilterModule::p_FilterSet.clear();
        FilterModule::p_QuickLinkFilter.clear();
        FilterModule::p_QuickFilter.clear();
        // Messages are given once per run, and that memory is static. Without a new run here, a
        // message shown in an earlier test would keep the same one silent in the next.
        FilterModule::MG_NewMessageRun();
        // The hook captures the fixture, so TearDown has to take it out again before the fixture
        // goes away.
        FilterModule::Message = [this](const std::string& text) {
            messages.push_back(text);
        };
    }
    void TearDown() override {
        FilterModule::Message = nullptr;
        FilterModule::p_FilterSet.clear();
        FilterModule::p_QuickLinkFilter.clear();
        FilterModule::p_QuickFilter.clear();
    }

    // Filters url by the one set `record`.
    std::string By(const std::string& record, const std::string& url) {
        // Replaces the whole list, so set number 0 is sure to mean this record.
        FilterModule::p_FilterSet = {record};
        return FilterModule::MG_Filtering(url, 0);
    }
    bool Passes(const std::string& record, const std::string& url) {
        const std::string out = By(record, url);
        // A filter may answer only with the URL itself or with nothing. An altered URL would
        // otherwise look like a plain "dropped" in the result, so it is reported as a failure of
        // its own.
        EXPECT_TRUE(out.empty() || out == url) << url;
        return out == url;
    }

    bm::test::ScopedPref pref;
    std::vector<std::string> messages;
};

// URLs named after the flags they raise with the extension "jpg", the extract
// term "abc" and the exclude term "bad": E extension, I extract, O exclude.
const std::string uEIO = "http://h/abc-bad.jpg";
// The names spell out the flags: uEI ends in .jpg and contains "abc" but not "bad", so it raises E
// and I. u0 raises none of the three.
const std::string uEI = "http://h/abc.jpg";
const std::string uEO = "http://h/bad.jpg";
const std::string uE = "http://h/x.jpg";
const std::string uIO = "http://h/abc-bad.png";
const std::string uI = "http://h/abc.png";
const std::string uO = "http://h/bad.png";
const std::string u0 = "http://h/x.png";

// One mode, combination and pair of side switches, with the URLs that tell this rule from its
// neighbours.
struct DecisionRow {
    const char* name;
    const char* mode;
    const char* comb; // "0" AND, "1" OR
    bool extractOn;
    bool excludeOn;
    std::vector<std::pair<std::string, bool>> urls; // url, passes
};

const DecisionRow kDecisions[] = {
    {"ExtractAnd_ExtractSide",
     "0",
     "0",
     true,
     true,
     {{uEI, true}, {uEIO, false}, {uE, false}, {uI, false}}},
    {"ExtractOr_ExtractSide",
     "0",
     "1",
     true,
     true,
     {{uE, true}, {uI, true}, {uEIO, false}, {uIO, false}, {u0, false}}},
    {"ExtractAnd_ExcludeOnly",
     "0",
     "0",
     false,
     true,
     {{uE, true}, {uEI, true}, {uEO, false}, {u0, false}}},
    {"ExtractOr_ExcludeOnly",
     "0",
     "1",
     false,
     true,
     {{u0, true}, {uE, true}, {uO, false}, {uEO, false}}},
    {"ExtractAnd_NoSide", "0", "0", false, false, {{uE, true}, {uEO, true}, {u0, false}}},
    {"ExtractOr_NoSide", "0", "1", false, false, {{uE, true}, {uI, false}, {u0, false}}},
    {"ExcludeAnd_ExtractSide",
     "1",
     "0",
     true,
     true,
     {{uEIO, true}, {uEO, false}, {uE, false}, {uO, true}, {u0, true}}},
    {"ExcludeOr_ExtractSide",
     "1",
     "1",
     true,
     true,
     {{uEIO, true}, {uEO, false}, {uO, true}, {u0, true}}},
    {"ExcludeAnd_ExcludeOnly",
     "1",
     "0",
     false,
     true,
     {{uEO, false}, {uE, true}, {uO, true}, {u0, true}}},
    {"ExcludeOr_ExcludeOnly",
     "1",
     "1",
     false,
     true,
     {{uE, false}, {uO, false}, {uEO, false}, {u0, true}}},
    {"ExcludeAnd_NoSide", "1", "0", false, false, {{uE, false}, {uO, true}}},
    {"ExcludeOr_NoSide", "1", "1", false, false, {{uE, false}, {u0, true}}},
    {"None_ExtractSide",
     "2",
     "0",
     true,
     true,
     {{uIO, true}, {uEI, true}, {u0, false}, {uO, false}, {uE, false}}},
    {"None_ExcludeOnly",
     "2",
     "1",
     false,
     true,
     {{uO, false}, {uEO, false}, {u0, true}, {uE, true}}},
    {"None_NoSide", "2", "0", false, false, {{u0, true}, {uE, true}}},
    {"OtherModeIsNone", "7", "0", false, false, {{u0, true}, {uE, true}}},
};

class FilterDecisionTest : public FilterModuleTest,
                           public ::testing::WithParamInterface<DecisionRow> {};

TEST_P(FilterDecisionTest, FollowsTheDecisionTable) {
    const DecisionRow& row = GetParam();
    // Both texts are written into the record even when their side is switched off. The rows with a
    // side off therefore also prove that its text is ignored: ExtractOr_NoSide drops uI although
    // "abc" occurs in it.
    const std::string record =
        Rec(row.mode, "jpg", row.extractOn, "abc", row.excludeOn, "bad", false, false, row.comb);
    for (const auto& [url, passes] : row.urls)
        EXPECT_EQ(Passes(record, url), passes) << url;
    EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, FilterDecisionTest, ::testing::ValuesIn(kDecisions),
                         [](const auto& info) { return std::string(info.param.name); });

// A complete record with one URL, for rules about how the fields are read rather than how the
// sides are combined.
struct CaseRow {
    const char* name;
    std::string record;
    std::string url;
    bool passes;
};

const CaseRow kFilterCases[] = {
    // The suffix is tested against the end of the whole URL, query included.
    {"UpperCaseSuffixMatches", Rec("0", "jpg,gif", false, "", false, ""), "http://h/b.JPG", true},
    {"OtherSuffixDropped", Rec("0", "jpg,gif", false, "", false, ""), "http://h/b.png", false},
    {"QueryHidesSuffix", Rec("0", "jpg,gif", false, "", false, ""), "http://h/b.jpg?x=1", false},
    // An item typed with its dot becomes "..jpg".
    {"DottedItemMissesFile", Rec("0", ".jpg", false, "", false, ""), "http://h/b.jpg", false},
    {"DottedItemMatchesDoubleDot", Rec("0", ".jpg", false, "", false, ""), "http://h/b..jpg", true},
    {"LeadingBlankKept", Rec("0", " jpg", false, "", false, ""), "http://h/b.jpg", false},
    {"LeadingBlankMatchesBlank", Rec("0", " jpg", false, "", false, ""), "http://h/b. jpg", true},
    {"SlashMatchesFolder", Rec("0", "/", false, "", false, ""), "http://h/dir/", true},
    {"SlashMissesFile", Rec("0", "/", false, "", false, ""), "http://h/dir", false},
    {"EmptyItemsIgnored", Rec("0", ",,jpg,", false, "", false, ""), "http://h/b.jpg", true},
    {"NoExtensionsAnd", Rec("0", "", false, "", false, ""), "http://h/b.jpg", false},
    {"NoExtensionsOrExcludeMiss", Rec("0", "", false, "", true, "bad", false, false, "1"),
     "http://h/b.jpg", true},
    {"NoExtensionsOrExcludeHit", Rec("0", "", false, "", true, "bad", false, false, "1"),
     "http://h/bad.jpg", false},
    {"NameOnlyRecordDrops", "only" + S, "http://h/b.jpg", false},
    {"EmptyRecordDrops", "", "http://h/b.jpg", false},
    // "," separates alternatives, ";" joins parts that must all occur.
    {"AlternativeHits", Rec("2", "", true, "abc,def;ghi", false, ""), "http://h/abc", true},
    {"AllPartsHit", Rec("2", "", true, "abc,def;ghi", false, ""), "http://h/ghi/def", true},
    {"OnePartMisses", Rec("2", "", true, "abc,def;ghi", false, ""), "http://h/def", false},
    {"TermsIgnoreCase", Rec("2", "", true, "ABC", false, ""), "http://h/abc", true},
    {"ExtractTermOffWhenSwitchOff", Rec("2", "", false, "abc", false, ""), "http://h/x", true},
    {"StrayCommaInExcludeBlocksNothing", Rec("2", "", false, "", true, "bad,"), "http://h/x", true},
    {"StraySemicolonInExtract", Rec("2", "", true, "abc;", false, ""), "http://h/abc", true},
    // Regular expressions: no regard to case, the yen sign for the backslash.
    {"RegexMatches", Rec("2", "", true, "img[0-9]+\\.jpg$", false, "", true), "http://h/IMG12.jpg",
     true},
    {"RegexMisses", Rec("2", "", true, "img[0-9]+\\.jpg$", false, "", true), "http://h/imgx.jpg",
     false},
    {"YenSignIsBackslash",
     Rec("2", "", true,
         "img\xC2\xA5"
         "d+\xC2\xA5.jpg",
         false, "", true),
     "http://h/img12.jpg", true},
    {"YenSignIsBackslashMiss",
     Rec("2", "", true,
         "img\xC2\xA5"
         "d+\xC2\xA5.jpg",
         false, "", true),
     "http://h/img12xjpg", false},
    {"ExcludeRegex", Rec("2", "", false, "", true, "b.d", false, true), "http://h/bxd", false},
    // With both pattern switches on the exclude text is plain alternatives.
    {"BothRegexExcludePlainMiss", Rec("2", "", false, "", true, "a|b", true, true), "http://h/a",
     true},
    {"BothRegexExcludePlainHit", Rec("2", "", false, "", true, "a|b", true, true), "http://h/a|b",
     false},
    // Mode 1 with the extract side on never looks at the exclude side.
    {"ExcludeZipAndWithTerm", Rec("1", "zip", true, "keep", true, "keep", false, false, "0"),
     "http://h/keep.zip", true},
    {"ExcludeZipAndWithoutTerm", Rec("1", "zip", true, "keep", false, ""), "http://h/x.zip", false},
    {"ExcludeZipOrWithTerm", Rec("1", "zip", true, "keep", false, "", false, false, "1"),
     "http://h/keep.zip", true},
    {"ExcludeZipOrWithoutTerm", Rec("1", "zip", true, "keep", false, "", false, false, "1"),
     "http://h/x.zip", false},
    {"ExcludeZipOtherFile", Rec("1", "zip", true, "keep", false, ""), "http://h/x.html", true},
    // Mode 2 with both sides on: only the extract side decides.
    {"NoneBothSidesExtractDecides", Rec("2", "", true, "abc", true, "abc"), "http://h/abc", true},
};

class FilterCaseTest : public FilterModuleTest, public ::testing::WithParamInterface<CaseRow> {};

TEST_P(FilterCaseTest, Decides) {
    EXPECT_EQ(Passes(GetParam().record, GetParam().url), GetParam().passes);
    // Holds for the short records too: the empty one and the one with nothing but a name drop the
    // URL without a message.
    EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterCaseTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilterModuleTest, EmptyURLAndNegativeSetNumber) {
    // This record lets every URL through, so an empty answer below can only come from the empty
    // URL.
    FilterModule::p_FilterSet = {Rec("2", "", false, "", false, "")};
    EXPECT_EQ(FilterModule::MG_Filtering("", 0), "");
    EXPECT_EQ(FilterModule::MG_Filtering("", -1), "");
    EXPECT_EQ(FilterModule::MG_Filtering("http://h/x", -1), "http://h/x");
    FilterModule::p_FilterSet.clear();
    // Even with no sets at all, a negative number passes the URL without a message. It has to be
    // handled before the list is looked at, apart from a number past the end.
    EXPECT_EQ(FilterModule::MG_Filtering("http://h/x", -3), "http://h/x");
    EXPECT_TRUE(messages.empty());
}

// A broken set used for a whole list says so once per run, not per URL.
TEST_F(FilterModuleTest, SetPastTheEndPassesAndSaysSoOncePerRun) {
    // The list holds one set, so its only valid number is 0 and the number 1 used below is already
    // past the end. The .png URLs would fail the jpg set, so their passing shows that no set was
    // applied.
    FilterModule::p_FilterSet = {Rec("0", "jpg", false, "", false, "")};
    for (const char* url : {"http://h/1.png", "http://h/2.png", "http://h/3.png"})
        EXPECT_EQ(FilterModule::MG_Filtering(url, 1), url);
    EXPECT_EQ(messages, std::vector<std::string>{"Error<MG_Filterring>"});

    // A new run makes the message possible again: number 5 is past the end as well and brings the
    // count from one to two.
    FilterModule::MG_NewMessageRun();
    FilterModule::MG_Filtering("http://h/4.png", 5);
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(FilterModuleTest, BadPatternCountsAsNoHitAndSaysSoOncePerRun) {
    // The group is never closed, so the pattern cannot be compiled. The first URL contains the
    // very text "(abc" and is still dropped, which shows that a bad pattern is not searched for as
    // plain text instead.
    FilterModule::p_FilterSet = {Rec("2", "", true, "(abc", false, "", true)};
    for (const char* url : {"http://h/(abc", "http://h/x", "http://h/y"})
        EXPECT_EQ(FilterModule::MG_Filtering(url, 0), "");
    // Three URLs, one message. Only its presence is checked here, not its wording.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].empty());

    // A bad exclude pattern is no exclude hit: the URL passes.
    FilterModule::p_FilterSet.push_back(Rec("2", "", false, "", true, "[", false, true));
    EXPECT_EQ(FilterModule::MG_Filtering("http://h/[", 1), "http://h/[");

    // Every rebuild of the list starts a new run.
    QTemporaryDir dir;
    // The folder is empty, so this call matters only for starting the new run. The list has to be
    // filled after it, because the rebuild replaces what was there.
    FilterModule::MG_FilterSet(rt::FolderItem(dir.path().toStdString()));
    FilterModule::p_FilterSet = {Rec("2", "", true, "(abc", false, "", true)};
    // Counted after the rebuild, so that a message from the rebuild itself could not be mistaken
    // for the one expected from the pattern.
    const std::size_t before = messages.size();
    FilterModule::MG_Filtering("http://h/z", 0);
    EXPECT_EQ(messages.size(), before + 1);
}

// The second argument of MG_FilterStart tells a link (true) from a list-up URL (false), and each
// has a setting of its own: first the switch, then the set number.
TEST_F(FilterModuleTest, FilterStartChoosesTheSetForLinksAndForListUp) {
    FilterModule::p_FilterSet = {Rec("0", "jpg", false, "", false, ""),
                                 Rec("0", "png", false, "", false, "")};
    const std::string jpg = "http://h/a.jpg", png = "http://h/a.png";

    // Filtering off: every URL unchanged, no set looked at.
    pref->FilterLink = {0, 7};
    // Set 7 does not exist. If it were looked at in spite of the switch, a message would appear,
    // and the check on messages would catch it.
    pref->FilterPickUp = {0, 7};
    EXPECT_EQ(FilterModule::MG_FilterStart(png, true), png);
    EXPECT_EQ(FilterModule::MG_FilterStart(png, false), png);
    EXPECT_TRUE(messages.empty());

    // The saved set chosen in the preferences.
    pref->FilterLink = {1, 0};
    // Links now use set 0 (jpg) and the list-up set 1 (png), so the same two URLs get opposite
    // answers depending on the second argument.
    pref->FilterPickUp = {1, 1};
    EXPECT_EQ(FilterModule::MG_FilterStart(jpg, true), jpg);
    EXPECT_EQ(FilterModule::MG_FilterStart(png, true), "");
    EXPECT_EQ(FilterModule::MG_FilterStart(png, false), png);
    EXPECT_EQ(FilterModule::MG_FilterStart(jpg, false), "");

    // The drawer's quick sets take the saved sets' place: "Link" second to
    // last, "ListUp" last.
    FilterModule::QuickFilterDrawer drawer;
    drawer.Link.Extensions = "gif";
    drawer.ListUp.Extensions = "zip";
    QTemporaryDir dir;
    // The folder has no "FilterPref", so no saved sets come from it and the drawer supplies the
    // records that decide below.
    FilterModule::MG_FilterQuickPref(&drawer, rt::FolderItem(dir.path().toStdString()));
    EXPECT_EQ(FilterModule::MG_FilterStart("http://h/a.gif", true), "http://h/a.gif");
    EXPECT_EQ(FilterModule::MG_FilterStart(jpg, true), "");
    EXPECT_EQ(FilterModule::MG_FilterStart("http://h/a.zip", false), "http://h/a.zip");
    EXPECT_EQ(FilterModule::MG_FilterStart("http://h/a.gif", false), "");
}

// Without settings the URL is dropped, not passed on as it is when filtering is merely switched
// off.
TEST_F(FilterModuleTest, FilterStartWithoutSettingsDropsTheURL) {
    prefa* saved = myglobal::Pref;
    myglobal::Pref = nullptr;
    EXPECT_EQ(FilterModule::MG_FilterStart("http://h/a", true), "");
    // The pointer is global, so it has to be put back for whatever runs next. The check above is
    // an EXPECT, which lets the test get here even when it fails.
    myglobal::Pref = saved;
}

// Adds a temporary folder in which a test can write its own "FilterPref".
class FilterPrefTest : public FilterModuleTest {
protected:
    void SetUp() override {
        FilterModuleTest::SetUp();
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on with an
        // invalid folder path.
        ASSERT_TRUE(dir.isValid());
        folder = rt::FolderItem(dir.path().toStdString());
    }
    void Write(const std::string& bytes) {
        // Binary mode keeps CR, LF and CR LF exactly as given. The stream is a temporary, so the
        // file is closed by the end of the statement and complete before it is read.
        std::ofstream(folder.Child("FilterPref").Path(), std::ios::binary) << bytes;
    }
    void Append(const std::string& bytes) {
        std::ofstream(folder.Child("FilterPref").Path(), std::ios::binary | std::ios::app) << bytes;
    }

    QTemporaryDir dir;
    rt::FolderItem folder;
};

TEST_F(FilterPrefTest, ReadsNonEmptyLinesInFileOrder) {
    const std::string a = Rec("0", "jpg", false, "", false, "");
    const std::string b = Rec("1", "zip", true, "x", false, "");
    // Two fields only: a short record is kept as it stands and not filled up to ten fields.
    const std::string c = "short" + S + "2" + S;
    // Empty lines, and every line end, do not shift the set numbers.
    Write("\n" + a + "\r\n\r\n" + b + "\r" + c + "\n\n");
    FilterModule::MG_FilterSet(folder);
    EXPECT_EQ(FilterModule::p_FilterSet, (std::vector<std::string>{a, b, c}));

    // A file of nothing but line ends must empty the list, which proves that reading replaces the
    // old sets rather than adding to them.
    Write("\n\n");
    FilterModule::MG_FilterSet(folder);
    EXPECT_TRUE(FilterModule::p_FilterSet.empty());
}

TEST_F(FilterPrefTest, MissingFileGivesOnlyTheQuickSets) {
    FilterModule::MG_FilterSet(folder);
    EXPECT_TRUE(FilterModule::p_FilterSet.empty());
    FilterModule::QuickFilterDrawer drawer;
    FilterModule::MG_FilterQuickPref(&drawer, folder);
    ASSERT_EQ(FilterModule::p_FilterSet.size(), 2u);
    // rfind with start position 0 can match only at the very beginning, so this asks whether the
    // record starts with the name "Link".
    EXPECT_EQ(FilterModule::p_FilterSet[0].rfind("Link" + S, 0), 0u);
    EXPECT_EQ(FilterModule::p_FilterSet[1].rfind("ListUp" + S, 0), 0u);
    EXPECT_TRUE(messages.empty());
}

// The drawer's records, written into "FilterPref" as the preferences'
// editor writes records, read back unchanged and filter alike.
TEST_F(FilterPrefTest, QuickRecordsRoundTripThroughTheFile) {
    FilterModule::QuickFilterPanel panel;
    panel.ExtractMode = false;
    panel.ExcludeMode = true;
    panel.Extensions = "zip,lzh";
    panel.ExtractCheck = true;
    // The CR must not reach the record, since the file reader takes it for a line end and would
    // split the record in two. The expected text is "keep;me", which asks for both "keep" and
    // "me".
    panel.ExtractText = "keep\r;me";
    panel.ExcludeCheck = true;
    panel.ExcludeText = "ad,\xe5\xba\x83\xe5\x91\x8a";
    panel.ExtractRegEx = false;
    panel.ExcludeRegEx = true;
    panel.Combination = 1;
    const std::string record = FilterModule::MG_QuickRecord("Mine", panel);
    EXPECT_EQ(record, "Mine" + S + "1" + S + "zip,lzh" + S + "1" + S + "keep;me" + S + "1" + S +
                          "ad,\xe5\xba\x83\xe5\x91\x8a" + S + "0" + S + "1" + S + "1" + S);

    Write(Rec("0", "jpg", false, "", false, "") + "\n" + record + "\n");
    FilterModule::MG_FilterSet(folder);
    ASSERT_EQ(FilterModule::p_FilterSet.size(), 2u);
    EXPECT_EQ(FilterModule::p_FilterSet[1], record);
    // Exclude mode with the extract side on: a zip file is dropped unless both parts occur.
    // keep/me.zip has them, x.zip does not, and x.html is not affected because its extension is
    // not listed. The exclude side is on as well but is not consulted here.
    EXPECT_EQ(FilterModule::MG_Filtering("http://h/keep/me.zip", 1), "http://h/keep/me.zip");
    EXPECT_EQ(FilterModule::MG_Filtering("http://h/x.zip", 1), "");
    EXPECT_EQ(FilterModule::MG_Filtering("http://h/x.html", 1), "http://h/x.html");
}

TEST_F(FilterPrefTest, QuickSetsFollowTheSavedSetsAndTheDrawer) {
    const std::string a = Rec("0", "a", false, "", false, "");
    const std::string b = Rec("0", "b", false, "", false, "");
    const std::string c = Rec("0", "c", false, "", false, "");
    Write(a + "\n" + b + "\n" + c + "\n");

    FilterModule::QuickFilterDrawer drawer;
    // NoneMode has to end up as mode "2" in the record, which the check on the first seven
    // characters confirms: four for "Link", then separator, digit and separator.
    drawer.Link.NoneMode = true;
    drawer.Link.ExtractMode = false;
    drawer.ListUp.Extensions = "jpg\r";
    FilterModule::MG_FilterQuickPref(&drawer, folder);
    ASSERT_EQ(FilterModule::p_FilterSet.size(), 5u);
    EXPECT_EQ(FilterModule::p_FilterSet[3], FilterModule::p_QuickLinkFilter);
    EXPECT_EQ(FilterModule::p_FilterSet[4], FilterModule::p_QuickFilter);
    EXPECT_EQ(FilterModule::p_QuickLinkFilter.substr(0, 7), "Link" + S + "2" + S);
    EXPECT_EQ(FilterModule::p_QuickFilter.find('\r'), std::string::npos);

    // A set saved after the drawer's sets were built shows at the next
    // build; the quick sets stay last.
    const std::string d = Rec("0", "d", false, "", false, "");
    // The file now holds four sets, and the two quick sets follow them: d gets number 3 and the
    // quick sets move from 3 and 4 to 4 and 5. Code that reaches the quick sets must therefore
    // count from the end.
    Append(d + "\n");
    FilterModule::MG_FilterQuickPref(&drawer, folder);
    ASSERT_EQ(FilterModule::p_FilterSet.size(), 6u);
    EXPECT_EQ(FilterModule::p_FilterSet[3], d);
    EXPECT_EQ(FilterModule::p_FilterSet[5], FilterModule::p_QuickFilter);

    // Preferences confirmed: the file is read again, quick sets appended.
    FilterModule::MG_FilterSet(folder);
    // Still four saved and two quick sets: the quick records are taken from where they were kept,
    // and are not added a second time.
    EXPECT_EQ(FilterModule::p_FilterSet.size(), 6u);

    // The drawer closed: both quick sets cleared.
    FilterModule::MG_FilterQuickPref(nullptr, folder);
    // A null drawer clears the kept records, so later rebuilds give the saved sets alone.
    EXPECT_EQ(FilterModule::p_FilterSet, (std::vector<std::string>{a, b, c, d}));
    EXPECT_TRUE(FilterModule::p_QuickLinkFilter.empty());
    EXPECT_TRUE(FilterModule::p_QuickFilter.empty());
}

TEST_F(FilterPrefTest, UnreadableFileLeavesNoSavedSets) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    Write(Rec("0", "a", false, "", false, "") + "\n");
    // Takes away every permission, so the file exists but cannot be opened. The result must be the
    // same as for a missing file: no saved sets.
    ASSERT_TRUE(QFile::setPermissions(
        QString::fromStdString(folder.Child("FilterPref").Path().string()), {}));
    FilterModule::MG_FilterSet(folder);
    EXPECT_TRUE(FilterModule::p_FilterSet.empty());
}

} // namespace
