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

const std::string kA = "0123456789abcdef0123456789abcdef";
const std::string kB = "FEDCBA9876543210FEDCBA9876543210";

struct Layout {
    const char* name;
    // The file's lines for the rows (a.zip, kA) and (B.ZIP, kB).
    Strings lines;
};

struct LineBreak {
    const char* name;
    const char* bytes;
};

// Every layout with every line break sets the same two items and leaves the
// others alone.
TEST(ChecksumImportTableTest, LayoutsSeparatorsAndLineBreaks) {
    const Layout layouts[] = {
        {"NAME list, two spaces",
         {"NAME       MD5", "---------  --------------------------------", "a.zip  " + kA,
          "B.ZIP  " + kB, "----------", "total  2"}},
        {"NAME list, one space", {"NAME MD5", "----- -----", "a.zip " + kA, "B.ZIP " + kB}},
        {"md5sum, two spaces", {kA + "  a.zip", kB + "  B.ZIP"}},
        {"md5sum, one space", {kA + " a.zip", kB + " B.ZIP"}},
    };
    const LineBreak breaks[] = {{"CR", "\r"}, {"LF", "\n"}, {"CRLF", "\r\n"}};
    for (const Layout& layout : layouts) {
        for (const LineBreak& lb : breaks) {
            SCOPED_TRACE(std::string(layout.name) + " / " + lb.name);
            QTemporaryDir dir;
            bm::test::ScopedPref pref;
            MultiWindowState state;
            bm::test::VectorRows rows;
            bm::test::RecordingOwner owner{state};
            MQueue queue{state, rows, owner};
            for (const char* url :
                 {"http://h/x/a.zip", "http://h/y/b.zip", "http://h/z/c.zip", "http://h/w/a.zip"})
                queue.MP_AddDownloadItem(url, "", "", "");
            std::string text;
            for (const std::string& line : layout.lines)
                text += line + lb.bytes;
            const std::string path = dir.path().toStdString() + "/list.md5";
            ASSERT_TRUE(bm::test::writeFileBytes(path, text));
            queue.ReadDroppedFile(rt::FolderItem(path));

            Strings sums;
            for (const char* index : {"1", "2", "3", "4"}) {
                ListInfoRecord rec(state.p_ListInfo, index);
                sums.push_back(rec.Has(ListInfoRecord::Checksum) ? rec.Get(ListInfoRecord::Checksum)
                                                                 : "(none)");
            }
            EXPECT_EQ(sums, (Strings{kA, kB, "(none)", "(none)"}));
            EXPECT_EQ(owner.messages, (Strings{"CRC/MD5リスト読込完了"}));
            EXPECT_EQ(rows.ListCount(), 4) << "nothing queued as a URL";
        }
    }
}

TEST(ChecksumImportTableTest, RefusedWhileTheQueueRuns) {
    bm::test::ScopedPref pref;
    MultiWindowState state;
    bm::test::VectorRows rows;
    bm::test::RecordingOwner owner{state};
    MQueue queue{state, rows, owner};
    queue.MP_AddDownloadItem("http://h/x/a.zip", "", "", "");
    state.p_DownloadStartCheck = true;
    queue.MP_CRCListRead(kA + "  a.zip", "  ", true);
    EXPECT_FALSE(ListInfoRecord(state.p_ListInfo, "1").Has(ListInfoRecord::Checksum));
    EXPECT_EQ(owner.messages, (Strings{"ダウンロード中は読込めません"}));
}

} // namespace
