#include "app/ProgramProcess.h"
#include "runtime/FolderItem.h"
#include "support/NginxServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using bm::test::spinUntil;

class MultiDownloadProcessTest : public app_test::ProgramProcessTest {};

// The whole road of a URL through the program itself: a second start hands
// two URLs to the running copy, whose multi-download window starts its queue
// by itself and downloads both from nginx.
TEST_F(MultiDownloadProcessTest, URLsHandedOverBySecondStartAreDownloadedByThemselves) {
    bm::test::NginxServer nginx;
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    bm::test::writeTestFile(nginx.root(), "one.bin", 300 * 1024, 41);
    bm::test::writeTestFile(nginx.root(), "two.bin", 70 * 1024, 42);
    const std::string downloads = home.root + "/downloads";
    const rt::FolderItem settings = home.SettingsFolder();
    ASSERT_TRUE(rt::FolderItem(settings).CreateAsFolder());
    // The automatic start and the download folder; the history's backup file
    // is switched on so that its lines can be read.
    std::ofstream(settings.Child("Brackenmoore_41.pref").Path())
        << "AutoDL=1\nDLFolder=" << downloads << "\nLog_kiroku=1\n";

    startFirst();
    const Run second = run({"--uamw", QString::fromStdString(nginx.url("/one.bin")),
                            QString::fromStdString(nginx.url("/two.bin"))});
    EXPECT_EQ(second.exitCode, 0) << second.errors;

    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    auto completed = [&] {
        const std::string text = bm::test::readFileBytes(history);
        return text.find("\tOK\tone.bin\t") != std::string::npos &&
               text.find("\tOK\ttwo.bin\t") != std::string::npos;
    };
    ASSERT_TRUE(spinUntil(completed, 60000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();
    for (const char* name : {"one.bin", "two.bin"})
        EXPECT_EQ(bm::test::firstDifference(downloads + "/" + name, nginx.root() + "/" + name), -1)
            << name;
    const std::string text = bm::test::readFileBytes(history);
    EXPECT_NE(text.find("\tOK\tone.bin\t" + nginx.url("/one.bin") + "\t300 KB"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\tOK\ttwo.bin\t" + nginx.url("/two.bin") + "\t70 KB"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    EXPECT_EQ(nginx.accessLog().size(), 2u);
}

} // namespace
