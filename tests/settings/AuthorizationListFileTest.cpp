/*
 * Checks how a list of site, user and password lines is split between a settings file and a
 * credential store, and put together again. The tests write a list through AuthorizationListFile,
 * inspect the raw file and the store's keys, then read the list back, often through a second store
 * object so that the passwords must come from what was saved. The keyring cases need a process of
 * their own: a parent test starts a private D-Bus session, runs this same executable again with
 * environment variables set, and judges the child by its result. Child fixtures skip themselves
 * when those variables are absent.
 */
#include "SettingsFixture.h"

#include "settings/AuthorizationListFile.h"
#include "settings/PrefFile.h"
#include "settings/prefa.h"
#include "support/SessionBus.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using settings_test::Mode;
using settings_test::ReadText;
using settings_test::SettingsFixture;
using settings_test::WriteText;
using Lines = std::vector<std::string>;

// Adds the list file's location and a common sample list to the settings fixture. The refusal and
// silent keyring fixtures derive from it and use the same entries, so a change to the sample
// reaches their expectations too.
class AuthorizationListFileTest : public SettingsFixture {
protected:
    rt::FolderItem File() const { return folder.Folder.Child(AuthorizationListFile::kFileName); }

    // Fields are separated by tabs: site, user, password. The sample has a blank line at index 2,
    // an empty password at index 3, and the same site and user at indexes 0 and 4, which only a
    // running number can tell apart. The backslash and the non-ASCII text must come back
    // unchanged.
    const Lines entries = {
        "https://b.example/\tbob\tzebra-パス", "http://a.example/private/\talice\tsecret\\one", "",
        "ftp://c.example/\tcarol\t",           "https://b.example/\tbob\tsecond-for-bob",
    };
};

TEST_F(AuthorizationListFileTest, KeepsOrderAndPasswordsOutOfTheFile) {
    auto store = Store();
    ASSERT_EQ(AuthorizationListFile::Write(entries, folder.Folder, store),
              AuthorizationListFile::WriteResult::Written);

    const std::string text = ReadText(File());
    // Sites and user names remain readable in the text, so the file is still limited to its owner:
    // 0600 is read and write for the owner and nothing for others.
    EXPECT_EQ(Mode(File()), 0600u);
    for (const char* secret : {"zebra", "secret", "second-for-bob", "パス"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is in the file in clear";
    // Each entry keeps its second tab with nothing after it, and the blank line is written as a
    // blank line. Both bob lines look alike here; their order alone links them to their passwords.
    EXPECT_EQ(text, "https://b.example/\tbob\t\n"
                    "http://a.example/private/\talice\t\n"
                    "\n"
                    "ftp://c.example/\tcarol\t\n"
                    "https://b.example/\tbob\t\n");

    auto fresh = Store();
    // Reading drops the blank line, so index 2 is left out and five written lines come back as
    // four entries.
    const Lines expected = {entries[0], entries[1], entries[3], entries[4]};
    EXPECT_EQ(AuthorizationListFile::ReadLines(folder.Folder, fresh), expected);

    prefa pref;
    // A value already in the list shows that Read replaces the contents instead of appending to
    // them.
    pref.AuthorizationList = {"left over"};
    AuthorizationListFile::Read(pref, folder.Folder, fresh);
    EXPECT_EQ(pref.AuthorizationList, expected) << "both readers see the same entries";
}

TEST_F(AuthorizationListFileTest, OlderFileWithClearPasswordsIsReadThenClosedUp) {
    // The text mixes three line endings: CR LF, a lone CR and a lone LF. The blank line is
    // skipped, the fourth field "note" is cut off, and "site-only" is filled up with two tabs, so
    // what comes back has three fields per entry.
    WriteText(File(),
              "http://old.example/\tdan\tplain-pw\r\n\r\nhttp://x.example/\teve\tpw2\tnote\r"
              "site-only\n");
    auto store = Store();
    const Lines expected = {"http://old.example/\tdan\tplain-pw", "http://x.example/\teve\tpw2",
                            "site-only\t\t"};
    const Lines read = AuthorizationListFile::ReadLines(folder.Folder, store);
    ASSERT_EQ(read, expected);

    // Writing back exactly what was read is what moves the clear passwords into the store; reading
    // alone leaves the file as it was given. The last read then has to give the same entries as
    // before the move.
    ASSERT_EQ(AuthorizationListFile::Write(read, folder.Folder, store),
              AuthorizationListFile::WriteResult::Written);
    const std::string text = ReadText(File());
    EXPECT_EQ(text.find("plain-pw"), std::string::npos);
    EXPECT_EQ(text.find("pw2"), std::string::npos);
    EXPECT_EQ(AuthorizationListFile::ReadLines(folder.Folder, store), expected);
}

// Write compares against what was saved earlier: a secret whose entry is no longer in the list is
// deleted, not merely left without an entry.
TEST_F(AuthorizationListFileTest, RemovedEntriesTakeTheirPasswordsAlong) {
    auto store = Store();
    ASSERT_EQ(AuthorizationListFile::Write(entries, folder.Folder, store),
              AuthorizationListFile::WriteResult::Written);
    ASSERT_EQ(AuthorizationListFile::Write({entries[1]}, folder.Folder, store),
              AuthorizationListFile::WriteResult::Written);
    // The last argument numbers entries with the same site and user, counted from 1. Bob's entries
    // at indexes 0 and 4 therefore had the keys 1 and 2, and both must be gone, while alice's only
    // entry keeps number 1.
    EXPECT_FALSE(store.Read(AuthorizationListFile::SecretKey("https://b.example/", "bob", 1)));
    EXPECT_FALSE(store.Read(AuthorizationListFile::SecretKey("https://b.example/", "bob", 2)));
    EXPECT_EQ(store.Read(AuthorizationListFile::SecretKey("http://a.example/private/", "alice", 1)),
              "secret\\one");
    EXPECT_EQ(ReadText(store.File()).find("zebra"), std::string::npos);
}

// One list line that Write must refuse. The name becomes the last part of the test's name, so it
// may hold only characters that are valid there.
struct RefusedCase {
    const char* name;
    std::string entry;
};

class AuthorizationListRefusalTest : public AuthorizationListFileTest,
                                     public ::testing::WithParamInterface<RefusedCase> {};

// A refusal covers the whole list. The valid entry for alice stands before the bad one, so if
// entries were stored as they were checked, her password would already be in the store when the
// bad line was reached.
TEST_P(AuthorizationListRefusalTest, FieldBreakingCharactersAreRefused) {
    auto store = Store();
    ASSERT_EQ(AuthorizationListFile::Write({entries[0]}, folder.Folder, store),
              AuthorizationListFile::WriteResult::Written);
    const std::string before = ReadText(File());

    EXPECT_EQ(AuthorizationListFile::Write({entries[1], GetParam().entry}, folder.Folder, store),
              AuthorizationListFile::WriteResult::Refused);
    EXPECT_EQ(ReadText(File()), before);
    EXPECT_FALSE(
        store.Read(AuthorizationListFile::SecretKey("http://a.example/private/", "alice", 1)))
        << "nothing is stored for a refused list";
}

// A tab, line feed or carriage return inside a field would be taken for a separator on the next
// read. With "pass\tword" the password would come back as "pass"; a line feed in the user name
// would make two entries out of one.
INSTANTIATE_TEST_SUITE_P(Entries, AuthorizationListRefusalTest,
                         ::testing::Values(RefusedCase{"TabInPassword",
                                                       "http://s/\tid\tpass\tword"},
                                           RefusedCase{"LineFeed", "http://s/\tid\npart\tpw"},
                                           RefusedCase{"CarriageReturn", "http://s/\r\tid\tpw"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthorizationListFileTest, MissingFolderIsCreatedAndLockedOneFails) {
    auto store = Store();
    // Two levels are absent, so Write has to create the parent as well as the settings folder
    // itself.
    const rt::FolderItem missing = root.Child("new").Child("Brackenmoore");
    rt::CredentialStore newStore(missing, rt::CredentialStore::Backend::FileOnly);
    EXPECT_EQ(AuthorizationListFile::Write({entries[0]}, missing, newStore),
              AuthorizationListFile::WriteResult::Written);
    EXPECT_TRUE(missing.Child(AuthorizationListFile::kFileName).Exists());

    // A file in place of the folder: nothing can be created there, also for
    // root.
    const rt::FolderItem blocker = root.Child("blocker");
    WriteText(blocker, "x");
    rt::CredentialStore blockedStore(blocker.Child("Brackenmoore"),
                                     rt::CredentialStore::Backend::FileOnly);
    // Failed means that storing did not work, whereas Refused means that the list itself cannot be
    // represented; a caller can tell the two apart.
    EXPECT_EQ(
        AuthorizationListFile::Write({entries[0]}, blocker.Child("Brackenmoore"), blockedStore),
        AuthorizationListFile::WriteResult::Failed);
}

// A password the store could not give is unknown, not empty: writing the
// list keeps its stored secret, under the entry's new number when entries
// before it are gone, and deletes only what the user deleted.
TEST_F(AuthorizationListFileTest, UnknownPasswordsAreKeptAndFollowTheirEntries) {
    auto store = Store();
    ASSERT_EQ(AuthorizationListFile::Write(entries, folder.Folder, store),
              AuthorizationListFile::WriteResult::Written);
    // As the list reads while the keyring does not answer.
    const Lines unknown = {"https://b.example/\tbob\t\t?1",
                           "http://a.example/private/\talice\t\t?1", "ftp://c.example/\tcarol\t",
                           "https://b.example/\tbob\t\t?2"};
    // The mark is a fourth field, "?" and the entry's number among those with the same site and
    // user. It counts only behind an empty password: carol's empty password without a mark is
    // known to be empty, and a password that is present overrides a mark.
    EXPECT_EQ(AuthorizationListFile::UnknownMark(unknown[0]), "?1");
    EXPECT_EQ(AuthorizationListFile::UnknownMark(unknown[2]), "");
    EXPECT_EQ(AuthorizationListFile::UnknownMark("a\tb\tpw\t?1"), "") << "a known password";

    // OK with everything as it was read: every password stays.
    ASSERT_EQ(AuthorizationListFile::Write(unknown, folder.Folder, store),
              AuthorizationListFile::WriteResult::Written);
    auto fresh = Store();
    const Lines all = {entries[0], entries[1], entries[3], entries[4]};
    EXPECT_EQ(AuthorizationListFile::ReadLines(folder.Folder, fresh), all);

    // The first of bob's two entries deleted: the second becomes bob's first
    // and keeps its own password; a new entry is written as typed.
    ASSERT_EQ(AuthorizationListFile::Write(
                  {unknown[1], unknown[3], "http://d.example/\tdan\tnew-pw"}, folder.Folder, store),
              AuthorizationListFile::WriteResult::Written);
    // Worked through: "?2" names the secret saved under bob's number 2. With the first bob entry
    // gone, this one is now number 1, so "second-for-bob" moves from key 2 to key 1 and replaces
    // the "zebra" password there. Alice's "?1" stays where it was.
    const Lines after = {entries[1], entries[4], "http://d.example/\tdan\tnew-pw"};
    // This store object has already read the list once, before the second write, so it must pick
    // up the changes made through the other one.
    EXPECT_EQ(AuthorizationListFile::ReadLines(folder.Folder, fresh), after);
    EXPECT_EQ(ReadText(store.File()).find("zebra"), std::string::npos)
        << "the deleted entry's password is gone";
}

// A missing file is an ordinary state and gives an empty list, not an error.
TEST_F(AuthorizationListFileTest, NoFileReadsAsNoEntries) {
    auto store = Store();
    EXPECT_TRUE(AuthorizationListFile::ReadLines(folder.Folder, store).empty());
}

// A keyring that never answers (locked behind a prompt nobody sees) costs
// the list one wait to read and one to write, however many entries it holds.
constexpr const char* kSilentChildVariable = "BM_AUTHORIZATION_SILENT_CHILD";

// Qt takes a plain function as its message handler, which cannot carry a fixture pointer, so the
// messages are collected in a global.
std::vector<std::string> g_messages;

void collectMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_messages.push_back(text.toStdString());
}

// Counts keyring timeouts by the warnings they log. Without the environment variable set by the
// parent test it skips before the base set-up and before the handler is installed.
class AuthorizationListSilentKeyringChild : public AuthorizationListFileTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty(kSilentChildVariable))
            GTEST_SKIP() << "runs only as the child of AuthorizationListSilentKeyring";
        AuthorizationListFileTest::SetUp();
        previous_ = qInstallMessageHandler(collectMessage);
    }
    void TearDown() override { qInstallMessageHandler(previous_); }

    // Matches part of the logged text, so rewording that warning makes the count 0 and fails the
    // test.
    static long waits() {
        return std::count_if(g_messages.begin(), g_messages.end(), [](const std::string& m) {
            return m.find("no answer from the keyring in time") != std::string::npos;
        });
    }

    // GoogleTest calls TearDown after a skipped SetUp too. The handler is then still null here,
    // and passing null to qInstallMessageHandler restores Qt's default one.
    QtMessageHandler previous_ = nullptr;
};

TEST_F(AuthorizationListSilentKeyringChild, ReadingOrWritingTheListCostsOneWait) {
    {
        auto fileStore = Store();
        ASSERT_EQ(AuthorizationListFile::Write(entries, folder.Folder, fileStore),
                  AuthorizationListFile::WriteResult::Written);
    }
    const std::string before = ReadText(File());
    rt::CredentialStore reader(folder.Folder);
    ASSERT_TRUE(reader.UsesKeyring());
    // The passwords the keyring did not give come from where they were saved;
    // the one saved nowhere may be in the keyring: it is unknown.
    const Lines expected = {entries[0], entries[1], entries[3] + "\t?1", entries[4]};
    // Carol's entry has an empty password, so no secret was saved for it and the reader cannot
    // tell "empty" from "held by the keyring". It comes back with "\t?1" added, the other three
    // with their passwords.
    EXPECT_EQ(AuthorizationListFile::ReadLines(folder.Folder, reader), expected);
    EXPECT_EQ(waits(), 1);

    // A new store knows nothing of the reader's timeout and waits once itself. The messages add up
    // over the test, hence 2 after the write.
    rt::CredentialStore writer(folder.Folder);
    ASSERT_TRUE(writer.UsesKeyring());
    EXPECT_EQ(AuthorizationListFile::Write(entries, folder.Folder, writer),
              AuthorizationListFile::WriteResult::Failed);
    EXPECT_EQ(waits(), 2);
    // A write that cannot reach the keyring must fail before it touches the list file.
    EXPECT_EQ(ReadText(File()), before);
}

TEST(AuthorizationListSilentKeyring, ReadingOrWritingTheListCostsOneWait) {
    if (!bm::test::SessionBus::Installed())
        GTEST_SKIP() << "dbus-daemon is not installed";
    bm::test::SessionBus bus;
    // The silent service has to own its bus name before the child starts, or the child would find
    // no keyring at all instead of one that does not answer.
    ASSERT_TRUE(bus.HoldSilentSecretService());
    bm::test::runChildCases(bus.address(), kSilentChildVariable,
                            QStringLiteral("AuthorizationListSilentKeyringChild.*"), 1);
}

// The keyring does not answer at start-up (locked behind its unlock prompt),
// then answers: an OK pressed in between keeps every saved password. The
// parent runs the bus and the keyring and swaps a silent Secret Service for
// gnome-keyring while the child waits between reading and writing the list;
// the two sides meet through files in the shared folder.
constexpr const char* kLateChildVariable = "BM_AUTHORIZATION_LATE_CHILD";
constexpr const char* kLateFolderVariable = "BM_AUTHORIZATION_LATE_FOLDER";
// Set only for the first of the two child runs, where it selects the storing half of the test.
constexpr const char* kLateStoreVariable = "BM_AUTHORIZATION_LATE_STORE";

// Works in the folder named by the parent instead of a fixture folder of its own, because two
// child processes in turn must see the same settings files.
class AuthorizationListLateKeyringChild : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty(kLateChildVariable))
            GTEST_SKIP() << "runs only as the child of AuthorizationListLateKeyring";
    }
    rt::FolderItem folder() const {
        return rt::FolderItem(qEnvironmentVariable(kLateFolderVariable).toStdString());
    }
    std::string marker(const char* name) const { return folder().Child(name).Path().string(); }

    const Lines entries = {"https://b.example/\tbob\tzebra-パス",
                           "http://a.example/private/\talice\tsecret\\one",
                           "https://b.example/\tbob\tsecond-for-bob"};
};

// One body serves two processes. With the store variable set it saves the list and the single
// password to a working keyring and returns; without it, it reads while the keyring is silent,
// waits for the parent's signal, writes back what it read, and checks through a new store that
// nothing was lost.
TEST_F(AuthorizationListLateKeyringChild, PasswordsSurviveAnOKBeforeTheKeyringAnswers) {
    if (!qEnvironmentVariableIsEmpty(kLateStoreVariable)) {
        rt::CredentialStore store(folder());
        ASSERT_TRUE(store.UsesKeyring());
        ASSERT_EQ(AuthorizationListFile::Write(entries, folder(), store),
                  AuthorizationListFile::WriteResult::Written);
        prefa pref;
        pref.SetDefaults();
        pref.AuthorizationPass = "single pw";
        ASSERT_EQ(PrefFile::Write(pref, true, {folder(), false, false}, store),
                  PrefFile::WriteResult::Written);
        EXPECT_FALSE(store.File().Exists()) << "the passwords are in the keyring";
        return;
    }
    rt::CredentialStore store(folder());
    ASSERT_TRUE(store.UsesKeyring());
    const Lines read = AuthorizationListFile::ReadLines(folder(), store);
    prefa pref;
    ASSERT_EQ(PrefFile::Read(pref, {folder(), false, false}, store), PrefFile::ReadResult::Read);
    EXPECT_EQ(pref.AuthorizationPass, "") << "not known yet";
    EXPECT_EQ(read,
              (Lines{"https://b.example/\tbob\t\t?1", "http://a.example/private/\talice\t\t?1",
                     "https://b.example/\tbob\t\t?2"}));
    // Tells the parent that both reads are over. Only then may the keyring begin to answer,
    // otherwise the passwords would be known and the case would not be tested.
    bm::test::writeFileBytes(marker("read"), "");
    ASSERT_TRUE(
        bm::test::spinUntil([&] { return std::filesystem::exists(marker("answering")); }, 60000));
    // OK writes the list as the page shows it, the keyring answering now.
    ASSERT_TRUE(bm::test::spinUntil(
        [&] {
            // This is the store that met the silent keyring, so the first tries may still fail.
            // The same marked list is written again until it succeeds, for up to 30 seconds, which
            // requires that a failed try leaves the saved secrets in place.
            return AuthorizationListFile::Write(read, folder(), store) ==
                   AuthorizationListFile::WriteResult::Written;
        },
        30000));
    // The preferences still hold the empty password from the silent read. Writing them must not
    // take that for a password the user cleared; the read into "again" below proves it.
    EXPECT_EQ(PrefFile::Write(pref, true, {folder(), false, false}, store),
              PrefFile::WriteResult::Written);
    rt::CredentialStore later(folder());
    EXPECT_EQ(AuthorizationListFile::ReadLines(folder(), later), entries);
    prefa again;
    ASSERT_EQ(PrefFile::Read(again, {folder(), false, false}, later), PrefFile::ReadResult::Read);
    EXPECT_EQ(again.AuthorizationPass, "single pw");
}

TEST(AuthorizationListLateKeyring, PasswordsSurviveAnOKBeforeTheKeyringAnswers) {
    const QString keyringDaemon =
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (!bm::test::SessionBus::Installed() || keyringDaemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
    bm::test::SessionBus bus;
    const QString address = bus.address();
    ASSERT_FALSE(address.isEmpty());
    const QString root = bus.folder();
    const QString settings = root + QStringLiteral("/settings");
    ASSERT_TRUE(QDir().mkpath(settings));

    const QString connectionName = QStringLiteral("bm-late-keyring-test");
    QDBusConnection watch = QDBusConnection::connectToBus(address, connectionName);
    ASSERT_TRUE(watch.isConnected());
    const auto owned = [&] {
        return watch.interface()
            ->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))
            .value();
    };
    // The same keyring files both times, unlocked by the same password.
    QProcessEnvironment keyringEnv = QProcessEnvironment::systemEnvironment();
    keyringEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    // Home, data and runtime folders all point below the bus's own folder. The second daemon thus
    // finds the keyring the first one made, and the keyring of the user running the tests is not
    // involved.
    keyringEnv.insert(QStringLiteral("HOME"), root);
    keyringEnv.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    keyringEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    QProcess keyring;
    const auto startKeyring = [&] {
        keyring.setProcessEnvironment(keyringEnv);
        keyring.start(keyringDaemon,
                      {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                       QStringLiteral("--unlock")});
        if (!keyring.waitForStarted())
            return false;
        // With --unlock the daemon reads the password from standard input up to its end, so the
        // channel must be closed after writing. A started process is not yet a usable one, hence
        // the wait for the bus name.
        keyring.write("keyring password");
        keyring.closeWriteChannel();
        return bm::test::spinUntil(owned, 20000);
    };

    QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
    childEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    childEnv.insert(QString::fromLatin1(kLateChildVariable), QStringLiteral("1"));
    childEnv.insert(QString::fromLatin1(kLateFolderVariable), settings);
    const auto runChild = [&](QProcess& child, bool storing) {
        // Works on a copy, so the store variable of the first run does not carry over into the
        // second.
        QProcessEnvironment env = childEnv;
        if (storing)
            env.insert(QString::fromLatin1(kLateStoreVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=AuthorizationListLateKeyringChild.*")});
        return child.waitForStarted();
    };
    const auto passed = [](QProcess& child) {
        const bool ended =
            bm::test::spinUntil([&] { return child.state() == QProcess::NotRunning; }, 90000);
        const QByteArray output = child.readAll();
        bm::test::stopProcess(child);
        EXPECT_TRUE(ended) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The exit code alone is not enough: GoogleTest also exits with 0 when the test was
        // skipped or the filter matched nothing, and then reports 0 tests passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    };

    // The passwords saved while the keyring answered.
    ASSERT_TRUE(startKeyring()) << "gnome-keyring-daemon did not come up on the private bus";
    {
        QProcess child;
        ASSERT_TRUE(runChild(child, true));
        passed(child);
    }
    bm::test::stopProcess(keyring);
    // The name must be free before the silent service can take it.
    ASSERT_TRUE(bm::test::spinUntil([&] { return !owned(); }));

    // The next start: the keyring is silent, then answers.
    ASSERT_TRUE(bus.HoldSilentSecretService());
    QProcess child;
    ASSERT_TRUE(runChild(child, false));
    const QString read = settings + QStringLiteral("/read");
    // Also ends when the child does, so a child that fails early does not cost the full minute.
    const bool readDone = bm::test::spinUntil(
        [&] { return QFile::exists(read) || child.state() == QProcess::NotRunning; }, 60000);
    bus.ReleaseSilentSecretService();
    // Order matters: the silent service lets go of the name, the daemon takes it, and only then is
    // the marker written. If any step fails, the marker is left out, the child's own wait runs out
    // and passed() reports it with the child's output.
    if (readDone && QFile::exists(read) && bm::test::spinUntil([&] { return !owned(); }) &&
        startKeyring())
        bm::test::writeFileBytes((settings + QStringLiteral("/answering")).toStdString(), "");
    passed(child);
    bm::test::stopProcess(keyring);
    QDBusConnection::disconnectFromBus(connectionName);
}

} // namespace
