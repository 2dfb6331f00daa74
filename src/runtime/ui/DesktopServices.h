#pragma once
#include "runtime/FolderItem.h"

#include <string>

namespace rt {

// The desktop's own handlers for folders and web pages, and the system beep.
// What may be opened is decided by DesktopPolicy.
class DesktopServices {
public:
    // Opens an existing local folder in the file manager.
    static bool OpenFolder(const FolderItem& folder);
    // Opens an http, https or ftp URL in the browser, or a file: URL of a
    // local folder in the file manager; refuses everything else.
    static bool OpenWebPage(const std::string& url);
    // Opens a mailto: URL with an address in the desktop's mail program;
    // refuses everything else.
    static bool OpenMailLink(const std::string& url);
    static void Beep();
};

} // namespace rt
