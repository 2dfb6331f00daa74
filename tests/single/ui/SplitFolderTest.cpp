#include "single/ui/DownloadWindow.h"

#include "app/IsolatedHome.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "common/ui/allEditfield.h"
#include "net/NameSafety.h"
#include "net/OwnFile.h"
#include "net/SplitFolders.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "settings/prefa.h"
#include "single/SegmentPlan.h"
#include "support/EngineRowName.h"
#include "support/HalfWayServer.h"
#include "support/JoinPointHold.h"
#include "support/RedirectOrigins.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "transfer/FileJointThread.h"

#include <QtCore/QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using bm::test::readFileBytes;
using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

constexpr std::size_t kSize = 1000003;
constexpr std::uint64_t kSeed = 31;

// Two items of one name split at once: another item (another window's, of
// another URL) has its segments in "~f.bin" when this one's split starts,
// so this one's folder is the next name's; at one step of this item's
// split the other's join ends: its file "f.bin" is put in place and its
// folder "~f.bin" goes, so that the name's own folder is free again. Held
// at each step in turn (the look for the item's folder, its answer, the
// folder decided, a segment about to enter it, a restarted segment, a stop
// and a start again), in either engine: the five segments and the join take
// the one folder the split's start decided, the file is joined whole under a
// name of its own, the other item's file stays as it is, and nothing is left.
struct RaceCase {
    const char* name;
    SplitFolders::Point at;
    // The how-manieth passing of that point (of `segment`'s alone when it is
    // not -1) the other item's join comes at.
    int nth;
    int segment;
    // The third segment's first answer is cut half way: it starts again.
    bool cut;
    // The item is stopped there, the other's join ends, and the item is
    // started again.
    bool stopAndStart;
};

using Point = SplitFolders::Point;

const RaceCase kRaceCases[] = {
    {"BeforeTheLookForTheFolder", Point::Looking, 1, -1, false, false},
    {"OnceTheLookAnswered", Point::Looked, 1, -1, false, false},
    {"OnceTheFolderIsDecided", Point::Decided, 1, -1, false, false},
    {"BeforeTheFirstSegmentEnters", Point::Entering, 1, -1, false, false},
    {"BetweenTwoSegmentsEntering", Point::Entering, 2, -1, false, false},
    {"BeforeTheLastSegmentEnters", Point::Entering, 5, -1, false, false},
    {"AsACutSegmentStartsAgain", Point::Entering, 2, 2, true, false},
    {"WhileTheItemIsStopped", Point::Entering, 3, -1, false, true},
};

void PrintTo(const RaceCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitBesideAnotherJoin : public ::testing::TestWithParam<std::tuple<bool, RaceCase>> {
protected:
    void SetUp() override {
        InterfaceTexts::SetTable("", {});
        myglobal::g_ErrorLog.clear();
        pref->DLFolder = folder();
        pref->DownloadRirekiFolder = home.root;
        pref->ErrorLogCheck = 1;
        pref->Log_kiroku = 1;
        pref->Retry = 2;
        pref->ReTryTimerTicks = 20;
        pref->DownloadInterval = 0;
        pref->TimeOut = 5;
        pref->bunkatuDL = 1;
        std::filesystem::create_directories(folder());
        w = DownloadWindow::New();
    }
    void TearDown() override {
        SplitFolders::SetPointHook(nullptr);
        const auto life = w->Life();
        w->Close();
        spinUntil([&] { return life.expired(); });
        InterfaceTexts::Reset();
    }

    std::string folder() const { return home.root + "/downloads"; }
    std::string history() const { return readFileBytes(home.root + "/logs/backuplog.txt"); }
    bool idle() const {
        const std::string t = w->StaticText4().Text();
        return !w->p_DownloadStartCheck &&
               (t == "ダウンロード完了" || t.starts_with("ダウンロード終了"));
    }

    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    DownloadWindow* w = nullptr;
};

TEST_P(SplitBesideAnotherJoin, TakesOneFolderForEverySegmentAndTheJoin) {
    const bool curl = std::get<0>(GetParam());
    const RaceCase& row = std::get<1>(GetParam());
    w->CheckBox2().SetValue(curl);
    // The other item's split, under way.
    const std::string other = OwnFile::KeyOf("http://elsewhere.test/a/f.bin");
    const rt::FolderItem othersSegments(folder() + "/~f.bin");
    ASSERT_TRUE(std::filesystem::create_directories(othersSegments.Path()));
    ASSERT_TRUE(OwnFile::Begin(othersSegments, other, NameSafety::SegmentFolderName("f.bin")));
    const std::string othersFile = bm::test::testBytes(2000, 77);
    const std::string base = folder();
    bool joined = false;
    const auto otherJoins = [&] {
        const rt::FolderItem file(base + "/f.bin");
        ASSERT_TRUE(bm::test::writeFileBytes(file.Path().string(), othersFile));
        ASSERT_TRUE(OwnFile::Begin(file, other, "f.bin"));
        OwnFile::Finished(file, other);
        OwnFile::RemoveFolder(othersSegments);
        joined = true;
    };

    ScriptedServer server;
    const ServerCase ranged = bm::test::RangedFile(kSize, kSeed);
    ServerCase c = ranged;
    const std::string cutRange =
        "bytes=" + std::to_string(static_cast<long long>(SegmentPlan::For(kSize).first[2])) + "-";
    auto cut = std::make_shared<std::atomic<bool>>(!row.cut);
    c.respond = [ranged, cut, cutRange](const std::string& request) {
        std::vector<std::string> reply = ranged.respond(request);
        std::string& answer = reply.front();
        answer.insert(answer.find("\r\n") + 2, "ETag: \"v1\"\r\n");
        if (bm::test::HeaderOf(request, "Range").starts_with(cutRange) && !cut->exchange(true))
            answer.resize(answer.size() - 50000);
        return reply;
    };
    server.setRoute("/b/f.bin", c);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/b/f.bin";

    int passed = 0;
    bool stopped = false;
    SplitFolders::SetPointHook([&](Point point, int segment) {
        if (point != row.at || (row.segment >= 0 && segment != row.segment) || joined)
            return;
        if (++passed < row.nth)
            return;
        if (row.stopAndStart) {
            w->PushButton1().Push();
            stopped = true;
        }
        otherJoins();
    });
    // Where the join finds the segments: one folder, holding all five.
    std::set<std::string> segmentFolders;
    bm::test::JoinPointHold atJoin(FileJointThread::Point::Begin, [&] {
        for (const auto& e : std::filesystem::recursive_directory_iterator(base))
            if (e.path().filename().string().starts_with("segment"))
                segmentFolders.insert(e.path().parent_path().filename().string());
    });

    w->MP_ReadDownloadList(url, "", false);
    w->PushButton1().Push();
    if (row.stopAndStart) {
        ASSERT_TRUE(spinUntil([&] { return stopped; }, 30000)) << "never stopped there";
        ASSERT_TRUE(spinUntil([&] { return !w->p_DownloadStartCheck; }, 30000));
        w->PushButton1().Push();
    }
    ASSERT_TRUE(spinUntil([&] { return idle(); }, 60000)) << w->StaticText4().Text();

    ASSERT_TRUE(joined) << "the other item's join never came";
    ASSERT_TRUE(*cut) << "the segment was not cut";
    EXPECT_TRUE(atJoin.reached()) << "never joined: " << w->StaticText4().Text() << "\n"
                                  << myglobal::g_ErrorLog;
    EXPECT_EQ(segmentFolders.size(), 1u)
        << "the segments lay in " << segmentFolders.size() << " folders";
    EXPECT_EQ(bm::test::FileNamesIn(folder()), (std::vector<std::string>{"f.bin", "f1.bin"}));
    std::vector<std::string> folders;
    for (const auto& e : std::filesystem::directory_iterator(folder()))
        if (e.is_directory())
            folders.push_back(e.path().filename().string());
    EXPECT_TRUE(folders.empty()) << "left: " << ::testing::PrintToString(folders);
    EXPECT_TRUE(readFileBytes(folder() + "/f.bin") == othersFile) << "the other item's file";
    EXPECT_TRUE(readFileBytes(folder() + "/f1.bin") == bm::test::testBytes(kSize, kSeed))
        << "not the file whole";
    const std::string lines = history();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find("\tOK\tf1.bin\t"), std::string::npos) << lines;
}

// The clean-up at the completion looks through the name's numbered names
// off the window's thread before the queue goes on; a stop while it looks
// finds the item done, logged once, and a start after it fetches nothing
// again.
class SplitCleanUp : public SplitBesideAnotherJoin {};

TEST_P(SplitCleanUp, AStopWhileItLooksLeavesTheItemDone) {
    const bool curl = std::get<0>(GetParam());
    w->CheckBox2().SetValue(curl);
    ScriptedServer server;
    ServerCase c = bm::test::RangedFile(kSize, kSeed);
    const auto ranged = c.respond;
    c.respond = [ranged](const std::string& request) {
        std::vector<std::string> reply = ranged(request);
        reply.front().insert(reply.front().find("\r\n") + 2, "ETag: \"v1\"\r\n");
        return reply;
    };
    server.setRoute("/b/f.bin", c);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/b/f.bin";
    bool stopped = false;
    SplitFolders::SetPointHook([&](Point point, int) {
        if (point != Point::Settling || stopped)
            return;
        w->PushButton1().Push();
        stopped = true;
    });

    w->MP_ReadDownloadList(url, "", false);
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return stopped && !w->p_DownloadStartCheck; }, 60000))
        << w->StaticText4().Text();
    ASSERT_TRUE(spinUntil([&] { return w->EditField1().Text().empty(); }))
        << "the item done stays the current one";
    const auto asked = [&] {
        const std::vector<std::string> requests = server.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const std::string& r) { return r.find(" /b/f.bin ") != r.npos; });
    };
    const auto before = asked();
    // The next start takes the next item.
    server.setRoute("/c.bin", bm::test::RangedFile(1000, 3));
    w->MP_ReadDownloadList("http://127.0.0.1:" + std::to_string(server.port()) + "/c.bin", "",
                           false);
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return idle(); }, 60000)) << w->StaticText4().Text();

    EXPECT_EQ(asked(), before) << "fetched again";
    EXPECT_EQ(bm::test::FileNamesIn(folder()), (std::vector<std::string>{"c.bin", "f.bin"}));
    EXPECT_TRUE(readFileBytes(folder() + "/f.bin") == bm::test::testBytes(kSize, kSeed));
    const std::string lines = history();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    EXPECT_NE(lines.find("\tOK\tf.bin\t"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("\tOK\tf.bin\t"), lines.rfind("\tOK\tf.bin\t")) << lines;
}

const RaceCase kNoRace[] = {{"", Point::Settling, 1, -1, false, false}};

INSTANTIATE_TEST_SUITE_P(SplitFolder, SplitCleanUp,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kNoRace)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Curl" : "Socket");
                         });

INSTANTIATE_TEST_SUITE_P(SplitFolder, SplitBesideAnotherJoin,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kRaceCases)),
                         bm::test::EngineRowName{});

} // namespace
