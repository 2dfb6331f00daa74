#include "common/URLPassword.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PasswordCase {
    const char* name;
    std::string url;
    std::string kept;     // the URL as a file keeps it
    std::string password; // what the store keeps
};

const PasswordCase kCases[] = {
    {"Ftp", "ftp://user:pa55@127.0.0.1:21/f.bin", "ftp://user@127.0.0.1:21/f.bin", "pa55"},
    {"ColonAndAtInThePassword", "http://me:a:b@c@h/x", "http://me@h/x", "a:b@c"},
    {"AtInTheUserName", "http://a@b:pw@h/", "http://a@b@h/", "pw"},
    {"EmptyUserName", "https://:pw@h/", "https://@h/", "pw"},
    {"IPv6Host", "http://u:pw@[::1]:8080/", "http://u@[::1]:8080/", "pw"},
    {"NoPath", "http://u:pw@h", "http://u@h", "pw"},
    {"PercentEncodedKeptAsWritten", "ftp://u:p%40ss@h/", "ftp://u@h/", "p%40ss"},
    {"UserOnly", "http://u@h/", "http://u@h/", ""},
    {"EmptyPassword", "http://u:@h/", "http://u:@h/", ""},
    {"AtInThePath", "http://h/a:b@c", "http://h/a:b@c", ""},
    {"AtInTheQuery", "http://h?to=u:p@x", "http://h?to=u:p@x", ""},
    {"NoScheme", "u:p@h/x", "u:p@h/x", ""},
    {"NotAURL", "[ User Setting ]", "[ User Setting ]", ""},
};

class URLPasswordTable : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(URLPasswordTable, IsTakenAndPutBackExactly) {
    const PasswordCase& c = GetParam();
    const URLPassword::Parts parts = URLPassword::Take(c.url);
    EXPECT_EQ(parts.url, c.kept);
    EXPECT_EQ(parts.password, c.password);
    if (!c.password.empty()) {
        EXPECT_TRUE(URLPassword::AwaitsPassword(parts.url));
        EXPECT_EQ(URLPassword::PutBack(parts.url, parts.password), c.url);
        EXPECT_EQ(URLPassword::PutBack(c.url, "other"), c.url)
            << "a password already there is never replaced";
    }
}

TEST_P(URLPasswordTable, IsShownMaskedAndComesBackFromTheMask) {
    const PasswordCase& c = GetParam();
    const std::string shown = URLPassword::Masked(c.url);
    if (c.password.empty()) {
        EXPECT_EQ(shown, c.url);
    } else {
        EXPECT_EQ(shown, URLPassword::PutBack(c.kept, URLPassword::kMask));
        EXPECT_EQ(shown.find(c.password), std::string::npos) << shown;
    }
    EXPECT_EQ(URLPassword::Unmasked(shown, c.url), c.url);
}

TEST(URLPassword, AnEditOfTheShownURLKeepsThePasswordOnlyBehindTheMask) {
    const std::string typed = "http://u:pw@h/a";
    const std::string mask(URLPassword::kMask);
    EXPECT_EQ(URLPassword::Unmasked("http://u:" + mask + "@h/b", typed), "http://u:pw@h/b");
    EXPECT_EQ(URLPassword::Unmasked("http://u:new@h/a", typed), "http://u:new@h/a");
    EXPECT_EQ(URLPassword::Unmasked("http://h/a", typed), "http://h/a");
    EXPECT_EQ(URLPassword::Unmasked("http://u:" + mask + "@h/a", "http://h/a"),
              "http://u:" + mask + "@h/a")
        << "no password to put back";
}

TEST(URLPassword, GoesOnlyWhereAUserAwaitsIt) {
    EXPECT_EQ(URLPassword::PutBack("http://u@h/", "pw"), "http://u:pw@h/");
    EXPECT_EQ(URLPassword::PutBack("http://h/", "pw"), "http://h/");
    EXPECT_EQ(URLPassword::PutBack("http://u@h/", ""), "http://u@h/");
}

// A copy of part of the shown URL "http://u:********@h/a": which bytes, and
// what the clipboard gets for them.
struct CopyCase {
    const char* name;
    std::size_t from;
    std::size_t to;
    std::string copied;
};

// "http://u:" is 9 bytes, the mask 8, "@h/a" 4.
const CopyCase kCopies[] = {
    {"TheWholeURL", 0, 21, "http://u:pw@h/a"},
    {"JustTheMask", 9, 17, "pw"},
    {"FromTheUserName", 7, 18, "u:pw@"},
    {"FromTheMaskOn", 9, 21, "pw@h/a"},
    {"PartOfTheMask", 10, 14, "****"},
    {"AllButTheMasksLastStar", 0, 16, "http://u:*******"},
    {"BeforeTheMask", 0, 9, "http://u:"},
    {"AfterTheMask", 17, 21, "@h/a"},
    {"NothingSelected", 12, 12, ""},
    {"PastTheEnd", 17, 99, "@h/a"},
};

class URLPasswordCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(URLPasswordCopy, GivesThePasswordWhereTheWholeMaskIsCopied) {
    const CopyCase& c = GetParam();
    const std::string shown = "http://u:" + std::string(URLPassword::kMask) + "@h/a";
    ASSERT_EQ(shown.size(), 21u);
    EXPECT_EQ(URLPassword::Copied(shown, "http://u:pw@h/a", c.from, c.to), c.copied);
}

INSTANTIATE_TEST_SUITE_P(Common, URLPasswordCopy, ::testing::ValuesIn(kCopies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(URLPassword, ACopyGivesWhatTheFieldStandsFor) {
    const std::string mask(URLPassword::kMask);
    // A password typed over the mask is copied as it is shown.
    EXPECT_EQ(URLPassword::Copied("http://u:new@h/a", "http://u:pw@h/a", 0, 16),
              "http://u:new@h/a");
    // No password behind the mask: the stars are what the user wrote.
    EXPECT_EQ(URLPassword::Copied("http://u:" + mask + "@h/a", "http://h/a", 0, 21),
              "http://u:" + mask + "@h/a");
    // The mask moved by an edit before it still stands for the password.
    EXPECT_EQ(URLPassword::Copied("https://u:" + mask + "@h/a", "http://u:pw@h/a", 0, 22),
              "https://u:pw@h/a");
}

INSTANTIATE_TEST_SUITE_P(Common, URLPasswordTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
