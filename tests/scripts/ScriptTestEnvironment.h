#pragma once
#include "base/myglobal.h"
#include "common/LogModule.h"
#include "runtime/FolderItem.h"
#include "scripts/UserScript.h"
#include "support/ScopedPref.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scripts_test {

// A world of its own for script tests: a settings object with the error log
// switched on, an empty error log, a fixed clock (5 March 2007, 09:05:03), a
// short time limit for scripts, and a temporary folder with a "Script" and a
// "settings" folder in it. All is put back at the end.
class ScriptTestEnvironment {
public:
    ScriptTestEnvironment()
        : savedErrorLog_(myglobal::g_ErrorLog), savedLimit_(UserScript::DefaultTimeLimitMs) {
        EXPECT_TRUE(dir_.isValid());
        myglobal::g_ErrorLog.clear();
        pref->ErrorLogCheck = 1;
        LogModule::SetClock([] { return LogModule::LocalTime{2007, 3, 5, 9, 5, 3}; });
        UserScript::DefaultTimeLimitMs = 3000;
        QDir(dir_.path()).mkpath("settings");
    }
    ~ScriptTestEnvironment() {
        UserScript::DefaultTimeLimitMs = savedLimit_;
        LogModule::SetClock(nullptr);
        myglobal::g_ErrorLog = savedErrorLog_;
    }
    ScriptTestEnvironment(const ScriptTestEnvironment&) = delete;
    ScriptTestEnvironment& operator=(const ScriptTestEnvironment&) = delete;

    std::string Root() const { return dir_.path().toStdString(); }
    rt::FolderItem ScriptFolder() const { return rt::FolderItem(Root()).Child("Script"); }
    rt::FolderItem SettingsFolder() const { return rt::FolderItem(Root()).Child("settings"); }

    // Writes `bytes` as Script/<kind>/<name>, making the folders.
    void WriteScript(const std::string& kind, const std::string& name, const std::string& bytes) {
        WriteFile(Root() + "/Script/" + kind, name, bytes);
    }
    static void WriteFile(const std::string& folder, const std::string& name,
                          const std::string& bytes) {
        QDir().mkpath(QString::fromStdString(folder));
        QFile f(QString::fromStdString(folder + "/" + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    // The messages of the error log, without their time stamps.
    static std::vector<std::string> ErrorMessages() {
        std::vector<std::string> out;
        const std::string& log = myglobal::g_ErrorLog;
        std::size_t from = 0;
        while (from < log.size()) {
            std::size_t end = log.find('\r', from);
            if (end == std::string::npos)
                end = log.size();
            const std::string line = log.substr(from, end - from);
            // "05-09:05:03  " in front of every message.
            out.push_back(line.size() >= 13 ? line.substr(13) : line);
            from = end + 1;
        }
        return out;
    }

    bm::test::ScopedPref pref;

private:
    QTemporaryDir dir_;
    std::string savedErrorLog_;
    int savedLimit_;
};

} // namespace scripts_test
