/*
 * Gives a preferences window services that live under one temporary folder, so tests can open,
 * change and store settings for real. The settings, script and documents folders all hang under
 * root. Most requests to the rest of the program end as an entry in calls, in the order they
 * arrive, and tests compare that list afterwards. CustomHeaderSet is recorded and then also
 * carried out by the base class.
 */
#pragma once
#include "prefs/PrefsServices.h"
#include "runtime/CredentialStore.h"
#include "runtime/FolderItem.h"
#include "settings/SettingsFolder.h"

#include <QtCore/QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace prefs_test {

// A settings folder of its own in a temporary folder, a credential store
// that keeps to its file, and a record of what OK applied.
class TestServices : public prefs::PrefsServices {
public:
    TestServices() {
        root = rt::FolderItem(tmp_.path().toStdString());
        folder = root.Child("Brackenmoore");
        folder.CreateAsFolder();
    }

    SettingsFolder::Resolution Folder() override {
        SettingsFolder::Resolution r;
        r.Folder = folder;
        // Worked out at each call, so a test can lock the folder by the flag or by taking its
        // write permission.
        r.Locked = locked || !folder.IsWriteable();
        return r;
    }
    std::unique_ptr<rt::CredentialStore> Store(const rt::FolderItem& f) override {
        return std::make_unique<rt::CredentialStore>(f, rt::CredentialStore::Backend::FileOnly);
    }
    std::string HistoryDefaultFolder() override {
        return root.Child("Documents").Child("Brackenmoore").Path().string();
    }
    void ClipboardWatch(bool on) override {
        calls.push_back(on ? "clipboard on" : "clipboard off");
    }
    void CustomHeaderSet(const SettingsFolder::Resolution& f) override {
        calls.push_back("header set");
        prefs::PrefsServices::CustomHeaderSet(f);
    }
    void ExtractorRefresh() override { calls.push_back("extractor"); }
    void FilterSetReload(const rt::FolderItem&) override { calls.push_back("filter sets"); }
    void TranslationOptionsReload() override { calls.push_back("translation options"); }
    void TranslationScriptsReload() override { calls.push_back("translation scripts"); }
    rt::FolderItem ScriptFolder() override { return root.Child("Script"); }
    void ShowHeaderEditor() override { calls.push_back("header editor"); }

    std::string File(const std::string& name) const { return folder.Child(name).Path().string(); }

    rt::FolderItem root;
    rt::FolderItem folder;
    bool locked = false;
    std::vector<std::string> calls;

private:
    // Members are built before the constructor body runs, so its path is ready there although it
    // is declared last.
    QTemporaryDir tmp_;
};

} // namespace prefs_test
