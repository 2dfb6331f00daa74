#pragma once
#include "base/myglobal.h"
#include "common/LogModule.h"
#include "support/ScopedPref.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <string>

namespace bm::test {

// A world of its own for the logs: settings with every log switch off, a
// fixed clock, an empty error log, the log window flag down, and a
// temporary home folder (so the Documents fallback lies inside it). All is
// put back at the end.
class LogTestEnvironment {
public:
    LogTestEnvironment()
        : savedHome_(qgetenv("HOME")), savedConfig_(qgetenv("XDG_CONFIG_HOME")),
          savedErrorLog_(myglobal::g_ErrorLog), savedFlag_(myglobal::g_LogwindowCheck) {
        QDir(dir_.path()).mkpath("home");
        QDir(dir_.path()).mkpath("config");
        qputenv("HOME", QDir(dir_.path()).filePath("home").toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(dir_.path()).filePath("config").toUtf8());
        myglobal::g_ErrorLog.clear();
        myglobal::g_LogwindowCheck = false;
        LogModule::SetClock([this] { return now; });
    }
    ~LogTestEnvironment() {
        LogModule::SetClock(nullptr);
        myglobal::g_ErrorLog = savedErrorLog_;
        myglobal::g_LogwindowCheck = savedFlag_;
        restore("HOME", savedHome_);
        restore("XDG_CONFIG_HOME", savedConfig_);
    }
    LogTestEnvironment(const LogTestEnvironment&) = delete;
    LogTestEnvironment& operator=(const LogTestEnvironment&) = delete;

    // The temporary folder (absolute, no trailing "/").
    std::string Root() const { return dir_.path().toStdString(); }
    std::string Home() const { return Root() + "/home"; }

    ScopedPref pref;
    // What the clock reads: the 5th of March 2009, 09:05:03.
    LogModule::LocalTime now{2009, 3, 5, 9, 5, 3};

private:
    static void restore(const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QTemporaryDir dir_;
    QByteArray savedHome_;
    QByteArray savedConfig_;
    std::string savedErrorLog_;
    bool savedFlag_;
};

} // namespace bm::test
