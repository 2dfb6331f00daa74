#include "multi/MultiListFile.h"

#include "multi/ListInfoRecord.h"
#include "multi/MultiSettingsBlock.h"
#include "multi/MultiWindowState.h"
#include "runtime/CredentialStore.h"
#include "runtime/SaveFile.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

class MultiListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder.Folder = rt::FolderItem(dir.path().toStdString());
    }
    std::string path(const std::string& number) const {
        return dir.path().toStdString() + "/" + MultiListFile::FileName(number);
    }
    void item(const std::string& index, std::map<int, std::string> fields) {
        ListInfoRecord rec(state.p_ListInfo, index);
        rec.Set(ListInfoRecord::URL, "http://h/" + index + ".zip");
        rec.Set(ListInfoRecord::Index, index);
        for (const auto& [field, value] : fields)
            rec.Set(field, value);
    }
    std::string field(const MultiWindowState& s, const std::string& index, int f) const {
        ListInfoRecord rec(const_cast<rt::Dictionary&>(s.p_ListInfo), index);
        return rec.Has(f) ? rec.Get(f) : "(none)";
    }
    // Saves `state` as file 1 and reads it into a fresh state.
    MultiListFile::Restored roundTrip(const Strings& indexes, MultiWindowState& into) {
        EXPECT_TRUE(MultiListFile::Save(state, header, indexes, "1", folder, store));
        std::string text;
        std::map<std::string, std::string> passwords;
        EXPECT_TRUE(MultiListFile::Read("1", folder, store, text, passwords));
        return MultiListFile::Apply(into, text, passwords);
    }

    QTemporaryDir dir;
    SettingsFolder::Resolution folder;
    rt::CredentialStore store{rt::FolderItem(dir.path().toStdString()),
                              rt::CredentialStore::Backend::FileOnly};
    MultiWindowState state;
    MultiListFile::Header header{10, 20, 700, 400, "設定名"};
};

TEST_F(MultiListFileTest, PasswordGoesToTheStoreNotTheFile) {
    item("3", {{ListInfoRecord::Status, "0"},
               {ListInfoRecord::Authorization, "user\x02s3cret-pass\x02"
                                               "1"}});
    MultiWindowState read;
    const MultiListFile::Restored restored = roundTrip({"3"}, read);

    const std::string bytes = bm::test::readFileBytes(path("1"));
    EXPECT_EQ(bytes.find("s3cret-pass"), std::string::npos);
    EXPECT_NE(bytes.find("user\x02\x02"
                         "1"),
              std::string::npos)
        << "the ID and the mode stay, the password part is emptied";
    EXPECT_TRUE(store.Read("MDLlist_1").has_value());
    ASSERT_EQ(restored.rows.size(), 1u);
    EXPECT_EQ(field(read, "3", ListInfoRecord::Authorization), "user\x02s3cret-pass\x02"
                                                               "1");

    // An empty queue deletes the file and the store's entry.
    ASSERT_TRUE(MultiListFile::Save(state, header, {}, "1", folder, store));
    EXPECT_FALSE(rt::FolderItem(path("1")).Exists());
    EXPECT_FALSE(store.Read("MDLlist_1").has_value());
}

// A password written in a URL ("ftp://user:pass@host/") is the user's secret
// as much as the item's own password: the file keeps the URL without it (the
// user name stays), the store keeps it, and the restore puts it back.
struct URLPasswordRow {
    const char* name;
    int field;
    std::string url;
    std::string inTheFile;
    std::string secret; // "" when nothing is kept in the store
};

const URLPasswordRow kURLPasswordRows[] = {
    {"FtpURL", ListInfoRecord::URL, "ftp://user:pa55word@127.0.0.1:2121/f.bin",
     "ftp://user@127.0.0.1:2121/f.bin", "pa55word"},
    {"HttpURLWithAtAndColonInThePassword", ListInfoRecord::URL, "http://me:p@ss:w0rd@h/x?y=@z",
     "http://me@h/x?y=@z", "p@ss:w0rd"},
    {"Referer", ListInfoRecord::Referer, "https://ref:r3fpass@page.example/",
     "https://ref@page.example/", "r3fpass"},
    {"UserWithoutPassword", ListInfoRecord::URL, "http://me@h/x", "http://me@h/x", ""},
    {"AtInThePathOnly", ListInfoRecord::URL, "http://h/a:b@c", "http://h/a:b@c", ""},
};

class MultiListFileURLPassword : public MultiListFileTest,
                                 public ::testing::WithParamInterface<URLPasswordRow> {};

TEST_P(MultiListFileURLPassword, GoesToTheStoreNotTheFile) {
    const URLPasswordRow& r = GetParam();
    item("4", {{ListInfoRecord::Status, "0"}, {r.field, r.url}});
    MultiWindowState read;
    const MultiListFile::Restored restored = roundTrip({"4"}, read);

    const std::string bytes = bm::test::readFileBytes(path("1"));
    EXPECT_NE(bytes.find(r.inTheFile), std::string::npos) << bytes;
    if (!r.secret.empty()) {
        EXPECT_EQ(bytes.find(r.secret), std::string::npos) << bytes;
    }
    EXPECT_EQ(store.Read("MDLlist_1").has_value(), !r.secret.empty());
    EXPECT_EQ(field(read, "4", r.field), r.url);
    ASSERT_EQ(restored.rows.size(), 1u);
    EXPECT_EQ(restored.rows[0].url, field(read, "4", ListInfoRecord::URL));
}

INSTANTIATE_TEST_SUITE_P(Multi, MultiListFileURLPassword, ::testing::ValuesIn(kURLPasswordRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A file saved before passwords left the URLs still reads as it was, and
// its next save keeps the password in the store.
TEST_F(MultiListFileTest, AnOlderFileWithThePasswordInItsURLStillLoads) {
    const std::string url = "ftp://user:pa55word@127.0.0.1/f.bin";
    item("2", {{ListInfoRecord::Status, "0"}});
    ASSERT_TRUE(MultiListFile::Save(state, header, {"2"}, "1", folder, store));
    const std::string saved = bm::test::readFileBytes(path("1"));
    const std::size_t at = saved.find("http://h/2.zip");
    ASSERT_NE(at, std::string::npos);
    std::string older = saved;
    older.replace(at, std::string("http://h/2.zip").size(), url);
    ASSERT_TRUE(rt::WriteWholeFile(rt::FolderItem(path("1")), older, true));

    MultiWindowState read;
    std::string text;
    std::map<std::string, std::string> passwords;
    ASSERT_TRUE(MultiListFile::Read("1", folder, store, text, passwords));
    const MultiListFile::Restored restored = MultiListFile::Apply(read, text, passwords);
    ASSERT_EQ(restored.rows.size(), 1u);
    EXPECT_EQ(restored.rows[0].url, url);

    ASSERT_TRUE(MultiListFile::Save(read, header, {"2"}, "1", folder, store));
    EXPECT_EQ(bm::test::readFileBytes(path("1")).find("pa55word"), std::string::npos);
    passwords.clear();
    ASSERT_TRUE(MultiListFile::Read("1", folder, store, text, passwords));
    MultiWindowState again;
    const MultiListFile::Restored second = MultiListFile::Apply(again, text, passwords);
    ASSERT_EQ(second.rows.size(), 1u);
    EXPECT_EQ(second.rows[0].url, url);
}

TEST_F(MultiListFileTest, HeaderAndFieldsComeBack) {
    state.p_TimeOut = 33;
    state.p_DLprefNo = "4";
    state.p_SetCookie = {"http://a.example/\x01"
                         "a=1",
                         "http://b.example/\x01"
                         "b=2"};
    item("7", {{ListInfoRecord::Status, "5"},
               {ListInfoRecord::StatusText, "検査完了"},
               {ListInfoRecord::SizeText, "12 KB"},
               {ListInfoRecord::RequestBody, "a=1\r\nb=2"},
               {ListInfoRecord::Cookies, "x=1\x02y=2\x02"}});
    MultiWindowState read;
    const MultiListFile::Restored restored = roundTrip({"7"}, read);

    EXPECT_EQ(restored.header.top, 10);
    EXPECT_EQ(restored.header.left, 20);
    EXPECT_EQ(restored.header.width, 700);
    EXPECT_EQ(restored.header.height, 400);
    EXPECT_EQ(restored.header.presetName, "設定名");
    EXPECT_EQ(restored.cookies, state.p_SetCookie);
    EXPECT_EQ(read.p_TimeOut, 33);
    EXPECT_EQ(read.p_DLprefNo, "4");
    ASSERT_EQ(restored.rows.size(), 1u);
    EXPECT_EQ(restored.rows[0].index, "7");
    EXPECT_EQ(restored.rows[0].size, "12 KB");
    EXPECT_EQ(restored.rows[0].statusText, "検査完了");
    EXPECT_EQ(field(read, "7", ListInfoRecord::RequestBody), "a=1\r\nb=2")
        << "a line break inside a field survives";
    EXPECT_EQ(field(read, "7", ListInfoRecord::Cookies), "x=1\x02y=2\x02");
    EXPECT_EQ(field(read, "7", ListInfoRecord::Referer), "(none)") << "absent stays absent";

    const Strings lines = MultiSettingsBlock::Lines(bm::test::readFileBytes(path("1")));
    ASSERT_EQ(lines.size(), 55u) << "54 header lines and one row";
    EXPECT_EQ(lines[34], "4");
    EXPECT_EQ(lines[40], "設定名");
    EXPECT_EQ(std::count(lines[54].begin(), lines[54].end(), '\x01'), 24);
}

struct ListStatusRow {
    const char* name;
    std::map<int, std::string> fields;
    std::string code;
    std::string cell;
    std::string retryCount;
};

TEST_F(MultiListFileTest, StatusOfRestoredRows) {
    const ListStatusRow rows[] = {
        {"waiting", {{ListInfoRecord::Status, "0"}}, "0", "待機", "(none)"},
        {"downloading comes back waiting",
         {{ListInfoRecord::Status, "1"}, {ListInfoRecord::RetryCount, "2"}},
         "0",
         "待機",
         "0"},
        {"retrying comes back failed",
         {{ListInfoRecord::Status, "2"}, {ListInfoRecord::RetryCount, "3"}},
         "3",
         "エラー",
         "0"},
        {"converting comes back waiting", {{ListInfoRecord::Status, "6"}}, "0", "待機", "(none)"},
        {"failed", {{ListInfoRecord::Status, "3"}}, "3", "エラー", "(none)"},
        {"stopped", {{ListInfoRecord::Status, "4"}}, "4", "中止", "(none)"},
        {"complete without text", {{ListInfoRecord::Status, "5"}}, "5", "完了", "(none)"},
        {"no status field reads as waiting", {}, "0", "待機", "(none)"},
    };
    for (const ListStatusRow& row : rows) {
        SCOPED_TRACE(row.name);
        state = MultiWindowState();
        item("2", row.fields);
        MultiWindowState read;
        const MultiListFile::Restored restored = roundTrip({"2"}, read);
        ASSERT_EQ(restored.rows.size(), 1u);
        EXPECT_EQ(field(read, "2", ListInfoRecord::Status), row.code);
        EXPECT_EQ(restored.rows[0].statusText, row.cell);
        EXPECT_EQ(field(read, "2", ListInfoRecord::RetryCount), row.retryCount);
    }
}

TEST_F(MultiListFileTest, LineWithoutURLAddsNoRowButKeepsItsFields) {
    std::string text(MultiListFile::kHeaderLines, '\n');
    std::string line;
    for (int n = 0; n < MultiListFile::kFields; ++n)
        line += (n == 3    ? std::string("9")
                 : n == 17 ? std::string("ABCD1234")
                           : "") +
                std::string("\0\x01", 2);
    text += line + "\n";
    MultiWindowState read;
    const MultiListFile::Restored restored = MultiListFile::Apply(read, text, {});
    EXPECT_TRUE(restored.rows.empty());
    EXPECT_EQ(field(read, "9", ListInfoRecord::Checksum), "ABCD1234");
}

TEST_F(MultiListFileTest, RestoredFileStaysUntilItsWindowSaved) {
    item("1", {{ListInfoRecord::Status, "0"}});
    ASSERT_TRUE(MultiListFile::Save(state, header, {"1"}, "3", folder, store));
    int windowA = 0;
    int windowB = 0;
    MultiListFile::MarkRestored("3", &windowA);
    EXPECT_TRUE(rt::FolderItem(path("3")).Exists()) << "kept after the restore";

    MultiListFile::AfterSave("1", &windowA, folder, store);
    EXPECT_FALSE(rt::FolderItem(path("3")).Exists()) << "gone once window A saved its own";

    // A file that another window has written meanwhile is that window's.
    ASSERT_TRUE(MultiListFile::Save(state, header, {"1"}, "4", folder, store));
    MultiListFile::MarkRestored("4", &windowA);
    MultiListFile::AfterSave("4", &windowB, folder, store);
    MultiListFile::AfterSave("1", &windowA, folder, store);
    EXPECT_TRUE(rt::FolderItem(path("4")).Exists());

    ASSERT_TRUE(MultiListFile::Save(state, header, {"1"}, "5", folder, store));
    MultiListFile::MarkRestored("5", &windowA);
    MultiListFile::Forget(&windowA);
    MultiListFile::AfterSave("1", &windowA, folder, store);
    EXPECT_TRUE(rt::FolderItem(path("5")).Exists()) << "a window gone without saving";
}

TEST_F(MultiListFileTest, AFileIsHeldWhileTheWindowThatRestoredOrWroteItIsOpen) {
    int windowA = 0;
    int windowB = 0;
    EXPECT_FALSE(MultiListFile::HeldByOpenWindow("7"));
    MultiListFile::MarkRestored("7", &windowA);
    EXPECT_TRUE(MultiListFile::HeldByOpenWindow("7")) << "restored, not yet saved";
    MultiListFile::AfterSave("8", &windowB, folder, store);
    EXPECT_TRUE(MultiListFile::HeldByOpenWindow("8")) << "window B's own file";
    MultiListFile::Forget(&windowA);
    MultiListFile::Forget(&windowB);
    EXPECT_FALSE(MultiListFile::HeldByOpenWindow("7"));
    EXPECT_FALSE(MultiListFile::HeldByOpenWindow("8"));
}

} // namespace
