#include "common/URIed.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct TextCase {
    const char* name;
    std::string in;
    std::string want;
};

std::string caseName(const testing::TestParamInfo<TextCase>& info) {
    return info.param.name;
}

struct EncodeCase {
    const char* name;
    int setting;
    std::string url;
    std::string want;
};

const EncodeCase kRequestTargets[] = {
    {"OffLeavesAll", 0, "/a b/~x", "/a b/~x"},
    {"SpacesOnly", 1, "a b  c", "a%20b%20%20c"},
    {"SpacesOnlyLeavesTildeAndNonAscii", 1, "/~x/\xC3\xA9 y", "/~x/\xC3\xA9%20y"},
    {"FullLeavesASafeUrl", 2, "/dir/a%20b.html", "/dir/a%20b.html"},
    {"FullEncodesThePathOnly", 2, "/a b?q=1 2&x", "/a%20b?q=1 2&x"},
    {"FullTakesTheEncodingPathForAQuery", 2, "/a/b?x=1", "/a/b?x=1"},
    {"FullKeepsSchemeHostAndPortOfAProxyTarget", 2, "http://host:8080/a b/~u/",
     "http://host:8080/a%20b/%7Eu/"},
    {"FullKeepsAnIpv6Host", 2, "https://[::1]:8443/a b", "https://[::1]:8443/a%20b"},
    {"UnknownSettingLeavesAll", 7, "/a b", "/a b"},
};

class RequestTargetTable : public testing::TestWithParam<EncodeCase> {};

TEST_P(RequestTargetTable, EncodesAsTheSettingSays) {
    bm::test::ScopedPref pref;
    pref->URLEncodeCheck = GetParam().setting;
    EXPECT_EQ(URIed::MG_URLEncode(GetParam().url), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(URIed, RequestTargetTable, testing::ValuesIn(kRequestTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// The host of a whole URL in its IDNA form and in lower case, as browsers
// send it; nothing else of the URL changes.
const TextCase kAceURLs[] = {
    {"HostBeyondAscii", "http://\xE4\xBE\x8B.test/\xE6\x97\xA5 x?q=\xE4\xBE\x8B",
     "http://xn--fsq.test/\xE6\x97\xA5 x?q=\xE4\xBE\x8B"},
    {"WithUserPortAndQuery",
     "https://u:p@B\xC3\xBC"
     "cher.test:8443?x",
     "https://u:p@xn--bcher-kva.test:8443?x"},
    {"AsciiHostInLowerCase", "http://Host.test:80/a", "http://host.test:80/a"},
    {"Ipv6Unchanged", "http://[::1]:8080/\xE4\xBE\x8B", "http://[::1]:8080/\xE4\xBE\x8B"},
    {"APathIsNoURL", "/a?u=http://\xE4\xBE\x8B.test/", "/a?u=http://\xE4\xBE\x8B.test/"},
};

class AceURLTable : public testing::TestWithParam<TextCase> {};

TEST_P(AceURLTable, GivesTheHostInItsIdnaForm) {
    EXPECT_EQ(URIed::AceURL(GetParam().in), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(URIed, AceURLTable, testing::ValuesIn(kAceURLs), caseName);

const TextCase kPathEncodings[] = {
    {"QueryKeptEmptyFieldDroppedSecondFragmentLost", "/a b/~x?q=1 2??r#f#g",
     "/a%20b/%7Ex?q=1 2?r#f"},
    {"EmptyQueryKeepsItsMark", "/a b?", "/a%20b?"},
    {"EmptyFragmentLosesItsMark", "/a b#", "/a%20b"},
    {"LeadingEmptyQueryField", "/a b??x", "/a%20b?x"},
    {"QuestionMarkInFragmentIsNoQuery", "/p q#a?b", "/p%20q#a?b"},
    {"Utf8PathBytes", "/\xE6\x97\xA5\xE6\x9C\xAC x", "/%E6%97%A5%E6%9C%AC%20x"},
    {"UnsafePunctuation", "/a\"b\\c|d^e`f{g}h<i>j", "/a%22b%5Cc%7Cd%5Ee%60f%7Bg%7Dh%3Ci%3Ej"},
    {"EscapesAlreadyThereSurvive", "/a%20b c", "/a%20b%20c"},
    {"SafeUrlUnchanged", "http://h/p%20q", "http://h/p%20q"},
    {"LiteralMarkersComeBackAsSlashAndTilde", "/a***b*7e c", "/a/b%7E%20c"},
};

class PathEncodingTable : public testing::TestWithParam<TextCase> {};

TEST_P(PathEncodingTable, EncodesThePath) {
    EXPECT_EQ(URIed::MG_URLencode_UTF8(GetParam().in), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(URIed, PathEncodingTable, testing::ValuesIn(kPathEncodings), caseName);

TEST(URIed, EncodeCheckAcceptsOnlyTheSafeSet) {
    EXPECT_TRUE(URIed::MP_EncodeCheck(""));
    EXPECT_TRUE(URIed::MP_EncodeCheck("http://User@Host.example/a_b-c.d/%20!$'()*+,:09"));
    EXPECT_TRUE(URIed::MP_EncodeCheck("a\x7F"
                                      "b"));
    for (const char c : std::string(" \"#&;<=>?[\\]^`{|}~\t\x01"))
        EXPECT_FALSE(URIed::MP_EncodeCheck(std::string("a") + c + "b")) << int(c);
    EXPECT_FALSE(URIed::MP_EncodeCheck("/\xC3\xA9"));
}

const TextCase kFormEncodings[] = {
    {"SpacePlusAndTilde", "a b*~", "a+b*%7E"},
    {"SafeSet", "AZaz09*-._", "AZaz09*-._"},
    {"Tab", "\t", "%09"},
    {"ControlByteHasTwoDigits", "\x01", "%01"},
    {"Punctuation", "&=+%/?", "%26%3D%2B%25%2F%3F"},
    {"LatinCodePoint", "\xC3\xA9", "%E9"},
    {"TwoByteCodeHighFirst", "\xE3\x81\x82", "%30%42"},
    {"CodeJustPast0xFF", "\xC4\x80", "%01%00"},
    {"ShiftJisBytesOneEscapeEach", "\x82\xA0", "%82%A0"},
    {"BeyondFfffKeepsFourDigits", "\xF0\x9F\x98\x80", "%1F%60"},
};

class FormEncodingTable : public testing::TestWithParam<TextCase> {};

TEST_P(FormEncodingTable, EncodesEachCharacter) {
    EXPECT_EQ(URIed::URLencode(GetParam().in), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(URIed, FormEncodingTable, testing::ValuesIn(kFormEncodings), caseName);

const TextCase kFormDecodings[] = {
    {"PlusEscapesAndAnEscapedPlus", "a+b%20c%2B", "a b c+"},
    {"NoPercent", "a+b", "a b"},
    {"LonePercentIsNul", "%", std::string(1, '\0')},
    {"TrailingPercentIsNul", "100%", std::string("100") + '\0'},
    {"Letter", "%41", "A"},
    {"OneHexDigitThenOther", "%4x", "\x04"},
    {"NoHexDigit", "%G1x", std::string(1, '\0') + "x"},
    {"DoublePercent", "%%41", std::string(1, '\0') + "A"},
    {"LowerCaseHex", "%e3%81%82", "\xE3\x81\x82"},
    {"TextAroundEscapes", "a%2Fb%3dc", "a/b=c"},
};

class FormDecodingTable : public testing::TestWithParam<TextCase> {};

TEST_P(FormDecodingTable, Decodes) {
    EXPECT_EQ(URIed::MG_URLDecode2(GetParam().in), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(URIed, FormDecodingTable, testing::ValuesIn(kFormDecodings), caseName);

TEST(URIed, FormEncodingRoundTrips) {
    for (const std::string s : {"a b&c=d+e%f", "name=\x7F\x01", "\x82\xA0\x82\xA2"})
        EXPECT_EQ(URIed::MG_URLDecode2(URIed::URLencode(s)), s);
}

TEST(URIed, PercentCodecOfTheScriptInterface) {
    EXPECT_EQ(URIed::MG_URLEncode2("a b/\xC3\xA9~*%-._"), "a%20b%2F%C3%A9~*%25-._");
    EXPECT_EQ(URIed::MG_URLEncode2("q=1&r=2"), "q%3D1%26r%3D2");
    EXPECT_EQ(URIed::MG_URLDecode("%E3%81%82+x%2"), "\xE3\x81\x82+x%2");
    EXPECT_EQ(URIed::MG_URLDecode("%zz%4"), "%zz%4");
    const std::string any = "a b/\xC3\xA9?&=+%";
    EXPECT_EQ(URIed::MG_URLDecode(URIed::MG_URLEncode2(any)), any);
}

const TextCase kEntityDecodings[] = {
    {"Markup", "&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
    {"NamedLatin", "caf&eacute;", "caf\xC3\xA9"},
    {"NamedLongest", "&thetasym;&hellip;", "\xCF\x91\xE2\x80\xA6"},
    {"Numeric", "&#65;&#x42;&#X43;&#0068;", "ABCD"},
    {"NumericBeyondTheBmp", "&#x1F600;", "\xF0\x9F\x98\x80"},
    {"DecodedOnce", "&amp;amp;", "&amp;"},
    {"UnknownNameStays", "&nosuch; &Amp;", "&nosuch; &Amp;"},
    {"OldNamesNeedNoSemicolon", "&amp &lt &AMP;", "& < &"},
    {"NoCharacterIsReplaced", "&#0;&#xD800;&#x110000;&#;&#x;&#12a;",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD&#;&#x;\x0C"
     "a;"},
    {"BareAmpersands", "a & b && c&", "a & b && c&"},
    {"FarSemicolonIsNoReference", "&abcdefghijkl;", "&abcdefghijkl;"},
};

class EntityDecodingTable : public testing::TestWithParam<TextCase> {};

TEST_P(EntityDecodingTable, Decodes) {
    EXPECT_EQ(URIed::MG_DecodeEscapeHTML(GetParam().in), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(URIed, EntityDecodingTable, testing::ValuesIn(kEntityDecodings), caseName);

} // namespace

namespace {

// The one reading of a URL's authority and the parts after it.
struct SplitCase {
    const char* name;
    const char* url;
    const char* userInfo; // nullptr: none
    const char* host;
    const char* port; // nullptr: none written
    const char* path;
    const char* query;
    const char* fragment;
};

const SplitCase kSplits[] = {
    {"Plain", "http://h.test/a/b.zip", nullptr, "h.test", nullptr, "/a/b.zip", "", ""},
    {"PortAndQuery", "http://h.test:8080/a?x=1", nullptr, "h.test", "8080", "/a", "?x=1", ""},
    {"QueryRightAfterThePort", "http://h.test:8080?q=1", nullptr, "h.test", "8080", "", "?q=1", ""},
    {"Fragment", "http://h/dl.cgi?name=x.zip#top", nullptr, "h", nullptr, "/dl.cgi", "?name=x.zip",
     "#top"},
    {"QuestionMarkInTheFragment", "http://h/a#x?y", nullptr, "h", nullptr, "/a", "", "#x?y"},
    {"IPv6", "http://[::1]:8080/f.bin", nullptr, "[::1]", "8080", "/f.bin", "", ""},
    {"IPv6WithoutPort", "http://[2001:db8::1]/f", nullptr, "[2001:db8::1]", nullptr, "/f", "", ""},
    {"IPv6AndUser", "http://u:p@[::1]:81?q#f", "u:p", "[::1]", "81", "", "?q", "#f"},
    {"UserUpToTheLastAt", "http://a@b:c@h.test/x", "a@b:c", "h.test", nullptr, "/x", "", ""},
    {"AtInTheQuery", "http://h.test?r=a@b/x", nullptr, "h.test", nullptr, "", "?r=a@b/x", ""},
    {"EmptyPort", "http://h.test:/a", nullptr, "h.test", "", "/a", "", ""},
};

class SplitURLTable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitURLTable, ReadsTheAuthorityOnce) {
    const SplitCase& c = GetParam();
    const URIed::URLParts p = URIed::SplitURL(c.url);
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(p.hasUserInfo, c.userInfo != nullptr);
    EXPECT_EQ(p.userInfo, c.userInfo ? c.userInfo : "");
    EXPECT_EQ(p.host, c.host);
    EXPECT_EQ(p.hasPort, c.port != nullptr);
    EXPECT_EQ(p.port, c.port ? c.port : "");
    EXPECT_EQ(p.path, c.path);
    EXPECT_EQ(p.query, c.query);
    EXPECT_EQ(p.fragment, c.fragment);
}

INSTANTIATE_TEST_SUITE_P(URIed, SplitURLTable, testing::ValuesIn(kSplits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(URIed, TheAskedForURLHasNoFragmentAndAPath) {
    EXPECT_EQ(URIed::WithoutFragment("http://h/a?b#c"), "http://h/a?b");
    EXPECT_EQ(URIed::WithoutFragment("no url#x"), "no url#x");
    EXPECT_EQ(URIed::PathAndQuery(URIed::SplitURL("http://h:81?q=1#f")), "/?q=1");
    EXPECT_EQ(URIed::ConnectHost("[::1]"), "::1");
    EXPECT_EQ(URIed::ConnectHost("h.test"), "h.test");
    EXPECT_FALSE(URIed::SplitURL("h.test/a").valid);
    EXPECT_EQ(URIed::Origin("http://[::1]:8080/a"), "http://[::1]:8080");
    EXPECT_EQ(URIed::Origin("http://[::1]/a"), "http://[::1]:80");
}

} // namespace
