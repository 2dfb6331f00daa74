/*
 * Checks a scanner that picks plain URLs of one scheme out of running text. Text goes in through
 * Feed, in as many chunks as the caller likes, and each URL goes out through a sink whose return
 * value says whether to go on. Finish must follow the last Feed, because a URL that touches the
 * end of a chunk may continue in the next one. The tables cover which bytes end a URL and what is
 * trimmed from it, and the same rows are run whole, cut in two and byte by byte to show that
 * chunking does not change the result.
 */
#include "common/PlainURLScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using List = std::vector<std::string>;
using T = PlainURLScanner::Terminators;

List ScanWhole(const std::string& text, const std::string& scheme = "http://",
               T terminators = T::ListUp) {
    PlainURLScanner scanner(scheme, terminators);
    List urls;
    const auto sink = [&](const std::string& url) {
        urls.push_back(url);
        return true;
    };
    scanner.Feed(text, sink);
    scanner.Finish(sink);
    return urls;
}

// The byte is held as a string so that a row can also give a multi-byte character, a pair such as
// "[]" or a NUL.
struct TerminatorRow {
    const char* name;
    std::string byte;
    bool listUp; // ends a URL in the list-up set
    bool page;   // ends a URL in the page set
};

// The two sets differ in the parentheses alone: they end a URL in the page set and belong to it in
// the list-up set. The NUL row is built with a count because the literal "\0" would give an empty
// string and test nothing.
const TerminatorRow kTerminators[] = {
    {"Space", " ", true, true},
    {"CarriageReturn", "\r", true, true},
    {"LineFeed", "\n", true, true},
    {"Tab", "\t", true, true},
    {"VerticalTab", "\v", true, true},
    {"Byte23", "\x17", true, true},
    {"DoubleQuote", "\"", true, true},
    {"SingleQuote", "'", true, true},
    {"Less", "<", true, true},
    {"Greater", ">", true, true},
    {"Comma", ",", true, true},
    {"Byte128", "\x80", true, true},
    {"Byte255", "\xff", true, true},
    {"JapaneseCharacter", "\xe3\x81\x82", true, true},
    {"IdeographicSpace", "\xe3\x80\x80", true, true},
    {"OpenParenthesis", "(", false, true},
    {"CloseParenthesis", ")", false, true},
    {"Semicolon", ";", false, false},
    {"Ampersand", "&", false, false},
    {"Hash", "#", false, false},
    {"Brackets", "[]", false, false},
    {"FullStop", ".", false, false},
    {"Query", "?a=b", false, false},
    {"Byte127", "\x7f", false, false},
    {"Nul", std::string(1, '\0'), false, false},
};

class TerminatorTest : public ::testing::TestWithParam<TerminatorRow> {};

TEST_P(TerminatorTest, EndsTheURLOrNot) {
    const TerminatorRow& row = GetParam();
    const std::string text = "see http://h/a" + row.byte + "tail";
    for (const auto& [terminators, ends] :
         {std::pair{T::ListUp, row.listUp}, std::pair{T::Page, row.page}}) {
        const List urls = ScanWhole(text, "http://", terminators);
        // This has to be an ASSERT, as urls[0] is read next.
        ASSERT_EQ(urls.size(), 1u);
        EXPECT_EQ(urls[0], ends ? "http://h/a" : "http://h/a" + row.byte + "tail")
            << (terminators == T::Page ? "page set" : "list-up set");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TerminatorTest, ::testing::ValuesIn(kTerminators),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected URLs are in the order found, with repeats kept.
struct ScanRow {
    const char* name;
    std::string text;
    std::string scheme;
    List urls;
};

const ScanRow kScans[] = {
    {"NoScheme", "nothing here", "http://", {}},
    {"RunsToTheEnd", "go http://h/a.jpg", "http://", {"http://h/a.jpg"}},
    {"SchemeAloneIsNoURL", "http://", "http://", {}},
    {"SchemeThenTerminatorIsNoURL", "x http:// y", "http://", {}},
    {"PathWithoutHostIsNoURL", "x http:///a.zip y", "http://", {}},
    {"PortWithoutHostIsNoURL", "x http://:80/a.zip y", "http://", {}},
    {"JapaneseSentenceWithAnIDNHost",
     "サイトはhttp://日本語.jp/a.zipです",
     "http://",
     {"http://日本語.jp/a.zip"}},
    {"TextRunOnIntoAHost", "http://example.comからどうぞ", "http://", {"http://example.com"}},
    {"TextRunOnIntoAnIDNHost", "http://日本語.jpです。", "http://", {"http://日本語.jp"}},
    {"TextRunOnIntoAPort", "http://h:8080です", "http://", {"http://h:8080"}},
    {"MixedScriptHost", "see http://bücher.de/x ok", "http://", {"http://bücher.de/x"}},
    {"IDNTopLevelDomain", "see http://例え.テスト/x ok", "http://", {"http://例え.テスト/x"}},
    {"SentenceFullStop", "Get http://h/a.zip.", "http://", {"http://h/a.zip"}},
    {"SentenceFullStopAfterHost", "Visit http://example.com.", "http://", {"http://example.com"}},
    {"SentenceParenthesis", "(see http://h/a).", "http://", {"http://h/a"}},
    {"MatchedParenthesisKept", "http://h/wiki/A_(b)", "http://", {"http://h/wiki/A_(b)"}},
    {"FullStopInsideKept", "http://h/a.b/c", "http://", {"http://h/a.b/c"}},
    {"UserInformationKept", "http://u@h/x", "http://", {"http://u@h/x"}},
    {"CapitalsNotFound", "HTTP://h/a Http://h/b", "http://", {}},
    {"HttpsNotFound", "https://h/a", "http://", {}},
    {"LettersInFront", "abchttp://h/a", "http://", {"http://h/a"}},
    {"TwoWrittenTogether", "http://h/ahttp://h/b", "http://", {"http://h/ahttp://h/b"}},
    {"TwoSeparated", "http://h/a,http://h/b", "http://", {"http://h/a", "http://h/b"}},
    {"SameTwice", "http://h/a http://h/a", "http://", {"http://h/a", "http://h/a"}},
    {"Ftp", "get ftp://f/x.zip<", "ftp://", {"ftp://f/x.zip"}},
    {"SchemeAtEndCut", "text http:/", "http://", {}},
};

class ScanTest : public ::testing::TestWithParam<ScanRow> {};

TEST_P(ScanTest, Finds) {
    EXPECT_EQ(ScanWhole(GetParam().text, GetParam().scheme), GetParam().urls);
}

// The text may come in chunks split anywhere, inside the scheme too.
TEST_P(ScanTest, FindsTheSameInEveryTwoChunks) {
    const std::string& text = GetParam().text;
    // Both ends are included, so one of the chunks may be empty. The cut counts bytes and so also
    // falls inside multi-byte characters, which the scanner must join again.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        PlainURLScanner scanner(GetParam().scheme, T::ListUp);
        List urls;
        const auto sink = [&](const std::string& url) {
            urls.push_back(url);
            return true;
        };
        scanner.Feed(std::string_view(text).substr(0, cut), sink);
        scanner.Feed(std::string_view(text).substr(cut), sink);
        scanner.Finish(sink);
        EXPECT_EQ(urls, GetParam().urls) << "cut at " << cut;
    }
}

TEST_P(ScanTest, FindsTheSameByteByByte) {
    PlainURLScanner scanner(GetParam().scheme, T::ListUp);
    List urls;
    const auto sink = [&](const std::string& url) {
        urls.push_back(url);
        return true;
    };
    // Each view points at the loop's own c, which is gone after the step, so the scanner has to
    // copy whatever it needs for later.
    for (char c : GetParam().text)
        scanner.Feed(std::string_view(&c, 1), sink);
    scanner.Finish(sink);
    EXPECT_EQ(urls, GetParam().urls);
}

INSTANTIATE_TEST_SUITE_P(Texts, ScanTest, ::testing::ValuesIn(kScans),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlainURLScannerTest, SinkEndsTheScan) {
    PlainURLScanner scanner("http://", T::ListUp);
    List urls;
    const auto sink = [&](const std::string& url) {
        urls.push_back(url);
        return false;
    };
    EXPECT_FALSE(scanner.Feed("http://a http://b http://c", sink));
    EXPECT_EQ(urls, List{"http://a"});
}

TEST(PlainURLScannerTest, CountsSchemesFound) {
    PlainURLScanner scanner("http://", T::ListUp);
    const auto sink = [](const std::string&) {
        return true;
    };
    scanner.Feed("http://a http://b http://c", sink);
    // The third URL is still open, since Finish has not been called, yet its scheme is already
    // counted.
    EXPECT_EQ(scanner.Found(), 3);
}

} // namespace
