#include "items/ListTarget.h"
#include "multi/ui/MItemSheetOwner.h"
#include "single/ui/SItemSheetOwner.h"

#include "app/IsolatedHome.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "items/WriteBack.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/TestDialogs.h"
#include "single/ui/DownloadWindow.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A sheet that changes the URL (appending), the user agent and the cookies,
// and leaves every other field as the items hold it.
items::SheetValues sheet(const std::string& url) {
    items::SheetValues v;
    v.url = url;
    v.referer = v.authId = v.authPass = v.proxy = v.downloadFolder = v.sizeLimit = "---";
    v.timeOut = v.retryInterval = v.redirectCheck = v.checksum = v.retryLimit = "---";
    v.directoryDownload = v.fileName = v.bufferSize = v.sameFileName = v.postBody = "---";
    v.authSendMode = v.directoryIndex = v.sameNameIndex = -1;
    v.userAgent = "Agent";
    v.cookieRows = {"a=1", "b=2"};
    return v;
}

class QuietWriteBackWindowM : public DownloadWindowM {
public:
    void MP_ListSave() override {}
};

class ItemWriteBackMultiTest : public ::testing::Test {
protected:
    void SetUp() override {
        w = std::make_unique<QuietWriteBackWindowM>();
        w->EnsureOpen();
        for (int i = 1; i <= 4; ++i)
            w->MP_AddDownloadItem("http://h/f" + std::to_string(i), "", "", "");
    }
    std::string field(const std::string& index, int n) const {
        return w->p_ListInfo.Value(index + "#" + std::to_string(n));
    }
    Strings column(int c) const {
        Strings out;
        for (int r = 0; r < w->ListBox1().ListCount(); ++r)
            out.push_back(w->ListBox1().Cell(r, c));
        return out;
    }

    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    std::unique_ptr<QuietWriteBackWindowM> w;
};

// Rows 1, 2 and 4 chosen; item 2 started downloading and row 4 was removed
// (its record kept) while the sheet was open: only item 1 is written.
TEST_F(ItemWriteBackMultiTest, WritesTheChosenRowsStillQueued) {
    for (int r : {0, 1, 3})
        w->ListBox1().SetSelected(r, true);
    w->p_ListInfo["2#4"] = "1";
    w->ListBox1().RemoveRow(3);

    EXPECT_EQ(MItemSheetOwner(*w).Write(sheet("*?s")), "");

    EXPECT_EQ(column(0), (Strings{"http://h/f1?s", "http://h/f2", "http://h/f3"}));
    EXPECT_EQ(field("1", 0), "http://h/f1?s");
    EXPECT_EQ(field("1", 8), "Agent");
    EXPECT_EQ(field("1", 15), std::string("a=1\x02") + "b=2\x02");
    for (const char* untouched : {"2", "3", "4"}) {
        SCOPED_TRACE(untouched);
        EXPECT_EQ(field(untouched, 0), std::string("http://h/f") + untouched);
        EXPECT_FALSE(w->p_ListInfo.HasKey(std::string(untouched) + "#8"));
    }
}

TEST_F(ItemWriteBackMultiTest, EmptyURLIsRefusedAndNothingWritten) {
    w->ListBox1().SetSelected(0, true);
    EXPECT_EQ(MItemSheetOwner(*w).Write(sheet("")), items::WriteBack::kNoURL);
    EXPECT_FALSE(w->p_ListInfo.HasKey("1#8"));
    EXPECT_EQ(column(0)[0], "http://h/f1");
}

class ItemWriteBackSingleTest : public ::testing::Test {
protected:
    void SetUp() override {
        w = DownloadWindow::New();
        // The first item becomes the current one; the others are rows.
        for (int i = 1; i <= 4; ++i)
            w->MP_AddDownloadItem("http://h/f" + std::to_string(i), "", "", "");
    }
    void TearDown() override {
        rt::Keyboard::Hold shift(rt::Keyboard::Shift); // no saved queue
        w->Close();
        bm::test::spinUntil([] { return false; }, 30);
    }
    std::string field(const std::string& id, int n) const {
        return w->p_ListInfo->Value(id + "#" + std::to_string(n));
    }
    // The current item ends and the first row becomes current, as the
    // window's queue steps on.
    void nextItem() {
        w->EditField1().SetText("");
        ASSERT_TRUE(w->MP_URLhokan());
    }

    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    rt::Dialogs::Override useDialogs{dialogs};
    DownloadWindow* w = nullptr;
};

// Rows 2 and 3 chosen; row 2 left the list as the queue stepped on and is
// the current item now: only item 3 is written through the row.
TEST_F(ItemWriteBackSingleTest, RowsModeSkipsARowThatLeftTheList) {
    w->ListBox1().SetSelected(0, true);
    w->ListBox1().SetSelected(1, true);
    nextItem();
    ASSERT_EQ(w->p_StageIndex, "2");

    EXPECT_EQ(SItemSheetOwner(*w, false, "").Write(sheet("*?s")), "");

    EXPECT_EQ(w->ListBox1().Cell(0, 0), "http://h/f3?s");
    EXPECT_EQ(field("3", 0), "http://h/f3?s");
    EXPECT_EQ(field("3", 15), std::string("a=1\x02") + "b=2\x02");
    EXPECT_EQ(field("2", 0), "http://h/f2");
    EXPECT_FALSE(w->p_ListInfo->HasKey("2#8"));
    EXPECT_EQ(w->EditField1().Text(), "http://h/f2");
}

TEST_F(ItemWriteBackSingleTest, CurrentItemModeWritesTheURLField) {
    ASSERT_EQ(w->p_StageIndex, "1");
    EXPECT_EQ(SItemSheetOwner(*w, true, "1").Write(sheet("*?s")), "");
    EXPECT_EQ(w->EditField1().Text(), "http://h/f1?s");
    EXPECT_EQ(field("1", 0), "http://h/f1?s");
    EXPECT_EQ(field("1", 8), "Agent");
    EXPECT_FALSE(w->p_ListInfo->HasKey("2#8"));
}

// The sheet was opened for item 1; item 2 is current when it is confirmed.
TEST_F(ItemWriteBackSingleTest, CurrentItemModeRefusesAnotherItem) {
    nextItem();
    EXPECT_EQ(SItemSheetOwner(*w, true, "1").Write(sheet("http://n/")),
              items::WriteBack::kCurrentItemChanged);
    EXPECT_EQ(w->EditField1().Text(), "http://h/f2");
    EXPECT_EQ(field("2", 0), "http://h/f2");
    EXPECT_FALSE(w->p_ListInfo->HasKey("2#8"));
    EXPECT_FALSE(w->p_ListInfo->HasKey("1#0"));
}

} // namespace
