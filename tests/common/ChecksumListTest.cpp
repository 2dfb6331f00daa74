/*
 * Drops small text files on a queue of four downloads and checks which rows get a checksum, when a
 * file is read as a list of URLs instead, and when it is refused. The fixture writes the text to a
 * temporary folder, passes it to MQueue::ReadDroppedFile and reads the checksums back from the
 * shared window state, while a recording owner collects the messages. Two more tests call
 * ChecksumList without a queue: Detect judges the kind of file from its first lines, and Entries
 * cuts the text into names and checksums.
 */
#include "common/ChecksumList.h"
#include "multi/ListInfoRecord.h"
#include "multi/MQueue.h"

#include "multi/MQueueFakes.h"
#include "runtime/FolderItem.h"
#include "support/ScopedPref.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Both have the 32 hex digits of an MD5 digest, which is how a line without a heading is
// recognised. They differ so that a mix-up of rows shows.
const char kMD5a[] = "0123456789abcdef0123456789abcdef";
const char kMD5b[] = "fedcba9876543210fedcba9876543210";

class ChecksumDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Rows 1 and 3 share the file name one.zip, which lets the tests see that only the first
        // of them takes the checksum.
        for (const char* u : {"http://h/a/one.zip", "http://h/b/two.zip", "http://h/c/one.zip",
                              "http://h/d/three.zip"})
            queue.MP_AddDownloadItem(u, "", "", "");
    }
    // A failed ASSERT leaves only this helper, not the calling test, whose own checks still run
    // afterwards.
    void drop(const std::string& name, const std::string& bytes) {
        const std::string path = dir.path().toStdString() + "/" + name;
        ASSERT_TRUE(bm::test::writeFileBytes(path, bytes));
        queue.ReadDroppedFile(rt::FolderItem(path));
    }
    // The index is the row number as text and counts from 1, whereas rows.Cell counts from 0.
    // "(none)" tells a missing checksum from an empty one.
    std::string checksumOf(const std::string& index) {
        ListInfoRecord rec(state.p_ListInfo, index);
        return rec.Has(ListInfoRecord::Checksum) ? rec.Get(ListInfoRecord::Checksum) : "(none)";
    }
    Strings checksums() {
        return {checksumOf("1"), checksumOf("2"), checksumOf("3"), checksumOf("4")};
    }

    QTemporaryDir dir;
    bm::test::ScopedPref pref;
    MultiWindowState state;
    bm::test::VectorRows rows;
    bm::test::RecordingOwner owner{state};
    // Built from state, rows and owner, so it must be declared after them: members are constructed
    // in this order and destroyed in reverse.
    MQueue queue{state, rows, owner};
};

// The ruler's two spaces give the separator. TWO.ZIP finds two.zip in spite of its case,
// missing.zip finds no row and is passed over, and the second line of hyphens ends the list, so
// three.zip stays without a checksum.
TEST_F(ChecksumDropTest, NameListWithRulerSetsTheFirstMatchingRow) {
    drop("list.crc", "NAME      CRC32\r\n"
                     "--------  --------\r\n"
                     "one.zip  1A2B3C4D\r\n"
                     "TWO.ZIP  5E6F7A8B\r\n"
                     "missing.zip  00000000\r\n"
                     "----------\r\n"
                     "three.zip  99999999\r\n");
    EXPECT_EQ(checksums(), (Strings{"1A2B3C4D", "5E6F7A8B", "(none)", "(none)"}));
    EXPECT_EQ(owner.messages, (Strings{"CRC/MD5リスト読込完了"}));
    EXPECT_EQ(rows.ListCount(), 4) << "nothing queued";
}

// Six spaces follow one.zip although the ruler has only two between its columns; the surplus must
// not end up in the checksum.
TEST_F(ChecksumDropTest, NameListWithPaddedColumns) {
    drop("list.crc", "NAME         CRC32\n"
                     "-----------  --------\n"
                     "one.zip      1A2B3C4D\n"
                     "three.zip    CAFEBABE\n");
    EXPECT_EQ(checksums(), (Strings{"1A2B3C4D", "(none)", "(none)", "CAFEBABE"}));
}

// There is no heading here: the line that reveals the format is already an entry and must not be
// skipped.
TEST_F(ChecksumDropTest, Md5sumStyleFileIncludesItsFirstLine) {
    drop("sums.md5", std::string(kMD5a) + "  one.zip\n" + kMD5b + "  three.zip\n");
    EXPECT_EQ(checksums(), (Strings{kMD5a, "(none)", "(none)", kMD5b}));
}

// Covers a single space as separator and a bare carriage return as line end.
TEST_F(ChecksumDropTest, DigestFirstWithOneSpace) {
    drop("sums.md5", std::string(kMD5a) + " two.zip\r" + kMD5b + " one.zip\r");
    EXPECT_EQ(checksums(), (Strings{kMD5b, kMD5a, "(none)", "(none)"}));
}

// The heading announces a list but the ruler yields no separator, so the whole file is dropped: no
// checksum, no message, and the URL on its last line is not queued either.
TEST_F(ChecksumDropTest, NameListWhoseRulerHasNoSpaceIsIgnored) {
    drop("list.crc", "NAME\n--------\none.zip  1A2B3C4D\nhttp://h/new\n");
    EXPECT_EQ(checksums(), (Strings{"(none)", "(none)", "(none)", "(none)"}));
    EXPECT_EQ(rows.ListCount(), 4);
    EXPECT_TRUE(owner.messages.empty());
}

// An eight-digit checksum at the start does not mark a list, so the lines go to the URL intake.
// That queues only the http line, as the fifth row, which is index 4.
TEST_F(ChecksumDropTest, CRC32FileWithoutNameLineIsReadAsURLs) {
    drop("list.txt", "1A2B3C4D  one.zip\nhttp://h/e/new.zip\n");
    EXPECT_EQ(rows.ListCount(), 5);
    EXPECT_EQ(rows.Cell(4, 0), "http://h/e/new.zip");
    EXPECT_EQ(checksumOf("1"), "(none)");
}

TEST_F(ChecksumDropTest, URLListQueuesEveryLineFirstIncluded) {
    // With AutoDL on, the intake must also arm the automatic start; the check below asks for at
    // least one arming, not for an exact number.
    pref->AutoDL = 1;
    drop("urls.txt", "http://h/x/1.jpg\r\nhttp://h/x/2.jpg\r\nhttp://h/x/3.jpg\r\n");
    EXPECT_EQ(rows.ListCount(), 7);
    EXPECT_EQ(rows.Cell(4, 0), "http://h/x/1.jpg");
    EXPECT_EQ(rows.Cell(6, 0), "http://h/x/3.jpg");
    EXPECT_GE(owner.autoStartArms, 1);
}

TEST_F(ChecksumDropTest, FolderDoesNothing) {
    queue.ReadDroppedFile(rt::FolderItem(dir.path().toStdString()));
    EXPECT_EQ(rows.ListCount(), 4);
}

// The file is one that sets row 1 when no run is active, so the flag alone accounts for the
// missing checksum.
TEST_F(ChecksumDropTest, RefusedWhileARunIsActive) {
    state.p_DownloadStartCheck = true;
    drop("sums.md5", std::string(kMD5a) + "  one.zip\n");
    EXPECT_EQ(checksumOf("1"), "(none)");
    EXPECT_EQ(owner.messages, (Strings{"ダウンロード中は読込めません"}));
}

// first and second are the opening lines of the file. The separator and hashFirst columns are
// compared only when the expected kind is List.
struct DetectRow {
    const char* name;
    const char* first;
    const char* second;
    ChecksumList::Detection::Kind kind;
    const char* separator;
    bool hashFirst;
};

const DetectRow kDetectRows[] = {
    {"NAME with two-space ruler", "NAME  CRC", "----  ---", ChecksumList::Detection::List, "  ",
     false},
    {"NAME with one-space ruler", "NAME CRC", "---- ---", ChecksumList::Detection::List, " ",
     false},
    {"name in lower case", "name crc", "---- ---", ChecksumList::Detection::List, " ", false},
    {"NAME with ruler without space", "NAME", "-------", ChecksumList::Detection::Unusable, "",
     false},
    {"md5 digest first", "0123456789abcdef0123456789abcdef  a.zip", "",
     ChecksumList::Detection::List, "  ", true},
    {"digest alone on its line", "0123456789abcdef0123456789abcdef", "",
     ChecksumList::Detection::Unusable, "", true},
    {"crc32 first", "1A2B3C4D  a.zip", "", ChecksumList::Detection::NotAList, "", false},
    {"a URL", "http://h/a", "", ChecksumList::Detection::NotAList, "", false},
};

TEST(ChecksumListTest, DetectTable) {
    for (const DetectRow& row : kDetectRows) {
        SCOPED_TRACE(row.name);
        int linesRead = 0;
        const ChecksumList::Detection d = ChecksumList::Detect(
            row.first,
            [&] {
                // Counts the requests for the second line. A first line that rules out a list must
                // be judged without reading on, or the URL intake would lose a line.
                ++linesRead;
                return std::string(row.second);
            },
            [] { return std::string("rest"); });
        EXPECT_EQ(d.kind, row.kind);
        if (d.kind == ChecksumList::Detection::List) {
            EXPECT_EQ(d.request.separator, row.separator);
            EXPECT_EQ(d.request.hashFirst, row.hashFirst);
        }
        if (d.kind == ChecksumList::Detection::NotAList) {
            EXPECT_EQ(linesRead, 0) << "the rest stays for the URL intake";
        }
    }
}

// b.zip has no separator and 22222222 has no name, so both are skipped. The hyphens end the list
// before d.zip, which leaves a.zip and c.zip. The text mixes the three kinds of line end on
// purpose.
TEST(ChecksumListTest, EntriesStopAtTheHyphenRunAndSkipHalfRows) {
    const std::vector<ChecksumList::Entry> e = ChecksumList::Entries(
        "a.zip  11111111\r\nb.zip\r\n  22222222\nc.zip  33333333\r---------- total\rd.zip  4", "  ",
        false);
    // Must be an ASSERT, since the lines below index into the vector.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "a.zip");
    EXPECT_EQ(e[0].checksum, "11111111");
    EXPECT_EQ(e[1].name, "c.zip");
}

} // namespace
