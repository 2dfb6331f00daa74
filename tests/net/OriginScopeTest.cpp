/*
 * Checks which credentials and cookies may follow a download through redirects. Each test plays a
 * chain of origins into an OriginScope, and order matters: the first CredentialsStay call fixes
 * the origin that later calls are measured against. Cookies noted as set by a response are judged
 * by the URL that set them instead.
 */
#include "net/OriginScope.h"

#include <gtest/gtest.h>

namespace {

const std::string kFirst = OriginScope::Origin(true, "Host.test", 443);

TEST(OriginScope, OwnersCredentialsStayWithTheFirstOrigin) {
    struct Row {
        const char* name;
        std::string next;
        bool stay;
    };
    const Row rows[] = {
        {"same origin, other letter case", OriginScope::Origin(true, "HOST.TEST", 443), true},
        {"other host", OriginScope::Origin(true, "other.test", 443), false},
        {"other port", OriginScope::Origin(true, "host.test", 8443), false},
        {"https to http", OriginScope::Origin(false, "host.test", 443), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A scope remembers the origins it was asked about, so each row needs a fresh one.
        OriginScope scope;
        EXPECT_TRUE(scope.CredentialsStay(kFirst, false));
        EXPECT_EQ(scope.CredentialsStay(row.next, false), row.stay);
    }
}

TEST(OriginScope, CredentialsInAUrlBelongToTheOriginItNames) {
    OriginScope scope;
    const std::string other = OriginScope::Origin(false, "other.test", 80);
    EXPECT_TRUE(scope.CredentialsStay(kFirst, false));
    // The URL brings its own credentials, so they stay despite the new host; from here they belong
    // to other, which is why going back to kFirst is refused next.
    EXPECT_TRUE(scope.CredentialsStay(other, true));
    EXPECT_FALSE(scope.CredentialsStay(kFirst, false));
    scope.Reset();
    EXPECT_TRUE(scope.CredentialsStay(other, false));
}

TEST(OriginScope, OwnersCookiesGoHomeAndSetCookiesWhereTheyApply) {
    OriginScope scope;
    // Called only to record the first origin, the home of the owner's cookies.
    scope.CredentialsStay(kFirst, false);
    const std::string other = OriginScope::Origin(true, "other.test", 443);
    EXPECT_TRUE(scope.CookieGoes("own", kFirst, "https://host.test/a"));
    EXPECT_FALSE(scope.CookieGoes("own", other, "https://other.test/a"));

    scope.NoteSetBy("Sid", "https://other.test/login/", "sid=1; path=/");
    // Noted as "Sid" and asked for as "SID": cookie names match whatever their case.
    EXPECT_TRUE(scope.CookieGoes("SID", other, "https://other.test/x"));
    EXPECT_FALSE(scope.CookieGoes("sid", kFirst, "https://host.test/x"));
    scope.NoteSetBy("sec", "https://other.test/", "sec=1; path=/; secure");
    EXPECT_FALSE(scope.CookieGoes("sec", OriginScope::Origin(false, "other.test", 80),
                                  "http://other.test/x"));
}

// The header set's credential lines, like the owner's cookies, belong to the
// first start's origin, also when a redirect comes back to it.
TEST(OriginScope, OnlyTheFirstOriginIsTheFirstOrigin) {
    OriginScope scope;
    const std::string other = OriginScope::Origin(false, "host.test", 80);
    scope.CredentialsStay(kFirst, false);
    EXPECT_TRUE(scope.AtFirstOrigin());
    scope.CredentialsStay(other, true);
    EXPECT_FALSE(scope.AtFirstOrigin()) << "credentials in the URL change nothing here";
    // AtFirstOrigin takes no argument and answers for the latest CredentialsStay call.
    scope.CredentialsStay(kFirst, false);
    EXPECT_TRUE(scope.AtFirstOrigin());
}

} // namespace
