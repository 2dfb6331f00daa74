#pragma once
#include <string>
#include <vector>

namespace items {

// The state of the item settings sheet's controls at the moment the user
// presses "設定", as plain values: what the write-back reads. The sheet
// fills it from its controls; tests fill it directly. Text fields hold the
// text exactly as shown ("---" is the mixed-value marker, "*text" the
// referer's append form); pop-up indexes are ListIndex (-1 = no row shown).
struct SheetValues {
    std::string url;                     // EditField1 (#0)
    std::string referer;                 // EditField6 (#7)
    std::string userAgent;               // EditField3 (#8)
    std::string authId;                  // allEditfield1 (#9)
    std::string authPass;                // allEditfield2 (#9), only what the user typed
    int authSendMode = 0;                // PopupMenu13.ListIndex (#9)
    std::string proxy;                   // EditField2 (#10)
    std::string downloadFolder;          // p_DownloadFolder (#11)
    std::string sizeLimit;               // allEditfield5 (#12)
    std::string timeOut;                 // allEditfield4 (#13)
    std::string retryInterval;           // EditField4 (#14)
    std::vector<std::string> cookieRows; // ListBox2 rows (#15), as stored
    bool noRedirect = false;             // CheckBox8 (#16)
    std::string redirectCheck;           // p_RedirectCheck (#16)
    std::string checksum;                // allEditfield7 (#17)
    std::string retryLimit;              // allEditfield3 (#18)
    int directoryIndex = 0;              // PopupMenu6.ListIndex (#19)
    std::string directoryDownload;       // p_DirectoryDownload (#19)
    std::string fileName;                // EditField7 (#20)
    std::string bufferSize;              // allEditfield6 (#21)
    int sameNameIndex = 0;               // PopupMenu1.ListIndex (#22)
    std::string sameFileName;            // p_SameFileName (#22)
    bool post = false;                   // CheckBox1 (#23)
    std::string postBody;                // allEditfield9 (#23)
    // #9 as the sheet was opened with it: the ID and send mode shown, and
    // the password the items share (never shown; "" where they differ).
    std::string authIdShown;
    int authSendModeShown = 0;
    std::string authPassHeld;
};

} // namespace items
