#include "net/RedirectResolver.h"
#include "net/URLListup.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ResolveCase {
    const char* name;
    const char* value;
    const char* base;
    bool secure;
    const char* target;
};
void PrintTo(const ResolveCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr const char* kPage = "http://host/dir/sub/page.html";

const ResolveCase kResolve[] = {
    {"DotSlash", "./a.zip", kPage, false, "http://host/dir/sub/a.zip"},
    {"OneUp", "../a.zip", kPage, false, "http://host/dir/a.zip"},
    {"TwoUp", "../../a.zip", kPage, false, "http://host/a.zip"},
    {"FromRoot", "/a.zip", kPage, false, "http://host/a.zip"},
    {"Relative", "a.zip", kPage, false, "http://host/dir/sub/a.zip"},
    {"AbsoluteAnyLetterCase", "HTTPS://other/a.zip", kPage, false, "HTTPS://other/a.zip"},
    {"Ftp", "ftp://f/a.zip", kPage, false, "ftp://f/a.zip"},
    {"SecureConnectionGivesHttps", "a.zip", kPage, true, "https://host/dir/sub/a.zip"},
    {"HostWithPortAndCredentials", "/x", "http://u:p@host:8080/d/p", false,
     "http://u:p@host:8080/x"},
    // The base's query is no folder.
    {"QueryOfTheBase", "x", "http://host/cgi?u=a/b", false, "http://host/x"},
    // Only leading steps climb, and never above the host.
    {"StepInsideTheValue", "../a/../b", kPage, false, "http://host/dir/a/../b"},
    {"ClimbAboveTheHost", "../../../../a", kPage, false, "http://host/a"},
    {"BaseWithoutPath", "a.zip", "http://host", false, "http://host/a.zip"},
    {"DotName", ".hidden", kPage, false, "http://host/dir/sub/.hidden"},
    {"Empty", "", kPage, false, "http://host/dir/sub/"},
};

class RedirectResolverCases : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(RedirectResolverCases, ResolvesAgainstTheRedirectedAddress) {
    const ResolveCase& c = GetParam();
    EXPECT_EQ(RedirectResolver::Resolve(c.value, c.base, c.secure), c.target);
}

INSTANTIATE_TEST_SUITE_P(Values, RedirectResolverCases, ::testing::ValuesIn(kResolve),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(URLListup, FirstAddressEndsAtItsEndBytes) {
    EXPECT_EQ(URLListup::First("see http://h/a?q=1 now"), "http://h/a?q=1");
    EXPECT_EQ(URLListup::First("xhttp://h/a"), "http://h/a");
    EXPECT_EQ(URLListup::First("HTTP://h/a"), "");
    EXPECT_EQ(URLListup::First("end http://"), "http://");
    for (const std::string stop : {"\t", "\"", "'", ",", ")", "<", "\xE3\x81\x82"})
        EXPECT_EQ(URLListup::First("http://h/a" + stop + "b"), "http://h/a") << stop;
    EXPECT_EQ(URLListup::First("http://h/a#b&c"), "http://h/a#b&c");
}

TEST(URLListup, AddressFormWithAndWithoutTheSchemeTest) {
    EXPECT_EQ(URLListup::Address("http://h/a?q=1 x", false), "http://h/a");
    EXPECT_EQ(URLListup::Address("http://h/a?q=1 x", true), "http://h/a?q=1 x");
    EXPECT_EQ(URLListup::Address("HTTP://H/A", true), "HTTP://H/A");
    EXPECT_EQ(URLListup::Address("HTTP://H/A", false), "");
    EXPECT_EQ(URLListup::Address("https://h/a?q", true), "https://h/a?q");
    EXPECT_EQ(URLListup::Address("https://h/a?q", false), "");
}

TEST(URLListup, MetaTargets) {
    const std::string page = "<head><meta charset=\"utf-8\">"
                             "<link href=\"http://h/style.css\">"
                             "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=HTTP://h/Next.html\">";
    EXPECT_EQ(URLListup::MetaTarget(page), "http://h/style.css");
    EXPECT_EQ(URLListup::MetaTarget("<META content=\"5;URL=HTTP://h/Next.html\">"),
              "http://h/Next.html");
    EXPECT_EQ(URLListup::MetaTarget("<meta content=\"0;url=next.html\">"), "");

    const std::string base = "http://h/d/p.html";
    auto meta = [&](const std::string& content) {
        return URLListup::MetaTargetResolved(
            "<meta http-equiv=\"refresh\" content=\"" + content + "\">", base, false);
    };
    EXPECT_EQ(meta("0;URL=next.html"), "http://h/d/next.html");
    EXPECT_EQ(meta("0;URL=../up.html"), "http://h/up.html");
    EXPECT_EQ(meta("0;URL=/top.html"), "http://h/top.html");
    EXPECT_EQ(URLListup::MetaTargetResolved("<html></html>", base, false), "http://h/d/");
}

} // namespace
