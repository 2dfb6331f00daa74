// The extraction option codings, the preset list of "FilterPref", a saved
// filter set as a drawer tab loads it, and the extraction sources' rules for
// browser answers and list crawls.
#include "extract/ExtractionOptions.h"
#include "extract/ExtractionSources.h"

#include "runtime/FolderItem.h"
#include "settings/prefa.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace {

using namespace ExtractionOptions;

TEST(ExtractionOptions, CodingsOfTheCheckBoxes) {
    struct Row {
        const char* name;
        Coding coding;
        std::int32_t stored;
        bool ticked;
    };
    // Both codings compare the stored number with 1 alone: Direct ticks on 1 and nothing else,
    // Inverted clears on 1 and nothing else. An out-of-range 2 therefore shows as clear under
    // Direct and as ticked under Inverted.
    const Row rows[] = {
        {"direct 1 ticks", Coding::Direct, 1, true},
        {"direct 0 clears", Coding::Direct, 0, false},
        {"direct 2 clears", Coding::Direct, 2, false},
        {"direct -1 clears", Coding::Direct, -1, false},
        {"inverted 1 clears", Coding::Inverted, 1, false},
        {"inverted 0 ticks", Coding::Inverted, 0, true},
        {"inverted 2 ticks", Coding::Inverted, 2, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Ticked(r.coding, r.stored), r.ticked) << r.name;
    // Only 0 and 1 are written back, so a stored 2 that shows as ticked under Inverted becomes 0
    // once its tick is stored.
    EXPECT_EQ(StoredFor(Coding::Direct, true), 1);
    EXPECT_EQ(StoredFor(Coding::Direct, false), 0);
    EXPECT_EQ(StoredFor(Coding::Inverted, true), 0);
    EXPECT_EQ(StoredFor(Coding::Inverted, false), 1);
}

TEST(ExtractionOptions, LoadingOrderPutsTheDepthBeforeLinkFollowing) {
    std::vector<std::string> order;
    for (const Binding& b : Bindings())
        order.push_back(b.setting);
    // Gives a setting's place in the list, or the list's size when it is absent.
    const auto at = [&](const char* s) {
        return std::find(order.begin(), order.end(), s) - order.begin();
    };
    EXPECT_EQ(order.size(), 20u);
    EXPECT_LT(at("Kaisou"), at("LinkChosa"));
    EXPECT_LT(at("FilterLink(0)"), at("FilterLink(1)"));
    // The preset popups are the only controls the two windows name apart.
    for (const Binding& b : Bindings())
        if (std::string(b.dialogControl) != b.drawerControl) {
            // Names may differ only for the second element of a paired setting.
            EXPECT_TRUE(b.pair && b.element == 1) << b.setting;
        }
    prefa pref;
    // The two elements hold different numbers so that a lookup of the wrong one shows. PopupMenu5
    // in the drawer and PopupMenu4 in the dialog both reach element 1, hence 7 and not 1.
    pref.FilterPickUp = {1, 7};
    EXPECT_EQ(Value(pref, *FindDrawerControl("PopupMenu5")), 7);
    EXPECT_EQ(Value(pref, *FindDialogControl("PopupMenu4")), 7);
}

TEST(ExtractionOptions, NumberFieldsStoreTheLeadingNumber) {
    // Leading space is skipped and reading stops at the first character that cannot continue a
    // whole number, so "3.9" gives 3 and "12ab" gives 12. Text without a leading number gives 0,
    // and a number too large for 32 bits is held at 2147483647.
    const std::pair<const char*, std::int32_t> rows[] = {
        {"", 0},    {"4", 4},   {"45", 45}, {"12ab", 12},
        {"-3", -3}, {"abc", 0}, {"3.9", 3}, {"99999999999", 2147483647},
        {" 7", 7},
    };
    for (const auto& [text, value] : rows)
        EXPECT_EQ(NumberOf(text), value) << '"' << text << '"';
}

TEST(ExtractionOptions, DepthRowsRunFromOneToAHundred) {
    const std::vector<std::string> rows = DepthRows();
    // Row i stands for depth i + 1, so row 4 reads 5 and there is no row for depth 0.
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows[0], "1段");
    EXPECT_EQ(rows[4], "5段");
    EXPECT_EQ(rows[99], "100段");
}

TEST(ExtractionOptions, PresetsSkipEmptyLinesAndNameNamelessRecordsEmpty) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const rt::FolderItem folder(dir.path().toStdString());
    EXPECT_TRUE(ReadPresets(folder).empty()) << "no file, no presets";
    // Written in binary so that the LF, CR LF and CR line ends reach the reader unchanged. The
    // literals are split after \x02 because a hex escape would otherwise swallow the digit that
    // follows it.
    std::ofstream(folder.Child("FilterPref").Path(), std::ios::binary)
        << "A\x02"
           "0\x02jpg\x02\n\n\x02"
           "1\x02\r\nB\x02\rbare record\n\n";
    const std::vector<std::string> records = ReadPresets(folder);
    // The blank lines drop out and four records remain. The second has an empty name but is not an
    // empty line, so it is kept.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1], "\x02"
                          "1\x02");
    // A name is the text before the first \x02. The nameless record keeps its place as "", so
    // names and records share the same indexes, and a record with no \x02 is all name.
    EXPECT_EQ(PresetNames(records), (std::vector<std::string>{"A", "", "B", "bare record"}));
}

TEST(ExtractionOptions, SavedSetFieldsAsATabLoadsThem) {
    struct Row {
        const char* name;
        std::string record;
        std::optional<int> mode;
        std::optional<bool> extractOn, extractRegex;
        int combination;
    };
    // Fields in order: name, mode, extensions, extract on, extract text, exclude on, exclude text,
    // extract regex, exclude regex, combination. An empty optional means the tab leaves that
    // control as it is. The on and regex fields differ when missing: "n" alone gives no value for
    // extract on but false for extract regex. In the last row the "2" lands in the extract regex
    // field, which is neither 0 nor 1 and so gives no value, and the "5" in the combination.
    const std::string S = "\x02";
    const Row rows[] = {
        {"all given",
         "n" + S + "1" + S + "jpg" + S + "1" + S + "a" + S + "0" + S + "b" + S + "1" + S + "0" + S +
             "1" + S,
         1, true, true, 1},
        {"mode 3 leaves the buttons", "n" + S + "3" + S, std::nullopt, std::nullopt, false, 0},
        {"bare name", "n", std::nullopt, std::nullopt, false, 0},
        {"regex 2 leaves the box", "n" + S + S + S + "x" + S + S + S + S + "2" + S + S + "5" + S,
         std::nullopt, std::nullopt, std::nullopt, 5},
    };
    for (const Row& r : rows) {
        const SavedSetLoad s = ReadSavedSet(r.record);
        EXPECT_EQ(s.mode, r.mode) << r.name;
        EXPECT_EQ(s.extractOn, r.extractOn) << r.name;
        EXPECT_EQ(s.extractRegex, r.extractRegex) << r.name;
        EXPECT_EQ(s.combination, r.combination) << r.name;
    }
    // The table compares only some of the fields; the first record, which fills all ten, serves to
    // check the rest.
    const SavedSetLoad full = ReadSavedSet(rows[0].record);
    EXPECT_EQ(full.extensions, "jpg");
    EXPECT_EQ(full.extract, "a");
    EXPECT_EQ(full.excludeOn, false);
    EXPECT_EQ(full.exclude, "b");
    EXPECT_EQ(full.excludeRegex, false);
}

TEST(ExtractionSources, MenuHasFourteenRowsWithTheSeparatorAtFour) {
    const std::vector<std::string>& rows = ExtractionSources::MenuRows();
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0], "Webから抽出...");
    EXPECT_EQ(rows[1], "ファイルから抽出...");
    EXPECT_EQ(rows[4], "-");
    EXPECT_EQ(rows[13], "Firefoxから抽出");
    // A browser's number is its row less 5, so row 13 gives 8. The separator has no browser and
    // gives -1.
    EXPECT_EQ(ExtractionSources::BrowserOfRow(5), 0);
    EXPECT_EQ(ExtractionSources::BrowserOfRow(13), 8);
    EXPECT_EQ(ExtractionSources::BrowserOfRow(4), -1);
}

TEST(ExtractionSources, BrowserAnswerFieldRules) {
    const std::string two = "http://a/,http://b/";
    struct Row {
        int browser;
        const char* name;
        std::optional<std::string> fromTwo;
        std::optional<std::string> fromLeadingComma; // ",http://b/"
    };
    // Browsers 0, 1, 6, 7 and 8 take the text before the first comma, 4 takes the second field,
    // and 2, 3 and 5 keep the answer whole. When the first field is empty, 0 and 1 still return an
    // empty string, while 6, 7 and 8 return no value.
    const Row rows[] = {
        {0, "Safari", "http://a/", ""},
        {1, "Internet Explorer", "http://a/", ""},
        {2, "Camino", two, ",http://b/"},
        {3, "Mozilla", two, ",http://b/"},
        {4, "OmniWeb", "http://b/", "http://b/"},
        {5, "iCab", two, ",http://b/"},
        {6, "Opera", "http://a/", std::nullopt},
        {7, "Netscape", "http://a/", std::nullopt},
        {8, "Firefox", "http://a/", std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ExtractionSources::BrowserURL(r.browser, two), r.fromTwo) << r.name;
        EXPECT_EQ(ExtractionSources::BrowserURL(r.browser, ",http://b/"), r.fromLeadingComma)
            << r.name;
        EXPECT_EQ(ExtractionSources::BrowserURL(r.browser, ""), std::nullopt) << r.name;
        // Without a comma the whole answer is the URL, even for browser 4, which otherwise takes
        // the second field.
        EXPECT_EQ(ExtractionSources::BrowserURL(r.browser, "http://one/"), "http://one/") << r.name;
    }
}

TEST(ExtractionSources, ListCrawlQueuesHttpRowsInListOrder) {
    const std::vector<std::string> rows{"http://a/", "https://b/", "HTTP://a/", "ftp://c/",
                                        "http://d/"};
    const std::vector<bool> selected{true, true, true, false, false};
    EXPECT_EQ(ExtractionSources::QueueRows(rows, selected, true),
              (std::vector<std::string>{"http://a/", "HTTP://a/"}));
    EXPECT_EQ(ExtractionSources::QueueRows(rows, selected, false),
              (std::vector<std::string>{"http://a/", "HTTP://a/", "http://d/"}));
    // The selection may be shorter than the rows, even empty, when it is not consulted.
    EXPECT_TRUE(ExtractionSources::QueueRows({"https://x/", "https://y/"}, {}, false).empty());
}

} // namespace
