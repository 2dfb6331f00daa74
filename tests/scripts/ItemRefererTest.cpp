/*
 * Checks the referer ItemReferer::For gives for an item: its folder without credentials for
 * "Server", none for an empty setting, a fixed address unchanged.
 */
#include "scripts/ItemReferer.h"

#include <gtest/gtest.h>

namespace {

TEST(ItemReferer, TheRefererOfAURLWithCredentialsLeavesThemOut) {
    EXPECT_EQ(ItemReferer::For("Server", "http://user:pw@example.com/a/b.jpg"),
              "http://example.com/a/");
    EXPECT_EQ(ItemReferer::For("Server", "http://example.com/a/"), "http://example.com/a/");
    EXPECT_EQ(ItemReferer::For("", "http://h/a/b.jpg"), "");
    EXPECT_EQ(ItemReferer::For("http://fixed/", "http://h/a/b.jpg"), "http://fixed/");
}

} // namespace
