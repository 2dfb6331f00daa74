#include "settings/SettingsFolder.h"

#include "runtime/StandardFolders.h"

#include <filesystem>
#include <system_error>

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
        std::filesystem::create_directories(r.Folder.Path(), ec);
    }
    r.Locked = !r.Folder.Directory() || !r.Folder.IsWriteable();
    return r;
}
