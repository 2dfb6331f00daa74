/*
 * Checks that a credential store gives back exactly what was written, keeps secrets out of the
 * log, and picks between the desktop keyring and a file in its folder. Most file cases force the
 * FileOnly backend and run in this process. The keyring cases are skipped here unless an
 * environment variable marks the process as a child. Two parent cases at the end of each keyring
 * section set up a private session bus, with a real or a silent secret service on it, and then run
 * this executable again against that bus. All fixtures share one log collector, whose lines are
 * searched for the secrets after each case.
 */
#include "runtime/CredentialStore.h"
#include "runtime/SaveFile.h"
#include "runtime/TextInputStream.h"
#include "runtime/Thread.h"
#include "support/SessionBus.h"
#include "support/Spin.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusServiceWatcher>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace {

using bm::test::runChildCases;
using bm::test::SessionBus;
using bm::test::stopProcess;
using rt::CredentialStore;
using rt::FolderItem;

// Log lines of the running case. It is global because a Qt message handler is a plain function and
// carries no state of its own. SetUp empties it, TearDown searches it, and the silent-keyring case
// counts timeouts in it.
std::vector<std::string> g_messages;

// The default limit is 20000 ms, so a condition that never comes true ends the wait with a failed
// result instead of hanging the run.
template <typename P> bool spinUntilOnBus(P done, int limitMs = 20000) {
    return bm::test::spinUntil(done, limitMs);
}

// Only stores the text and passes nothing on, so Qt messages logged during a case do not appear in
// the test output.
void collectMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_messages.push_back(text.toStdString());
}

// Gives each case its own temporary folder and collects Qt's log while the case runs. A case
// therefore fails if either secret turns up in a log line, even when all its own checks pass.
class CredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        folder = FolderItem(tmp_.path().toStdString());
        g_messages.clear();
        // Installed last, after the folder is known to be valid and the old messages are gone, so
        // the collector holds this case's lines only.
        previousHandler_ = qInstallMessageHandler(collectMessage);
    }
    void TearDown() override {
        // The former handler goes back first, so whatever is logged from here on reaches the
        // normal output and g_messages no longer grows while it is searched.
        qInstallMessageHandler(previousHandler_);
        for (const std::string& m : g_messages) {
            EXPECT_EQ(m.find(secret), std::string::npos) << "a secret was logged";
            EXPECT_EQ(m.find(japaneseSecret), std::string::npos) << "a secret was logged";
        }
    }

    // Raw content of the file, for checks on its layout. A file that cannot be opened reads as an
    // empty string, so a missing file and an empty one look the same here.
    std::string fileText() const {
        auto in = folder.Child("credentials").OpenAsTextFile();
        return in ? in->ReadAll() : std::string();
    }

    const std::string secret = "s3cr3t-パス";
    // Holds a tab, a line break and a percent sign besides multi-byte characters: bytes that a
    // text file with one entry per line cannot all store as they are.
    const std::string japaneseSecret = "秘密の合言葉\t改行\nも%含む";
    QTemporaryDir tmp_;
    FolderItem folder;
    // Stays null when a derived SetUp skips the case before calling the base one. GoogleTest still
    // runs TearDown then, and installing a null handler restores Qt's default.
    QtMessageHandler previousHandler_ = nullptr;
};

TEST_F(CredentialStoreTest, FileStoreRoundTripsAndRemoves) {
    CredentialStore store(folder, CredentialStore::Backend::FileOnly);
    EXPECT_FALSE(store.UsesKeyring());
    // A key that was never stored reads as nullopt, which callers can tell from a stored empty
    // secret: "empty" below reads back as an empty string.
    EXPECT_EQ(store.Read("proxy"), std::nullopt);

    EXPECT_TRUE(store.Write("proxy", secret));
    EXPECT_TRUE(store.Write("サーバー/ユーザー", japaneseSecret));
    EXPECT_TRUE(store.Write("empty", ""));
    // An empty key is refused on writing and finds nothing on reading, while an empty secret is a
    // valid value.
    EXPECT_FALSE(store.Write("", secret));
    EXPECT_EQ(store.Read(""), std::nullopt);
    EXPECT_EQ(store.Read("proxy"), secret);
    EXPECT_EQ(store.Read("サーバー/ユーザー"), japaneseSecret);
    EXPECT_EQ(store.Read("empty"), std::string());
    // Keys are compared with their letter case, so "Proxy" does not find "proxy".
    EXPECT_EQ(store.Read("Proxy"), std::nullopt);

    EXPECT_TRUE(store.Write("proxy", "changed"));
    EXPECT_EQ(store.Read("proxy"), "changed");

    // What one store wrote, the next start reads.
    CredentialStore later(folder, CredentialStore::Backend::FileOnly);
    EXPECT_EQ(later.Read("サーバー/ユーザー"), japaneseSecret);
    EXPECT_TRUE(later.Remove("サーバー/ユーザー"));
    EXPECT_EQ(later.Read("サーバー/ユーザー"), std::nullopt);
    EXPECT_EQ(later.Read("proxy"), "changed");
    // Removing a key that is not there counts as success: the result tells whether the key is
    // gone, not whether it existed.
    EXPECT_TRUE(later.Remove("never stored"));
    // The first store read this key successfully before, yet it must see the removal made through
    // the other one. Answering from a copy kept since that read would fail here.
    EXPECT_EQ(store.Read("サーバー/ユーザー"), std::nullopt);
}

TEST_F(CredentialStoreTest, ManySecretsAreReadAndChangedInOneCall) {
    CredentialStore store(folder, CredentialStore::Backend::FileOnly);
    ASSERT_TRUE(store.Write("gone", "old"));
    // A value sets the key and nullopt removes it. Removing "never stored" does not make the call
    // fail, as with Remove.
    EXPECT_TRUE(store.Apply({{"proxy", secret},
                             {"サーバー/ユーザー", japaneseSecret},
                             {"gone", std::nullopt},
                             {"never stored", std::nullopt}}));
    // "proxy" is asked for twice but gives one entry, and "gone" has an entry holding nullopt
    // instead of being left out: four names asked, three entries back.
    const auto read = store.ReadMany({"proxy", "サーバー/ユーザー", "gone", "proxy"});
    const std::map<std::string, std::optional<std::string>> expected = {
        {"proxy", secret}, {"サーバー/ユーザー", japaneseSecret}, {"gone", std::nullopt}};
    EXPECT_EQ(read, expected);
    EXPECT_EQ(store.ReadMany({}).size(), 0u);

    // An empty key fails the call; the other changes still take effect.
    EXPECT_FALSE(store.Apply({{"", secret}, {"kept", "yes"}}));
    EXPECT_EQ(store.Read("kept"), "yes");
}

// Calls from a cooperative thread are run on the main stack; the thread gets
// the same answers.
TEST_F(CredentialStoreTest, ACooperativeThreadGetsTheSameAnswers) {
    CredentialStore store(folder, CredentialStore::Backend::FileOnly);
    rt::Thread thread;
    std::optional<std::string> read;
    bool written = false;
    thread.OnRun = [&] {
        written = store.Write("proxy", secret);
        read = store.Read("proxy");
    };
    thread.Run();
    // Both results are set inside OnRun, so they are looked at only after the thread has finished.
    ASSERT_TRUE(spinUntilOnBus([&] { return thread.State() == rt::Thread::NotRunning; }));
    EXPECT_TRUE(written);
    EXPECT_EQ(read, secret);
}

TEST_F(CredentialStoreTest, OneStoreServesTheWholeRunForAFolder) {
    CredentialStore& store = CredentialStore::ForFolder(folder);
    // The second FolderItem is a different object built from the path, so getting the same address
    // shows that stores are matched by path and not by object.
    EXPECT_EQ(&CredentialStore::ForFolder(FolderItem(folder.AbsolutePath())), &store);
    EXPECT_NE(&CredentialStore::ForFolder(folder.Child("other")), &store);
    // The same before and after the folder is made.
    CredentialStore& later = CredentialStore::ForFolder(folder.Child("later"));
    ASSERT_TRUE(folder.Child("later").CreateAsFolder());
    EXPECT_EQ(&CredentialStore::ForFolder(folder.Child("later")), &later);
}

TEST_F(CredentialStoreTest, TheFileIsReadableByItsOwnerOnly) {
    CredentialStore store(folder, CredentialStore::Backend::FileOnly);
    ASSERT_TRUE(store.Write("proxy", secret));
    const FolderItem file = store.File();
    EXPECT_EQ(file.AbsolutePath(), folder.Child("credentials").AbsolutePath());
    struct stat st {};
    ASSERT_EQ(::stat(file.Path().c_str(), &st), 0);
    // The mask drops the file-type bits and leaves the permissions: a regular file's 0100600
    // becomes 0600, read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file opened up by someone else is closed again before it is used.
    ASSERT_EQ(chmod(file.Path().c_str(), 0644), 0);
    // A plain read is enough to tighten the mode from 0644 back to 0600; no write is needed.
    EXPECT_EQ(store.Read("proxy"), secret);
    ASSERT_EQ(::stat(file.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // One entry per line, whatever bytes the key and secret hold.
    ASSERT_TRUE(store.Write("second", japaneseSecret));
    const std::string text = fileText();
    // Two entries, "proxy" and "second", must give two line ends. The line break inside the second
    // secret would make it three if it were written as it is.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(CredentialStoreTest, WithoutASessionBusTheFileIsUsedAtOnce) {
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // With the address unset, D-Bus clients may still look for a socket named "bus" in the runtime
    // folder. Pointing that at the empty temporary folder keeps them from finding the user's real
    // bus.
    qputenv("XDG_RUNTIME_DIR", tmp_.path().toUtf8());
    CredentialStore store(folder);
    const bool usesKeyring = store.UsesKeyring();
    // The environment is put back before the first check, since a failing ASSERT leaves the
    // function and would pass the changed values on to later cases. A null array means the
    // variable was not set, so it is removed again and not set to empty.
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
    // The failed write must not have created the folder as a side effect.
    EXPECT_FALSE(folder.Child("missing").Exists());
}

// The keyring path against a real Secret Service: a private session bus and
// gnome-keyring-daemon with a fresh, unlocked keyring, both under a temporary
// folder and stopped by their pids. The cases run in a child process (this
// executable again, with the bus address in its environment): libsecret's
// session connection ends its process with SIGTERM when the bus goes away, and
// Qt and libsecret keep their first connection for the life of the process.
constexpr const char* kKeyringChildVariable = "BM_CREDENTIAL_KEYRING_CHILD";

// Cases that need a real keyring. Without the variable the skip returns from SetUp before the base
// part runs, so neither the folder nor the log collector is set up.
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
    // Stops the case at once if the store fell back to the file; the checks below would otherwise
    // test the wrong backend.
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
    // One keyring daemon serves all cases of this fixture, while each case has a folder of its
    // own. Every case therefore removes the keys it stored, so none of them are left for the next.
    EXPECT_TRUE(later.Remove("proxy"));
}

// Reads fall back to the file for a key the keyring lacks. Writing such a key puts it in the
// keyring and drops the file's entry, and removing it clears the file too. The FileOnly store
// serves as a direct view of the file throughout.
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
    // Only the key that was written moves; the other entry stays in the file until it is touched
    // itself.
    EXPECT_EQ(fileOnly.Read("kept"), "stays");
    EXPECT_TRUE(store.Remove("kept"));
    EXPECT_EQ(fileOnly.Read("kept"), std::nullopt);
    EXPECT_TRUE(store.Remove("old"));
}

TEST_F(CredentialStoreKeyringChild, ManySecretsGoToTheKeyringInOneCall) {
    CredentialStore store(folder);
    ASSERT_TRUE(store.UsesKeyring());
    EXPECT_TRUE(store.Apply({{"a", secret}, {"b", japaneseSecret}, {"c", std::nullopt}}));
    const std::map<std::string, std::optional<std::string>> expected = {
        {"a", secret}, {"b", japaneseSecret}, {"c", std::nullopt}};
    EXPECT_EQ(store.ReadMany({"a", "b", "c"}), expected);
    EXPECT_FALSE(store.File().Exists());
    EXPECT_TRUE(store.Apply({{"a", std::nullopt}, {"b", std::nullopt}}));
    EXPECT_EQ(store.Read("a"), std::nullopt);
}

// The keyring's answers come through an event loop. Turned on a thread's
// fiber, that loop would swallow the wake-ups of every other thread.
TEST_F(CredentialStoreKeyringChild, AThreadWaitingForTheKeyringLeavesTheOthersRunning) {
    CredentialStore store(folder);
    ASSERT_TRUE(store.UsesKeyring());
    rt::Thread asker, ticker;
    int ticks = 0;
    bool stop = false, written = true;
    std::optional<std::string> read;
    ticker.OnRun = [&] {
        while (!stop) {
            ++ticks;
            rt::sleepCurrent(1);
        }
    };
    asker.OnRun = [&] {
        for (int i = 0; i < 5; ++i)
            written = store.Write("thread", secret + std::to_string(i)) && written;
        read = store.Read("thread");
    };
    ticker.Run();
    asker.Run();
    ASSERT_TRUE(spinUntilOnBus([&] { return asker.State() == rt::Thread::NotRunning; }));
    // Four more ticks are needed after the asker has ended: from 20, the count must reach 24. A
    // ticker whose wake-up was lost would stay asleep and never get there.
    const int atEnd = ticks;
    EXPECT_TRUE(spinUntilOnBus([&] { return ticks > atEnd + 3; }))
        << "another thread stopped while one waited for the keyring";
    // The ticker uses these locals by reference, so it has to be told to stop and seen to end
    // before the function returns.
    stop = true;
    ASSERT_TRUE(spinUntilOnBus([&] { return ticker.State() == rt::Thread::NotRunning; }));
    EXPECT_TRUE(written);
    // The loop wrote the secret with suffixes 0 to 4 under one key, so the last write is the one
    // that must be read.
    EXPECT_EQ(read, secret + "4");
    EXPECT_TRUE(store.Remove("thread"));
}

TEST(CredentialStoreKeyring, StoresInARealSecretService) {
    const QString keyringDaemon =
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (!SessionBus::Installed() || keyringDaemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
    SessionBus bus;
    const QString address = bus.address();
    ASSERT_FALSE(address.isEmpty());
    const QString root = bus.folder();

    // A connection of the test's own, apart from the process's session bus.
    const QString connectionName = QStringLiteral("bm-keyring-test");
    QDBusConnection watch = QDBusConnection::connectToBus(address, connectionName);
    ASSERT_TRUE(watch.isConnected());
    bool registered = false;
    // The watcher exists before the daemon is started, so the moment the service takes its name
    // cannot be missed.
    QDBusServiceWatcher watcher(QStringLiteral("org.freedesktop.secrets"), watch,
                                QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, [&] { registered = true; });

    QProcessEnvironment keyringEnv = QProcessEnvironment::systemEnvironment();
    keyringEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    // Home, data and runtime folders all point into the private bus's folder, so the daemon works
    // on a new keyring there and not on the user's own.
    keyringEnv.insert(QStringLiteral("HOME"), root);
    keyringEnv.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    keyringEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    QProcess keyring;
    keyring.setProcessEnvironment(keyringEnv);
    // In the foreground the daemon stays the process that QProcess started, which is what
    // stopProcess ends later. With --unlock it reads the keyring's password from standard input.
    keyring.start(keyringDaemon,
                  {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                   QStringLiteral("--unlock")});
    ASSERT_TRUE(keyring.waitForStarted());
    keyring.write("keyring password");
    // Closing the channel gives the daemon the end of input that completes the password.
    keyring.closeWriteChannel();
    // The child's probe waits for nothing: it starts once the service holds
    // its name.
    spinUntilOnBus([&] { return registered; });
    QDBusConnection::disconnectFromBus(connectionName);
    // The filter matches the four cases of CredentialStoreKeyringChild, and 4 is passed along with
    // it; adding or removing a case there changes that number.
    if (registered)
        runChildCases(address, kKeyringChildVariable,
                      QStringLiteral("CredentialStoreKeyringChild.*"), 4);
    stopProcess(keyring);
    // Checked only after the daemon has been stopped, so a service that never came up is still
    // shut down before the failure is reported.
    EXPECT_TRUE(registered) << "gnome-keyring-daemon did not come up on the private bus";
}

// Separate from the other variable, so a child started for the real keyring skips the silent case
// and the other way round.
constexpr const char* kSilentChildVariable = "BM_CREDENTIAL_SILENT_CHILD";

class CredentialStoreSilentChild : public CredentialStoreTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty(kSilentChildVariable))
            GTEST_SKIP() << "runs only as the child of CredentialStoreKeyring";
        CredentialStoreTest::SetUp();
    }
};

TEST_F(CredentialStoreSilentChild, AKeyringThatDoesNotAnswerCostsOneWait) {
    {
        // Fills the file first, so there is something to fall back on when the keyring stays
        // silent.
        CredentialStore fileOnly(folder, CredentialStore::Backend::FileOnly);
        ASSERT_TRUE(fileOnly.Apply({{"one", "1"}, {"two", "2"}, {"three", "3"}}));
    }
    CredentialStore store(folder);
    // The backend is chosen because the service's name is held on the bus; that it never answers
    // shows only at the first call.
    ASSERT_TRUE(store.UsesKeyring());
    // Counts timeouts by the wording of the log message, so changing that text in the store breaks
    // this case.
    auto waits = [] {
        return std::count_if(g_messages.begin(), g_messages.end(), [](const std::string& m) {
            return m.find("no answer from the keyring in time") != std::string::npos;
        });
    };
    // What the keyring did not answer, the file does.
    const std::map<std::string, std::optional<std::string>> expected = {
        {"one", "1"}, {"two", "2"}, {"three", "3"}, {"four", std::nullopt}};
    EXPECT_EQ(store.ReadMany({"one", "two", "three", "four"}), expected);
    // Four keys were asked for, yet only one timeout is logged: the wait is paid once per call and
    // not once per key.
    EXPECT_EQ(waits(), 1);
    // While the unanswered call holds the keyring, nothing waits for it again:
    // reads come from the file, changes fail at once rather than landing in
    // the file behind the keyring's back.
    EXPECT_EQ(store.Read("two"), "2");
    EXPECT_FALSE(store.Apply({{"one", "changed"}, {"five", "5"}}));
    EXPECT_EQ(store.Read("one"), "1");
    // Still one after two more reads and a failed change, so none of the three waited again.
    EXPECT_EQ(waits(), 1);
}

TEST(CredentialStoreKeyring, ASilentKeyringCostsOneWait) {
    if (!SessionBus::Installed())
        GTEST_SKIP() << "dbus-daemon is not installed";
    SessionBus bus;
    // The bus itself holds the service's name here, so this case needs dbus-daemon but no keyring
    // daemon.
    ASSERT_TRUE(bus.HoldSilentSecretService());
    runChildCases(bus.address(), kSilentChildVariable,
                  QStringLiteral("CredentialStoreSilentChild.*"), 1);
}

} // namespace
