// The join of a split download in the single-download window, in either
// engine, against nginx on 127.0.0.1: what a join that fails leaves for the
// next start.
#include "single/ui/DownloadWindow.h"

#include "app/IsolatedHome.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "runtime/FolderItem.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "settings/prefa.h"
#include "support/EngineRowName.h"
#include "support/FuseFolder.h"
#include "support/JoinPointHold.h"
#include "support/NginxServer.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "transfer/FileJointThread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using bm::test::NginxServer;
using bm::test::readFileBytes;
using bm::test::spinUntil;

constexpr std::size_t kJoinFileSize = 1000003;
constexpr std::uint64_t kJoinFileSeed = 31;

class SplitJoin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        nginx_ = std::make_unique<NginxServer>();
        bm::test::writeTestFile(nginx_->root(), "join.bin", kJoinFileSize, kJoinFileSeed);
    }
    static void TearDownTestSuite() { nginx_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(nginx_->ok()) << nginx_->error();
        InterfaceTexts::SetTable("", {});
        nginx_->clearAccessLog();
        myglobal::g_ErrorLog.clear();
        pref->DLFolder = home.root + "/downloads";
        pref->DownloadRirekiFolder = home.root;
        pref->ErrorLogCheck = 1;
        pref->Log_kiroku = 1;
        pref->Retry = 2;
        pref->ReTryTimerTicks = 20;
        pref->DownloadInterval = 0;
        pref->TimeOut = 5;
        pref->bunkatuDL = 1;
        w = DownloadWindow::New();
    }
    void TearDown() override {
        const auto life = w->Life();
        w->Close();
        spinUntil([&] { return life.expired(); });
        InterfaceTexts::Reset();
    }

    std::string history() const { return readFileBytes(home.root + "/logs/backuplog.txt"); }
    bool idle() const {
        const std::string t = w->StaticText4().Text();
        return !w->p_DownloadStartCheck &&
               (t == "ダウンロード完了" || t.starts_with("ダウンロード終了"));
    }
    // Queues url and presses the start button; true once the queue has
    // ended.
    bool run(const std::string& url, int limitMs = 60000) {
        w->MP_ReadDownloadList(url, "", false);
        w->PushButton1().Push();
        return spinUntil([&] { return idle(); }, limitMs);
    }
    // The segments' requests nginx saw for `target` (the probe's two looks
    // left out), and the bytes it sent for them.
    struct Asked {
        std::vector<std::string> ranges;
        long long bytes = 0;
    };
    static Asked segmentsAsked(const std::string& target) {
        Asked asked;
        for (const auto& e : nginx_->accessLog()) {
            const std::string r = e.header("range");
            if (e.target != target || r.empty() || r == "bytes=0-" || r == "bytes=10240-")
                continue;
            asked.ranges.push_back(r);
            asked.bytes += e.bytesSent;
        }
        return asked;
    }

    static std::unique_ptr<NginxServer> nginx_;
    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    DownloadWindow* w = nullptr;
};

std::unique_ptr<NginxServer> SplitJoin::nginx_;

// ------------------------------------------------------- a join that fails

// The volume fails the join (its server away, or full) in an append or in
// the move into the download folder: the item is given up with the join's
// error, and once the volume is well again the next start joins what the
// segment folder holds, asking the server for nothing.
struct FailedJoinRow {
    const char* name;
    FileJointThread::Point at;
    int error;
    bm::test::FuseFolder::Scope scope;
};

void PrintTo(const FailedJoinRow& r, std::ostream* os) {
    *os << r.name;
}

const FailedJoinRow kFailedJoins[] = {
    {"AppendFailsWithEIO", FileJointThread::Point::Begin, EIO, bm::test::FuseFolder::Scope::All},
    {"AppendFailsWithENOSPC", FileJointThread::Point::Begin, ENOSPC,
     bm::test::FuseFolder::Scope::Grow},
    {"MoveFailsWithEIO", FileJointThread::Point::Moving, EIO, bm::test::FuseFolder::Scope::All},
    {"MoveFailsWithENOSPC", FileJointThread::Point::Moving, ENOSPC,
     bm::test::FuseFolder::Scope::Grow},
};

class FailedJoin : public SplitJoin,
                   public ::testing::WithParamInterface<std::tuple<bool, FailedJoinRow>> {};

TEST_P(FailedJoin, IsFinishedFromTheSegmentFolderWithoutFetchingAgain) {
    const bool curl = std::get<0>(GetParam());
    const FailedJoinRow& row = std::get<1>(GetParam());
    w->CheckBox2().SetValue(curl);
    bm::test::FuseFolder share(home.root + "/beneath", home.root + "/share", {});
    if (!share.ok())
        GTEST_SKIP() << share.why();
    pref->DLFolder = share.mountPoint();
    const std::string url = nginx_->url("/join.bin");
    {
        bm::test::JoinPointHold hold(row.at, [&] { share.fail(row.error, row.scope); });
        ASSERT_TRUE(run(url)) << w->StaticText4().Text();
        EXPECT_TRUE(hold.reached());
    }
    share.heal();
    ASSERT_NE(history().find("\tError セグメント結合エラー\tjoin.bin\t"), std::string::npos)
        << history();
    EXPECT_FALSE(rt::FolderItem(share.mountPoint() + "/join.bin").Exists());
    ASSERT_TRUE(rt::FolderItem(share.mountPoint() + "/~join.bin").Directory());

    nginx_->clearAccessLog();
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    EXPECT_EQ(
        bm::test::firstDifference(nginx_->root() + "/join.bin", share.mountPoint() + "/join.bin"),
        -1);
    EXPECT_FALSE(rt::FolderItem(share.mountPoint() + "/~join.bin").Exists());
    const Asked asked = segmentsAsked("/join.bin");
    EXPECT_TRUE(asked.ranges.empty())
        << asked.ranges.size() << " segments asked for again, " << asked.bytes << " bytes sent";
}

INSTANTIATE_TEST_SUITE_P(SplitJoin, FailedJoin,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::ValuesIn(kFailedJoins)),
                         bm::test::EngineRowName());

} // namespace
