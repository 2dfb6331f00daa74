/*
 * Picks the settings folder by probing the disk on each call and reports whether it can be
 * written. The folder beside the program wins outright, even when locked; only without it is the
 * Preferences folder tried and, if missing, created.
 */
#include "settings/SettingsFolder.h"

#include "runtime/StandardFolders.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

SettingsFolder::Resolution SettingsFolder::Resolve() {
    return Resolve(rt::SpecialFolder::ApplicationFolder(), rt::SpecialFolder::Preferences());
}

SettingsFolder::Resolution SettingsFolder::Resolve(const rt::FolderItem& applicationFolder,
                                                   const rt::FolderItem& preferencesFolder) {
    Resolution r;
    const rt::FolderItem beside = applicationFolder.Child(kBesideName);
    if (beside.Directory()) {
        r.Folder = beside;
        r.Beside = true;
        r.Locked = !beside.IsWriteable();
        return r;
    }
    r.Folder = preferencesFolder.Child(kPreferencesName);
    if (!r.Folder.Directory()) {
        std::error_code ec;
        // An error here is dropped, because mkdir then fails too and the final check reports the
        // folder as Locked.
        std::filesystem::create_directories(r.Folder.Path().parent_path(), ec);
        const std::string path = r.Folder.Path().string();
        // The umask can strip bits from mkdir's mode, so chmod sets exactly 0700, but only on a
        // folder this call created.
        if (::mkdir(path.c_str(), 0700) == 0)
            ::chmod(path.c_str(), 0700);
    }
    r.Locked = !r.Folder.Directory() || !r.Folder.IsWriteable();
    return r;
}

bool SettingsFolder::TightenFile(const rt::FolderItem& file) {
    const std::string path = file.Path().string();
    struct stat st {};
    // Uses lstat so that a link is seen as itself and not followed; a missing file also counts as
    // success.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    if ((st.st_mode & 077) == 0)
        return true;
    // The mask only clears bits: 0644 becomes 0600, and 0400 would stay 0400.
    return ::chmod(path.c_str(), st.st_mode & 0700) == 0;
}
