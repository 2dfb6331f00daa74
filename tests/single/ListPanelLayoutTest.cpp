/*
 * Checks which heights the panel gets when its list is opened or closed, given the current height
 * and the list's height.
 */
#include "single/ListPanelLayout.h"

#include <gtest/gtest.h>

namespace {

struct PanelCase {
    const char* name;
    // The state being switched to, not the one before.
    bool open;
    int currentHeight;
    int listHeight;
    ListPanelLayout::Heights expected;
    int minHeight;
};

// Opening adds the list's height and 55 more: 130 + 154 + 55 = 339, and 130 + 254 + 55 = 439.
// Closing brings both numbers to 130.
const PanelCase kPanels[] = {
    {"OpenFromLayout", true, 130, 154, {339, 32000}, 230},
    {"CloseFromLayout", false, 339, 154, {130, 130}, 130},
    // The list keeps the height the user dragged it to while closed.
    {"ReopenAfterTheUserMadeItTaller", true, 130, 254, {439, 32000}, 230},
    {"CloseFromTaller", false, 439, 254, {130, 130}, 130},
};

class ListPanel : public ::testing::TestWithParam<PanelCase> {};

TEST_P(ListPanel, HeightsAndLimits) {
    const PanelCase& c = GetParam();
    EXPECT_EQ(ListPanelLayout::Toggle(c.open, c.currentHeight, c.listHeight), c.expected);
    EXPECT_EQ(ListPanelLayout::MinHeight(c.open), c.minHeight);
}

INSTANTIATE_TEST_SUITE_P(ListPanelLayout, ListPanel, ::testing::ValuesIn(kPanels),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
