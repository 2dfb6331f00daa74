/*
 * Checks which menu items are enabled for a given window state, comparing lists of names row by
 * row.
 */
#include "single/MenuEnabling.h"

#include <gtest/gtest.h>

namespace {

using Items = std::vector<std::string>;

struct EnableCase {
    const char* name;
    MenuEnabling::State state;
    Items expected;
};

// Defined before kCases, whose initialisers copy it: within a file such objects are initialised in
// order of definition.
const Items kListItems = {"EditPaste", "menu_All", "menu_del", "menu_URLListExport", "menu_SelDel"};

// base is a copy, so the shared list stays as it is. The added names go at the end, and the vector
// comparison in the test makes that order matter.
Items with(Items base, std::initializer_list<const char*> more) {
    for (const char* m : more)
        base.push_back(m);
    return base;
}

const EnableCase kCases[] = {
    {"NotFront", {false, 3, true, 1, "http://h/a"}, {}},
    {"FrontEmptyList", {true, 0, true, 0, ""}, {"EditPaste"}},
    {"FrontRowsWithoutFocus", {true, 3, false, 1, "http://h/a"}, {"EditPaste"}},
    {"FrontFocusNoSelection", {true, 3, true, 0, ""}, kListItems},
    {"FrontFocusSelectedEmptyURL", {true, 3, true, 1, ""}, with(kListItems, {"menu_ItemInfo"})},
    {"FrontFocusSelectedURL",
     {true, 3, true, 2, "http://h/a"},
     with(kListItems, {"menu_ItemInfo", "EditCopy", "menu_urlcopy"})},
};

class Enabling : public ::testing::TestWithParam<EnableCase> {};

TEST_P(Enabling, ItemsEnabled) {
    EXPECT_EQ(MenuEnabling::ItemsToEnable(GetParam().state), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(MenuEnabling, Enabling, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
