// The join of a split download in the single-download window, in either
// engine, against nginx on 127.0.0.1: the room it takes on the volume, and
// what a join that fails leaves for the next start.
#include "single/ui/DownloadWindow.h"
#include "single/ui/SingleWindowWorld.h"

#include "app/IsolatedHome.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "runtime/FolderItem.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "settings/prefa.h"
#include "single/SegmentPlan.h"
#include "support/EngineRowName.h"
#include "support/FuseFolder.h"
#include "support/JoinPointHold.h"
#include "support/NginxServer.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/SmallVolume.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "support/ValidatorKinds.h"
#include "support/VersionedFile.h"
#include "transfer/FileJointThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
// The file of the room row: its volume has room for it and little more.
constexpr std::size_t kJoinRoomFileSize = 16u << 20;
constexpr std::uint64_t kJoinRoomFileSeed = 32;

class SplitJoin : public ::testing::Test, public bm::test::SingleWindowWorld {
protected:
    static void SetUpTestSuite() {
        nginx_ = std::make_unique<NginxServer>();
        bm::test::writeTestFile(nginx_->root(), "join.bin", kJoinFileSize, kJoinFileSeed);
        bm::test::writeTestFile(nginx_->root(), "room.bin", kJoinRoomFileSize, kJoinRoomFileSeed);
    }
    static void TearDownTestSuite() { nginx_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(nginx_->ok()) << nginx_->error();
        nginx_->clearAccessLog();
        openWindow();
    }
    void TearDown() override { closeWindow(); }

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

    // join.bin in `folder` is the server's byte for byte, its segment folder
    // gone, and no segment was asked for since the access log was emptied.
    static void expectJoinedWithoutAsking(const std::string& folder) {
        EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/join.bin", folder + "/join.bin"),
                  -1);
        EXPECT_FALSE(rt::FolderItem(folder + "/~join.bin").Exists());
        const Asked asked = segmentsAsked("/join.bin");
        EXPECT_TRUE(asked.ranges.empty())
            << asked.ranges.size() << " segments asked for again, " << asked.bytes << " bytes sent";
    }

    static std::unique_ptr<NginxServer> nginx_;
};

std::unique_ptr<NginxServer> SplitJoin::nginx_;

// ---------------------------------------------------------------- the room

// A split needs room for the file and, while it is joined, for one segment
// more: each segment goes once it is appended. On a volume with room for the
// file and 56 % more it finishes, byte for byte, and leaves nothing behind.
class SplitJoinRoom : public SplitJoin, public ::testing::WithParamInterface<bool> {};

TEST_P(SplitJoinRoom, AVolumeWithRoomForTheFileAndAHalfMoreTakesTheWholeFile) {
    w->CheckBox2().SetValue(GetParam());
    // 16 MiB onto 25 MiB: 1.56 times the file.
    bm::test::SmallVolume volume(home.root + "/stick", 25);
    if (!volume.ok())
        GTEST_SKIP() << volume.why();
    pref->DLFolder = volume.path();
    ASSERT_TRUE(run(nginx_->url("/room.bin"))) << w->StaticText4().Text();
    EXPECT_EQ(history().find("セグメント結合エラー"), std::string::npos) << history();
    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/room.bin", volume.path() + "/room.bin"),
              -1);
    EXPECT_NE(history().find("\tOK\troom.bin\t"), std::string::npos) << history();
    EXPECT_FALSE(rt::FolderItem(volume.path() + "/~room.bin").Exists()) << "segment folder left";
}

INSTANTIATE_TEST_SUITE_P(SplitJoin, SplitJoinRoom, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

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
    expectJoinedWithoutAsking(share.mountPoint());
}

INSTANTIATE_TEST_SUITE_P(SplitJoin, FailedJoin,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::ValuesIn(kFailedJoins)),
                         bm::test::EngineRowName());

// ------------------------------------- a stop on a share without attributes

// Where the file system keeps no extended attributes (an SMB or sshfs
// share, a memory stick), the notes live in the program's store beside the
// segment folder, and the join keeps them speaking of segment 0 as it grows:
// a stop after a segment's append leaves what the join did, and the next
// start finishes the file from it without asking the server for any segment
// again.
struct StoreJoinCut {
    const char* name;
    FileJointThread::Point at;
    int nth;
};

void PrintTo(const StoreJoinCut& r, std::ostream* os) {
    *os << r.name;
}

const StoreJoinCut kStoreJoinCuts[] = {
    {"StopAfterSegment2sAppend", FileJointThread::Point::SegmentAppended, 2},
    {"StopBeforeTheMove", FileJointThread::Point::Moving, 1},
};

class StoreJoinStopped : public SplitJoin,
                         public ::testing::WithParamInterface<std::tuple<bool, StoreJoinCut>> {};

TEST_P(StoreJoinStopped, IsFinishedWithoutFetchingAgain) {
    const bool curl = std::get<0>(GetParam());
    const StoreJoinCut& row = std::get<1>(GetParam());
    w->CheckBox2().SetValue(curl);
    bm::test::FuseFolder share(home.root + "/beneath", home.root + "/share",
                               {.noAttributes = true});
    if (!share.ok())
        GTEST_SKIP() << share.why();
    pref->DLFolder = share.mountPoint();
    const std::string url = nginx_->url("/join.bin");
    {
        bm::test::JoinPointHold hold(row.at, row.nth);
        w->MP_ReadDownloadList(url, "", false);
        w->PushButton1().Push();
        ASSERT_TRUE(spinUntil([&] { return hold.reached(); }, 60000)) << w->StaticText4().Text();
        w->PushButton1().Push();
        ASSERT_TRUE(spinUntil([&] { return w->StaticText4().Text() == "中止"; }))
            << w->StaticText4().Text();
    }
    ASSERT_TRUE(rt::FolderItem(share.mountPoint() + "/~join.bin").Directory());
    // The item stopped is started again.
    nginx_->clearAccessLog();
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return idle(); }, 60000)) << w->StaticText4().Text();
    expectJoinedWithoutAsking(share.mountPoint());
}

INSTANTIATE_TEST_SUITE_P(SplitJoin, StoreJoinStopped,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::ValuesIn(kStoreJoinCuts)),
                         bm::test::EngineRowName());

// ------------------------------------------ a stop, and the server's names

// A stop after segment 2's append, and the next start, against a server that
// names its file by each kind of validator, its file the same or changed
// since at the same size: the file ends as the server sends it now, byte for
// byte, never spliced of two versions. Only a strong entity tag vouches for
// the segments appended to segment 0, whose own files are gone: with it and
// the file the same nothing is asked again; else those are fetched again
// and the rest compared as any segment.
class JoinStoppedUnderValidator
    : public SplitJoin,
      public ::testing::WithParamInterface<std::tuple<bool, bm::test::ValidatorRow>> {};

TEST_P(JoinStoppedUnderValidator, EndsWithTheServersFileNeverSpliced) {
    const bool curl = std::get<0>(GetParam());
    const bm::test::ValidatorRow& row = std::get<1>(GetParam());
    w->CheckBox2().SetValue(curl);
    constexpr std::size_t kSize = 1000003;
    auto version = std::make_shared<std::atomic<int>>(1);
    bm::test::ServerCase file;
    file.respond = [kind = row.validator, version](const std::string& request) {
        const bm::test::VersionedAnswer a =
            bm::test::ValidatorAnswer(request, kind, version->load(), kSize);
        return std::vector<std::string>{a.head + a.body};
    };
    bm::test::ScriptedServer server;
    server.setDefaultCase(file);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin";
    {
        bm::test::JoinPointHold hold(FileJointThread::Point::SegmentAppended, 2);
        w->MP_ReadDownloadList(url, "", false);
        w->PushButton1().Push();
        ASSERT_TRUE(spinUntil([&] { return hold.reached(); }, 60000)) << w->StaticText4().Text();
        w->PushButton1().Push();
        ASSERT_TRUE(spinUntil([&] { return w->StaticText4().Text() == "中止"; }))
            << w->StaticText4().Text();
    }
    *version = row.changed ? 2 : 1;
    const std::size_t before = server.requests().size();
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return idle(); }, 60000)) << w->StaticText4().Text();
    const std::string saved = readFileBytes(pref->DLFolder + "/f.bin");
    EXPECT_TRUE(saved == bm::test::versionBytes(version->load(), kSize))
        << "not the server's file: " << saved.size() << " bytes";
    EXPECT_FALSE(rt::FolderItem(pref->DLFolder + "/~f.bin").Exists());
    int segmentsAsked = 0;
    const std::vector<std::string> requests = server.requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
        const std::size_t at = requests[i].find("\r\nRange: bytes=");
        if (at == std::string::npos)
            continue;
        const std::string from = requests[i].substr(at + 15, requests[i].find('-', at) - at - 15);
        segmentsAsked += from != "0" && from != "10240";
    }
    if (row.validator == bm::test::Validator::StrongTag && !row.changed) {
        EXPECT_EQ(segmentsAsked, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(SplitJoin, JoinStoppedUnderValidator,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::ValuesIn(bm::test::kValidatorRows)),
                         bm::test::EngineRowName());

} // namespace
