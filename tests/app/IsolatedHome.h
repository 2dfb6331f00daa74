#pragma once
#include "runtime/FolderItem.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace app_test {

// A home of its own for the program under test: HOME, XDG_CONFIG_HOME (the
// settings folder's parent) and XDG_RUNTIME_DIR (the second-start socket) in
// a temporary folder, and no session bus, so that nothing reaches the user's
// real settings, documents or keyring. The variables are put back at the end.
class IsolatedHome {
public:
    IsolatedHome() {
        EXPECT_TRUE(tmp_.isValid());
        root = tmp_.path().toStdString();
        for (const char* d : {"home", "config", "run"})
            QDir(tmp_.path()).mkpath(QString::fromLatin1(d));
        QFile::setPermissions(tmp_.path() + "/run",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        set("HOME", root + "/home");
        set("XDG_CONFIG_HOME", root + "/config");
        set("XDG_RUNTIME_DIR", root + "/run");
        set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    }
    ~IsolatedHome() {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.c_str(), QByteArray::fromStdString(*value));
            else
                qunsetenv(name.c_str());
        }
    }
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    rt::FolderItem SettingsFolder() const {
        return rt::FolderItem(root + "/config").Child("Brackenmoore");
    }
    rt::FolderItem Documents() const { return rt::FolderItem(root + "/home").Child("Documents"); }

    std::string root;

private:
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name))
            saved_[name] = qEnvironmentVariableIsSet(name.c_str())
                               ? std::optional<std::string>(qgetenv(name.c_str()).toStdString())
                               : std::nullopt;
        if (value)
            qputenv(name.c_str(), QByteArray::fromStdString(*value));
        else
            qunsetenv(name.c_str());
    }

    QTemporaryDir tmp_;
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace app_test
