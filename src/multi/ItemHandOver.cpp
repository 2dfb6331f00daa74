/*
 * Works out one value per field for a selection of queue rows by folding the rows in one after
 * another. Collect starts each field as empty and passes the running value through
 * MP_ItemChofukuCheck for every contributing row. That function weighs the row's own stored value
 * against the window default from DefaultOf. Once a field is marked as differing, it stays so for
 * the rest of the pass.
 */
#include "multi/ItemHandOver.h"

#include "base/myglobal.h"
#include "common/Authorization.h"
#include "multi/ListInfoRecord.h"
#include "multi/MQueueRows.h"
#include "multi/MultiWindowState.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

namespace ItemHandOver {

// The value may be filled in even when the answer is false, so callers must test the result before
// using it. Referer is in force at check value 0, while user agent and proxy need 1. Fields
// without a case, such as cookies or checksum, have no window default.
bool DefaultOf(const MultiWindowState& s, int n, std::string& value) {
    switch (n) {
    case ListInfoRecord::Referer:
        value = s.p_Referer;
        return s.p_RefererCheck == 0;
    case ListInfoRecord::UserAgent:
        value = s.p_UserAgent;
        return s.p_UserAgentCheck == 1;
    case ListInfoRecord::Authorization: {
        const std::optional<std::string> account = myglobal::MG_DefaultItemAccount();
        if (!account)
            return false;
        value = *account;
        return true;
    }
    case ListInfoRecord::Proxy:
        value = s.p_Proxy;
        return s.p_ProxyCheck == 1;
    case ListInfoRecord::SaveFolder:
        value = s.p_DLFolder;
        return true;
    case ListInfoRecord::MinimumSize:
        value = rt::Str(s.p_DownloadSize);
        return true;
    case ListInfoRecord::TimeOut:
        value = rt::Str(s.p_TimeOut);
        return true;
    case ListInfoRecord::RetryInterval:
        value = rt::Str(s.p_ReTryTimerTicks);
        return true;
    case ListInfoRecord::NoRedirect:
        value = rt::Str(s.p_RedirectCheck);
        return true;
    case ListInfoRecord::RetryLimit:
        value = rt::Str(s.p_Retry);
        return true;
    case ListInfoRecord::FolderCreation:
        value = rt::Str(s.p_DirectoryDownload);
        return true;
    case ListInfoRecord::BufferSize:
        value = rt::Str(s.p_DownloadBufferSize);
        return true;
    case ListInfoRecord::SameName:
        value = rt::Str(s.p_SameFileName);
        return true;
    default:
        return false;
    }
}

std::string MP_ItemChofukuCheck(const std::string& collected, int n, const std::string& index,
                                const MultiWindowState& state, int selectedRows) {
    if (collected == kMixed)
        return kMixed;
    const std::string key = ListInfoRecord::Key(index, n);
    const bool has = state.p_ListInfo.HasKey(key);
    std::string fallback;
    const bool inForce = DefaultOf(state, n, fallback);
    // The URL is field 0, below Referer (7), so it counts as no setting and is never compared with
    // a default.
    const bool settingsField = n >= ListInfoRecord::Referer;
    if (!collected.empty()) {
        if (has)
            return state.p_ListInfo.Value(key) == collected ? collected : kMixed;
        // This row has no value of its own while earlier rows gave one. For a setting, the row
        // stands for the window default: with default "A" in force, a collected "A" stays and a
        // collected "B" becomes "---".
        if (!settingsField)
            return collected;
        return inForce && fallback == collected ? collected : kMixed;
    }
    if (!has)
        return inForce ? fallback : std::string();
    const std::string value = state.p_ListInfo.Value(key);
    // An empty collected value does not tell whether this is the first row or earlier rows had
    // nothing to show. With two or more rows selected, a setting is therefore kept only when it
    // equals the default in force.
    if (selectedRows >= 2 && settingsField)
        return inForce && value == fallback ? value : kMixed;
    return value;
}

std::map<int, std::string> Collect(const MultiWindowState& state, const MQueueRows& rows) {
    std::map<int, std::string> collected;
    collected[ListInfoRecord::URL] = "";
    for (int n = ListInfoRecord::Referer; n < ListInfoRecord::kFieldCount; ++n)
        collected[n] = "";
    const int count = rows.ListCount();
    // The loop yields to the event loop, during which the queue may shrink, so the row is checked
    // against the current count as well as the one taken at the start.
    for (int row = 0; row < count && row < rows.ListCount(); ++row) {
        if (rows.Selected(row)) {
            const std::string index = rows.Cell(row, 3);
            if (state.p_ListInfo.Value(ListInfoRecord::Key(index, ListInfoRecord::Status)) !=
                ListInfoRecord::kDownloading) {
                for (auto& [n, value] : collected) {
                    value = MP_ItemChofukuCheck(value, n, index, state, rows.SelCount());
                    rt::yieldToLoop();
                }
            }
        }
        rt::yieldToLoop();
    }
    return collected;
}

} // namespace ItemHandOver
