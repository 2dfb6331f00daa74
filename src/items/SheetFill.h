#pragma once
#include <map>
#include <string>
#include <vector>

namespace items {

// What the item settings sheet shows when it opens, from the values its
// opener merged over the chosen items (per field #0 and #7 to #23: the
// common value with the owner's default already in place of a missing one,
// "---" where the items differ, "" where nothing is to show). Pure.
//
// The password is never shown: not the items' own, and the settings'
// account comes without one (myglobal::MG_DefaultItemAccount). The sheet
// keeps the one the items share (authPassHeld) unseen: its tools send it,
// and an edit of the ID or the send mode alone is written with it.
struct SheetFill {
    std::string url;                     // #0
    std::string referer;                 // #7
    std::string userAgent;               // #8
    std::string authId;                  // #9 part 1; "---" where the items differ
    std::string authPassHeld;            // #9 part 2, never shown; "" where they differ
    int authSendMode = 0;                // #9 part 3; -1 where the items differ
    std::string proxy;                   // #10
    std::string downloadFolder;          // #11
    std::string sizeLimit;               // #12
    std::string timeOut;                 // #13
    std::string retryInterval;           // #14 in seconds
    std::vector<std::string> cookieRows; // #15, as stored
    // The rows are the owner's cookie entries (origin URL, Chr(1), Set-Cookie
    // text) shown for an empty #15, not the items' own: they stay the
    // owner's, which sends each only to the hosts it matches, and are not
    // copied into the items.
    bool cookieRowsFromOwner = false;
    std::string redirectCheck; // #16 as the sheet's gate
    bool noRedirect = false;
    std::string checksum;   // #17
    std::string retryLimit; // #18
    int directoryIndex = 0; // #19; -1 where the items differ
    std::string directoryDownload;
    std::string fileName;   // #20
    std::string bufferSize; // #21
    int sameNameIndex = 0;  // #22; -1 where the items differ
    std::string sameFileName;
    bool post = false; // #23
    std::string postBody;
};

// `ownerCookies`: the rows an empty #15 shows (the multi-download window's
// cookie entries; none for the single-download window). `withRetries`: #14
// and #18 are shown (the multi-download window); otherwise the retry fields
// keep "5".
SheetFill FillFromItems(const std::map<int, std::string>& merged,
                        const std::vector<std::string>& ownerCookies, bool withRetries);

} // namespace items
