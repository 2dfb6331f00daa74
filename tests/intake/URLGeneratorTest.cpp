// The sequence-URL generator: the pattern from its parts, the button's
// enabling and the expansion with and without equal width.
#include "intake/URLGenerator.h"

#include "extract/Renban.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

namespace {

using URLs = std::vector<std::string>;

// Checks the generator in the order its steps are used: the parts are joined into a pattern, the
// pattern decides whether generating is enabled, and the expansion yields a list that is joined
// into text. The run tests share a fixture that turns expansion on, clears the Shift reader and
// sets the zero-fill preference opposite to what the unfilled cases expect.
TEST(URLGeneratorPattern, BuiltFromTheFourParts) {
    struct Row {
        const char* name;
        const char* prefix;
        const char* first;
        const char* last;
        const char* suffix;
        const char* pattern;
        bool enabled;
    };
    // Brackets are added as soon as either value is given. Enabling only looks for both bracket
    // characters, wherever they come from, so a prefix of "P[x]" is enough.
    const Row table[] = {
        {"all parts", "P", "1", "3", "S", "P[1-3]S", true},
        {"no values", "http://a/", "", "", ".jpg", "http://a/.jpg", false},
        {"first only", "P", "5", "", "S", "P[5-]S", true},
        {"last only", "P", "", "9", "S", "P[-9]S", true},
        {"brackets in the prefix", "P[x]", "", "", "", "P[x]", true},
        {"parts untrimmed", " P", " 1", "3 ", "", " P[ 1-3 ]", true},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        const std::string pattern = URLGenerator::Pattern(r.prefix, r.first, r.last, r.suffix);
        EXPECT_EQ(pattern, r.pattern);
        EXPECT_EQ(URLGenerator::CanGenerate(pattern), r.enabled);
    }
    EXPECT_TRUE(URLGenerator::CanGenerate("a]b[c")) << "order is not tested";
    EXPECT_FALSE(URLGenerator::CanGenerate("a[b"));
}

class URLGeneratorRun : public ::testing::Test {
protected:
    void SetUp() override {
        Renban::SetShiftKeyReader(nullptr);
        pref->Renbantenkai = 1;
        // The generator's fill is its own check box, not this setting.
        pref->RenbanAddZero = 0;
    }
    bm::test::ScopedPref pref;
};

TEST_F(URLGeneratorRun, ExpandsInOrder) {
    EXPECT_EQ(URLGenerator::Generate("P[1-3]S", false), (URLs{"P1S", "P2S", "P3S"}));
    EXPECT_EQ(URLGenerator::Generate("http://a/[a-c].html", false),
              (URLs{"http://a/a.html", "http://a/b.html", "http://a/c.html"}));
}

TEST_F(URLGeneratorRun, EqualWidthFillsToTheLastValue) {
    // The width comes from the last value: "10" has two digits, so 1 becomes 01 and 9 becomes 09.
    const URLs filled = URLGenerator::Generate("P[1-10]S", true);
    ASSERT_EQ(filled.size(), 10u);
    EXPECT_EQ(filled.front(), "P01S");
    EXPECT_EQ(filled[8], "P09S");
    EXPECT_EQ(filled.back(), "P10S");
    // RenbanAddZero is 0 here, which fills in the list intake; the unfilled P1S shows that only
    // the argument counts.
    const URLs plain = URLGenerator::Generate("P[1-10]S", false);
    ASSERT_EQ(plain.size(), 10u);
    EXPECT_EQ(plain.front(), "P1S");
    EXPECT_EQ(plain.back(), "P10S");
    // Letters are filled with "a" instead of a zero: the last value "ab" is two wide, so "a"
    // becomes "aa".
    EXPECT_EQ(URLGenerator::Generate("[a-ab]", true).front(), "aa");
}

TEST_F(URLGeneratorRun, PatternsThatGiveNothing) {
    std::vector<std::string> messages;
    Renban::Message = [&](const std::string& text) {
        messages.push_back(text);
    };
    // This pattern passes CanGenerate, so an enabled button does not promise any entries.
    EXPECT_TRUE(URLGenerator::Generate("P[5-]S", false).empty()) << "last empty";
    EXPECT_TRUE(URLGenerator::Generate("P[5-3]S", false).empty());
    EXPECT_TRUE(URLGenerator::Generate("P[5]S", false).empty()) << "no dash";
    EXPECT_TRUE(URLGenerator::Generate("P]1-3[S", false).empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(URLGenerator::Generate("P[1-999999999]S", true).empty()) << "over the limit";
    // Only the range over the limit is reported; the malformed and backward patterns before it
    // stay silent.
    EXPECT_EQ(messages.size(), 1u);
    pref->Renbantenkai = 0;
    EXPECT_TRUE(URLGenerator::Generate("P[1-3]S", false).empty()) << "expansion off";
    // The hook refers to the local vector, so it must be cleared before the test returns.
    Renban::Message = nullptr;
}

TEST(URLGeneratorText, OneCRBetweenEntriesNoneAfter) {
    // CR separates entries without ending the last one, so a single entry stays unchanged and an
    // empty list gives empty text.
    EXPECT_EQ(URLGenerator::TextOf({"a", "b", "c"}), "a\rb\rc");
    EXPECT_EQ(URLGenerator::TextOf({"a"}), "a");
    EXPECT_EQ(URLGenerator::TextOf({}), "");
}

} // namespace
