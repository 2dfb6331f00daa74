// What a yield per byte costs a cooperative thread: the sum of 100 MB inside a
// fiber, with one rt::yieldToLoop() per byte and without.
#include "runtime/Thread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>

namespace {

const std::string& bytes() {
    static const std::string data = [] {
        std::string s(100u << 20, '\0');
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<char>(i * 131 + (i >> 12));
        return s;
    }();
    return data;
}

[[gnu::noinline]] std::uint64_t sumWithYields(const std::string& s) {
    std::uint64_t sum = 0;
    for (const unsigned char c : s) {
        sum += c;
        rt::yieldToLoop();
    }
    return sum;
}

// The compiler turns this loop into vector code, which no loop that yields can be.
[[gnu::noinline]] std::uint64_t sumWithoutYields(const std::string& s) {
    std::uint64_t sum = 0;
    for (const unsigned char c : s)
        sum += c;
    return sum;
}

// The same loop kept to one byte per step, as the byte-wise parsers that
// yield are: the empty asm hides the sum from the vectoriser and costs nothing.
[[gnu::noinline]] std::uint64_t sumWithoutYieldsScalar(const std::string& s) {
    std::uint64_t sum = 0;
    for (const unsigned char c : s) {
        sum += c;
        asm volatile("" : "+r"(sum));
    }
    return sum;
}

// Runs `sum` over the data as the body of a cooperative thread, with the event
// loop turning around it, once per benchmark iteration.
void sumOnFiber(benchmark::State& state, std::uint64_t (*sum)(const std::string&)) {
    const std::string& data = bytes();
    for (auto _ : state) {
        rt::Thread thread;
        QEventLoop loop;
        std::uint64_t result = 0;
        thread.OnRun = [&] {
            result = sum(data);
            loop.quit();
        };
        thread.Run();
        loop.exec();
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_SumYieldPerByte(benchmark::State& state) {
    sumOnFiber(state, sumWithYields);
}
void BM_SumNoYield(benchmark::State& state) {
    sumOnFiber(state, sumWithoutYields);
}
void BM_SumNoYieldScalar(benchmark::State& state) {
    sumOnFiber(state, sumWithoutYieldsScalar);
}

BENCHMARK(BM_SumYieldPerByte)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SumNoYield)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SumNoYieldScalar)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The fibers are resumed from an event loop, which needs an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bytes();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
