// The one decoder of character references, in running text and in attribute
// values, against what HTML makes of each reference.
#include "common/HtmlEntities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ReferenceRow {
    const char* name;
    std::string raw;
    std::string inText;
    std::string inAttribute;
};

const std::string kReplacement = "\xEF\xBF\xBD";

const ReferenceRow kReferenceRows[] = {
    {"NamedWithSemicolon", "&amp;&lt;&gt;&quot;&apos;", "&<>\"'", "&<>\"'"},
    {"NumericWithoutSemicolon", "a=1&#38b=2", "a=1&b=2", "a=1&b=2"},
    {"HexWithoutSemicolon", "&#x41B", "\xD0\x9B", "\xD0\x9B"},
    {"OldNameWithoutSemicolon", "&lt &amp &copy", "< & \xC2\xA9", "< & \xC2\xA9"},
    {"CapitalisedOldNames", "&AMP;&LT &COPY;", "&< \xC2\xA9", "&< \xC2\xA9"},
    {"OldNameBeforeEquals", "?a=1&copy=2", "?a=1\xC2\xA9=2", "?a=1&copy=2"},
    {"OldNameBeforeLetter", "&copy2 &ampx",
     "\xC2\xA9"
     "2 &x",
     "&copy2 &ampx"},
    {"OldNameStartsALongerWord", "&notit;", "\xC2\xACit;", "&notit;"},
    {"NewNameNeedsItsSemicolon", "&hellip &hellip;", "&hellip \xE2\x80\xA6",
     "&hellip \xE2\x80\xA6"},
    {"NulIsReplaced", "&#0;", kReplacement, kReplacement},
    {"PastUnicodeIsReplaced", "&#x110000;&#99999999999999999999;", kReplacement + kReplacement,
     kReplacement + kReplacement},
    {"SurrogateIsReplaced", "&#xD800;", kReplacement, kReplacement},
    {"Windows1252Remap", "&#128;&#x99;&#x81;", "\xE2\x82\xAC\xE2\x84\xA2\xC2\x81",
     "\xE2\x82\xAC\xE2\x84\xA2\xC2\x81"},
    {"DigitsMissing", "&#; &#x; &#xg", "&#; &#x; &#xg", "&#; &#x; &#xg"},
    {"UnknownNames", "&nosuch; &Amp; & &&", "&nosuch; &Amp; & &&", "&nosuch; &Amp; & &&"},
    {"DecodedOnce", "&amp;amp;", "&amp;", "&amp;"},
};

class ReferenceDecoding : public testing::TestWithParam<ReferenceRow> {};

TEST_P(ReferenceDecoding, InRunningText) {
    EXPECT_EQ(URIed::HtmlText(GetParam().raw), GetParam().inText);
}

TEST_P(ReferenceDecoding, InAnAttributeValue) {
    EXPECT_EQ(URIed::HtmlAttributeText(GetParam().raw), GetParam().inAttribute);
}

INSTANTIATE_TEST_SUITE_P(HtmlEntities, ReferenceDecoding, testing::ValuesIn(kReferenceRows),
                         [](const testing::TestParamInfo<ReferenceRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
