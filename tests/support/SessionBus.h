#pragma once
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <memory>

namespace bm::test {

// A D-Bus session bus of the test's own (dbus-daemon under a temporary
// folder), stopped by its pid when the object goes. A keyring test talks to
// it from a child process (runChildCases): libsecret and Qt keep the first
// session connection of a process for its whole life.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // False when dbus-daemon is not installed; the test skips then.
    static bool Installed();
    // The bus's address; empty when it did not come up.
    const QString& address() const { return address_; }
    QString folder() const { return tmp_.path(); }

    // Owns the Secret Service's name on this bus and takes every call made
    // to it without ever answering: a keyring waiting behind an unlock prompt
    // nobody sees. Calls are taken while the loop turns.
    bool HoldSilentSecretService();
    // Leaves the name: the calls it took end with an error, and the name is
    // free for a real Secret Service (the keyring answers at last).
    void ReleaseSilentSecretService();

private:
    struct Silent;
    QTemporaryDir tmp_;
    QProcess daemon_;
    QString address_;
    std::unique_ptr<Silent> silent_;
};

// Stops a helper process started by a test, by its pid: SIGTERM, then SIGKILL.
void stopProcess(QProcess& p);

// Runs the cases `filter` of this test program in a child process that has
// the bus at `busAddress` as its session bus and `variable` set to 1, turning
// the loop meanwhile; fails the test unless the child passed `passed` cases.
void runChildCases(const QString& busAddress, const char* variable, const QString& filter,
                   int passed);

} // namespace bm::test
