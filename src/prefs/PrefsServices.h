#pragma once
#include "runtime/CredentialStore.h"
#include "settings/SettingsFolder.h"

#include <functional>
#include <memory>
#include <string>

namespace prefs {

// What the preferences window reaches outside itself: the settings folder
// and its credential store, the folder shown for an empty history folder,
// and what OK applies at once besides Pref. The program uses the defaults;
// a test gives its own folder and watches the calls.
class PrefsServices {
public:
    PrefsServices() = default;
    virtual ~PrefsServices() = default;
    PrefsServices(const PrefsServices&) = delete;
    PrefsServices& operator=(const PrefsServices&) = delete;

    // The settings folder, located anew at every call.
    virtual SettingsFolder::Resolution Folder() { return SettingsFolder::Resolve(); }
    virtual std::unique_ptr<rt::CredentialStore> Store(const rt::FolderItem& folder) {
        return std::make_unique<rt::CredentialStore>(folder);
    }
    // The folder "Brackenmoore" in the user's Documents folder, where the
    // history goes while no folder is chosen; nothing is created.
    virtual std::string HistoryDefaultFolder();

    // After OK has stored the settings: the clipboard watcher started or
    // stopped, the chosen header set loaded, the open URL extractor window
    // refreshed, the filter sets reread from "FilterPref".
    virtual void ClipboardWatch(bool on);
    virtual void CustomHeaderSet(const SettingsFolder::Resolution& folder);
    virtual void ExtractorRefresh() {
        if (OnExtractorRefresh)
            OnExtractorRefresh();
    }
    // What the default ExtractorRefresh does; the application installs it.
    static inline std::function<void()> OnExtractorRefresh;
    virtual void FilterSetReload(const rt::FolderItem& folder);
    // After OK has written the option values of the URL translation scripts:
    // the application rereads them, then rebuilds its translation scripts
    // (App.MP_ScriptURLTranslationPrefRead, App.MP_ScriptReadURLTranslation).
    // The reload button of the script page calls the second alone.
    virtual void TranslationOptionsReload();
    virtual void TranslationScriptsReload();
    // The folder "Script" of the user scripts.
    virtual rt::FolderItem ScriptFolder();

    // The custom header editor, opened by the "編集" button: HeaderEditor,
    // which the window layer installs (nothing without it).
    virtual void ShowHeaderEditor() {
        if (HeaderEditor())
            HeaderEditor()();
    }
    static std::function<void()>& HeaderEditor() {
        static std::function<void()> open;
        return open;
    }
};

} // namespace prefs
