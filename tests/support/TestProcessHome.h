#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

namespace bm::test {

// Every test process runs in a home of its own: a window that resolves the
// settings folder when it opens, in a test that did not ask for an isolated
// home, makes its folder and files here and not in the user's real settings.
// Tests that need a fresh home of their own still set one up
// (app_test::IsolatedHome) and put this one back afterwards.
class TestProcessHome {
public:
    TestProcessHome() {
        if (!dir_.isValid())
            return;
        for (const char* d : {"home", "config"})
            QDir(dir_.path()).mkpath(QString::fromLatin1(d));
        qputenv("HOME", (dir_.path() + "/home").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8());
    }

private:
    QTemporaryDir dir_;
};

} // namespace bm::test
