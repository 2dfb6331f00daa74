#include "items/SheetChoices.h"

#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;
namespace choices = items::SheetChoices;

class SheetChoicesTest : public ::testing::Test {
protected:
    rt::FolderItem folder() const { return rt::FolderItem(dir.path().toStdString()); }
    void write(const char* name, const std::string& bytes) {
        ASSERT_TRUE(bm::test::writeFileBytes(dir.path().toStdString() + "/" + name, bytes));
    }
    QTemporaryDir dir;
};

TEST_F(SheetChoicesTest, MissingListFilesLeaveOnlyTheFixedRows) {
    EXPECT_EQ(choices::ProxyRows(folder()), Rows{"ランダム"});
    EXPECT_EQ(choices::RefererRows(folder(), {}), (Rows{"Server", "index.html", "UserEdit"}));
    EXPECT_EQ(choices::FolderRows(folder()), Rows{});
    EXPECT_EQ(choices::FolderModeRowsWith({}), choices::FolderModeRows());
    EXPECT_EQ(choices::FolderModeRows().size(), 10u);
}

TEST_F(SheetChoicesTest, LinesAreTakenWholeInFileOrderAndEmptyOnesSkipped) {
    // CR, LF and CR LF all end a line, as the writers and older files have them.
    write("ProxyList", "p1:8080\r\n\r\n   \rp1:8080\np2:3128");
    write("RefererList", "http://r/1\n\nhttp://r/2\n");
    write("DownloadFolderList", "/home/u/dl\r/tmp/x y\r");
    EXPECT_EQ(choices::ProxyRows(folder()),
              (Rows{"ランダム", "p1:8080", "   ", "p1:8080", "p2:3128"}));
    EXPECT_EQ(choices::RefererRows(folder(), {"xOne;body", "yTwo;more;x", "zNoSemicolon", "q"}),
              (Rows{"Server", "index.html", "UserEdit", "http://r/1", "http://r/2", "One", "Two",
                    "NoSemicolon", ""}));
    EXPECT_EQ(choices::FolderRows(folder()), (Rows{"/home/u/dl", "/tmp/x y"}));
}

TEST_F(SheetChoicesTest, FolderScriptsFollowTheTenModes) {
    const Rows rows = choices::FolderModeRowsWith({"aDate;x", "bHost;y", "cPath;z"});
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0], "フォルダ作成なし");
    EXPECT_EQ(rows[9], "日付け&ルート&一つ上位");
    EXPECT_EQ((Rows{rows[10], rows[11], rows[12]}), (Rows{"Date", "Host", "Path"}));
}

TEST_F(SheetChoicesTest, AccountsShowTheirSiteAndThePickTakesTheLastOfASite) {
    const Rows lines{"http://a/\tida\tpa", "http://b/\tidb\tpb", "no tab line",
                     "http://a/\tida2\tpa2", "http://c/\tonly-id"};
    EXPECT_EQ(choices::AccountRows(lines),
              (Rows{"http://a/", "http://b/", "no tab line", "http://a/", "http://c/"}));
    std::string id = "typed", pass = "typed";
    EXPECT_TRUE(choices::PickAccount(lines, "http://a/", id, pass));
    EXPECT_EQ(id, "ida2");
    EXPECT_EQ(pass, "pa2");
    EXPECT_TRUE(choices::PickAccount(lines, "http://c/", id, pass));
    EXPECT_EQ(id, "only-id");
    EXPECT_EQ(pass, "");
    EXPECT_FALSE(choices::PickAccount(lines, "http://none/", id, pass));
    EXPECT_EQ(id, "only-id");
}

} // namespace
