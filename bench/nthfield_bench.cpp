// Walking every field of a page the way callers do (n = 1 .. count): with
// MG_nthField each call scans from the start, so the walk grows with the
// square of the page; FieldCursor gives the same fields in one pass, which
// grows with the page. Both run on a cooperative thread, yields included.
#include "common/FieldCursor.h"
#include "common/myNTFCF.h"
#include "runtime/Thread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace {

constexpr std::int64_t kMB = 1 << 20;

// A page of HTML-like lines of 20 to 140 bytes, each ended by the program's
// line break CR, cut to `size` bytes.
std::string page(std::int64_t size) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> lineLength(20, 140);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string s;
    s.reserve(static_cast<std::size_t>(size) + 160);
    while (static_cast<std::int64_t>(s.size()) < size) {
        s += "<a href=\"http://example.com/";
        for (int i = lineLength(rng); i > 0; --i)
            s += static_cast<char>(letter(rng));
        s += "\">link</a>\r";
    }
    s.resize(static_cast<std::size_t>(size));
    return s;
}

// Runs `walk` as the body of a cooperative thread, with the event loop
// turning around it, once per benchmark iteration.
void onFiber(benchmark::State& state, const std::function<std::int64_t()>& walk) {
    for (auto _ : state) {
        rt::Thread thread;
        QEventLoop loop;
        std::int64_t result = 0;
        thread.OnRun = [&] {
            result = walk();
            loop.quit();
        };
        thread.Run();
        loop.exec();
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_CursorEveryField(benchmark::State& state) {
    const std::string text = page(state.range(0));
    onFiber(state, [&] {
        myNTFCF::FieldCursor cursor(text, "\r");
        const int count = cursor.CountFields();
        std::int64_t bytes = 0;
        for (int n = 1; n <= count; ++n)
            bytes += static_cast<std::int64_t>(cursor.NthField(n).size());
        return bytes;
    });
}

void BM_NthFieldEveryField(benchmark::State& state) {
    const std::string text = page(state.range(0));
    onFiber(state, [&] {
        const int count = myNTFCF::MG_countFields(text, "\r");
        std::int64_t bytes = 0;
        for (int n = 1; n <= count; ++n)
            bytes += static_cast<std::int64_t>(myNTFCF::MG_nthField(text, "\r", n).size());
        return bytes;
    });
}

void BM_CountFields(benchmark::State& state) {
    const std::string text = page(state.range(0));
    onFiber(state, [&] { return std::int64_t{myNTFCF::MG_countFields(text, "\r")}; });
}

BENCHMARK(BM_CursorEveryField)
    ->Arg(kMB)
    ->Arg(5 * kMB / 2)
    ->Arg(5 * kMB)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CountFields)
    ->Arg(kMB)
    ->Arg(5 * kMB / 2)
    ->Arg(5 * kMB)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The per-call scan, kept to small pages: at 5 MB one walk takes minutes.
BENCHMARK(BM_NthFieldEveryField)
    ->Arg(kMB / 8)
    ->Arg(kMB / 4)
    ->Arg(kMB / 2)
    ->Complexity(benchmark::oNSquared)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

// The fibers are resumed from an event loop, which needs an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
