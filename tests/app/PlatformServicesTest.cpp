/*
 * Checks the helpers that reach outside the program (a file's comment kept as an extended
 * attribute, the start of another program, the browser queries) and the table that matches file
 * names to types. The fixture's tests share a temporary folder, their own preferences and the
 * global error log, and judge a helper by what it leaves on disk or in that log. The table needs
 * none of this, so its test stands without the fixture.
 */
#include "common/PlatformServices.h"

#include "app/FileTypes.h"
#include "base/myglobal.h"
#include "runtime/FolderItem.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/xattr.h>

namespace {

using bm::test::spinUntil;

class PlatformServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        pref->ErrorLogCheck = 1;
        // The log is one global for the whole test program, so it is emptied before and after each
        // test; an entry left by another test would upset the checks on it.
        myglobal::g_ErrorLog.clear();
    }
    void TearDown() override { myglobal::g_ErrorLog.clear(); }

    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the file is handed back.
    rt::FolderItem file(const char* name, const std::string& text = "") {
        rt::FolderItem f(tmp.path().toStdString() + "/" + name);
        std::ofstream(f.Path()) << text;
        return f;
    }

    QTemporaryDir tmp;
    bm::test::ScopedPref pref;
};

TEST_F(PlatformServicesTest, TheCommentIsTheFilesCommentAttribute) {
    const rt::FolderItem f = file("a.zip");
    // A probe under another attribute name tells a file system without such attributes, which
    // skips the test, from a comment that was not written, which fails it.
    if (::setxattr(f.Path().c_str(), "user.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system";
    myglobal::MG_Comment(f, "http://h/a.zip");
    char value[64] = {};
    const ssize_t n = ::getxattr(f.Path().c_str(), "user.xdg.comment", value, sizeof value);
    // getxattr gives -1 on failure. Counting that as length 0 makes the comparison fail plainly
    // instead of asking for a string of enormous size.
    EXPECT_EQ(std::string(value, n > 0 ? static_cast<std::size_t>(n) : 0), "http://h/a.zip");
    EXPECT_TRUE(myglobal::g_ErrorLog.empty());
}

TEST_F(PlatformServicesTest, AFailedCommentIsLoggedAndTheCallerGoesOn) {
    myglobal::MG_Comment(rt::FolderItem(tmp.path().toStdString() + "/missing"), "http://h/");
    EXPECT_NE(myglobal::g_ErrorLog.find("Comment write Error"), std::string::npos);
}

TEST_F(PlatformServicesTest, EveryBrowserAnswersNoPage) {
    for (int browser = -1; browser <= 9; ++browser) {
        pref->DefaultBrowser = browser;
        EXPECT_EQ(myglobal::MG_BrowserDownloadURL(), "") << browser;
    }
    EXPECT_EQ(SourceSafari(), "");
    EXPECT_EQ(GetSourceIE({std::int32_t{1}, std::string("x")}), "");
}

TEST_F(PlatformServicesTest, AppLaunchStartsOnlyAnExecutableFile) {
    const std::string marker = tmp.path().toStdString() + "/launched";
    const rt::FolderItem program = file("program", "#!/bin/sh\necho yes > '" + marker + "'\n");
    // Written without the execute permission. It would put "no" into the same marker, so a wrong
    // start shows up in the word read at the end.
    const rt::FolderItem document = file("document.sh", "#!/bin/sh\necho no > '" + marker + "'\n");
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(program.Path().string()),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    myglobal::MG_AppLaunch("");
    myglobal::MG_AppLaunch("program");
    myglobal::MG_AppLaunch(tmp.path().toStdString());
    myglobal::MG_AppLaunch(document.Path().string());
    myglobal::MG_AppLaunch(program.Path().string());
    // The shell creates the marker empty before echo fills it, so the wait asks for a size above 0
    // as well as for the file.
    ASSERT_TRUE(spinUntil([&] {
        return QFile::exists(QString::fromStdString(marker)) &&
               QFile(QString::fromStdString(marker)).size() > 0;
    }));
    std::ifstream in(marker);
    std::string what;
    in >> what;
    EXPECT_EQ(what, "yes");
}

struct TypeCase {
    const char* type;
    const char* file;
    bool matches;
};

TEST(FileTypes, FilesBelongToATypeByTheirExtension) {
    // Case does not count (list.TXT), and the extension needs its dot: "doc.rtf" is of type rtf, a
    // file named just "rtf" is not.
    const TypeCase cases[] = {
        {"text/plain", "list.TXT", true},
        {"text/plain", "list.ascii", true},
        {"text/plain", "list.md5", false},
        {"crc/text", "sums.md5", true},
        {"crc/text", "sums.crc", true},
        {"crc/text", "sums.txt", false},
        {"text/ttro", "a.txt", true},
        {"www/msie", "anything", true},
        {"All", "a.bin", true},
        {"special/any", "noext", true},
        {"rtf", "doc.rtf", true},
        {"rtf", "rtf", false},
        {"image/png", "a.png", false},
    };
    for (const TypeCase& c : cases)
        EXPECT_EQ(FileTypes::Matches(c.type, c.file), c.matches) << c.type << " " << c.file;
    ASSERT_NE(FileTypes::Find("text/plain"), nullptr);
    EXPECT_EQ(FileTypes::Find("text/plain")->macType, "TEXT");
    EXPECT_EQ(FileTypes::All().size(), 7u);
}

} // namespace
