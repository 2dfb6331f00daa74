#include "items/SheetFill.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;
using Merged = std::map<int, std::string>;

TEST(SheetFillTest, CommonValuesFillTheControlsButNeverThePassword) {
    const Merged merged{{0, "http://h/a.zip"},
                        {7, "Server"},
                        {8, "UA"},
                        {9, "user\x02secret\x02"
                            "1"},
                        {10, "proxy:8080"},
                        {11, "/dl"},
                        {12, "100"},
                        {13, "30"},
                        {14, "15000"},
                        {15, "a=1\x02"
                             "b=2\x02"},
                        {16, "1"},
                        {17, "abcd"},
                        {18, "7"},
                        {19, "12"},
                        {20, "name.bin"},
                        {21, "128"},
                        {22, "3"},
                        {23, "x=1&y=2"}};
    const items::SheetFill f = items::FillFromItems(merged, {"owner=1"}, true);
    EXPECT_EQ(f.url, "http://h/a.zip");
    EXPECT_EQ(f.authId, "user");
    EXPECT_EQ(f.authPassHeld, "secret");
    EXPECT_EQ(f.authSendMode, 1);
    EXPECT_EQ(f.retryInterval, "15");
    EXPECT_EQ(f.retryLimit, "7");
    EXPECT_EQ(f.cookieRows, (Rows{"a=1", "b=2"}));
    EXPECT_TRUE(f.noRedirect);
    EXPECT_EQ(f.redirectCheck, "1");
    EXPECT_EQ(f.directoryIndex, 12);
    EXPECT_EQ(f.directoryDownload, "12");
    EXPECT_EQ(f.sameNameIndex, 3);
    EXPECT_TRUE(f.post);
    EXPECT_EQ(f.postBody, "x=1&y=2");
    // The password is held for the tools and for an edit of the ID or the
    // send mode, but no control shows it (the sheet's Fill).
}

TEST(SheetFillTest, DifferingItemsShowTheMark) {
    Merged merged;
    for (int n : {0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23})
        merged[n] = "---";
    const items::SheetFill f = items::FillFromItems(merged, {"owner=1"}, true);
    EXPECT_EQ(f.authId, "---");
    EXPECT_EQ(f.authPassHeld, "");
    EXPECT_EQ(f.authSendMode, -1);
    EXPECT_EQ(f.retryInterval, "---");
    EXPECT_EQ(f.cookieRows, Rows{"---"});
    EXPECT_FALSE(f.noRedirect);
    EXPECT_EQ(f.redirectCheck, "---");
    EXPECT_EQ(f.directoryIndex, -1);
    EXPECT_EQ(f.directoryDownload, "---");
    EXPECT_EQ(f.sameNameIndex, -1);
    EXPECT_EQ(f.sameFileName, "---");
    EXPECT_TRUE(f.post);
    EXPECT_EQ(f.postBody, "---");
}

TEST(SheetFillTest, EmptyValuesAndTheSingleWindowsRetries) {
    const items::SheetFill multi = items::FillFromItems({{14, "2500"}}, {"owner=1"}, true);
    EXPECT_EQ(multi.retryInterval, "2.5");
    EXPECT_EQ(multi.cookieRows, Rows{"owner=1"});
    EXPECT_EQ(multi.authId, "");
    EXPECT_EQ(multi.authSendMode, 0);
    EXPECT_FALSE(multi.post);

    const items::SheetFill single = items::FillFromItems({{14, "2500"}, {18, "9"}}, {}, false);
    EXPECT_EQ(single.retryInterval, "5");
    EXPECT_EQ(single.retryLimit, "5");
    EXPECT_EQ(single.cookieRows, Rows{});
}

} // namespace
