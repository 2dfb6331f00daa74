/*
 * Picks the place for user scripts, beside the application if usable, else under the settings
 * folder. Both Resolve forms share one test and only name the folder; Ensure does the creating.
 */
#include "scripts/ScriptFolder.h"

#include "runtime/StandardFolders.h"
#include "settings/SettingsFolder.h"

namespace {

bool besideApplies(const rt::FolderItem& applicationFolder) {
    const rt::FolderItem beside = applicationFolder.Child(ScriptFolder::kName);
    // An existing folder must itself be writable. If a plain file holds the name, the settings
    // folder is used.
    if (beside.Directory())
        return beside.IsWriteable();
    return !beside.Exists() && applicationFolder.IsWriteable();
}

} // namespace

rt::FolderItem ScriptFolder::Resolve() {
    const rt::FolderItem app = rt::SpecialFolder::ApplicationFolder();
    // The settings folder is resolved (and so created) only when it is the
    // place.
    if (besideApplies(app))
        return app.Child(kName);
    return SettingsFolder::Resolve().Folder.Child(kName);
}

rt::FolderItem ScriptFolder::Resolve(const rt::FolderItem& applicationFolder,
                                     const rt::FolderItem& settingsFolder) {
    return besideApplies(applicationFolder) ? applicationFolder.Child(kName)
                                            : settingsFolder.Child(kName);
}

rt::FolderItem ScriptFolder::Ensure(const rt::FolderItem& parent, const std::string& name) {
    rt::FolderItem f = parent.Child(name);
    if (!f.IsValid())
        return {};
    if (!f.Exists())
        f.CreateAsFolder();
    // Checked after the creation attempt, so a failed creation or a file of that name gives an
    // empty item.
    return f.Directory() ? f : rt::FolderItem();
}
