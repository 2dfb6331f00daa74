#include "multi/MultiPages.h"
#include "multi/MultiLayout.h"
#include "multi/MultiMenuRule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(MultiPages, ProgressPageHeightBySlots) {
    struct Row {
        int maxDownload;
        std::optional<int> height;
    };
    const Row rows[] = {{-1, 220}, {0, 220}, {3, 220}, {4, 263}, {5, 306},
                        {6, 349},  {7, 392}, {8, 435}, {9, 500}, {10, std::nullopt}};
    for (const Row& r : rows)
        EXPECT_EQ(multi::ProgressPageHeight(r.maxDownload), r.height)
            << "p_MaxDownload " << r.maxDownload;
}

TEST(MultiPages, SizeRulesOfEachPage) {
    const multi::PageSize list = multi::SizeOf(multi::ListPage, 9, 900, 400);
    EXPECT_EQ(list.width, 900);
    EXPECT_EQ(list.height, 400);
    EXPECT_EQ(list.minWidth, 455);
    EXPECT_EQ(list.minHeight, 173);
    EXPECT_EQ(list.maxWidth, 32000);
    EXPECT_TRUE(list.recordWidth && list.recordHeight);

    const multi::PageSize progress = multi::SizeOf(multi::ProgressPage, 9, 900, 400);
    EXPECT_FALSE(progress.width);
    EXPECT_EQ(progress.height, 500);
    EXPECT_EQ(progress.minHeight, 500);
    EXPECT_EQ(progress.maxHeight, 500);
    EXPECT_EQ(progress.minWidth, 455);
    EXPECT_TRUE(progress.recordWidth);
    EXPECT_FALSE(progress.recordHeight);

    const multi::PageSize tooMany = multi::SizeOf(multi::ProgressPage, 12, 900, 400);
    EXPECT_FALSE(tooMany.height);
    EXPECT_FALSE(tooMany.minHeight);
    EXPECT_FALSE(tooMany.maxHeight);
    EXPECT_EQ(tooMany.minWidth, 455);

    const multi::PageSize settings = multi::SizeOf(multi::SettingsPage, 9, 900, 400);
    EXPECT_EQ(settings.width, 680);
    EXPECT_EQ(settings.height, 535);
    EXPECT_EQ(settings.minWidth, 680);
    EXPECT_EQ(settings.maxWidth, 680);
    EXPECT_EQ(settings.minHeight, 535);
    EXPECT_EQ(settings.maxHeight, 535);
    EXPECT_FALSE(settings.recordWidth || settings.recordHeight);
}

TEST(MultiPages, BarsParkOffOtherPagesAndComeBack) {
    EXPECT_EQ(multi::ProgressBarShift(multi::ListPage, 13), -1000);
    EXPECT_EQ(multi::ProgressBarShift(multi::SettingsPage, 13), -1000);
    EXPECT_EQ(multi::ProgressBarShift(multi::ListPage, -987), 0);
    EXPECT_EQ(multi::ProgressBarShift(multi::ProgressPage, -987), 1000);
    EXPECT_EQ(multi::ProgressBarShift(multi::ProgressPage, 13), 0);
}

TEST(MultiPages, WhatEachPageShowsAndRecordsOnResize) {
    EXPECT_TRUE(multi::ViewOf(multi::ListPage).listBox);
    EXPECT_FALSE(multi::ViewOf(multi::ProgressPage).listBox);
    EXPECT_TRUE(multi::ViewOf(multi::ProgressPage).startAndCounter);
    EXPECT_FALSE(multi::ViewOf(multi::SettingsPage).startAndCounter);
    EXPECT_TRUE(multi::ViewOf(multi::SettingsPage).presetControls);
    EXPECT_FALSE(multi::ViewOf(multi::ListPage).presetControls);
    EXPECT_TRUE(multi::RecordOnResize(multi::ListPage).height);
    EXPECT_TRUE(multi::RecordOnResize(multi::ProgressPage).width);
    EXPECT_FALSE(multi::RecordOnResize(multi::ProgressPage).height);
    EXPECT_FALSE(multi::RecordOnResize(multi::SettingsPage).width);
}

TEST(MultiMenuRule, EnablingTable) {
    using V = std::vector<std::string>;
    struct Row {
        const char* name;
        multi::MenuState state;
        V enabled;
    };
    const V all{"EditPaste",     "menu_del",    "menu_URLListExport", "menu_All",
                "menu_ItemInfo", "menu_SelDel", "EditCopy",           "menu_urlcopy"};
    const Row rows[] = {
        {"empty list", {true, 0, true, 0, ""}, {"EditPaste"}},
        {"rows, focus in a text field", {true, 3, false, 1, "http://h/a"}, {"EditPaste"}},
        {"rows and focus, no selection",
         {true, 3, true, 0, ""},
         {"EditPaste", "menu_del", "menu_URLListExport", "menu_All"}},
        {"rows, focus and a selection", {true, 3, true, 1, "http://h/a"}, all},
        {"selected row with an empty URL",
         {true, 3, true, 1, ""},
         {"EditPaste", "menu_del", "menu_URLListExport", "menu_All", "menu_ItemInfo",
          "menu_SelDel"}},
        {"not the window of the menu commands", {false, 3, true, 1, "http://h/a"}, {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(multi::EnabledMenuItems(r.state), r.enabled) << r.name;
}

} // namespace
