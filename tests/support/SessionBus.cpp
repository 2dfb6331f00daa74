/*
 * Gives a test its own D-Bus session bus and a way to run test cases against it. The constructor
 * writes a bus configuration into the temporary folder, starts dbus-daemon on it and reads the
 * address the daemon prints; a failure on the way leaves address_ empty, which
 * HoldSilentSecretService checks first. Releasing the silent service comes before stopping the
 * daemon in the destructor, while its connection still has a bus. runChildCases hands a bus
 * address to a child process through the environment.
 */
#include "support/SessionBus.h"

#include "support/Spin.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusVirtualObject>
#include <gtest/gtest.h>

namespace bm::test {

namespace {

const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");

QString daemonProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
}

} // namespace

struct SessionBus::Silent : QDBusVirtualObject {
    QString introspect(const QString&) const override { return {}; }
    // Handled, and no reply: the caller waits until its own time-out.
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }

    QString connectionName;
};

SessionBus::SessionBus() {
    const QString program = daemonProgram();
    if (program.isEmpty() || !tmp_.isValid())
        return;
    QFile config(tmp_.path() + QStringLiteral("/bus.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return;
    // The policy of Debian's session.conf; a bus without it drops replies.
    config.write(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
        "<busconfig><type>session</type><listen>unix:dir=" +
        tmp_.path().toUtf8() +
        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
        "<allow own=\"*\"/></policy></busconfig>");
    // Closing flushes the buffered text to disk, so the daemon started next reads a whole
    // configuration.
    config.close();
    // Without forking, the daemon stays the direct child that daemon_ controls, so stopProcess
    // reaches it. Descriptor 1 sends the address to the standard output read below.
    daemon_.start(program, {QStringLiteral("--config-file=") + config.fileName(),
                            QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted() || !spinUntil([&] { return daemon_.canReadLine(); }))
        return;
    address_ = QString::fromUtf8(daemon_.readLine().trimmed());
}

SessionBus::~SessionBus() {
    ReleaseSilentSecretService();
    stopProcess(daemon_);
}

void SessionBus::ReleaseSilentSecretService() {
    if (!silent_)
        return;
    // Looks up the open connection by its name. The handler is unregistered before silent_ is
    // destroyed, so no call is dispatched to a dead object.
    QDBusConnection connection(silent_->connectionName);
    connection.unregisterObject(kSecretsPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(silent_->connectionName);
    silent_.reset();
}

bool SessionBus::Installed() {
    return !daemonProgram().isEmpty();
}

bool SessionBus::HoldSilentSecretService() {
    if (address_.isEmpty() || silent_)
        return false;
    silent_ = std::make_unique<Silent>();
    silent_->connectionName = QStringLiteral("bm-silent-secrets");
    QDBusConnection connection = QDBusConnection::connectToBus(address_, silent_->connectionName);
    // The handler is registered before the name is requested, so a call sent to the name already
    // finds it. SubPath extends it to the paths below kSecretsPath.
    return connection.isConnected() &&
           connection.registerVirtualObject(kSecretsPath, silent_.get(),
                                            QDBusConnection::SubPath) &&
           connection.registerService(kSecretsName);
}

void stopProcess(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(10000))
        p.kill();
    p.waitForFinished();
}

void runChildCases(const QString& busAddress, const char* variable, const QString& filter,
                   int passed) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    env.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(child.waitForStarted());
    // Turning the loop instead of blocking lets this process go on serving D-Bus calls the child
    // makes to it.
    const bool ended = spinUntil([&] { return child.state() == QProcess::NotRunning; }, 60000);
    const QByteArray output = child.readAll();
    // Stopped before the assertion, which returns at once, so a child that overran its minute is
    // not left running.
    stopProcess(child);
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matches nothing can still exit with 0, so the count is checked too. For 2 the
    // text ends in "2 test", which also matches "2 tests".
    const std::string summary = "[  PASSED  ] " + std::to_string(passed) + " test";
    EXPECT_TRUE(output.contains(QByteArray::fromStdString(summary))) << output.toStdString();
}

} // namespace bm::test
