#pragma once
#include "runtime/FolderItem.h"

// The settings folder, where the settings file and every list file of the
// program lie: the folder "pref" beside the executable when that item is a
// folder (a file of that name is passed over), else the folder "Brackenmoore"
// in the user's Preferences folder ($XDG_CONFIG_HOME), created when missing
// together with the Preferences folder itself. The folder "Brackenmoore" is
// created readable by its owner only (0700), as the files in it are 0600.
//
// Locked means that no file can be created in the folder: an existing folder
// the user may not write (its permissions, a read-only mount), or a folder
// that is missing and cannot be created (a file stands in its place or in
// place of one of its parents). Permission bits do not stop root, so only the
// second kind locks the folder for root.
//
// Every reader and writer resolves the folder anew; nothing is cached.
class SettingsFolder {
public:
    static constexpr const char* kBesideName = "pref";
    static constexpr const char* kPreferencesName = "Brackenmoore";

    struct Resolution {
        rt::FolderItem Folder; // the folder that applies, locked or not
        bool Locked = false;
        bool Beside = false; // the "pref" folder beside the executable
    };

    static Resolution Resolve();
    // The rule with the two places given, for callers that are not the
    // installed program (tests, tools).
    static Resolution Resolve(const rt::FolderItem& applicationFolder,
                              const rt::FolderItem& preferencesFolder);

    // Takes the group and other permission bits off a file of the folder
    // that is about to be read (one copied in, or made by an older program);
    // adds none, so a file its owner may not read stays so. Links and
    // folders are left alone. False when the bits could not be changed.
    static bool TightenFile(const rt::FolderItem& file);
};
