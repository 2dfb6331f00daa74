/*
 * Builds the dictionary keys of a queued item's fields and turns its status codes into the text
 * and colour of the status column. RemoveAll goes through the same Key function as the accessors,
 * so both reach the same entries.
 */
#include "multi/ListInfoRecord.h"

#include "runtime/Text.h"
#include "runtime/Thread.h"

void ListInfoRecord::RemoveAll() {
    for (int n = 0; n < kFieldCount; ++n) {
        const std::string key = Key(index_, n);
        if (store_.HasKey(key))
            store_.Remove(key);
        rt::yieldToLoop();
    }
}

// Key("12", 7) gives "12#7". The separator keeps item 1's field 12 ("1#12") apart from item 11's
// field 2 ("11#2").
std::string ListInfoRecord::Key(std::string_view index, int field) {
    std::string key(index);
    key += '#';
    key += std::to_string(field);
    return key;
}

std::string ListInfoRecord::IndexText(double number) {
    return rt::Str(number);
}

std::string ListInfoRecord::StatusListText(std::string_view code) {
    if (code == kWaiting)
        return "待機";
    if (code == kDownloading)
        return "DL中";
    if (code == kRetryWait)
        return "再試行 ";
    if (code == kFailed)
        return "エラー";
    if (code == kStopped)
        return "中止";
    if (code == kComplete)
        return "完了";
    if (code == kTranslating)
        return "変換中";
    return {};
}

std::uint32_t ListInfoRecord::StatusColour(std::string_view code) {
    if (code == kComplete)
        return 0x007800; // 0, 120, 0
    if (code == kDownloading)
        return 0x0000FF;
    if (code == kRetryWait)
        return 0xFF7F00;
    if (code == kFailed)
        return 0xFF3232;
    if (code == kStopped)
        return 0x7F00FF;
    // Waiting and translating have no colour of their own and end up here too.
    return 0x000000;
}
