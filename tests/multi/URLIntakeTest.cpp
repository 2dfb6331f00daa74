#include "multi/MQueue.h"

#include "extract/Renban.h"
#include "multi/MQueueFakes.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using URLs = std::vector<std::string>;

class URLIntakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        pref->Renbantenkai = 1;
        pref->RenbanAddZero = 1;
        Renban::SetShiftKeyReader(nullptr);
    }

    bm::test::ScopedPref pref;
    MultiWindowState state;
    bm::test::VectorRows rows;
    bm::test::RecordingOwner owner{state};
    MQueue queue{state, rows, owner};
};

struct IntakeRow {
    const char* name;
    std::string text;
    URLs queued;
};

const IntakeRow kIntakeRows[] = {
    {"CR between lines", "http://h/1\rhttp://h/2", {"http://h/1", "http://h/2"}},
    {"LF between lines", "http://h/1\nhttp://h/2\n", {"http://h/1", "http://h/2"}},
    {"CR LF between lines", "http://h/1\r\nhttp://h/2\r\n", {"http://h/1", "http://h/2"}},
    {"mixed line breaks and blank lines",
     "\n\nhttp://h/1\r\r\nhttp://h/2\r\n\n",
     {"http://h/1", "http://h/2"}},
    {"ttp: repaired", "ttp://h/a.jpg", {"http://h/a.jpg"}},
    {"ftp kept as ftp", "ftp://h/f.tgz", {"ftp://h/f.tgz"}},
    {"https kept", "https://h/s", {"https://h/s"}},
    {"scheme letter case ignored", "HTTP://h/A\rTTP://h/B", {"HTTP://h/A", "hTTP://h/B"}},
    {"other schemes dropped",
     "mailto:a@h\rfile:///etc/passwd\rjavascript:alert(1)\rdata:text/plain,x\rh/a.jpg\rgopher://h/",
     {}},
    {"single URL ending in / dropped", "http://h/dir/\rhttp://h/f", {"http://h/f"}},
    // A host and its root are one URL: one row, the root written with "/"
    // being a folder URL like any other.
    {"host and its root one row",
     "http://h\rhttp://h/\rhttps://s/\rhttps://s",
     {"http://h", "https://s"}},
    {"NUL bytes stripped", std::string("ht\0tp://h/\0a.jpg\0", 18), {"http://h/a.jpg"}},
    {"blanks trimmed", " \thttp://h/a \t\rhttp://h/b ", {"http://h/a", "http://h/b"}},
    {"NUL and blank at the end", std::string("http://h/a \0", 12), {"http://h/a"}},
    // In Japanese text an ideographic space (U+3000) ends a URL as an ASCII
    // space at its end does: what follows it is the writer's text.
    {"ideographic space after the URL", "http://h/a.zip\u3000次", {"http://h/a.zip"}},
    {"ideographic spaces around the URL", "\u3000\u3000http://h/a.zip\u3000", {"http://h/a.zip"}},
    {"ideographic space then a note, two lines",
     "http://h/1.zip\u3000一つ目\rhttp://h/2.zip\u3000二つ目",
     {"http://h/1.zip", "http://h/2.zip"}},
    {"a line of ideographic spaces", "\u3000\u3000", {}},
    {"[1-4] gives four items",
     "http://h/p[1-4].jpg",
     {"http://h/p1.jpg", "http://h/p2.jpg", "http://h/p3.jpg", "http://h/p4.jpg"}},
    {"two ranges on two lines each queued once",
     "http://h/a[1-2]\nhttp://h/b[3-4]",
     {"http://h/a1", "http://h/a2", "http://h/b3", "http://h/b4"}},
    {"expanded entry ending in / queued", "http://h/d[1-2]/", {"http://h/d1/", "http://h/d2/"}},
    {"expanded entries keep the scheme rule", "ttp://h/[1-2]", {"http://h/1", "http://h/2"}},
    {"empty text", "", {}},
};

TEST_F(URLIntakeTest, IntakeTable) {
    for (const IntakeRow& row : kIntakeRows) {
        SCOPED_TRACE(row.name);
        rows.rows.clear();
        queue.MP_ReadDownloadList(row.text, "", false, false);
        EXPECT_EQ(rows.URLs(), row.queued);
    }
}

TEST_F(URLIntakeTest, RangeIsLeftAloneWithExpansionOff) {
    pref->Renbantenkai = 0;
    queue.MP_ReadDownloadList("http://h/p[1-4].jpg", "", false, false);
    EXPECT_EQ(rows.URLs(), (URLs{"http://h/p[1-4].jpg"}));
}

TEST_F(URLIntakeTest, ShiftJISLineIsConvertedToUTF8) {
    // "http://h/" + "あ" in Shift_JIS.
    queue.MP_ReadDownloadList("http://h/\x82\xA0", "", false, false);
    EXPECT_EQ(rows.URLs(), (URLs{"http://h/あ"}));
}

TEST_F(URLIntakeTest, RefererGoesToEveryItem) {
    queue.MP_ReadDownloadList("http://h/1\nhttp://h/2", "http://page/", true, false);
    EXPECT_EQ(state.p_ListInfo.Value("1#7"), "http://page/");
    EXPECT_EQ(state.p_ListInfo.Value("2#7"), "http://page/");
}

struct AutoStartRow {
    const char* name;
    std::string text;
    int autoDL;
    bool noAutoStart;
    bool running;
    int arms;
};

const AutoStartRow kAutoStartRows[] = {
    {"item added", "http://h/a", 1, false, false, 1},
    {"nothing added (empty text)", "", 1, false, false, 0},
    {"nothing added (only dropped lines)", "mailto:x\rhttp://h/dir/", 1, false, false, 0},
    {"caller starts the queue itself", "http://h/a", 1, true, false, 0},
    {"queue running", "http://h/a", 1, false, true, 0},
    {"setting off", "http://h/a", 0, false, false, 0},
    {"several lines arm once", "http://h/a\nhttp://h/b", 1, false, false, 1},
};

TEST_F(URLIntakeTest, AutoStartIsArmedOnlyWhenAnItemWasAdded) {
    for (const AutoStartRow& row : kAutoStartRows) {
        SCOPED_TRACE(row.name);
        pref->AutoDL = row.autoDL;
        state.p_DownloadStartCheck = row.running;
        owner.autoStartArms = 0;
        queue.MP_ReadDownloadList(row.text, "", row.noAutoStart, false);
        EXPECT_EQ(owner.autoStartArms, row.arms);
    }
}

class URLIntakeTranslationTest : public URLIntakeTest {
protected:
    void SetUp() override {
        URLIntakeTest::SetUp();
        pref->URLTranslation = 1;
        pref->URLTranslationTiming = 0;
    }
};

TEST_F(URLIntakeTranslationTest, ScriptGivingTwoURLsMakesTwoItemsWithTheirNames) {
    owner.translate = [](const std::string&, std::string& fileName) {
        fileName = "one.jpg\rtwo.jpg";
        return std::string("http://cdn/1\rhttp://cdn/2");
    };
    queue.MP_ReadDownloadList("http://page/view?id=1", "http://ref/", false, false);
    EXPECT_EQ(rows.URLs(), (URLs{"http://cdn/1", "http://cdn/2"}));
    EXPECT_EQ(state.p_ListInfo.Value("1#20"), "one.jpg");
    EXPECT_EQ(state.p_ListInfo.Value("2#20"), "two.jpg");
    EXPECT_EQ(state.p_ListInfo.Value("2#7"), "http://ref/");
}

TEST_F(URLIntakeTranslationTest, OneURLKeepsTheWholeFileName) {
    owner.translate = [](const std::string&, std::string& fileName) {
        fileName = "saved.bin";
        return std::string("http://cdn/x");
    };
    queue.MP_ReadDownloadList("http://page/x", "", false, false);
    EXPECT_EQ(rows.URLs(), (URLs{"http://cdn/x"}));
    EXPECT_EQ(state.p_ListInfo.Value("1#20"), "saved.bin");
}

TEST_F(URLIntakeTranslationTest, SchemesAreNeverRewrittenAndOthersNotQueued) {
    queue.MP_ReadDownloadList("ftp://h/f.tgz\nttp://h/a\nplain text\nnews://h/x\n", "", false,
                              false);
    EXPECT_EQ(owner.translated, (URLs{"ftp://h/f.tgz", "http://h/a"}));
    EXPECT_EQ(rows.URLs(), (URLs{"ftp://h/f.tgz", "http://h/a"}));
}

TEST_F(URLIntakeTranslationTest, PageFetchLeavesTheItemsForLater) {
    owner.translate = [](const std::string&, std::string&) {
        return std::string();
    };
    pref->AutoDL = 1;
    queue.MP_ReadDownloadList("http://page/x", "", false, false);
    EXPECT_EQ(rows.ListCount(), 0);
    EXPECT_EQ(owner.autoStartArms, 0);
}

TEST_F(URLIntakeTranslationTest, TimingAtStartTranslatesOnlyWhenAskedNow) {
    pref->URLTranslationTiming = 1;
    queue.MP_ReadDownloadList("http://h/a", "", false, false);
    EXPECT_TRUE(owner.translated.empty());
    queue.MP_ReadDownloadList("http://h/b", "", false, true);
    EXPECT_EQ(owner.translated, (URLs{"http://h/b"}));
}

TEST_F(URLIntakeTranslationTest, NoRangeExpansionOnTheTranslationPath) {
    queue.MP_ReadDownloadList("http://h/p[1-2]", "", false, false);
    EXPECT_EQ(rows.URLs(), (URLs{"http://h/p[1-2]"}));
}

} // namespace
