// The chat-link window's reading of chat lines: the URL scan and the
// conversation kept around each listed URL.
#include "intake/ChatLinkLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using intake::ChatLinkLines;

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct ScanCase {
    const char* name;
    std::string line;
    std::vector<std::string> urls;
};

const ScanCase kScan[] = {
    {"TwoBySpace", "see http://a/x http://b/y", {"http://a/x", "http://b/y"}},
    {"Comma", "http://a/x,http://b/y", {"http://a/x", "http://b/y"}},
    {"Paren", "(http://a/x)", {"http://a/x"}},
    {"Angle", "<http://a/x>", {"http://a/x"}},
    {"Quote", "\"http://a/x\"", {"http://a/x"}},
    {"Tab", "http://a/x\tmore", {"http://a/x"}},
    {"LineBreaks", "http://a/x\rhttp://b/y\nz", {"http://a/x", "http://b/y"}},
    {"VerticalTabAnd23", "http://a/x\vhttp://b/y\x17", {"http://a/x", "http://b/y"}},
    {"JapaneseAfter", "http://a/x日本", {"http://a/x"}},
    {"KeptBytes", "http://a/x;y#z&q?r's", {"http://a/x;y#z&q?r's"}},
    {"HttpsAndCapitalsNotFound", "https://a/ HTTP://b/", {}},
    {"NoStopBetween", "http://a/http://b/", {"http://a/http://b/"}},
    {"BareSchemeIsNoURL", "http:// x", {}},
    {"NoURL", "hello", {}},
};

class ChatLinkScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ChatLinkScan, URLs) {
    EXPECT_EQ(ChatLinkLines::URLs(GetParam().line), GetParam().urls);
}

INSTANTIATE_TEST_SUITE_P(Lines, ChatLinkScan, ::testing::ValuesIn(kScan),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChatLinkContext, UrlInSecondOfSixLines) {
    ChatLinkLines lines;
    lines.Arrive("one");
    lines.Arrive("two http://a/");
    // Arrive comes before AddRow: the row takes its starting context from the lines already kept,
    // its own among them, each closed by a CR.
    lines.AddRow("two http://a/", "http://a/");
    EXPECT_EQ(lines.Rows()[0].context, "one\rtwo http://a/\r");
    for (const char* l : {"three", "four", "five", "six"})
        lines.Arrive(l);
    // Three later lines are added to the row, then it is closed: "six" changes neither the context
    // nor the count.
    EXPECT_EQ(lines.Rows()[0].context, "one\rtwo http://a/\rthree\rfour\rfive\r");
    EXPECT_EQ(lines.Rows()[0].later, 3);
}

TEST(ChatLinkContext, UrlInSixthLineSeesTheLastFour) {
    ChatLinkLines lines;
    for (const char* l : {"1", "2", "3", "4", "5", "6 http://a/"})
        lines.Arrive(l);
    lines.AddRow("6 http://a/", "http://a/");
    // Four lines are kept, the URL's own included, so "1" and "2" have dropped out by the time the
    // row is made.
    EXPECT_EQ(lines.Rows()[0].context, "3\r4\r5\r6 http://a/\r");
}

TEST(ChatLinkContext, EmptyLineCountsForRowsButNotInTheRing) {
    ChatLinkLines lines;
    lines.Arrive("a http://a/");
    lines.AddRow("a http://a/", "http://a/");
    lines.Arrive("");
    // The empty line adds a lone CR and uses up one of the row's three later lines.
    EXPECT_EQ(lines.Rows()[0].context, "a http://a/\r\r");
    EXPECT_EQ(lines.Rows()[0].later, 1);
    lines.Arrive("b");
    // "b" lands right behind the first line, in the slot the empty line would have held had it
    // been kept.
    EXPECT_EQ(lines.Ring()[1], "b");
}

} // namespace
