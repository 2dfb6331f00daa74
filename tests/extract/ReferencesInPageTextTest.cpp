// The HTML tokenizer's numeric character reference tests (html5lib-tests,
// tests/data/html/numericEntities.test) on pages in every encoding the
// program reads a page in, in an attribute and in text: a page is decoded
// from its encoding before its references are, so each reads the same
// whatever the encoding, beside a word written in the page's own bytes.
#include "common/HtmlTags.h"
#include "common/TextCharset.h"
#include "forms/FormParser.h"

#include "BrowserTestData.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace references_in_page_text {

using namespace bm::test;

class ReferencesInEveryEncodingsText : public ::testing::TestWithParam<PageEncoding> {};

TEST_P(ReferencesInEveryEncodingsText, NumericReferencesInAnAttributeAndInText) {
    const PageEncoding& e = GetParam();
    const std::vector<ReferenceCase> cases = numericReferenceCases();
    ASSERT_EQ(cases.size(), 336u);
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.description + " " + c.input);
        const std::string want = std::string(e.wordText) + c.output;
        // An attribute's value, as every reader of a page's tags takes it.
        const myglobal::PageText page =
            myglobal::MG_PageText(meta(e) + "<a title=\"" + e.word + c.input + "\">x</a>");
        HtmlTags tags(page.text);
        std::optional<HtmlTags::Tag> tag;
        while ((tag = tags.Next()) && tag->name != "a") {
        }
        ASSERT_TRUE(tag);
        ASSERT_TRUE(tag->Find("title"));
        EXPECT_EQ(tags.Value(*tag->Find("title")), want);
        // Text: a textarea's content, as the form sender reads it.
        const myglobal::PageText form = myglobal::MG_PageText(
            meta(e) + "<form><textarea name=t>" + e.word + c.input + "</textarea></form>");
        const std::optional<forms::ParsedForm> parsed = forms::ParseForm(form.text);
        ASSERT_TRUE(parsed);
        ASSERT_EQ(parsed->rows.size(), 1u);
        EXPECT_EQ(parsed->rows[0].value, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, ReferencesInEveryEncodingsText, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace references_in_page_text
