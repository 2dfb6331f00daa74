#pragma once
#include "runtime/FolderItem.h"

#include <string>

namespace rt {

// What the program may hand to the desktop to open (DesktopServices does the
// opening). Text from pages and scripts reaches these calls, so anything that
// would run code or open an arbitrary file is refused: only web pages (http,
// https, ftp), mail links and local folders are opened.
class DesktopPolicy {
public:
    // An http, https or ftp URL with a host, in valid UTF-8 without control
    // characters and without surrounding spaces.
    static bool IsOpenableWebURL(const std::string& url);
    // A mailto: URL that names an address (text with an "@" before any
    // "?"), in the same clean text as above. It only opens a message to
    // write in the desktop's mail program.
    static bool IsOpenableMailURL(const std::string& url);
    // The folder that a file: URL names (file:///path or file://localhost/path)
    // when it is an existing local folder; an invalid item for anything else.
    static FolderItem LocalFolderFromURL(const std::string& url);
};

} // namespace rt
