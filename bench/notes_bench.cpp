// The notes' store where a folder keeps no extended attributes, at scale: a
// start (the first look after the program starts) over a store of n entries
// should answer well within a second at 100,000, and an item's notes (begun,
// its version, finished, let go) should cost the same whatever the store
// holds: the time, the records appended, the bytes read of the files (their
// digests) and of the store. Also what a folder's store costs as the copies
// of the program that save there grow (a log each), the room an entry takes,
// the descriptors the notes hold while parts are written, and the first look
// over an older version's store of n entries in the settings folder, which
// is still read.
#include "net/BegunVersion.h"
#include "net/FileNotes.h"
#include "net/FileSight.h"
#include "net/OwnFile.h"
#include "runtime/FolderItem.h"

#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace {

const std::string kKey = OwnFile::KeyOf("http://h/a/f.bin");

// A folder of n files, each begun, noted with a version and finished by one
// item, as n downloads leave it.
struct NotedFolder {
    explicit NotedFolder(int n) {
        root = tmp.path().toStdString();
        folder = rt::FolderItem(root + "/dl");
        folder.CreateAsFolder();
        FileNotes::SetAttributesKeptForTests(false);
        FileNotes::SetStoreForTests(rt::FolderItem(root + "/FileNotes"));
        for (int i = 0; i < n; ++i)
            item(i);
    }
    ~NotedFolder() {
        FileNotes::SetAttributesKeptForTests(true);
        FileNotes::SetStoreForTests({});
    }
    // One download's notes on a new file.
    void item(int i) {
        const rt::FolderItem file = folder.Child("f" + std::to_string(i) + ".bin");
        std::ofstream(file.Path()) << "bytes " << i;
        OwnFile::Begin(file, kKey, file.Name());
        BegunVersion::Mark(file, "\"v" + std::to_string(i) + "\"");
        OwnFile::Finished(file, kKey);
        FileNotes::LetGo(file);
    }
    QTemporaryDir tmp;
    std::string root;
    rt::FolderItem folder;
};

void BM_StartOverAStoreOf(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    NotedFolder noted(n);
    const rt::FolderItem file = noted.folder.Child("f" + std::to_string(n / 2) + ".bin");
    for (auto _ : state) {
        // What a new run knows: nothing but the disk.
        FileNotes::SetStoreForTests(rt::FolderItem(noted.root + "/FileNotes"));
        benchmark::DoNotOptimize(OwnFile::Read(file));
    }
    state.counters["entries"] = n;
}
BENCHMARK(BM_StartOverAStoreOf)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Descriptors the process has open now.
int openDescriptors() {
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

void BM_OneItemsNotesInAStoreOf(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    NotedFolder noted(n);
    int next = n;
    std::uint64_t appends = 0;
    FileNotes::SetBeforeAppendForTests([&](const std::string&) { ++appends; });
    const std::uint64_t readsBefore = FileSight::ReadsForBenchmarks();
    std::int64_t items = 0;
    for (auto _ : state) {
        noted.item(next++);
        ++items;
    }
    FileNotes::SetBeforeAppendForTests({});
    const std::string log = FileNotes::StoreFileOf(noted.folder.Child("f0.bin")).Path().string();
    std::error_code ec;
    state.counters["entries"] = n;
    state.counters["records appended per item"] =
        static_cast<double>(appends) / static_cast<double>(items);
    state.counters["files' bytes read per item"] =
        static_cast<double>(FileSight::ReadsForBenchmarks() - readsBefore) /
        static_cast<double>(items);
    state.counters["log bytes per entry"] =
        static_cast<double>(std::filesystem::file_size(log, ec)) / (n + static_cast<double>(items));
}
BENCHMARK(BM_OneItemsNotesInAStoreOf)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A folder that k copies of the program save into (k - 1 others' logs of
// 200 entries each): an item's notes in it, and the first look of a start.
// Each look stats each log, so both grow with the copies, never with what
// their logs hold.
void BM_OneItemsNotesAmongCopies(benchmark::State& state) {
    const int copies = static_cast<int>(state.range(0));
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    rt::FolderItem folder(root + "/dl");
    folder.CreateAsFolder();
    FileNotes::SetAttributesKeptForTests(false);
    for (int c = 1; c < copies; ++c) {
        char name[17];
        std::snprintf(name, sizeof name, "%016x", c);
        FileNotes::SetCopyForTests(name);
        for (int i = 0; i < 200; ++i) {
            const rt::FolderItem file =
                folder.Child("c" + std::to_string(c) + "-" + std::to_string(i) + ".bin");
            std::ofstream(file.Path()) << "bytes " << i;
            OwnFile::Begin(file, kKey, file.Name());
            OwnFile::Finished(file, kKey);
        }
    }
    FileNotes::SetCopyForTests("ffffffffffffffff");
    const rt::FolderItem probe = folder.Child("c1-100.bin");
    int next = 0;
    const int descriptors = openDescriptors();
    int most = descriptors;
    for (auto _ : state) {
        const rt::FolderItem file = folder.Child("own" + std::to_string(next++) + ".bin");
        std::ofstream(file.Path()) << "bytes";
        OwnFile::Begin(file, kKey, file.Name());
        most = std::max(most, openDescriptors());
        BegunVersion::Mark(file, "\"v\"");
        OwnFile::Finished(file, kKey);
        benchmark::DoNotOptimize(OwnFile::Read(probe));
    }
    state.counters["copies"] = copies;
    state.counters["descriptors held while noting"] = most - descriptors;
    FileNotes::SetCopyForTests("");
    FileNotes::SetAttributesKeptForTests(true);
    FileNotes::SetStoreForTests({});
}
BENCHMARK(BM_OneItemsNotesAmongCopies)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Arg(32)
    ->Unit(benchmark::kMicrosecond);

// An older version's store of n entries, for files of a folder that keeps
// no attributes: the first look reads it.
void BM_StartOverAnOlderStoreOf(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    rt::FolderItem folder(root + "/dl");
    folder.CreateAsFolder();
    {
        std::ofstream out(root + "/FileNotes");
        for (int i = 0; i < n; ++i) {
            const std::string path = root + "/dl/f" + std::to_string(i) + ".bin";
            out << path << '\t' << path << "\t0\t0\t0\t" << OwnFile::kItemNote << '\t' << kKey
                << " whole\n";
        }
    }
    const rt::FolderItem file = folder.Child("f" + std::to_string(n / 2) + ".bin");
    std::ofstream(file.Path());
    FileNotes::SetAttributesKeptForTests(false);
    for (auto _ : state) {
        FileNotes::SetStoreForTests(rt::FolderItem(root + "/FileNotes"));
        benchmark::DoNotOptimize(OwnFile::Read(file));
    }
    FileNotes::SetAttributesKeptForTests(true);
    FileNotes::SetStoreForTests({});
    state.counters["entries"] = n;
}
BENCHMARK(BM_StartOverAnOlderStoreOf)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
