#include "app/ProgramProcess.h"
#include "runtime/FolderItem.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A copy of the program killed while it rewrote a list or its settings
// leaves the rewrite's temporary file in the settings folder: the next start
// takes it away, and leaves a running copy's and the user's own files.
class LeftOversProcess : public app_test::ProgramProcessTest {};

TEST_F(LeftOversProcess, TemporaryFilesOfAKilledCopyGoAtTheStart) {
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(ended, &status, 0);
    writeSettings(home.root + "/downloads", "");
    const std::string settings = home.SettingsFolder().Path().string();
    const std::string left = settings + "/.MDLlist_1." + std::to_string(ended) + ".AbCdEfGh.tmp";
    const std::string running =
        settings + "/.MDLlist_2." + std::to_string(::getpid()) + ".AbCdEfGh.tmp";
    const std::string users = settings + "/.MDLlist_1.tmp";
    for (const std::string& path : {left, running, users})
        ASSERT_TRUE(bm::test::writeFileBytes(path, "MDLlist"));

    startFirst();
    // Answered once the start is over.
    EXPECT_EQ(run({}).exitCode, 0);

    EXPECT_FALSE(std::filesystem::exists(left)) << firstErrors.toStdString();
    EXPECT_TRUE(std::filesystem::exists(running));
    EXPECT_TRUE(std::filesystem::exists(users));
}

} // namespace
