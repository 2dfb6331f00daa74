/*
 * Checks with a table of small pages what HTMLTAGmodule::MG_HTMLtoTEXT2 leaves of a page: heads,
 * comments and closed script elements go with their content, other tags go alone, and spaces, tabs
 * and line breaks vanish.
 */
#include "scripts/HTMLTAGmodule.h"

#include <gtest/gtest.h>

namespace {

struct HtmlCase {
    const char* name;
    std::string html;
    std::string text;
};

// gtest prints a failing parameter with this instead of dumping its bytes.
void PrintTo(const HtmlCase& c, std::ostream* os) {
    *os << c.name;
}

// A tag runs from its "<" to the next ">", so "a<b<c>d" gives "ad", while the "<" in "x<y" has no
// end and stays. The names become test names: unique, and only letters, digits and underscores.
const HtmlCase kCases[] = {
    {"paragraph", "<p>a b</p>", "ab"},
    {"head_in_capitals_with_title", "<HEAD><title>t</title></HEAD>body", "body"},
    {"comment", "x<!-- c -->y", "xy"},
    {"references_stay", "a&amp;b", "a&amp;b"},
    {"lone_open_bracket", "x<y", "x<y"},
    {"unclosed_script_loses_only_its_tag", "<script>var a = 1;", "vara=1;"},
    {"script_element", "a<SCRIPT type=\"x\">if (a < b) c();</Script >b", "ab"},
    {"lines_join", "a\r\nb", "ab"},
    {"comment_over_lines", "x<!--\r\nline\n-->y", "xy"},
    {"tabs_removed", "a\tb", "ab"},
    {"header_tag_starts_a_head", "<header>h<p>x</p></head><p>y</p>", "y"},
    {"header_end_tag_ends_a_head", "<head>h</header>x", "x"},
    {"ideographic_spaces", "日\xE3\x80\x80\xE3\x80\x80本", "日本"},
    {"tag_with_brackets_inside", "a<b<c>d", "ad"},
    {"comment_needs_its_own_end", "a<!-->b-->c", "ac"},
    {"two_heads", "<head>1</head>x<head>2</head>y", "xy"},
    {"head_without_end_is_a_tag", "<head>x", "x"},
    {"empty", "", ""},
};

class HTMLtoTextTest : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(HTMLtoTextTest, StripsMarkupAndSpace) {
    EXPECT_EQ(HTMLTAGmodule::MG_HTMLtoTEXT2(GetParam().html), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Pages, HTMLtoTextTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
