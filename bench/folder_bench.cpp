// What the folder searches cost as a folder fills:
//
//   - a loop `for i = 1 to f.Count(): f.Item(i)` over a folder of n files:
//     it should grow with n, not with n squared;
//   - the decision of an item's segment folder at each start of a split
//     (SplitFolders::Decide, as the single-download window makes it: its
//     look through the name and its numbered names off the window's thread,
//     then the window's thread asking the few found), and the completion's
//     clean-up of what the item left under
//     those names (OwnFile::Settle), in a folder that holds n numbered copies
//     of one file: "f.bin", "f1.bin" ... "fn.bin" and their segment folders
//     "~f.bin" ... "~fn.bin", all of another item but the last segment
//     folder, which is the looking item's own (the whole run of names is
//     walked). Time per call, on the temporary folder's file system (ext4
//     here) and through the FUSE folder program of the tests, where every
//     look at a name is a call into another process;
//   - the window thread's longest hold while the single-download window
//     starts a split and while it completes it (BM_SplitHold), in a folder
//     of n numbered copies of the name as earlier downloads of other items
//     leave them: "f.bin" ... "fn.bin" finished, and their segment folders
//     "~f.bin" ... "~fn.bin" begun, by other items. An nginx on 127.0.0.1
//     serves the file (1.5 MB at 1 MB/s a connection); a thread of the
//     bench's own posts an event to the window thread every millisecond,
//     and the longest any waited before it ran is the longest hold, counted
//     to the phase it was posted in: the start (from the start button until
//     each of the five segments has begun), the completion (from the last
//     segment's end until the item has ended). Both engines; on the
//     temporary folder's file system, through FUSE, and through FUSE
//     without extended attributes (as an exFAT stick: the notes in the
//     folder's store).
//
// By hand: folder_bench [--benchmark_filter=...]
#include "BenchSupport.h"
#include "base/myglobal.h"
#include "net/FileNotes.h"
#include "net/NameCleaning.h"
#include "net/OwnFile.h"
#include "net/SplitFolders.h"
#include "runtime/FolderItem.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/ProgressBar.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindow.h"
#include "support/NginxServer.h"
#include "support/TestFiles.h"

#ifdef BM_FUSE_FOLDER_PROGRAM
#include "support/FuseFolder.h"
#endif

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

void BM_ItemLoop(benchmark::State& state) {
    QTemporaryDir tmp;
    const rt::FolderItem folder(tmp.path().toStdString());
    const auto n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i)
        std::ofstream(folder.Child("file" + std::to_string(i)).Path());
    // A folder changed a moment ago is listed again at every call, since its
    // modification time cannot show a change made within the same moment.
    const timespec anHourAgo{::time(nullptr) - 3600, 0};
    const timespec times[2] = {anHourAgo, anHourAgo};
    ::utimensat(AT_FDCWD, folder.Path().c_str(), times, 0);
    for (auto _ : state) {
        std::size_t length = 0;
        for (int i = 1, count = folder.Count(); i <= count; ++i)
            length += folder.Item(i).Name().size();
        benchmark::DoNotOptimize(length);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ItemLoop)->RangeMultiplier(4)->Range(64, 4096)->Complexity();

const std::string kName = "f.bin";
const std::string kKey = "0123456789abcdef0123456789abcdef";
const std::string kOtherKey = "fedcba9876543210fedcba9876543210";
const std::string kHolder = "bench";

// The folder of `copies` numbered copies below `base` (made beneath, seen
// at `seen`): made once per count, and left as it is by the searches.
std::string copiesFolder(const std::string& base, const std::string& seen, int copies) {
    const std::string sub = "/copies" + std::to_string(copies);
    rt::FolderItem made(base + sub);
    if (made.Exists())
        return seen + sub;
    made.CreateAsFolder();
    const std::string forName = NameSafety::SegmentFolderName(kName);
    for (int n = 0; n <= copies; ++n) {
        const std::string name = n == 0 ? kName : NameSafety::NumberedName(kName, n);
        std::ofstream(made.Child(name).Path());
        rt::FolderItem segments = made.Child(NameSafety::SegmentFolderName(name));
        segments.CreateAsFolder();
        OwnFile::Begin(segments, n == copies ? kKey : kOtherKey, forName);
    }
    return seen + sub;
}

struct Place {
    std::string name;
    std::string base; // where the folders are made
    std::string seen; // where the program looks at them
};

void decide(benchmark::State& state, const Place& place) {
    const auto copies = static_cast<int>(state.range(0));
    const rt::FolderItem folder(copiesFolder(place.base, place.seen, copies));
    const std::string own = NameSafety::SegmentFolderName(
        copies == 0 ? kName : NameSafety::NumberedName(kName, copies));
    // One decider, as one window has; each decision is an item of its own,
    // let go of as the window lets go of an ended item.
    SplitFolders folders;
    const OwnFile::Owner owner{kKey, kHolder};
    unsigned item = 0;
    for (auto _ : state) {
        const std::string index = std::to_string(++item);
        std::optional<rt::FolderItem> decided;
        folders.Decide({index, owner, folder, kName, kName},
                       [&](const rt::FolderItem& segments) { decided = segments; });
        bench::spin([&] { return decided.has_value(); }, 10 * 60 * 1000);
        folders.Forget(index);
        const std::string name = decided ? decided->Name() : "(nothing)";
        if (name != own) {
            state.SkipWithError(("decided " + name + ", not " + own).c_str());
            break;
        }
    }
    // items_per_second: copies (with the name itself) looked at per second.
    state.SetItemsProcessed(state.iterations() * (copies + 1));
}

// The completion of an item that began nothing there: the whole search, and
// nothing goes.
void settle(benchmark::State& state, const Place& place) {
    const auto copies = static_cast<int>(state.range(0));
    const rt::FolderItem folder(copiesFolder(place.base, place.seen, copies));
    const rt::FolderItem kept = folder.Child(kName);
    const std::string stranger = "00000000000000000000000000000000";
    for (auto _ : state)
        OwnFile::Settle(folder, stranger, kHolder, kept, kName);
    if (!folder.Child(NameSafety::SegmentFolderName(kName)).Exists())
        state.SkipWithError("the clean-up removed another item's segment folder");
    // items_per_second: copies (with the name itself) looked at per second.
    state.SetItemsProcessed(state.iterations() * (copies + 1));
}

// --- The window thread's holds at a split's start and completion ------------

const std::string kSplitName = "f.bin";
constexpr std::size_t kSplitSize = 1500000;
std::string servedURL;

// The window thread's holds as a user's input meets them: a thread of the
// meter's own posts an event to the window thread every millisecond, and
// the longest any of them waited is the longest hold of the phase it was
// posted in.
class HoldMeter {
public:
    enum Phase { Before, Start, Transfer, End, After, kPhases };
    HoldMeter() : poster_([this] { post(); }) {}
    ~HoldMeter() {
        stop_ = true;
        poster_.join();
    }
    HoldMeter(const HoldMeter&) = delete;
    HoldMeter& operator=(const HoldMeter&) = delete;
    void SetPhase(Phase phase) { phase_ = phase; }
    Phase phase() const { return static_cast<Phase>(phase_.load()); }
    double LongestMs(Phase phase) const { return longest_[phase]; }

private:
    using Clock = std::chrono::steady_clock;
    void post() {
        while (!stop_) {
            const Clock::time_point posted = Clock::now();
            const int phase = phase_;
            QMetaObject::invokeMethod(
                &anchor_,
                [this, posted, phase] {
                    const double waited =
                        std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                    longest_[static_cast<std::size_t>(phase)] =
                        std::max(longest_[static_cast<std::size_t>(phase)], waited);
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    QObject anchor_;
    std::array<double, kPhases> longest_{};
    std::atomic<int> phase_{Before};
    std::atomic<bool> stop_{false};
    std::thread poster_;
};

// The folder of `copies` numbered copies of the name, as other items'
// downloads leave them, made through the view the window saves into (so
// that where the view keeps no attributes the notes go to its store).
std::string splitCopiesFolder(const std::string& seen, int copies) {
    const std::string path = seen + "/split" + std::to_string(copies);
    rt::FolderItem made(path);
    if (made.Exists())
        return path;
    made.CreateAsFolder();
    const std::string other = OwnFile::KeyOf("http://elsewhere.test/f.bin");
    const std::string forName = NameSafety::SegmentFolderName(kSplitName);
    for (int n = 0; n <= copies; ++n) {
        const std::string name = n == 0 ? kSplitName : NameSafety::NumberedName(kSplitName, n);
        const rt::FolderItem file = made.Child(name);
        std::ofstream(file.Path()) << 'x';
        OwnFile::Begin(file, other, kSplitName);
        OwnFile::Finished(file, other);
        rt::FolderItem segments = made.Child(NameSafety::SegmentFolderName(name));
        segments.CreateAsFolder();
        OwnFile::Begin(segments, other, forName);
    }
    return path;
}

struct SplitPlace {
    std::string name;
    std::string seen;
};

// The single-download window's split of the served file into a folder of
// n copies, again and again: the longest hold of each run's start and
// completion, by the median and the worst of the runs.
void splitHold(benchmark::State& state, const SplitPlace& place, bool curl) {
    const auto copies = static_cast<int>(state.range(0));
    const std::string folder = splitCopiesFolder(place.seen, copies);
    const std::string joined = folder + "/" + NameSafety::NumberedName(kSplitName, copies + 1);
    prefa pref;
    pref.DLFolder = folder;
    pref.Retry = 0;
    pref.TimeOut = 30;
    pref.DownloadInterval = 0;
    pref.bunkatuDL = 1;
    pref.SDLwindowListSave = 0;
    pref.ErrorLogCheck = 1;
    prefa* const before = myglobal::Pref;
    myglobal::Pref = &pref;
    std::vector<double> starts, ends;
    for (auto _ : state) {
        DownloadWindow* w = DownloadWindow::New();
        w->CheckBox2().SetValue(curl);
        HoldMeter meter;
        std::array<bool, 5> begun{};
        QTimer look;
        look.setInterval(1);
        QObject::connect(&look, &QTimer::timeout, [&] {
            const std::string status = w->StaticText4().Text();
            switch (meter.phase()) {
            case HoldMeter::Start: {
                bool all = true;
                for (int i = 0; i < 5; ++i) {
                    begun[static_cast<std::size_t>(i)] =
                        begun[static_cast<std::size_t>(i)] || w->ProgressBar2(i)->Visible() ||
                        w->p_SegmentDLcomplete[static_cast<std::size_t>(i)];
                    all = all && begun[static_cast<std::size_t>(i)];
                }
                if (all)
                    meter.SetPhase(HoldMeter::Transfer);
                break;
            }
            case HoldMeter::Transfer:
                if (status == "セグメントファイル結合中")
                    meter.SetPhase(HoldMeter::End);
                break;
            case HoldMeter::End:
                if (!w->p_DownloadStartCheck && status == "ダウンロード完了")
                    meter.SetPhase(HoldMeter::After);
                break;
            default:
                break;
            }
        });
        look.start();
        QTimer::singleShot(0, [&] {
            meter.SetPhase(HoldMeter::Start);
            w->MP_ReadDownloadList(servedURL, "", false);
            w->PushButton1().Push();
        });
        const bool done = bench::spin(
            [&] {
                return meter.phase() == HoldMeter::After ||
                       (meter.phase() != HoldMeter::Start && !w->p_DownloadStartCheck &&
                        w->StaticText4().Text().starts_with("ダウンロード終了"));
            },
            120 * 1000);
        // The posted events of the end still waiting are counted too.
        bench::spin([] { return false; }, 20);
        look.stop();
        const std::string status = w->StaticText4().Text();
        w->Close();
        bench::spin([] { return false; }, 20);
        std::error_code ec;
        const bool whole = std::filesystem::file_size(joined, ec) == kSplitSize;
        if (!done || !whole) {
            state.SkipWithError(
                ("the split did not complete: " + status + " " + myglobal::g_ErrorLog).c_str());
            break;
        }
        starts.push_back(meter.LongestMs(HoldMeter::Start));
        ends.push_back(meter.LongestMs(HoldMeter::End));
        rt::FolderItem file(joined);
        if (file.Delete())
            FileNotes::Dropped(rt::FolderItem(joined));
    }
    myglobal::Pref = before;
    if (starts.empty())
        return;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["start_ms"] = median(starts);
    state.counters["start_worst_ms"] = *std::max_element(starts.begin(), starts.end());
    state.counters["end_ms"] = median(ends);
    state.counters["end_worst_ms"] = *std::max_element(ends.begin(), ends.end());
}

// The probe's same-name choice alone over the same folder (on the window's
// thread at a split's start).
void choose(benchmark::State& state, const SplitPlace& place) {
    const auto copies = static_cast<int>(state.range(0));
    const rt::FolderItem folder(splitCopiesFolder(place.seen, copies));
    const std::string key = OwnFile::KeyOf("http://127.0.0.1/f.bin");
    for (auto _ : state) {
        const OwnFile::Choice c = OwnFile::Choose(folder, folder, kSplitName, key, "bench", 0);
        benchmark::DoNotOptimize(c.file);
    }
}

void registerSplitHolds(const SplitPlace& place) {
    benchmark::RegisterBenchmark(("BM_Choose/" + place.name).c_str(),
                                 [place](benchmark::State& state) { choose(state, place); })
        ->Arg(0)
        ->Arg(100)
        ->Arg(1000)
        ->Unit(benchmark::kMillisecond);
    for (const bool curl : {false, true})
        benchmark::RegisterBenchmark(
            ("BM_SplitHold/" + place.name + (curl ? "/curl" : "/socket")).c_str(),
            [place, curl](benchmark::State& state) { splitHold(state, place, curl); })
            ->Arg(0)
            ->Arg(100)
            ->Arg(1000)
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
}

void registerSearches(const Place& place) {
    for (auto [what, run] : {std::pair{"Decide", &decide}, std::pair{"Settle", &settle}})
        benchmark::RegisterBenchmark(("BM_" + std::string(what) + "/" + place.name).c_str(), run,
                                     place)
            ->Arg(0)
            ->Arg(100)
            ->Arg(1000)
            ->Arg(5000)
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    // The windows run offscreen, with a home of their own: nothing reaches
    // the user's settings, history or display.
    QTemporaryDir tmp;
    const std::string base = tmp.path().toStdString();
    for (const char* d : {"home", "config"})
        std::filesystem::create_directories(base + "/" + d);
    qputenv("HOME", QByteArray::fromStdString(base + "/home"));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(base + "/config"));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The notes' store of this run only, never the user's settings folder.
    FileNotes::SetStoreForTests(rt::FolderItem(base + "/FileNotes"));
    rt::FolderItem(base + "/local").CreateAsFolder();
    registerSearches({"local", base + "/local", base + "/local"});
    bm::test::NginxOptions served;
    served.slow("/slow/", 1000000);
    bm::test::NginxServer nginx(served);
    if (nginx.ok()) {
        // "/slow/" is the served folder itself, each connection held to the rate.
        bm::test::writeTestFile(nginx.root(), kSplitName, kSplitSize, 5);
        servedURL = nginx.url("/slow/" + kSplitName);
        registerSplitHolds({"local", base + "/local"});
    } else {
        std::fprintf(stderr, "the split's holds skipped: %s\n", nginx.error().c_str());
    }
#ifdef BM_FUSE_FOLDER_PROGRAM
    auto fuse = std::make_unique<bm::test::FuseFolder>(base + "/beneath", base + "/fuse",
                                                       bm::test::FuseOptions{});
    bm::test::FuseOptions bare;
    bare.noAttributes = true;
    auto stick = std::make_unique<bm::test::FuseFolder>(base + "/stick", base + "/stickview", bare);
    if (fuse->ok()) {
        registerSearches({"fuse", base + "/beneath", base + "/fuse"});
        if (nginx.ok())
            registerSplitHolds({"fuse", base + "/fuse"});
    } else {
        std::fprintf(stderr, "FUSE skipped: %s\n", fuse->why().c_str());
    }
    if (stick->ok() && nginx.ok())
        registerSplitHolds({"fuse-noattr", base + "/stickview"});
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
