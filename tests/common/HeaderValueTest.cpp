/*
 * Runs four filters and one predicate over HTTP header text, each against a table of inputs and
 * exact outputs. One filter treats its input as a single value and deletes break characters. The
 * other three work line by line: they accept CR, LF or CRLF as a line end and join the lines they
 * keep with CRLF, with none after the last. An empty input gives an empty output throughout.
 */
#include "common/HeaderValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Built from a count and a character, because a std::string made from the literal "\0" would stop
// at the terminator and be empty.
const std::string kNul(1, '\0');

// The text after a break is kept and joined on, so "a\r\nSet-Cookie: x=1" becomes one value and
// cannot start a second header line.
TEST(HeaderValue, StripRemovesEveryCrLfAndNul) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"plain value", "plain value"},
        {"", ""},
        {"a\r\nSet-Cookie: x=1", "aSet-Cookie: x=1"},
        {"\r\r\n\n", ""},
        {"a" + kNul + "b", "ab"},
        {"tab\tand space stay", "tab\tand space stay"},
        {"日本語\r\n", "日本語"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(myglobal::StripHeaderBreaks(c.in), c.out);
}

// A line of only spaces and tabs counts as blank. A NUL is dropped without ending the line it
// stands in.
TEST(HeaderValue, CleanLinesKeepsNonBlankLinesJoinedByCrLf) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"X-One: 1", "X-One: 1"},
        {"X-One: 1\r\nX-Two: 2", "X-One: 1\r\nX-Two: 2"},
        {"X-One: 1\nX-Two: 2\rX-Three: 3", "X-One: 1\r\nX-Two: 2\r\nX-Three: 3"},
        {"\r\nX-One: 1\r\n\r\n \t\r\nX-Two: 2\r\n", "X-One: 1\r\nX-Two: 2"},
        {"X-O" + kNul + "ne: 1", "X-One: 1"},
        {"", ""},
        {"\r\n\r\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(myglobal::CleanHeaderLines(c.in), c.out);
}

// Nothing decodes a compressed body, so no request may ask for one.
TEST(HeaderValue, LinesAskingForACompressedBodyAreLeftOut) {
    // The header name must match as a whole, ignoring case and the spaces around it. Only the
    // value identity is kept, and a kept line is not trimmed: "IDENTITY " still ends in its space.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Accept-Encoding: gzip,deflate", ""},
        {"accept-encoding:br", ""},
        {" Accept-Encoding : gzip", ""},
        {"Accept-Encoding: identity", "Accept-Encoding: identity"},
        {"Accept-Encoding: IDENTITY ", "Accept-Encoding: IDENTITY "},
        {"X-Accept-Encoding: gzip", "X-Accept-Encoding: gzip"},
        {"Accept: */*", "Accept: */*"},
        {"X-One: 1\r\nAccept-Encoding: gzip\r\nX-Two: 2", "X-One: 1\r\nX-Two: 2"},
        {"Accept-Encoding: gzip\r\nX-Two: 2", "X-Two: 2"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(myglobal::WithoutEncodedBodyRequests(c.in), c.out) << c.in;
}

// The lines of a header set that carry credentials, which go only to the
// origin a fetch began at.
TEST(HeaderValue, LinesCarryingCredentialsAreKnownByTheirName) {
    // Whole names count here too, so Cookie2 and Set-Cookie stay, and a line without a colon has
    // no name to match.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Authorization: Bearer T", ""},
        {"proxy-authorization:Basic x", ""},
        {" Cookie : a=1", ""},
        {"X-Cookie: a=1", "X-Cookie: a=1"},
        {"Cookie2: a=1", "Cookie2: a=1"},
        {"Set-Cookie: a=1", "Set-Cookie: a=1"},
        {"no colon", "no colon"},
        {"X-One: 1\r\nCookie: a=1\r\nX-Two: 2", "X-One: 1\r\nX-Two: 2"},
        {"X-One: 1\nAuthorization: y\rX-Two: 2", "X-One: 1\r\nX-Two: 2"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(myglobal::WithoutCredentialLines(c.in), c.out) << c.in;
    EXPECT_TRUE(myglobal::CarriesCredentials("COOKIE: a=1"));
    EXPECT_FALSE(myglobal::CarriesCredentials("Accept: */*"));
}

} // namespace
