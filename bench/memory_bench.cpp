// A long day of downloads in one process, as a person runs the program: the
// multi-download window fetches N small files in its ten slots, then the
// single-download window splits S files of 8 MiB, cycle after cycle, all from
// an nginx on 127.0.0.1 that this program starts in a temporary folder. After
// each cycle it prints the process's resident memory, its threads and its
// descriptors, and at the end what each cycle added. Run by hand; needs nginx.
//
//   memory_bench [--cycles C] [--small N] [--split S] [--log] [--clear]
//                                default: 6 cycles, 200 files, 2 splits;
//                                --log keeps the log window open with the
//                                history list filled as items end;
//                                --clear deletes the finished rows of the
//                                multi window after each cycle and closes
//                                and opens the log window again (which
//                                empties its history list), so that only
//                                what is not a row can grow;
//                                --held ends the process right after the
//                                last cycle, without tearing anything down
//
// Under heaptrack (heaptrack ./bench/memory_bench --held ...) the
// allocations reported as leaked are those held after the last cycle: the
// sites whose count grows with --cycles are what a long run accumulates.
#include "BenchSupport.h"
#include "base/myglobal.h"
#include "common/ui/LogWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindow.h"
#include "support/NginxServer.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSmallSize = 10 * 1024;
constexpr std::size_t kSplitSize = 8u << 20;
constexpr int kSlots = 10;

long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    const std::string k = key;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(k, 0) == 0)
            return std::atol(line.c_str() + k.size());
    return 0;
}

int descriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

struct Sample {
    long rssKiB = 0;
    long threads = 0;
    int fds = 0;
};

Sample sample() {
    return {statusKiB("VmRSS:"), statusKiB("Threads:"), descriptors()};
}

void emptyFolder(const std::string& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int cycles = 6, small = 200, splits = 2;
    bool logWindow = false, held = false, clear = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cycles" && i + 1 < argc)
            cycles = std::max(1, std::atoi(argv[++i]));
        else if (a == "--small" && i + 1 < argc)
            small = std::max(0, std::atoi(argv[++i]));
        else if (a == "--split" && i + 1 < argc)
            splits = std::max(0, std::atoi(argv[++i]));
        else if (a == "--log")
            logWindow = true;
        else if (a == "--held")
            held = true;
        else if (a == "--clear")
            clear = true;
    }
    QTemporaryDir work;
    const std::string home = work.path().toStdString();
    qputenv("HOME", QByteArray::fromStdString(home));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home + "/config"));

    bm::test::NginxServer nginx;
    std::vector<std::string> smallUrls, splitUrls;
    for (int i = 1; i <= small; ++i) {
        const std::string name = "s" + std::to_string(i) + ".bin";
        bm::test::writeTestFile(nginx.root() + "/small", name, kSmallSize,
                                static_cast<std::uint64_t>(i));
        smallUrls.push_back(nginx.url("/small/" + name));
    }
    for (int i = 1; i <= splits; ++i) {
        const std::string name = "b" + std::to_string(i) + ".bin";
        bm::test::writeTestFile(nginx.root() + "/big", name, kSplitSize,
                                static_cast<std::uint64_t>(1000 + i));
        splitUrls.push_back(nginx.url("/big/" + name));
    }

    prefa pref;
    pref.Retry = 5;
    pref.ReTryTimerTicks = 1000;
    pref.TimeOut = 30;
    pref.DownloadInterval = 0;
    pref.bunkatuDL = 1;
    pref.Log_kiroku = 1;
    myglobal::Pref = &pref;
    if (logWindow)
        LogWindow::Instance();

    const std::string multiDir = home + "/multi";
    const std::string singleDir = home + "/single";
    pref.DLFolder = singleDir;
    DownloadWindowM multi;
    multi.EnsureOpen();
    multi.p_DLFolder = multiDir;
    multi.PopupMenu1().SetListIndex(kSlots - 1);
    multi.p_MaxDownload = kSlots - 1;
    DownloadWindow* single = DownloadWindow::New();

    std::printf("memory_bench: %d cycles of %d x 10 KB in the multi window and %d x 8 MiB "
                "split, log window %s, rows %s\n",
                cycles, small, splits, logWindow ? "open" : "closed",
                clear ? "deleted after each cycle" : "kept");
    std::printf("  %-6s %10s %8s %6s %8s\n", "cycle", "RSS KiB", "threads", "fds", "items");
    const Sample start = sample();
    std::printf("  %-6s %10ld %8ld %6d %8d\n", "start", start.rssKiB, start.threads, start.fds, 0);
    std::vector<Sample> after;
    int items = 0, failures = 0;
    for (int c = 1; c <= cycles; ++c) {
        emptyFolder(multiDir);
        emptyFolder(singleDir);
        if (small > 0) {
            const int before = multi.p_DownloadCompleteCount;
            for (const std::string& u : smallUrls)
                multi.MP_AddDownloadItem(u, "", "", "");
            static_cast<QAbstractButton*>(multi.PushButton1().widget())->click();
            bench::spin([&] { return !multi.p_DownloadStartCheck; }, 60 * 60 * 1000);
            if (multi.p_DownloadCompleteCount - before != small)
                ++failures;
        }
        for (const std::string& u : splitUrls) {
            single->MP_ReadDownloadList(u, "", false);
            single->PushButton1().Push();
            const bool done = bench::spin(
                [&] {
                    return !single->p_DownloadStartCheck &&
                           single->StaticText4().Text() == "ダウンロード完了";
                },
                10 * 60 * 1000);
            failures += !done;
        }
        items += small + splits;
        if (clear) {
            multi.Queue().MP_CompleteDelete();
            bench::spin([&] { return multi.ListBox2().ListCount() == 0; }, 60 * 1000);
            if (logWindow) {
                LogWindow::Instance().Close();
                bench::spin([] { return false; }, 200);
                LogWindow::Instance();
            }
        }
        // The last events of the cycle (rows redrawn, threads ended) run
        // before the sample.
        bench::spin([] { return false; }, 500);
        after.push_back(sample());
        const Sample& s = after.back();
        std::printf("  %-6d %10ld %8ld %6d %8d\n", c, s.rssKiB, s.threads, s.fds, items);
        std::fflush(stdout);
    }
    // The first cycle fills the caches and pools that a run keeps; the growth
    // that matters is what each later cycle adds.
    if (after.size() >= 2) {
        const double perCycle = static_cast<double>(after.back().rssKiB - after.front().rssKiB) /
                                static_cast<double>(after.size() - 1);
        std::printf("  after the first cycle: %+.0f KiB per cycle, %+.2f KiB per item; threads "
                    "%+ld, descriptors %+d\n",
                    perCycle, perCycle / (small + splits),
                    after.back().threads - after.front().threads,
                    after.back().fds - after.front().fds);
    }
    if (failures)
        std::printf("  %d downloads did not end complete\n", failures);
    if (held) {
        std::fflush(stdout);
        std::_Exit(failures ? 1 : 0);
    }
    single->Close();
    bench::spin([] { return false; }, 200);
    myglobal::Pref = nullptr;
    return failures ? 1 : 0;
}
