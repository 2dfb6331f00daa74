#include "items/WriteBack.h"

#include "runtime/Text.h"
#include "settings/BufferSize.h"

#include <limits>
#include <string_view>
#include <vector>

namespace items {

namespace {

constexpr std::string_view kMixed = "---";

std::string key(const std::string& item, int n) {
    return item + "#" + std::to_string(n);
}

// Empty removes the field, the mixed-value marker leaves it, any other text
// is stored as typed.
void commonRule(rt::Dictionary& records, const std::string& k, const std::string& text) {
    if (text.empty())
        records.Remove(k);
    else if (text != kMixed)
        records[k] = text;
}

bool allDigits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Plain decimal digits, with at most one fraction part ("1.5"); no sign, no
// blanks, no exponent: what the engines read back as the same number.
bool decimalNumber(std::string_view s) {
    const std::size_t dot = s.find('.');
    if (dot == std::string_view::npos)
        return allDigits(s);
    return allDigits(s.substr(0, dot)) && allDigits(s.substr(dot + 1));
}

// A number field that the step will store: not empty, not the marker.
bool stored(const std::string& text) {
    return !text.empty() && text != kMixed;
}

// The held value of #7 takes the text after "*" only when it is a URL; a
// rule such as "Server" or a script name stays as it is.
void refererStep(rt::Dictionary& records, const std::string& item, WriteBack::Mode mode,
                 const std::string& t) {
    const std::string k = key(item, 7);
    if (t.empty() || t == kMixed || t[0] != '*' || mode == WriteBack::Mode::SingleRows) {
        commonRule(records, k, t);
        return;
    }
    // An item without a referer of its own takes the text after "*"; "*"
    // alone appends nothing and so leaves it without one.
    const std::string rest = t.substr(1);
    if (records.HasKey(k)) {
        const std::string held = records.Value(k);
        if (rt::StartsWithCI(held, "http"))
            records[k] = held + rest;
    } else if (!rest.empty()) {
        records[k] = rest;
    }
}

// #9 is written whole. A typed password goes with the ID and send mode
// shown; with none typed, an edit of the ID or of the send mode alone is
// written with the password the item holds (its own, else the one the items
// shared when the sheet opened), which the sheet never shows. The ID field
// still showing the marker (items with different accounts) keeps each item's
// own ID, and no row chosen keeps each item's own send mode.
void authorizationStep(rt::Dictionary& records, const std::string& item, const SheetValues& v) {
    if (v.authPass == kMixed)
        return;
    const std::string k = key(item, 9);
    const bool own = records.HasKey(k);
    const std::string held = own ? records.Value(k) : std::string();
    std::string pass = v.authPass;
    int mode = v.authSendMode;
    if (pass.empty()) {
        if (v.authId == v.authIdShown && v.authSendMode == v.authSendModeShown)
            return;
        pass = own ? rt::NthFieldB(held, "\x02", 2) : v.authPassHeld;
        if (pass.empty())
            return;
        if (mode < 0 && own)
            mode = static_cast<int>(rt::Val(rt::NthFieldB(held, "\x02", 3)));
    }
    if (mode < 0)
        return;
    std::string id = v.authId;
    if (id == kMixed)
        id = own ? rt::NthFieldB(held, "\x02", 1) : std::string();
    records[k] = id + "\x02" + pass + "\x02" + rt::Str(mode);
}

void cookieStep(rt::Dictionary& records, const std::string& item, WriteBack::Mode mode,
                const std::vector<std::string>& rows) {
    const std::string k = key(item, 15);
    if (!rows.empty() && rows.front() == kMixed)
        return;
    std::string joined;
    for (const std::string& row : rows)
        joined += row + "\x02";
    if (!joined.empty())
        records[k] = joined;
    else if (mode != WriteBack::Mode::SingleRows && records.HasKey(k))
        records[k] = "";
}

void checksumStep(rt::Dictionary& records, const std::string& item, WriteBack::Mode mode,
                  const std::string& t) {
    const std::string k = key(item, 17);
    if (t == kMixed)
        return;
    if (!t.empty() || mode == WriteBack::Mode::SingleRows || records.HasKey(k))
        records[k] = t;
}

// A pop-up's row index, gated by its marker property; a pop-up that shows
// no row stores nothing.
void rowStep(rt::Dictionary& records, const std::string& k, const std::string& gate, int index) {
    if (gate != kMixed && index >= 0)
        records[k] = rt::Str(index);
}

void postStep(rt::Dictionary& records, const std::string& item, WriteBack::Mode mode,
              const SheetValues& v) {
    if (!v.post || v.postBody == kMixed)
        return;
    if (v.postBody.empty() && mode == WriteBack::Mode::MultiRows)
        return;
    records[key(item, 23)] = v.postBody;
}

} // namespace

bool WriteBack::Writes(Mode mode, int n) {
    if (n < 0 || n > 23 || (n >= 1 && n <= 6))
        return false;
    if (n == 14 || n == 18)
        return mode == Mode::MultiRows;
    return true;
}

std::string WriteBack::Refusal(Mode mode, const SheetValues& v) {
    if (v.url.empty())
        return kNoURL;
    if (stored(v.sizeLimit) && !allDigits(v.sizeLimit))
        return "ダウンロードサイズ制限には0以上の整数を入れてください。";
    // The engines hold a time in milliseconds in an int: a time past that is
    // refused here, where it is typed.
    const double most = std::numeric_limits<int>::max();
    if (stored(v.timeOut) && !(decimalNumber(v.timeOut) && rt::Val(v.timeOut) * 1000.0 <= most))
        return "タイムアウトには0以上の秒数を入れてください。";
    if (mode == Mode::MultiRows && stored(v.retryInterval) &&
        !(decimalNumber(v.retryInterval) && rt::Val(v.retryInterval) * 1000.0 >= 1 &&
          rt::Val(v.retryInterval) * 1000.0 <= most))
        return "リトライ間隔には0より大きい秒数を入れてください。";
    if (mode == Mode::MultiRows && stored(v.retryLimit) && !allDigits(v.retryLimit))
        return "リトライ回数には0以上の整数を入れてください。";
    if (stored(v.bufferSize) &&
        !(allDigits(v.bufferSize) && BufferSize::Acceptable(rt::Val(v.bufferSize))))
        return "バッファサイズには0より大きく999以下の整数を入れてください。";
    return {};
}

std::optional<std::string> WriteBack::WriteItem(rt::Dictionary& records, const std::string& item,
                                                Mode mode, const SheetValues& v) {
    std::optional<std::string> newURL;
    if (!v.url.empty() && v.url != kMixed) {
        const std::string k = key(item, 0);
        newURL = v.url[0] == '*' ? records.Value(k) + v.url.substr(1) : v.url;
        records[k] = *newURL;
    }
    refererStep(records, item, mode, v.referer);
    commonRule(records, key(item, 8), v.userAgent);
    authorizationStep(records, item, v);
    commonRule(records, key(item, 10), v.proxy);
    if (stored(v.downloadFolder))
        records[key(item, 11)] = v.downloadFolder;
    commonRule(records, key(item, 12), v.sizeLimit);
    commonRule(records, key(item, 13), v.timeOut);
    if (Writes(mode, 14)) {
        const std::string k = key(item, 14);
        if (v.retryInterval.empty())
            records.Remove(k);
        else if (v.retryInterval != kMixed)
            records[k] = rt::Str(rt::Val(v.retryInterval) * 1000.0);
    }
    cookieStep(records, item, mode, v.cookieRows);
    if (v.redirectCheck != kMixed)
        records[key(item, 16)] = v.noRedirect ? "1" : "0";
    checksumStep(records, item, mode, v.checksum);
    if (Writes(mode, 18))
        commonRule(records, key(item, 18), v.retryLimit);
    rowStep(records, key(item, 19), v.directoryDownload, v.directoryIndex);
    commonRule(records, key(item, 20), v.fileName);
    commonRule(records, key(item, 21), v.bufferSize);
    rowStep(records, key(item, 22), v.sameFileName, v.sameNameIndex);
    postStep(records, item, mode, v);
    return newURL;
}

std::string WriteBack::Run(WriteBackTarget& target, Mode mode, const SheetValues& v,
                           const std::string& keyAtOpen,
                           const std::function<std::string()>& check) {
    rt::Dictionary& records = target.ListInfo();
    struct Item {
        int row;
        std::string key;
    };
    std::vector<Item> items;
    const int keyColumn = mode == Mode::MultiRows ? kMultiKeyColumn : kSingleKeyColumn;
    const auto downloading = [&records](const std::string& item) {
        return records.Value(key(item, 4)) == "1";
    };

    if (mode == Mode::CurrentItem) {
        const std::string current = target.CurrentKey();
        if (current.empty() || current != keyAtOpen || !records.HasKey(key(current, 0)))
            return kCurrentItemChanged;
        // Written whatever its status: the user chose this very item.
        items.push_back({-1, current});
    } else {
        for (int row = 0, n = target.ListCount(); row < n; ++row) {
            if (!target.Selected(row))
                continue;
            std::string item = target.Cell(row, keyColumn);
            if (!item.empty() && !downloading(item))
                items.push_back({row, std::move(item)});
        }
    }
    if (items.empty())
        return {};
    if (check)
        if (std::string refusal = check(); !refusal.empty())
            return refusal;
    if (std::string refusal = Refusal(mode, v); !refusal.empty())
        return refusal;

    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            target.BetweenItems();
        Item& item = items[i];
        if (mode == Mode::CurrentItem) {
            if (const auto url = WriteItem(records, item.key, mode, v))
                target.SetCurrentURL(*url);
            continue;
        }
        // Rows may have moved or gone while the loop let other handlers run.
        if (target.Cell(item.row, keyColumn) != item.key) {
            item.row = -1;
            for (int row = 0, n = target.ListCount(); row < n; ++row)
                if (target.Cell(row, keyColumn) == item.key) {
                    item.row = row;
                    break;
                }
        }
        if (item.row < 0 || !records.HasKey(key(item.key, 0)) || downloading(item.key))
            continue;
        if (const auto url = WriteItem(records, item.key, mode, v))
            target.SetCell(item.row, 0, *url);
    }
    return {};
}

} // namespace items
