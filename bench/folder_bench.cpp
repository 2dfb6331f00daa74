// What the folder searches cost as a folder fills:
//
//   - a loop `for i = 1 to f.Count(): f.Item(i)` over a folder of n files:
//     it should grow with n, not with n squared;
//   - the look for an item's unfinished segment folder under its name and
//     its numbered names (OwnFile::OwnSegmentFolder, at each start of a
//     split), and the completion's clean-up of what the item left under
//     those names (OwnFile::Settle), in a folder that holds n numbered copies
//     of one file: "f.bin", "f1.bin" ... "fn.bin" and their segment folders
//     "~f.bin" ... "~fn.bin", all of another item but the last segment
//     folder, which is the looking item's own (the whole run of names is
//     walked). Time per call, on the temporary folder's file system (ext4
//     here) and through the FUSE folder program of the tests, where every
//     look at a name is a call into another process.
//
// By hand: folder_bench [--benchmark_filter=...]
#include "net/FileNotes.h"
#include "net/NameCleaning.h"
#include "net/OwnFile.h"
#include "runtime/FolderItem.h"

#ifdef BM_FUSE_FOLDER_PROGRAM
#include "support/FuseFolder.h"
#endif

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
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

void ownSegmentFolder(benchmark::State& state, const Place& place) {
    const auto copies = static_cast<int>(state.range(0));
    const rt::FolderItem folder(copiesFolder(place.base, place.seen, copies));
    const std::string own = NameSafety::SegmentFolderName(
        copies == 0 ? kName : NameSafety::NumberedName(kName, copies));
    for (auto _ : state) {
        const rt::FolderItem found = OwnFile::OwnSegmentFolder(folder, kName, kKey, kHolder);
        if (found.Name() != own) {
            state.SkipWithError(("found " + found.Name() + ", not " + own).c_str());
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

void registerSearches(const Place& place) {
    for (auto [what, run] :
         {std::pair{"OwnSegmentFolder", &ownSegmentFolder}, std::pair{"Settle", &settle}})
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir tmp;
    const std::string base = tmp.path().toStdString();
    // The notes' store of this run only, never the user's settings folder.
    FileNotes::SetStoreForTests(rt::FolderItem(base + "/FileNotes"));
    rt::FolderItem(base + "/local").CreateAsFolder();
    registerSearches({"local", base + "/local", base + "/local"});
#ifdef BM_FUSE_FOLDER_PROGRAM
    auto fuse = std::make_unique<bm::test::FuseFolder>(base + "/beneath", base + "/fuse",
                                                       bm::test::FuseOptions{});
    if (fuse->ok())
        registerSearches({"fuse", base + "/beneath", base + "/fuse"});
    else
        std::fprintf(stderr, "FUSE skipped: %s\n", fuse->why().c_str());
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
