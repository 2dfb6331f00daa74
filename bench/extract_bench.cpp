// Extracting every link of one large page, as the crawler does (href
// extraction, then the src extraction of the same page) and as a download
// window's link import does, on a cooperative thread with its yields. Time
// and the peak of heap memory in use during the extraction should both grow
// with the page, not faster: the scanner cuts values at positions instead of
// re-splitting the rest of the page, and the lists are reworked in one pass.
#include "base/myglobal.h"
#include "extract/ExtractRun.h"
#include "extract/LinkExtractor.h"
#include "extract/LinkStore.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <new>
#include <string>
#include <vector>

namespace {

// Heap bytes in use and their peak since the last reset.
std::int64_t g_inUse = 0;
std::int64_t g_peak = 0;

} // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        throw std::bad_alloc();
    g_inUse += static_cast<std::int64_t>(malloc_usable_size(p));
    if (g_inUse > g_peak)
        g_peak = g_inUse;
    return p;
}
void operator delete(void* p) noexcept {
    if (!p)
        return;
    g_inUse -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

constexpr std::int64_t kMB = 1 << 20;

// A page of `size` bytes: a head with a base tag, then paragraphs of
// Japanese text with links of every kind, images and line breaks; every
// link is different, so the dictionaries grow with the page.
std::string page(std::int64_t size) {
    std::string s = "<html><head><title>ベンチ</title><base href=\"http://bench.example/dir/\">"
                    "</head><body background=\"bg.gif\">\n";
    s.reserve(static_cast<std::size_t>(size) + 1024);
    for (std::int64_t n = 0; static_cast<std::int64_t>(s.size()) < size; ++n) {
        const std::string k = std::to_string(n);
        s += "<p>日本語の説明文 " + k + "。詳しくは http://text.example/t" + k +
             ".html を参照。</p>\n<a href=\"a" + k +
             ".html\" target=\"_blank\">A</a>\n"
             "<A HREF=b" +
             k + ".html>B</A> <a href='/c/" + k +
             ".html'>C</a><br>\n"
             "<img SRC=\"img/" +
             k + ".jpg\" width=10><a href=\"https://s.example/" + k +
             "\">S</a> <a href=\"mailto:u" + k + "@example.com\">M</a>\n";
    }
    s.resize(static_cast<std::size_t>(size));
    return s;
}

// Runs `work` as the body of a cooperative thread, once per iteration, and
// reports the peak of heap memory above what was in use before it.
void onFiber(benchmark::State& state, const std::function<void()>& work) {
    std::int64_t peak = 0;
    for (auto _ : state) {
        rt::Thread thread;
        QEventLoop loop;
        thread.OnRun = [&] {
            const std::int64_t base = g_inUse;
            g_peak = g_inUse;
            work();
            peak = std::max(peak, g_peak - base);
            loop.quit();
        };
        thread.Run();
        loop.exec();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
    state.counters["peak_MB"] = static_cast<double>(peak) / kMB;
    state.counters["peak_per_page"] = static_cast<double>(peak) / state.range(0);
}

prefa& settings() {
    static prefa pref;
    pref.HTTPSLink = 1;
    pref.mailtoLink = 1;
    pref.SameHostCheck = 1;
    myglobal::Pref = &pref;
    return pref;
}

void BM_CrawlerPage(benchmark::State& state) {
    settings();
    const std::string text = page(state.range(0));
    std::int64_t links = 0;
    onFiber(state, [&] {
        rt::URLDictionary level0, level1;
        URLALL::LinkStore store;
        store.g_itijiURLhozon[0] = &level0;
        store.g_itijiURLhozon[1] = &level1;
        URLALL::ExtractRun run;
        URLALL::mesog_URLlink(text, "http://bench.example/dir/index.html", "SID=1; ", run, store);
        URLALL::mesog_linkfile(text, "http://bench.example/dir/index.html", "SID=1; ", run, store);
        links = store.g_zenlink.Count() + store.g_SrcLink.Count() + store.g_HttpsLink.Count() +
                store.g_MailtoLink.Count();
    });
    state.counters["links"] = static_cast<double>(links);
}

void BM_ImportPage(benchmark::State& state) {
    settings();
    const std::string text = page(state.range(0));
    std::int64_t links = 0;
    onFiber(state, [&] {
        URLALL::LinkStore store;
        URLALL::ExtractRun run;
        std::vector<std::string> list;
        URLALL::MG_URLlink(text, "http://bench.example/dir/index.html", "", list, run, store);
        URLALL::MG_linkfile(text, "http://bench.example/dir/index.html", "", list, run, store);
        links = static_cast<std::int64_t>(list.size());
    });
    state.counters["links"] = static_cast<double>(links);
}

BENCHMARK(BM_CrawlerPage)
    ->Arg(kMB)
    ->Arg(5 * kMB / 2)
    ->Arg(5 * kMB)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ImportPage)
    ->Arg(kMB)
    ->Arg(5 * kMB / 2)
    ->Arg(5 * kMB)
    ->Complexity(benchmark::oN)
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
