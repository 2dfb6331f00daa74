/*
 * Checks the lists that PrefsListFile keeps as text, one entry a line. Read accepts LF, CRLF and
 * CR and drops empty lines; Write takes the breaks out of an entry before ending it with LF, so
 * what was written reads back as the same entries. A file that fails to read is marked as kept,
 * and Write then refuses that name until a later Read succeeds. The order of Read and Write
 * therefore matters once a file is damaged.
 */
#include "prefs/PrefsListFile.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using prefs::PrefsListFile;
using Lines = std::vector<std::string>;

class PrefsListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named here but not created. Tests that place raw bytes create it first,
        // while those that begin with Write depend on Write creating it.
        folder = rt::FolderItem(tmp.path().toStdString()).Child("Brackenmoore");
    }
    std::string path(const char* name) const { return folder.Child(name).Path().string(); }

    QTemporaryDir tmp;
    rt::FolderItem folder;
};

struct ReadCase {
    const char* name;
    std::string bytes;
    Lines entries;
};

// Because empty lines are dropped, CRLF gives the same entries whether it is taken as one break or
// as two. In BytesAsTheyAre the x after \x02 is no hex digit, so that escape ends without
// splitting the literal.
const ReadCase kReads[] = {
    {"LF", "a\nb\n", {"a", "b"}},
    {"CRLF", "a\r\nb\r\n", {"a", "b"}},
    {"CR", "a\rb\r", {"a", "b"}},
    {"EmptyLinesAreSkipped", "\n\na\n\n\n\nb\n\n", {"a", "b"}},
    {"LastLineWithoutBreak", "a\nb", {"a", "b"}},
    {"SpacesAndDuplicatesKept", "  a  \n  a  \n", {"  a  ", "  a  "}},
    {"BytesAsTheyAre", "ダウンロード\t\x02x\n", {"ダウンロード\t\x02x"}},
    {"Empty", "", {}},
};

class PrefsListFileRead : public PrefsListFileTest,
                          public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PrefsListFileRead, KeepsEveryNonEmptyLine) {
    ASSERT_TRUE(folder.CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(path("ProxyList"), GetParam().bytes));
    // Starts as true so that the check below proves Read clears it on success and does not merely
    // leave it alone.
    bool failed = true;
    EXPECT_EQ(PrefsListFile::Read(folder, "ProxyList", &failed), GetParam().entries);
    EXPECT_FALSE(failed);
}

// The case names become part of the test names, so GoogleTest needs them unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, PrefsListFileRead, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsListFileTest, AMissingFileIsAnEmptyListAndIsNotCreated) {
    EXPECT_EQ(PrefsListFile::Read(folder, "RefererList"), Lines{});
    EXPECT_FALSE(folder.Child("RefererList").Exists());
}

TEST_F(PrefsListFileTest, WrittenListsReadBackTheSameAndAreOwnerOnly) {
    const Lines entries = {"/srv/ダウンロード", " spaced ", "dup", "dup", "http://a/?q=1&b=2"};
    ASSERT_TRUE(PrefsListFile::Write(folder, "DownloadFolderList", entries));
    EXPECT_EQ(PrefsListFile::Read(folder, "DownloadFolderList"), entries);
    EXPECT_EQ(bm::test::readFileBytes(path("DownloadFolderList")),
              "/srv/ダウンロード\n spaced \ndup\ndup\nhttp://a/?q=1&b=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(path("DownloadFolderList").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(PrefsListFile::Write(folder, "DownloadFolderList", {}));
    EXPECT_EQ(bm::test::readFileBytes(path("DownloadFolderList")), "");
}

TEST_F(PrefsListFileTest, AnEntryNeverSplitsIntoTwoLines) {
    // The first entry loses its break and stays one line. The empty entry and the one made of a
    // break alone have nothing left to read back, so four entries give two.
    ASSERT_TRUE(PrefsListFile::Write(folder, "RefererList", {"http://a/\r\nb", "", "\r\n", "c"}));
    EXPECT_EQ(PrefsListFile::Read(folder, "RefererList"), (Lines{"http://a/b", "c"}));
}

TEST_F(PrefsListFileTest, AFailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(PrefsListFile::Write(folder, "ProxyList", {"old:1"}));
    // A folder in the file's place stops the rename, also for root.
    rt::FolderItem blocked = rt::FolderItem(tmp.path().toStdString()).Child("blocked");
    ASSERT_TRUE(blocked.CreateAsFolder());
    rt::FolderItem inTheWay = blocked.Child("ProxyList");
    ASSERT_TRUE(inTheWay.CreateAsFolder());
    // Shows that the folder itself can be written to, so the next failure comes from what stands
    // at ProxyList.
    ASSERT_TRUE(PrefsListFile::Write(blocked, "Other", {"x"}));
    EXPECT_FALSE(PrefsListFile::Write(blocked, "ProxyList", {"new:2"}));
    EXPECT_TRUE(inTheWay.Directory());
    EXPECT_EQ(bm::test::readFileBytes(path("ProxyList")), "old:1\n");
}

// A file that is there but cannot be read reads as no entries and is not
// written over until a later reading takes it whole; a readable one is
// written.
TEST_F(PrefsListFileTest, AnUnreadableFileIsKeptUntilReadWholeAgain) {
    // 0x82 cannot begin a UTF-8 character. The NUL case passes its length, 4, because a string
    // built from the bare literal would end at the zero byte. Each case uses a file of its own, so
    // a mark left by one does not affect the next.
    static const struct {
        const char* name;
        std::string bytes;
        bool kept;
    } cases[] = {
        {"Readable", "a\nb\n", false},
        {"InvalidUTF8", "\x82\xa0\n", true},
        {"NulByte", std::string("a\0b\n", 4), true},
    };
    ASSERT_TRUE(folder.CreateAsFolder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(bm::test::writeFileBytes(path(c.name), c.bytes));
        // Starts as the opposite of the expected answer, so Read has to set it in both directions.
        bool failed = !c.kept;
        const Lines read = PrefsListFile::Read(folder, c.name, &failed);
        EXPECT_EQ(failed, c.kept);
        EXPECT_EQ(read.empty(), c.kept);
        EXPECT_EQ(PrefsListFile::Kept(folder, c.name), c.kept);
        EXPECT_EQ(PrefsListFile::Write(folder, c.name, {"new"}), !c.kept);
        EXPECT_EQ(bm::test::readFileBytes(path(c.name)), c.kept ? c.bytes : "new\n");
        // Repaired by the user, it is read whole again and may be written.
        ASSERT_TRUE(bm::test::writeFileBytes(path(c.name), "fixed\n"));
        // This Read lifts the mark; without it the Write at the end would still be refused for the
        // two damaged files.
        EXPECT_EQ(PrefsListFile::Read(folder, c.name, &failed), Lines{"fixed"});
        EXPECT_FALSE(failed);
        EXPECT_FALSE(PrefsListFile::Kept(folder, c.name));
        EXPECT_TRUE(PrefsListFile::Write(folder, c.name, {"new"}));
    }
}

TEST(PrefsListFileInput, PastedTextGivesOneEntryALine) {
    EXPECT_EQ(PrefsListFile::SplitLines("a:1\rb:2\r\n\r\nc:3\n"), (Lines{"a:1", "b:2", "c:3"}));
    EXPECT_EQ(PrefsListFile::SplitLines("\r\r"), Lines{});
    // A break is removed, not turned into a space, so an address pasted across two lines joins up
    // again.
    EXPECT_EQ(PrefsListFile::OneLine("http://x/\r\ny"), "http://x/y");
}

} // namespace
