#pragma once
#include "runtime/CredentialStore.h"
#include "runtime/FolderItem.h"
#include "runtime/TextInputStream.h"
#include "settings/SettingsFolder.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace settings_test {

inline std::string ReadText(const rt::FolderItem& file) {
    auto in = file.OpenAsTextFile();
    return in ? in->ReadAll() : std::string();
}
inline void WriteText(const rt::FolderItem& file, const std::string& text) {
    std::ofstream(file.Path(), std::ios::binary) << text;
}
inline unsigned Mode(const rt::FolderItem& file) {
    struct stat st {};
    return ::stat(file.Path().c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// A settings folder of its own in a temporary folder, with a credential
// store that keeps to its file (never the user's keyring).
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root = rt::FolderItem(tmp_.path().toStdString());
        folder.Folder = root.Child("Brackenmoore");
        ASSERT_TRUE(folder.Folder.CreateAsFolder());
    }

    rt::CredentialStore Store() {
        return rt::CredentialStore(folder.Folder, rt::CredentialStore::Backend::FileOnly);
    }

    QTemporaryDir tmp_;
    rt::FolderItem root;
    SettingsFolder::Resolution folder;
};

} // namespace settings_test
