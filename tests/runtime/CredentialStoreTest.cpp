#include "runtime/CredentialStore.h"
#include "runtime/SaveFile.h"
#include "runtime/TextInputStream.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusServiceWatcher>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using rt::CredentialStore;
using rt::FolderItem;

std::vector<std::string> g_messages;

template <typename P> bool spinUntil(P done, int limitMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

void collectMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_messages.push_back(text.toStdString());
}

class CredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        folder = FolderItem(tmp_.path().toStdString());
        g_messages.clear();
        previousHandler_ = qInstallMessageHandler(collectMessage);
    }
    void TearDown() override {
        qInstallMessageHandler(previousHandler_);
        for (const std::string& m : g_messages) {
            EXPECT_EQ(m.find(secret), std::string::npos) << "a secret was logged";
            EXPECT_EQ(m.find(japaneseSecret), std::string::npos) << "a secret was logged";
        }
    }

    std::string fileText() const {
        auto in = folder.Child("credentials").OpenAsTextFile();
        return in ? in->ReadAll() : std::string();
    }

    const std::string secret = "s3cr3t-パス";
    const std::string japaneseSecret = "秘密の合言葉\t改行\nも%含む";
    QTemporaryDir tmp_;
    FolderItem folder;
    QtMessageHandler previousHandler_ = nullptr;
};

TEST_F(CredentialStoreTest, FileStoreRoundTripsAndRemoves) {
    CredentialStore store(folder, CredentialStore::Backend::FileOnly);
    EXPECT_FALSE(store.UsesKeyring());
    EXPECT_EQ(store.Read("proxy"), std::nullopt);

    EXPECT_TRUE(store.Write("proxy", secret));
    EXPECT_TRUE(store.Write("サーバー/ユーザー", japaneseSecret));
    EXPECT_TRUE(store.Write("empty", ""));
    EXPECT_FALSE(store.Write("", secret));
    EXPECT_EQ(store.Read(""), std::nullopt);
    EXPECT_EQ(store.Read("proxy"), secret);
    EXPECT_EQ(store.Read("サーバー/ユーザー"), japaneseSecret);
    EXPECT_EQ(store.Read("empty"), std::string());
    EXPECT_EQ(store.Read("Proxy"), std::nullopt);

    EXPECT_TRUE(store.Write("proxy", "changed"));
    EXPECT_EQ(store.Read("proxy"), "changed");

    // What one store wrote, the next start reads.
    CredentialStore later(folder, CredentialStore::Backend::FileOnly);
    EXPECT_EQ(later.Read("サーバー/ユーザー"), japaneseSecret);
    EXPECT_TRUE(later.Remove("サーバー/ユーザー"));
    EXPECT_EQ(later.Read("サーバー/ユーザー"), std::nullopt);
    EXPECT_EQ(later.Read("proxy"), "changed");
    EXPECT_TRUE(later.Remove("never stored"));
    EXPECT_EQ(store.Read("サーバー/ユーザー"), std::nullopt);
}

TEST_F(CredentialStoreTest, TheFileIsReadableByItsOwnerOnly) {
    CredentialStore store(folder, CredentialStore::Backend::FileOnly);
    ASSERT_TRUE(store.Write("proxy", secret));
    const FolderItem file = store.File();
    EXPECT_EQ(file.AbsolutePath(), folder.Child("credentials").AbsolutePath());
    struct stat st {};
    ASSERT_EQ(::stat(file.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file opened up by someone else is closed again before it is used.
    ASSERT_EQ(chmod(file.Path().c_str(), 0644), 0);
    EXPECT_EQ(store.Read("proxy"), secret);
    ASSERT_EQ(::stat(file.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // One entry per line, whatever bytes the key and secret hold.
    ASSERT_TRUE(store.Write("second", japaneseSecret));
    const std::string text = fileText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(CredentialStoreTest, WithoutASessionBusTheFileIsUsedAtOnce) {
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", tmp_.path().toUtf8());
    CredentialStore store(folder);
    const bool usesKeyring = store.UsesKeyring();
    if (savedBus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    if (savedRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntime);

    EXPECT_FALSE(usesKeyring);
    ASSERT_TRUE(store.Write("proxy", secret));
    EXPECT_EQ(store.Read("proxy"), secret);
    EXPECT_TRUE(store.File().Exists());
}

TEST_F(CredentialStoreTest, AFolderThatCannotHoldTheFileFailsTheWrite) {
    CredentialStore store(folder.Child("missing"), CredentialStore::Backend::FileOnly);
    EXPECT_FALSE(store.Write("proxy", secret));
    EXPECT_EQ(store.Read("proxy"), std::nullopt);
    EXPECT_FALSE(folder.Child("missing").Exists());
}

// The keyring path against a real Secret Service: a private session bus and
// gnome-keyring-daemon with a fresh, unlocked keyring, both under a temporary
// folder and stopped by their pids. The cases run in a child process (this
// executable again, with the bus address in its environment): libsecret's
// session connection ends its process with SIGTERM when the bus goes away, and
// Qt and libsecret keep their first connection for the life of the process.
constexpr const char* kKeyringChildVariable = "BM_CREDENTIAL_KEYRING_CHILD";

class CredentialStoreKeyringChild : public CredentialStoreTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty(kKeyringChildVariable))
            GTEST_SKIP() << "runs only as the child of CredentialStoreKeyring";
        CredentialStoreTest::SetUp();
    }
};

TEST_F(CredentialStoreKeyringChild, SecretsGoToTheKeyringAndNotToTheFile) {
    CredentialStore store(folder);
    ASSERT_TRUE(store.UsesKeyring());
    EXPECT_EQ(store.Read("proxy"), std::nullopt);
    ASSERT_TRUE(store.Write("proxy", secret));
    ASSERT_TRUE(store.Write("サーバー/ユーザー", japaneseSecret));
    EXPECT_EQ(store.Read("proxy"), secret);
    EXPECT_EQ(store.Read("サーバー/ユーザー"), japaneseSecret);
    EXPECT_FALSE(store.File().Exists());

    CredentialStore later(folder);
    EXPECT_EQ(later.Read("サーバー/ユーザー"), japaneseSecret);
    EXPECT_TRUE(later.Remove("サーバー/ユーザー"));
    EXPECT_EQ(later.Read("サーバー/ユーザー"), std::nullopt);
    EXPECT_TRUE(later.Remove("never stored"));
    EXPECT_EQ(later.Read("proxy"), secret);
    EXPECT_TRUE(later.Remove("proxy"));
}

TEST_F(CredentialStoreKeyringChild, ASecretSavedWhileNoKeyringAnsweredMovesToTheKeyring) {
    CredentialStore fileOnly(folder, CredentialStore::Backend::FileOnly);
    ASSERT_TRUE(fileOnly.Write("old", "from the file"));
    ASSERT_TRUE(fileOnly.Write("kept", "stays"));

    CredentialStore store(folder);
    ASSERT_TRUE(store.UsesKeyring());
    EXPECT_EQ(store.Read("old"), "from the file");
    ASSERT_TRUE(store.Write("old", "changed"));
    EXPECT_EQ(store.Read("old"), "changed");
    EXPECT_EQ(fileOnly.Read("old"), std::nullopt);
    EXPECT_EQ(fileOnly.Read("kept"), "stays");
    EXPECT_TRUE(store.Remove("kept"));
    EXPECT_EQ(fileOnly.Read("kept"), std::nullopt);
    EXPECT_TRUE(store.Remove("old"));
}

// Stops a helper daemon started by the test, by its pid.
void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(10000))
        p.kill();
    p.waitForFinished();
}

TEST(CredentialStoreKeyring, StoresInARealSecretService) {
    const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyringDaemon =
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (dbusDaemon.isEmpty() || keyringDaemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();

    QFile config(root + QStringLiteral("/bus.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The policy of Debian's session.conf; a bus without it drops replies.
    config.write(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
        "<busconfig><type>session</type><listen>unix:dir=" +
        root.toUtf8() +
        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
        "<allow own=\"*\"/></policy></busconfig>");
    config.close();

    QProcess bus;
    bus.start(dbusDaemon, {QStringLiteral("--config-file=") + config.fileName(),
                           QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return bus.canReadLine(); }));
    const QString address = QString::fromUtf8(bus.readLine().trimmed());

    // A connection of the test's own, apart from the process's session bus.
    const QString connectionName = QStringLiteral("bm-keyring-test");
    QDBusConnection watch = QDBusConnection::connectToBus(address, connectionName);
    ASSERT_TRUE(watch.isConnected());
    bool registered = false;
    QDBusServiceWatcher watcher(QStringLiteral("org.freedesktop.secrets"), watch,
                                QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, [&] { registered = true; });

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    QProcessEnvironment keyringEnv = env;
    keyringEnv.insert(QStringLiteral("HOME"), root);
    keyringEnv.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    keyringEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    QProcess keyring;
    keyring.setProcessEnvironment(keyringEnv);
    keyring.start(keyringDaemon,
                  {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                   QStringLiteral("--unlock")});
    ASSERT_TRUE(keyring.waitForStarted());
    keyring.write("keyring password");
    keyring.closeWriteChannel();
    // The child's probe waits for nothing: it starts once the service holds
    // its name.
    spinUntil([&] { return registered; });
    QDBusConnection::disconnectFromBus(connectionName);

    QProcess child;
    env.insert(QString::fromLatin1(kKeyringChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CredentialStoreKeyringChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    const bool ended = spinUntil([&] { return child.state() == QProcess::NotRunning; }, 60000);
    const QByteArray output = child.readAll();
    stop(child);
    stop(keyring);
    stop(bus);
    ASSERT_TRUE(registered) << "gnome-keyring-daemon did not come up on the private bus";
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << output.toStdString();
}

} // namespace
