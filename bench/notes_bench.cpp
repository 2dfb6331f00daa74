// The notes' store where a folder keeps no extended attributes, at scale: a
// start (the first look after the program starts) over a store of n entries
// should answer well within a second at 100,000, and an item's notes (begun,
// its version, finished, let go) should cost the same whatever the store
// holds. Also the first look over an older version's store of n entries in
// the settings folder, which is still read.
#include "net/BegunVersion.h"
#include "net/FileNotes.h"
#include "net/OwnFile.h"
#include "runtime/FolderItem.h"

#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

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

void BM_OneItemsNotesInAStoreOf(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    NotedFolder noted(n);
    int next = n;
    for (auto _ : state)
        noted.item(next++);
    state.counters["entries"] = n;
}
BENCHMARK(BM_OneItemsNotesInAStoreOf)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
