// The public test data browsers share, on pages in every encoding the
// program reads a page in: the HTML tokenizer's numeric character reference
// tests (html5lib-tests, tests/data/html/numericEntities.test) in an
// attribute and in text, and the URL Standard's percent-encoding cases (WPT,
// tests/data/url/percent-encoding.json) as a link's query. A reference is
// decoded after the page's bytes are, so it reads the same whatever the
// page's encoding; a query goes out in the page's encoding.
#include "common/HtmlTags.h"
#include "common/TextCharset.h"
#include "common/URIed.h"
#include "extract/ExtractRun.h"
#include "extract/LinkExtractor.h"
#include "forms/FormParser.h"
#include "runtime/Text.h"

#include "BrowserTestData.h"
#include "LinkTestWorld.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace references_in_every_encoding {

using namespace bm::test;

// An output a path keeps as written: letters, digits and characters past
// ASCII only (no "/", "?", "#", dots, blanks or controls, which a URL reads
// as more than a character).
bool pathKeepsItAsWritten(const std::string& s) {
    for (const unsigned char c : s)
        if (c < 0x80 &&
            !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

class ReferencesInEveryEncoding : public ::testing::TestWithParam<PageEncoding> {
protected:
    bm::test::LinkTestWorld world;
};

// The link import on a page of links whose paths hold the word and a
// reference: the path asked for is the word and the referenced character in
// UTF-8.
TEST_P(ReferencesInEveryEncoding, NumericReferencesInALinksPath) {
    const PageEncoding& e = GetParam();
    std::string page = meta(e);
    std::vector<std::string> want;
    for (const ReferenceCase& c : numericReferenceCases()) {
        if (!pathKeepsItAsWritten(c.output))
            continue;
        page += std::string("<a href=\"/r/") + e.word + c.input + ".html\">x</a>\n";
        want.push_back("http://h.test/r/" + std::string(e.wordText) + c.output + ".html");
    }
    ASSERT_GT(want.size(), 200u);
    std::vector<std::string> list;
    URLALL::ExtractRun run;
    URLALL::MG_URLlink(page, "http://h.test/p.html", "", list, run, world.store);
    const std::set<std::string> got(list.begin(), list.end());
    for (const std::string& u : want)
        EXPECT_TRUE(got.count(u)) << "not listed: " << u;
}

// Each case of the percent-encoding data, written as a character reference
// in a link's query on a page in each encoding it names: the query goes out
// as a browser sends it.
TEST(PercentEncodingCases, AQueryGoesOutInItsPagesEncoding) {
    bm::test::LinkTestWorld world;
    const QJsonArray cases = readJson("url/percent-encoding.json").array();
    int checked = 0;
    for (const QJsonValue& v : cases) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        std::string references;
        for (const char32_t c : o["input"].toString().toUcs4())
            references += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
        const QJsonObject output = o["output"].toObject();
        for (auto it = output.begin(); it != output.end(); ++it) {
            const std::string charset = it.key().toStdString();
            SCOPED_TRACE(charset + " " + references);
            std::vector<std::string> list;
            URLALL::ExtractRun run;
            world.store.Initialize();
            URLALL::MG_URLlink("<meta charset=\"" + charset + "\"><a href=\"http://h.test/?" +
                                   references + "\">x</a>",
                               "http://h.test/p.html", "", list, run, world.store);
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(rt::EncodeUnsafeBytes(URIed::AceURL(list.front())),
                      "http://h.test/?" + it.value().toString().toStdString());
            ++checked;
        }
    }
    EXPECT_EQ(checked, 4);
}

INSTANTIATE_TEST_SUITE_P(Pages, ReferencesInEveryEncoding, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace references_in_every_encoding
