// What a loop `for i = 1 to f.Count(): f.Item(i)` costs over a folder of n
// files: it should grow with n, not with n squared.
#include "runtime/FolderItem.h"

#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>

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

} // namespace

BENCHMARK_MAIN();
