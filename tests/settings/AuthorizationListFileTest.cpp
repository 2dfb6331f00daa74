#include "SettingsFixture.h"

#include "settings/AuthorizationListFile.h"
#include "settings/prefa.h"
#include "support/SessionBus.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using settings_test::Mode;
using settings_test::ReadText;
using settings_test::SettingsFixture;
using settings_test::WriteText;
using Lines = std::vector<std::string>;

class AuthorizationListFileTest : public SettingsFixture {
protected:
    rt::FolderItem File() const { return folder.Folder.Child(AuthorizationListFile::kFileName); }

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
    EXPECT_EQ(Mode(File()), 0600u);
    for (const char* secret : {"zebra", "secret", "second-for-bob", "パス"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is in the file in clear";
    EXPECT_EQ(text, "https://b.example/\tbob\t\n"
                    "http://a.example/private/\talice\t\n"
                    "\n"
                    "ftp://c.example/\tcarol\t\n"
                    "https://b.example/\tbob\t\n");

    auto fresh = Store();
    const Lines expected = {entries[0], entries[1], entries[3], entries[4]};
    EXPECT_EQ(AuthorizationListFile::ReadLines(folder.Folder, fresh), expected);

    prefa pref;
    pref.AuthorizationList = {"left over"};
    AuthorizationListFile::Read(pref, folder.Folder, fresh);
    EXPECT_EQ(pref.AuthorizationList, expected) << "both readers see the same entries";
}

TEST_F(AuthorizationListFileTest, OlderFileWithClearPasswordsIsReadThenClosedUp) {
    WriteText(File(),
              "http://old.example/\tdan\tplain-pw\r\n\r\nhttp://x.example/\teve\tpw2\tnote\r"
              "site-only\n");
    auto store = Store();
    const Lines expected = {"http://old.example/\tdan\tplain-pw", "http://x.example/\teve\tpw2",
                            "site-only\t\t"};
    const Lines read = AuthorizationListFile::ReadLines(folder.Folder, store);
    ASSERT_EQ(read, expected);

    ASSERT_EQ(AuthorizationListFile::Write(read, folder.Folder, store),
              AuthorizationListFile::WriteResult::Written);
    const std::string text = ReadText(File());
    EXPECT_EQ(text.find("plain-pw"), std::string::npos);
    EXPECT_EQ(text.find("pw2"), std::string::npos);
    EXPECT_EQ(AuthorizationListFile::ReadLines(folder.Folder, store), expected);
}

TEST_F(AuthorizationListFileTest, RemovedEntriesTakeTheirPasswordsAlong) {
    auto store = Store();
    ASSERT_EQ(AuthorizationListFile::Write(entries, folder.Folder, store),
              AuthorizationListFile::WriteResult::Written);
    ASSERT_EQ(AuthorizationListFile::Write({entries[1]}, folder.Folder, store),
              AuthorizationListFile::WriteResult::Written);
    EXPECT_FALSE(store.Read(AuthorizationListFile::SecretKey("https://b.example/", "bob", 1)));
    EXPECT_FALSE(store.Read(AuthorizationListFile::SecretKey("https://b.example/", "bob", 2)));
    EXPECT_EQ(store.Read(AuthorizationListFile::SecretKey("http://a.example/private/", "alice", 1)),
              "secret\\one");
    EXPECT_EQ(ReadText(store.File()).find("zebra"), std::string::npos);
}

struct RefusedCase {
    const char* name;
    std::string entry;
};

class AuthorizationListRefusalTest : public AuthorizationListFileTest,
                                     public ::testing::WithParamInterface<RefusedCase> {};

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

INSTANTIATE_TEST_SUITE_P(Entries, AuthorizationListRefusalTest,
                         ::testing::Values(RefusedCase{"TabInPassword",
                                                       "http://s/\tid\tpass\tword"},
                                           RefusedCase{"LineFeed", "http://s/\tid\npart\tpw"},
                                           RefusedCase{"CarriageReturn", "http://s/\r\tid\tpw"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthorizationListFileTest, MissingFolderIsCreatedAndLockedOneFails) {
    auto store = Store();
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
    EXPECT_EQ(
        AuthorizationListFile::Write({entries[0]}, blocker.Child("Brackenmoore"), blockedStore),
        AuthorizationListFile::WriteResult::Failed);
}

TEST_F(AuthorizationListFileTest, NoFileReadsAsNoEntries) {
    auto store = Store();
    EXPECT_TRUE(AuthorizationListFile::ReadLines(folder.Folder, store).empty());
}

// A keyring that never answers (locked behind a prompt nobody sees) costs
// the list one wait to read and one to write, however many entries it holds.
constexpr const char* kSilentChildVariable = "BM_AUTHORIZATION_SILENT_CHILD";

std::vector<std::string> g_messages;

void collectMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_messages.push_back(text.toStdString());
}

class AuthorizationListSilentKeyringChild : public AuthorizationListFileTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty(kSilentChildVariable))
            GTEST_SKIP() << "runs only as the child of AuthorizationListSilentKeyring";
        AuthorizationListFileTest::SetUp();
        previous_ = qInstallMessageHandler(collectMessage);
    }
    void TearDown() override { qInstallMessageHandler(previous_); }

    static long waits() {
        return std::count_if(g_messages.begin(), g_messages.end(), [](const std::string& m) {
            return m.find("no answer from the keyring in time") != std::string::npos;
        });
    }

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
    // The passwords the keyring did not give come from where they were saved.
    const Lines expected = {entries[0], entries[1], entries[3], entries[4]};
    EXPECT_EQ(AuthorizationListFile::ReadLines(folder.Folder, reader), expected);
    EXPECT_EQ(waits(), 1);

    rt::CredentialStore writer(folder.Folder);
    ASSERT_TRUE(writer.UsesKeyring());
    EXPECT_EQ(AuthorizationListFile::Write(entries, folder.Folder, writer),
              AuthorizationListFile::WriteResult::Failed);
    EXPECT_EQ(waits(), 2);
    EXPECT_EQ(ReadText(File()), before);
}

TEST(AuthorizationListSilentKeyring, ReadingOrWritingTheListCostsOneWait) {
    if (!bm::test::SessionBus::Installed())
        GTEST_SKIP() << "dbus-daemon is not installed";
    bm::test::SessionBus bus;
    ASSERT_TRUE(bus.HoldSilentSecretService());
    bm::test::runChildCases(bus.address(), kSilentChildVariable,
                            QStringLiteral("AuthorizationListSilentKeyringChild.*"), 1);
}

} // namespace
