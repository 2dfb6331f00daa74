/*
 * Pins what a field shows when selected items are folded into one value. Records are keyed by item
 * id, # and field number. Each Fold call takes the result so far, starting from the empty string,
 * and adds one item; "---" appears where no common value is shown.
 */
#include "single/ItemMerge.h"

#include "runtime/Dictionary.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Two items, 1 and 2, folded in that order; nullopt leaves the field unset.
struct MergeRow {
    const char* name;
    int field;
    std::optional<std::string> first, second;
    std::string common;
};

TEST(ItemMerge, CommonValueOfTwoSelectedItems) {
    bm::test::ScopedPref pref;
    // Fixed because the field 13 rows expect 30 for an item that has no value of its own.
    pref->TimeOut = 30;
    pref->UserAgentCheck = 0;
    // Equality alone is not enough for field 13: 60 and 60 give "---" against the default 30,
    // while 30 and unset give 30.
    const MergeRow rows[] = {
        {"both 60 against the default 30", 13, "60", "60", "---"},
        {"neither set: the default", 13, std::nullopt, std::nullopt, "30"},
        {"the default and unset", 13, "30", std::nullopt, "30"},
        {"60 and unset", 13, "60", std::nullopt, "---"},
        {"same file name, no default", 20, "a.bin", "a.bin", "---"},
        {"no file name on either", 20, std::nullopt, std::nullopt, ""},
        {"same URL", 0, "http://h/a", "http://h/a", "http://h/a"},
        {"URLs differing in case are not merged", 0, "http://h/a", "http://h/A", "---"},
        {"user agent without its switch", 8, "UA", std::nullopt, "---"},
    };
    for (const MergeRow& r : rows) {
        SCOPED_TRACE(r.name);
        rt::Dictionary records;
        const std::string f = std::to_string(r.field);
        if (r.first)
            records.SetValue("1#" + f, *r.first);
        if (r.second)
            records.SetValue("2#" + f, *r.second);
        std::string common = ItemMerge::Fold("", r.field, "1", records, true);
        common = ItemMerge::Fold(common, r.field, "2", records, true);
        EXPECT_EQ(common, r.common);
    }
}

TEST(ItemMerge, OneItemShowsItsOwnValue) {
    bm::test::ScopedPref pref;
    rt::Dictionary records;
    records.SetValue("1#20", "name.bin");
    // With false as the last argument the stored name is shown, whereas two equal names folded
    // with true give "---".
    EXPECT_EQ(ItemMerge::Fold("", 20, "1", records, false), "name.bin");
}

} // namespace
