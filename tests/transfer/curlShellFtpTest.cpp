// The curl engine's ftp:// downloads continue a file only for the version of
// the server's file (its MDTM time and SIZE) the file was begun for, and only
// once its last bytes prove to be the server's.
#include "support/CrashLeftovers.h"
#include "support/FtpServer.h"
#include "support/FtpVersionCases.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "transfer/CurlRecorder.h"
#include "transfer/curlShell.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace curl_ftp_test {

using namespace bm::test;

class CurlShellFtp : public ::testing::TestWithParam<FtpChangeRow> {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string folder() const { return dir_.path().toStdString() + "/downloads"; }
    std::string file() const { return folder() + "/f.bin"; }
    void start(curlShell& e, CurlEvents& ev, const FtpServer& ftp) const {
        record(e, ev);
        e.SameFileName = 0;
        e.MP_DownloadStart(ftp.url("f.bin"), rt::FolderItem(folder()), "", 0, "");
    }

    ScopedPref pref_;
    QTemporaryDir dir_;
};

// A download that the program's crash cut off is started again: the part
// is continued (REST from its length) only while the server names the very
// version it was begun for, and the file is written anew, whole, when the
// server's file has changed since (of the same size, longer or shorter than
// the part), when the server names no time (nothing then tells two versions
// apart), or when the part is longer than the server's file.
TEST_P(CurlShellFtp, APartIsContinuedOnlyForTheVersionItWasBegunFor) {
    const FtpChangeRow& row = GetParam();
    ASSERT_TRUE(std::filesystem::create_directories(folder()));
    FtpServer ftp(testBytes(kFtpSize, kFtpSeed), 1LL << 40);
    ftp.holdAfter(row.held);
    {
        auto first = std::make_unique<curlShell>();
        CurlEvents ev;
        start(*first, ev, ftp);
        ASSERT_TRUE(spinUntil(
            [&] {
                return FtpPartSize(file()) >= static_cast<std::uintmax_t>(row.held) || ev.ended();
            },
            30000));
        ASSERT_FALSE(ev.ended()) << "error " << ev.error;
        // The crash: what the engine leaves on disk as curl is killed stays.
        CrashLeftovers left(folder(), dir_.path().toStdString() + "/kept", "");
        first.reset();
        left.Restore();
    }
    ChangeAfterTheCrash(row, ftp, file());

    curlShell again;
    CurlEvents ev;
    start(again, ev, ftp);
    ASSERT_TRUE(waitForEnd(ev));
    EXPECT_TRUE(ev.completed) << "error " << ev.error << " " << ev.reason;
    ExpectTheServersFile(row, ftp, file());
}

INSTANTIATE_TEST_SUITE_P(Restart, CurlShellFtp, ::testing::ValuesIn(kFtpChangeRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A file of the same name that no note ties to the item (the user's own)
// under the continuing policy (FtpUsersFileRow).
class CurlShellUsersFtpFile : public ::testing::TestWithParam<FtpUsersFileRow> {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string folder() const { return dir_.path().toStdString(); }

    ScopedPref pref_;
    QTemporaryDir dir_;
};

TEST_P(CurlShellUsersFtpFile, IsContinuedOnlyWhenItsLastBytesAreTheServers) {
    const FtpUsersFileRow& row = GetParam();
    ASSERT_TRUE(writeFileBytes(folder() + "/f.bin", row.bytes));
    FtpServer ftp(FtpBody(), 1LL << 40);
    curlShell e;
    CurlEvents ev;
    record(e, ev);
    e.SameFileName = 0;
    e.MP_DownloadStart(ftp.url("f.bin"), rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(waitForEnd(ev));
    ASSERT_TRUE(ev.completed) << "error " << ev.error << " " << ev.reason;
    EXPECT_EQ(ev.fileName, row.resultName);
    EXPECT_TRUE(readFileBytes(folder() + "/" + row.resultName) == FtpBody())
        << row.resultName << " is not the server's file";
    if (row.keptAsItWas) {
        EXPECT_TRUE(readFileBytes(folder() + "/f.bin") == row.bytes) << "f.bin was written";
    }
    EXPECT_EQ(ftp.retrievedFrom(), row.retrievedFrom);
}

INSTANTIATE_TEST_SUITE_P(UsersFile, CurlShellUsersFtpFile, ::testing::ValuesIn(kFtpUsersFileRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace curl_ftp_test
