/*
 * Checks the picture name for the default browser numbers 0 to 8, and that -1 and 9, just outside
 * that range, give an empty name.
 */
#include "common/BrowserIcon.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(BrowserIcon, PictureByDefaultBrowser) {
    const std::pair<int, const char*> cases[] = {
        {0, "SF.pct"}, {1, "IE.pct"}, {2, "CM.pct"}, {3, "MZ.pct"}, {4, "OW.pct"}, {5, "IC.pct"},
        {6, "OP.pct"}, {7, "NN.pct"}, {8, "FF.pct"}, {-1, ""},      {9, ""}};
    for (auto [browser, picture] : cases)
        EXPECT_EQ(BrowserIcon::PictureFor(browser), picture) << browser;
}

} // namespace
