#include "transfer/CurlURL.h"

#include <gtest/gtest.h>

namespace {

struct CredentialRow {
    const char* name;
    const char* url;
    bool found;
    const char* id;
    const char* pass;
    const char* rest;
};

void PrintTo(const CredentialRow& row, std::ostream* os) {
    *os << row.name;
}

const CredentialRow kCredentials[] = {
    {"UserAndPassword", "http://user:pw@host/path/f.zip", true, "user", "pw",
     "http://host/path/f.zip"},
    {"UserWithoutPassword", "http://user@host/x", true, "user", "", "http://host/x"},
    {"AtSignOnlyInThePath", "http://host/a@b", false, "", "", "http://host/a@b"},
    {"AtSignInThePathKept", "http://u:p@host/a@b", true, "u", "p", "http://host/a@b"},
    {"EmptyUserInformation", "http://@host/x", false, "", "", "http://@host/x"},
    {"SchemeInCapitals", "HTTP://u:p@host/x", true, "u", "p", "http://host/x"},
    {"HttpsAndFtp", "https://u:p@host/x", true, "u", "p", "https://host/x"},
    {"Ftp", "ftp://u:p@ftp.example/f", true, "u", "p", "ftp://ftp.example/f"},
    {"AtSignInTheQueryNeverMovesTheHost", "http://site?r=a@evil.example/x", false, "", "",
     "http://site?r=a@evil.example/x"},
    {"AtSignInTheFragmentNeverMovesTheHost", "http://site#x@evil.example", false, "", "",
     "http://site#x@evil.example"},
    {"PasswordHoldingColons", "http://u:p:q@host/", true, "u", "p:q", "http://host/"},
    {"PercentEncodedInformation", "http://u%40x:p%3Aw%25@host/", true, "u@x", "p:w%",
     "http://host/"},
    {"HostAfterTheLastAtSign", "https://a@b@host/", true, "a@b", "", "https://host/"},
    {"OtherScheme", "mailto:x@y", false, "", "", "mailto:x@y"},
    // A backslash ends the host of an http or https URL, as the fetch reads
    // it: what stands before it is the host, no user information.
    {"BackslashEndsTheHost", "http://evil\\@good/f.zip", false, "", "", "http://evil\\@good/f.zip"},
    {"UserBeforeABackslash", "https://u:p@host\\@good/f.zip", true, "u", "p",
     "https://host/@good/f.zip"},
};

class CurlURLCredentials : public ::testing::TestWithParam<CredentialRow> {};

TEST_P(CurlURLCredentials, AreTakenOutOfTheHostPartOnly) {
    const CredentialRow& row = GetParam();
    const CurlURL::Credentials c = CurlURL::TakeCredentials(row.url);
    EXPECT_EQ(c.found, row.found);
    EXPECT_EQ(c.id, row.id);
    EXPECT_EQ(c.pass, row.pass);
    EXPECT_EQ(c.url, row.rest);
}

INSTANTIATE_TEST_SUITE_P(Table, CurlURLCredentials, ::testing::ValuesIn(kCredentials),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CurlURL, APortPast65535IsNoPort) {
    for (const char* good : {"http://h/a", "http://h:8080/a", "https://u:p@h:443/", "http://h:/a",
                             "http://[::1]/a", "http://[::1]:81/a", "http://h/a:99999999999"})
        EXPECT_TRUE(CurlURL::PortUsable(good)) << good;
    for (const char* bad : {"http://h:99999999999/a", "http://h:1e400/a", "http://h:65536",
                            "http://u:p@h:0/", "http://[::1]:70000/a", "http://h:80x?q"})
        EXPECT_FALSE(CurlURL::PortUsable(bad)) << bad;
}

TEST(CurlURL, LastPartAndOrigin) {
    EXPECT_EQ(CurlURL::LastPart("http://h/a/b.zip?x=1"), "b.zip?x=1");
    EXPECT_EQ(CurlURL::LastPart("http://h/a/"), "");
    EXPECT_EQ(CurlURL::LastPart("http://host"), "host");
    EXPECT_EQ(CurlURL::LastPart("http://h/dl.cgi?name=x.zip#top"), "dl.cgi?name=x.zip");
    EXPECT_EQ(CurlURL::LastPart("http://h/dir/#top"), "");
    EXPECT_EQ(CurlURL::LastPart("http://h:8080?q=1"), "?q=1");
    EXPECT_EQ(CurlURL::LastPart("http://[::1]:8080/f.bin"), "f.bin");
    EXPECT_EQ(CurlURL::LastPart("plain"), "plain");
    EXPECT_EQ(CurlURL::LastPart("http://h/a\\b.zip"), "b.zip");
    EXPECT_EQ(CurlURL::LastPart("http://evil\\@good"), "@good");

    EXPECT_EQ(CurlURL::Origin("http://H.example:8080/a"), "http://h.example:8080");
    EXPECT_EQ(CurlURL::Origin("http://h.example/a"), "http://h.example:80");
    EXPECT_EQ(CurlURL::Origin("HTTPS://h.example?q"), "https://h.example:443");
    EXPECT_EQ(CurlURL::Origin("http://u:p@h.example/"), "http://h.example:80");
    // One origin whether the host is written as given or in its IDNA form.
    EXPECT_EQ(CurlURL::Origin("http://\xE4\xBE\x8B.test/a"), "http://xn--fsq.test:80");
    EXPECT_EQ(CurlURL::Origin("http://XN--FSQ.test/a"), "http://xn--fsq.test:80");
    EXPECT_EQ(CurlURL::Origin("ftp://h.example/f"), "ftp://h.example:21");
    EXPECT_EQ(CurlURL::Origin("http://[::1]/x"), "http://[::1]:80");
    EXPECT_EQ(CurlURL::Origin("no scheme"), "");
    EXPECT_EQ(CurlURL::Origin("http://evil\\@good/a"), "http://evil:80");
    EXPECT_NE(CurlURL::Origin("https://h/"), CurlURL::Origin("http://h/"));
}

} // namespace
