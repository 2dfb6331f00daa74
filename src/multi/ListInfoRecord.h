#pragma once
#include "runtime/Dictionary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One queued item's record in a multi-download window's dictionary
// p_ListInfo: up to 24 string fields under the keys INDEX + "#" + n (n = 0 to
// 23), where INDEX is the item's number as plain decimal digits. There is no
// item object: a record is the set of keys that begin with its INDEX, and
// each field is present or absent on its own. This class is a view on one
// record; it owns nothing.
//
// Fields every row's record holds from its creation: #0 URL, #3 INDEX, #4
// status code. The other fields are the item's own settings and retry state;
// an absent one means the window's setting applies.
class ListInfoRecord {
public:
    static constexpr int kFieldCount = 24;

    enum Field {
        URL = 0,
        SizeText = 1,
        StatusText = 2,
        Index = 3,
        Status = 4,
        RetryCount = 5,
        RetryTimerMark = 6,
        Referer = 7,
        UserAgent = 8,
        Authorization = 9,
        Proxy = 10,
        SaveFolder = 11,
        MinimumSize = 12,
        TimeOut = 13,
        RetryInterval = 14,
        Cookies = 15,
        NoRedirect = 16,
        Checksum = 17,
        RetryLimit = 18,
        FolderCreation = 19,
        SaveName = 20,
        BufferSize = 21,
        SameName = 22,
        RequestBody = 23,
    };

    // Status codes of field #4.
    static constexpr std::string_view kWaiting = "0";
    static constexpr std::string_view kDownloading = "1";
    static constexpr std::string_view kRetryWait = "2";
    static constexpr std::string_view kFailed = "3";
    static constexpr std::string_view kStopped = "4";
    static constexpr std::string_view kComplete = "5";
    static constexpr std::string_view kTranslating = "6";

    ListInfoRecord(rt::Dictionary& store, std::string index)
        : store_(store), index_(std::move(index)) {}

    const std::string& IndexText() const { return index_; }
    bool Has(int field) const { return store_.HasKey(Key(index_, field)); }
    // The field's value; "" when absent.
    std::string Get(int field) const { return store_.Value(Key(index_, field)); }
    void Set(int field, const std::string& value) { store_[Key(index_, field)] = value; }
    void Remove(int field) { store_.Remove(Key(index_, field)); }
    // Removes every present field, #0 to #23, yielding after each probe.
    void RemoveAll();

    // INDEX + "#" + field.
    static std::string Key(std::string_view index, int field);
    // The INDEX text of an item number: plain decimal digits, so that it comes
    // back unchanged through a conversion to a number and back.
    static std::string IndexText(double number);

    // The status column's text for a code, as the status refresh writes it
    // ("再試行 " without its count); "" for a text that is no status code.
    static std::string StatusListText(std::string_view code);
    // The text colour (0xRRGGBB) of the status column for a present #4;
    // every value that is not one of the coloured codes is black.
    static std::uint32_t StatusColour(std::string_view code);
    // Rows in these states are never deleted one by one or re-initialised:
    // a transfer, a retry timer or a translation (with its page fetch) still
    // works on them and holds a slot of the run.
    static bool IsProtected(std::string_view code) {
        return code == kDownloading || code == kRetryWait || code == kTranslating;
    }
    // The item holds a download slot or a timer of a run: downloading,
    // waiting for a retry, or being translated.
    static bool IsBusy(std::string_view code) { return IsProtected(code); }

private:
    rt::Dictionary& store_;
    std::string index_;
};
