#pragma once
#include "runtime/FolderItem.h"

namespace rt {

// The standard folders of the class library's SpecialFolder, mapped to the
// XDG folders of Linux.
class SpecialFolder {
public:
    // $XDG_CONFIG_HOME when it holds an absolute path (the XDG rule), else
    // ~/.config.
    static FolderItem Preferences();
    // The user's documents folder as the XDG user folders name it.
    static FolderItem Documents();
    // The folder of the running executable.
    static FolderItem ApplicationFolder();
    static FolderItem Temporary();
};

} // namespace rt
