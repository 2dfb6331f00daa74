/*
 * Reduces one field of several items to a single text for the settings sheet. The caller starts
 * with an empty common value and feeds each result of Fold into the next call, while Default
 * supplies the value for items that lack the field. With a default time-out of 30, an item without
 * field 13 gives "30"; a second item holding "60" then turns it into "---".
 */
#include "single/ItemMerge.h"

#include "base/myglobal.h"
#include "common/Authorization.h"
#include "runtime/Dictionary.h"
#include "runtime/Text.h"
#include "settings/prefa.h"

// No value means the field has no default, which differs from a default that is an empty text.
std::optional<std::string> ItemMerge::Default(int field) {
    const prefa& p = *myglobal::Pref;
    switch (field) {
    case 7:
        // This switch is stored inverted, 0 meaning on, unlike those of fields 8 and 10.
        return p.RefererCheck == 0 ? std::optional(p.Referer) : std::nullopt;
    case 8:
        return p.UserAgentCheck == 1 ? std::optional(p.UserAgent) : std::nullopt;
    case 9:
        return myglobal::MG_DefaultItemAccount();
    case 10:
        return p.ProxyCheck == 1 ? std::optional(p.Proxy) : std::nullopt;
    case 11:
        return p.DLFolder;
    case 12:
        return rt::Str(p.DownloadSize);
    case 13:
        return std::to_string(p.TimeOut);
    case 16:
        return std::to_string(p.RedirectCheck);
    case 19:
        return std::to_string(p.DirectoryDownload);
    case 21:
        return rt::Str(p.DownloadBufferSize);
    case 22:
        return std::to_string(p.SameFileName);
    default:
        return std::nullopt;
    }
}

std::string ItemMerge::Fold(const std::string& common, int field, const std::string& id,
                            const rt::Dictionary& records, bool severalSelected) {
    // Once a difference is found it sticks, whatever later items hold.
    if (common == kDiffer)
        return kDiffer;
    const std::string key = id + "#" + std::to_string(field);
    const std::optional<std::string> def = Default(field);
    const bool has = records.HasKey(key);
    if (common.empty()) {
        if (!has)
            return def.value_or("");
        const std::string v = records.Value(key);
        if (severalSelected && field != 0 && !(def && v == *def))
            return kDiffer;
        return v;
    }
    if (!has) {
        // Field 0 has no default, so an item lacking it leaves the common value as it is.
        if (field == 0)
            return common;
        return def && common == *def ? common : kDiffer;
    }
    return records.Value(key) == common ? common : kDiffer;
}
