// The text page's URL scan (its terminators) and the text file it writes.
#include "intake/ScrapPadTextPage.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using URLs = std::vector<std::string>;

// Checks the scan that picks URLs out of free text, and the saving of the page's text to a file.
// The scan is tested twice: whole texts against the URLs expected from them, and the terminator
// test over all 256 byte values. The saving tests write into temporary folders, compare the bytes
// read back, and expect false with no file left when the folder is read-only or missing.
TEST(ScrapPadListUp, TerminatorTable) {
    struct Row {
        const char* name;
        std::string text;
        URLs urls;
    };
    const Row table[] = {
        {"end of text", "see http://a/x", {"http://a/x"}},
        {"comma", "http://a/x,y", {"http://a/x"}},
        {"blank", "http://a/x y", {"http://a/x"}},
        {"CR LF TAB VT 23",
         "http://a/1\rhttp://a/2\nhttp://a/3\thttp://a/4\vhttp://a/5\x17z",
         {"http://a/1", "http://a/2", "http://a/3", "http://a/4", "http://a/5"}},
        {"parentheses", "(http://a/x)", {"http://a/x"}},
        {"angle brackets", "<a href=\"http://a/x\">http://a/y</a>", {"http://a/x", "http://a/y"}},
        {"Japanese after", "http://a/xはここ", {"http://a/x"}},
        {"a sentence's full stop goes, an apostrophe stays",
         "go to http://a/x. it's http://a/y'",
         {"http://a/x", "http://a/y'"}},
        {"Japanese sentence around an IDN host",
         "サイトはhttp://日本語.jp/a.zipです",
         {"http://日本語.jp/a.zip"}},
        {"query characters stay", "http://a/x?b=[1]&c=%20#d~", {"http://a/x?b=[1]&c=%20#d~"}},
        {"same URL twice", "http://a/x http://a/x", {"http://a/x", "http://a/x"}},
        {"lone scheme is no URL", "http:// x", {}},
        {"not found", "https://a/x ftp://a/y ttp://a/z HTTP://a/w", {}},
        {"empty", "", {}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ScrapPad::ListUpURLs(r.text), r.urls);
    }
}

TEST(ScrapPadListUp, EveryByteAbove127Terminates) {
    // An int counter is needed: an unsigned char could never reach 256, and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        const bool listed = b == ' ' || b == '\r' || b == '\n' || b == '\t' || b == 11 || b == 23 ||
                            b == '"' || b == '<' || b == '>' || b == '(' || b == ')' || b == ',';
        EXPECT_EQ(ScrapPad::IsURLTerminator(static_cast<unsigned char>(b)), listed || b > 127) << b;
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ScrapPadSaveText, WritesTheTextWithLinuxLineEnds) {
    QTemporaryDir dir;
    const rt::FolderItem file(dir.path().toStdString() + "/GeneratedURL.txt");
    // Each CR becomes one LF, so the doubled CR leaves a blank line, and no line end is added
    // after the last line.
    ASSERT_TRUE(ScrapPad::SaveText("http://a/1\rhttp://a/2\r\rURLです", file));
    EXPECT_EQ(readFile(file.Path()), "http://a/1\nhttp://a/2\n\nURLです");
    // The second text is shorter than the first, so bytes left over from the old file would show.
    ASSERT_TRUE(ScrapPad::SaveText("replaced", file));
    EXPECT_EQ(readFile(file.Path()), "replaced");
}

TEST(ScrapPadSaveText, AFailedWriteIsReportedAndLeavesNoFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    QTemporaryDir dir;
    const std::string locked = dir.path().toStdString() + "/locked";
    // Mode 0500 lets the owner enter and list the folder but not create a file in it.
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    const rt::FolderItem file(locked + "/GeneratedURL.txt");
    EXPECT_FALSE(ScrapPad::SaveText("text", file));
    EXPECT_FALSE(file.Exists());
    // Gives write permission back before the temporary folder is cleaned up, since deleting
    // anything left inside needs it.
    chmod(locked.c_str(), 0700);
}

TEST(ScrapPadSaveText, AMissingFolderIsReported) {
    QTemporaryDir dir;
    const rt::FolderItem file(dir.path().toStdString() + "/gone/GeneratedURL.txt");
    EXPECT_FALSE(ScrapPad::SaveText("text", file));
    EXPECT_FALSE(file.Exists());
}

} // namespace
