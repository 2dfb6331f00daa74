// The one decoder of character references, in running text and in attribute
// values, against what HTML makes of each reference.
#include "common/HtmlEntities.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// One input with its two expected readings in UTF-8. They differ only for old names written
// without a semicolon. The name field becomes part of the test's name, so it must be unique and
// hold only letters, digits or underscores.
struct ReferenceRow {
    const char* name;
    std::string raw;
    std::string inText;
    std::string inAttribute;
};

// U+FFFD in UTF-8, expected for numbers that name no usable character: zero, surrogates and
// anything past 0x10FFFF.
const std::string kReplacement = "\xEF\xBF\xBD";

// Some expected strings are split in two because a hex escape swallows every hex digit after it:
// "\xA9" followed directly by "2", or "\xB8" by "f", would be read as one longer escape. In the
// Windows-1252 row, 128 becomes U+20AC and 0x99 becomes U+2122, while 0x81 has no replacement and
// stays U+0081.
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
    // Names of HTML's table past HTML 4: the ASCII signs a URL is written
    // with, and longer names that begin with an old one.
    {"AsciiSignsOfALink", "&lbrack;&rbrack;&lbrace;&rbrace;&vert;&VerticalLine;&midast;", "[]{}||*",
     "[]{}||*"},
    {"MoreAsciiSigns", "a&UnderBar;b&DiacriticalGrave;", "a_b`", "a_b`"},
    {"LongerNameThanAnOldOne", "&centerdot;&copysr;&notinva;", "\xC2\xB7\xE2\x84\x97\xE2\x88\x89",
     "\xC2\xB7\xE2\x84\x97\xE2\x88\x89"},
    {"AngleBrackets", "&lang;&rang;", "\xE2\x9F\xA8\xE2\x9F\xA9", "\xE2\x9F\xA8\xE2\x9F\xA9"},
    {"TwoCharacters", "&NotEqualTilde;&fjlig;",
     "\xE2\x89\x82\xCC\xB8"
     "fj",
     "\xE2\x89\x82\xCC\xB8"
     "fj"},
    {"UnknownNameAfterAnOldOne", "&notinvz;", "\xC2\xACinvz;", "&notinvz;"},
};

// Holds no state. Each row runs once through both TEST_P bodies below, so a failure names the row
// and the context.
class ReferenceDecoding : public testing::TestWithParam<ReferenceRow> {};

TEST_P(ReferenceDecoding, InRunningText) {
    EXPECT_EQ(URIed::HtmlText(GetParam().raw), GetParam().inText);
}

TEST_P(ReferenceDecoding, InAnAttributeValue) {
    EXPECT_EQ(URIed::HtmlAttributeText(GetParam().raw), GetParam().inAttribute);
}

// The lambda names each instance after its row instead of its index, as in
// HtmlEntities/ReferenceDecoding.InRunningText/DecodedOnce.
INSTANTIATE_TEST_SUITE_P(HtmlEntities, ReferenceDecoding, testing::ValuesIn(kReferenceRows),
                         [](const testing::TestParamInfo<ReferenceRow>& info) {
                             return std::string(info.param.name);
                         });

// A file that cannot be opened gives a null document, whose object is empty. Callers therefore
// check the number of entries before looping, or a lost data file would pass as a test with
// nothing to check.
QJsonDocument readHtmlData(const char* name) {
    QFile f(QString(BM_TEST_DATA_DIR) + "/html/" + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll());
}

// QString holds UTF-16 and toStdString gives UTF-8, the encoding in which the decoder's results
// are compared.
std::string entityText(const QString& s) {
    return s.toStdString();
}

// Every name of HTML's table (entities.json) read in running text and in
// an attribute value: with its ";" each is its characters; a name the
// table also has without its ";" is read so without it too, except in an
// attribute before "=" or a letter; a name only the ";" makes is read
// without it as the longest old name it begins with, or kept.
TEST(HtmlEntitiesTable, EveryNameReadsAsHtmlReadsIt) {
    const QJsonObject table = readHtmlData("entities.json").object();
    ASSERT_EQ(table.size(), 2231);
    // Holds the keys with their leading "&", such as "&copy", so they compare directly with the
    // start of a reference.
    std::set<std::string> withoutSemicolon;
    for (auto it = table.begin(); it != table.end(); ++it)
        if (!it.key().endsWith(';'))
            withoutSemicolon.insert(entityText(it.key()));
    // Finds the longest old name at the start of a reference by cutting one character at a time
    // from the end. For "&notin" it tries "&notin", then "&noti", then returns "&not". It stops
    // before a lone "&", and an empty result means no old name fits.
    const auto oldPrefix = [&](const std::string& reference) -> std::string {
        for (std::size_t n = reference.size(); n > 1; --n)
            if (withoutSemicolon.count(reference.substr(0, n)))
                return reference.substr(0, n);
        return {};
    };
    int checked = 0;
    for (auto it = table.begin(); it != table.end(); ++it) {
        const std::string name = entityText(it.key());
        // May hold more than one code point, so it is compared as a whole string.
        const std::string characters =
            entityText(it.value().toObject().value("characters").toString());
        SCOPED_TRACE(name);
        EXPECT_EQ(URIed::HtmlText(name), characters);
        EXPECT_EQ(URIed::HtmlAttributeText(name), characters);
        // A following letter must not disturb the reading in running text: "&copyx" is the sign
        // and then "x", just as "&copy;x" is.
        EXPECT_EQ(URIed::HtmlText(name + "x"), characters + "x");
        // Old names only. In an attribute "=" or a letter after the name leaves it undecoded,
        // which protects a query such as "?a=1&copy=2", while "/" does not hold it back.
        if (name.back() != ';') {
            EXPECT_EQ(URIed::HtmlAttributeText(name + "="), name + "=");
            EXPECT_EQ(URIed::HtmlAttributeText(name + "x"), name + "x");
            EXPECT_EQ(URIed::HtmlAttributeText(name + "/"), characters + "/");
        } else if (!withoutSemicolon.count(name.substr(0, name.size() - 1))) {
            // Reached only by names that need their semicolon; "&amp;" is passed over because
            // "&amp" is in the table itself. For "&notin;" the bare form is "&notin", the prefix
            // "&not" and the rest "in", so running text gives the not sign followed by "in".
            // "&hellip" begins with no old name and stays as written.
            const std::string bare = name.substr(0, name.size() - 1);
            const std::string prefix = oldPrefix(bare);
            const std::string rest = bare.substr(prefix.size());
            const std::string inText = prefix.empty()
                                           ? bare
                                           : entityText(table.value(QString::fromStdString(prefix))
                                                            .toObject()
                                                            .value("characters")
                                                            .toString()) +
                                                 rest;
            EXPECT_EQ(URIed::HtmlText(bare), inText);
            // When an old name is followed by more of the word, an attribute keeps the whole
            // reference, so "&notin" stays "&notin". Without a prefix, inText is already the bare
            // name.
            const bool kept = !prefix.empty() && !rest.empty();
            EXPECT_EQ(URIed::HtmlAttributeText(bare), kept ? bare : inText);
        }
        ++checked;
    }
    EXPECT_EQ(checked, 2231);
}

// The html5lib tokenizer's cases of references (entities.test): in running
// text, or in the value of an attribute of a tag.
TEST(HtmlEntitiesTable, TheTokenizersCases) {
    const QJsonArray cases = readHtmlData("entities.test").object().value("tests").toArray();
    // Guards against an empty array, with which the loop below would check nothing.
    ASSERT_GT(cases.size(), 60);
    for (const QJsonValue& value : cases) {
        const QJsonObject row = value.toObject();
        const std::string input = entityText(row.value("input").toString());
        SCOPED_TRACE(entityText(row.value("description").toString()));
        std::string expected;
        const QJsonArray output = row.value("output").toArray();
        // These inputs are a whole tag, while the decoder takes only the value. The six characters
        // of the opening and the two of the closing "'>" are cut off: "<h a='&amp;'>" has 13
        // characters, and substr(6, 5) leaves "&amp;". The expected value sits in the attribute
        // object, the third element of the first token.
        if (input.rfind("<h a='", 0) == 0) {
            expected = entityText(output.at(0).toArray().at(2).toObject().value("a").toString());
            EXPECT_EQ(URIed::HtmlAttributeText(input.substr(6, input.size() - 8)), expected);
        } else {
            // Running text may come out as several tokens. Only the text of the Character ones is
            // joined; any other entry is skipped.
            for (const QJsonValue& token : output)
                if (token.isArray() && token.toArray().at(0).toString() == "Character")
                    expected += entityText(token.toArray().at(1).toString());
            EXPECT_EQ(URIed::HtmlText(input), expected);
        }
    }
}

} // namespace
