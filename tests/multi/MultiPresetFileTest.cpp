#include "multi/MultiPresetFile.h"

#include "multi/MultiSettingsBlock.h"
#include "multi/MultiWindowState.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A state whose every setting differs from its zero value, texts holding a
// line break, a TAB and the escape byte.
MultiWindowState everyValue() {
    MultiWindowState s;
    s.p_MaxDownload = 4;
    s.p_ProxyCheck = 1;
    s.p_ProxyListNo = 3;
    s.p_Proxy = "proxy.example:8080";
    s.p_RefererCheck = 1;
    s.p_RefererSelect = 5;
    s.p_RefererListNo = 2;
    s.p_Referer = "http://ref.example/a\rb";
    s.p_UserAgentCheck = 1;
    s.p_UserAgent = "Agent\t1\n2";
    s.p_Retry = 7;
    s.p_ReTryTimerTicks = 2500;
    s.p_TimeOut = 45;
    s.p_DLFolder = "/home/u/ダウンロード";
    s.p_DirectoryDownload = 6;
    s.p_SameFileName = 3;
    s.p_DownloadSize = 123456789;
    s.p_RedirectCheck = 1;
    s.p_DownloadBufferSize = 64.5;
    s.p_DownloadwindowMkeika = 1;
    s.p_OneItemCompleteDelete = 1;
    s.p_DLendDelete = 1;
    s.p_CompleteSound = 1;
    s.p_CompleteFolderOpen = 1;
    s.p_FileComment = 1;
    s.p_cURLengine = 1;
    s.p_SetCookie = {"http://a.example/\x01"
                     "a=1; path=/",
                     "",
                     "http://b.example/x/\x01"
                     "b=2\t3"};
    s.p_ModifiedDate = 1;
    s.p_KakuchoshiSuisoku = 1;
    s.p_KakuchoshiHogo = 1;
    s.p_DLendWindowClose = 1;
    s.p_ListEndRetry = 1;
    s.p_AppLaunch = 1;
    s.p_AppLaunchPath = "/usr/bin/app\x1B";
    return s;
}

// The settings as one comparable list of texts.
Strings settingsOf(const MultiWindowState& s) {
    return MultiSettingsBlock::Compose(s);
}

class MultiPresetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder.Folder = rt::FolderItem(dir.path().toStdString());
    }
    std::string path(int n) const {
        return dir.path().toStdString() + "/" + MultiPresetFile::FileName(n);
    }

    QTemporaryDir dir;
    SettingsFolder::Resolution folder;
};

TEST_F(MultiPresetFileTest, EveryValueComesBack) {
    const MultiWindowState saved = everyValue();
    ASSERT_TRUE(MultiPresetFile::Save(saved, "名前\r二行", 3, folder));

    std::string text;
    ASSERT_EQ(MultiPresetFile::Load(3, folder, text), MultiPresetFile::ReadResult::Read);
    MultiWindowState read;
    const MultiPresetFile::Loaded loaded = MultiPresetFile::Apply(read, text);
    EXPECT_EQ(loaded.name, "名前\r二行");
    EXPECT_EQ(loaded.cookies, (Strings{saved.p_SetCookie[0], saved.p_SetCookie[2]}))
        << "the empty entry is dropped";
    EXPECT_TRUE(read.p_SetCookie.empty()) << "the caller appends the cookies";
    read.p_SetCookie = saved.p_SetCookie;
    EXPECT_EQ(settingsOf(read), settingsOf(saved));
    EXPECT_EQ(read.p_ReTryTimerTicks, 2500);
    EXPECT_EQ(read.p_DownloadBufferSize, 64.5);
    EXPECT_EQ(read.p_UserAgent, "Agent\t1\n2");
}

TEST_F(MultiPresetFileTest, FileHasFortyLinesWithTheEmptyOnesInPlace) {
    ASSERT_TRUE(MultiPresetFile::Save(everyValue(), "p", 0, folder));
    ASSERT_TRUE(MultiPresetFile::Save(everyValue(), "p", 9, folder));
    EXPECT_TRUE(rt::FolderItem(path(9)).Exists());
    const std::string bytes = bm::test::readFileBytes(path(0));
    const Strings lines = MultiSettingsBlock::Lines(bytes);
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 40);
    EXPECT_EQ(lines[0], "p");
    EXPECT_EQ(lines[1], "4");
    EXPECT_EQ(lines[12], "2500") << "milliseconds, a whole value without a point";
    for (int n : {15, 16, 17, 18, 36})
        EXPECT_EQ(lines[static_cast<std::size_t>(n - 1)], "") << "line " << n;
    EXPECT_EQ(lines[18], "/home/u/ダウンロード");
    EXPECT_EQ(lines[31], "http://a.example/\x01"
                         "a=1; path=/\t"
                         "http://b.example/x/\x01"
                         "b=2\x1Bt3\t");
    EXPECT_EQ(lines[39], "/usr/bin/app\x1B"
                         "e");
}

TEST_F(MultiPresetFileTest, SavingAgainReplacesTheFile) {
    MultiWindowState s = everyValue();
    ASSERT_TRUE(MultiPresetFile::Save(s, "first", 2, folder));
    s.p_TimeOut = 99;
    ASSERT_TRUE(MultiPresetFile::Save(s, "second", 2, folder));
    std::string text;
    ASSERT_EQ(MultiPresetFile::Load(2, folder, text), MultiPresetFile::ReadResult::Read);
    MultiWindowState read;
    EXPECT_EQ(MultiPresetFile::Apply(read, text).name, "second");
    EXPECT_EQ(read.p_TimeOut, 99);
}

TEST_F(MultiPresetFileTest, ShortFileZeroesTheRest) {
    // 31 lines: the rest (from the cookie line on) reads as empty.
    std::string text;
    for (int n = 1; n <= 31; ++n)
        text += (n == 1 ? std::string("short") : std::string("1")) + "\r\n";
    MultiWindowState s = everyValue();
    const MultiPresetFile::Loaded loaded = MultiPresetFile::Apply(s, text);
    EXPECT_EQ(loaded.name, "short");
    EXPECT_TRUE(loaded.cookies.empty());
    EXPECT_EQ(s.p_cURLengine, 1) << "line 31 is still there";
    for (std::int32_t v : {s.p_ModifiedDate, s.p_KakuchoshiSuisoku, s.p_KakuchoshiHogo,
                           s.p_DLendWindowClose, s.p_ListEndRetry, s.p_AppLaunch})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(s.p_AppLaunchPath, "");
}

TEST_F(MultiPresetFileTest, NumbersAreReadFromTheStartOfTheLine) {
    MultiWindowState s;
    MultiPresetFile::Apply(s, "n\nabc\n1\n3xyz\n");
    EXPECT_EQ(s.p_MaxDownload, 0) << "letters only";
    EXPECT_EQ(s.p_ProxyCheck, 1);
    EXPECT_EQ(s.p_ProxyListNo, 3) << "a number followed by letters";
    MultiPresetFile::Apply(s, "n\r7.9\r");
    EXPECT_EQ(s.p_MaxDownload, 7) << "an integer line keeps the whole part";
}

TEST_F(MultiPresetFileTest, MissingFileAndUnwritableFolder) {
    std::string text;
    EXPECT_EQ(MultiPresetFile::Load(5, folder, text), MultiPresetFile::ReadResult::Missing);
    SettingsFolder::Resolution locked = folder;
    locked.Locked = true;
    EXPECT_FALSE(MultiPresetFile::Save(everyValue(), "x", 5, locked));
    EXPECT_FALSE(rt::FolderItem(path(5)).Exists());
}

struct EscapeRow {
    const char* name;
    std::string text;
};

TEST(MultiSettingsBlockTest, EscapeRoundTrip) {
    const EscapeRow rows[] = {
        {"plain", "plain text"},
        {"line breaks", "a\rb\nc\r\nd"},
        {"tab and NUL", std::string("a\tb\0c", 5)},
        {"escape byte itself", "\x1Br is not a CR"},
        {"lone escape at the end", "end\x1B"},
    };
    for (const EscapeRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string escaped = MultiSettingsBlock::Escape(row.text);
        EXPECT_EQ(escaped.find_first_of(std::string("\r\n\t\0", 4)), std::string::npos);
        EXPECT_EQ(MultiSettingsBlock::Unescape(escaped), row.text);
    }
    EXPECT_EQ(MultiSettingsBlock::Unescape("old\x1Bx file"), "old\x1Bx file")
        << "an unknown pair is kept as it stands";
}

} // namespace
