/*
 * Turns the merged field values into the state the sheet opens with. Most fields pass through as
 * text, "---" included; the account, retry interval, cookies and pop-ups are taken apart or
 * converted first. For those, "---" is tested before any conversion, since it is a marker and not
 * a value.
 */
#include "items/SheetFill.h"

#include "runtime/Text.h"

#include <cmath>

namespace items {

namespace {

constexpr const char* kMixed = "---";

// A field missing from the map reads the same as one present but empty.
std::string valueOf(const std::map<int, std::string>& merged, int n) {
    const auto it = merged.find(n);
    return it == merged.end() ? std::string() : it->second;
}

// A pop-up index and its gate: "---" shows no row and keeps the items'
// values; any other value its row.
void choice(const std::string& value, int& index, std::string& gate) {
    gate = value;
    index = value == kMixed ? -1 : static_cast<int>(rt::Val(value));
}

} // namespace

SheetFill FillFromItems(const std::map<int, std::string>& merged,
                        const std::vector<std::string>& ownerCookies, bool withRetries) {
    SheetFill f;
    f.url = valueOf(merged, 0);
    f.referer = valueOf(merged, 7);
    f.userAgent = valueOf(merged, 8);
    // Three parts joined by Chr(2): ID "a", password "b" and mode "1" give authId "a",
    // authPassHeld "b" and authSendMode 1. An empty value leaves the defaults, no ID and mode 0.
    const std::string auth = valueOf(merged, 9);
    if (auth == kMixed) {
        f.authId = kMixed;
        f.authSendMode = -1;
    } else if (!auth.empty()) {
        f.authId = rt::NthFieldB(auth, "\x02", 1);
        f.authPassHeld = rt::NthFieldB(auth, "\x02", 2);
        f.authSendMode = static_cast<int>(rt::Val(rt::NthFieldB(auth, "\x02", 3)));
    }
    f.proxy = valueOf(merged, 10);
    f.downloadFolder = valueOf(merged, 11);
    f.sizeLimit = valueOf(merged, 12);
    f.timeOut = valueOf(merged, 13);
    if (withRetries) {
        const std::string interval = valueOf(merged, 14);
        // The stored value is a thousand times the one shown: 5000 appears as 5.
        f.retryInterval = interval == kMixed ? interval : rt::Str(rt::Val(interval) / 1000);
        f.retryLimit = valueOf(merged, 18);
    } else {
        // Fixed values, whatever the map holds for 14 and 18.
        f.retryInterval = "5";
        f.retryLimit = "5";
    }
    // Stored cookies are split at Chr(2) and empty parts dropped. The owner's rows stand in only
    // when the value is empty, and are flagged only if there are some.
    const std::string cookies = valueOf(merged, 15);
    if (cookies == kMixed)
        f.cookieRows = {kMixed};
    else if (cookies.empty()) {
        f.cookieRows = ownerCookies;
        f.cookieRowsFromOwner = !ownerCookies.empty();
    } else
        for (std::string& part : rt::SplitFieldsB(cookies, "\x02"))
            if (!part.empty())
                f.cookieRows.push_back(std::move(part));
    f.redirectCheck = valueOf(merged, 16);
    // Just "1" sets the flag; "---" leaves it off, but stays readable in redirectCheck.
    f.noRedirect = f.redirectCheck == "1";
    f.checksum = valueOf(merged, 17);
    choice(valueOf(merged, 19), f.directoryIndex, f.directoryDownload);
    f.fileName = valueOf(merged, 20);
    f.bufferSize = valueOf(merged, 21);
    choice(valueOf(merged, 22), f.sameNameIndex, f.sameFileName);
    f.postBody = valueOf(merged, 23);
    // Derived from the body alone, so "---" sets it as well.
    f.post = !f.postBody.empty();
    return f;
}

} // namespace items
