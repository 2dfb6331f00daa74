#pragma once
#include "runtime/FolderItem.h"

#include <string>

// The folder "Script" of the user scripts, with one sub-folder per script
// kind. It lies beside the executable, as the settings folder "pref" may;
// where it cannot be written there (an installed program, whose folder
// belongs to root), it lies in the settings folder instead. Scripts are the
// user's own files, so a folder the user cannot write would be no place for
// them.
class ScriptFolder {
public:
    static constexpr const char* kName = "Script";

    // The sub-folders of the seven kinds, in loading order.
    static constexpr const char* kDLRegist = "DLRegist";
    static constexpr const char* kReload = "Reload";
    static constexpr const char* kDLFolder = "DLFolder";
    static constexpr const char* kReferer = "Referer";
    static constexpr const char* kListAdd = "ListAdd";
    static constexpr const char* kExtractor = "Extractor";
    static constexpr const char* kURLTranslation = "URLTranslation";

    // The folder that applies, not created: "Script" beside the executable
    // when it is a folder that can be written, or when it is missing and the
    // executable's folder can be written; else "Script" in the settings
    // folder.
    static rt::FolderItem Resolve();
    // The rule with the two places given (tests, tools).
    static rt::FolderItem Resolve(const rt::FolderItem& applicationFolder,
                                  const rt::FolderItem& settingsFolder);

    // The child `name` of `parent`, created when it is missing. An invalid
    // item when it cannot be had as a folder.
    static rt::FolderItem Ensure(const rt::FolderItem& parent, const std::string& name);
};
