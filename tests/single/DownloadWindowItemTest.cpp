#include "single/DownloadWindowItem.h"

#include "runtime/Dictionary.h"
#include "settings/prefa.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

// The write buffer a download of the single-download window gets: the
// item's #21 when it holds a number, else the settings'; never more than
// the most a buffer field takes (999 KB), whatever a record or a settings
// file says.
struct ItemBufferCase {
    const char* name;
    std::optional<std::string> field21;
    double setting; // KB
    double bytes;
};

const ItemBufferCase kItemBuffers[] = {
    {"the settings' buffer", std::nullopt, 32, 32 * 1024},
    {"the item's own buffer", "128", 32, 128 * 1024},
    {"an emptied field: the settings'", "", 48, 48 * 1024},
    {"nothing usable: 64 KB", std::nullopt, 0, 64 * 1024},
    {"an item's buffer past the most", "9e9", 32, 999 * 1024},
    {"an item's buffer beyond any number", "1e400", 32, 999 * 1024},
    {"the settings' buffer past the most", std::nullopt, 1e12, 999 * 1024},
};

TEST(DownloadWindowItemTest, TheBufferIsTheItemsElseTheSettingsAndNeverPastTheMost) {
    for (const ItemBufferCase& c : kItemBuffers) {
        SCOPED_TRACE(c.name);
        rt::Dictionary records;
        if (c.field21)
            records.SetValue("1#21", *c.field21);
        prefa pref;
        pref.DownloadBufferSize = c.setting;
        EXPECT_EQ(DownloadWindowItem(records, "1", pref).FileBufferSize(), c.bytes);
    }
}

} // namespace
