// The work of one item's start in each download window before its engine
// runs: the single window's shared settings (DownloadWindowItem::ApplyCommon)
// and the multi window's request (MItemRequest::Build), with the saved
// accounts on, the item's own cookie rows and the window's cookie list
// (none, or the 21 the list holds at most). The URL is read once per start
// and every look-up takes that reading; the figure to watch is the time (or,
// under callgrind, the instructions) per start as the cookie list grows.
//
//   BM_ITEM_START_ITERATIONS=1000 valgrind --tool=callgrind --collect-atstart=no \
//       --toggle-collect='*ItemStart*' bench/item_start_bench \
//       --benchmark_filter='^BM_MultiWindowItemStart/21$'
//
// counts the instructions of 1000 starts and the set-up of the benchmark.
#include "base/myglobal.h"
#include "multi/ListInfoRecord.h"
#include "multi/MItemRequest.h"
#include "multi/MultiWindowState.h"
#include "runtime/Dictionary.h"
#include "settings/prefa.h"
#include "single/DownloadWindowItem.h"
#include "support/ItemSettingsSink.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kURL = "http://files.example.com/dir/archive.zip";

using Engine = bm::test::ItemSettingsSink;

// Settings with five saved accounts, one of them for the item's site.
struct Settings {
    Settings() {
        pref.AuthorizationCheck = 1;
        pref.AuthorizationList = {
            "http://a.example.org/\tua\tpa",          "https://secure.example.net/in/\tus\tps",
            "http://files.example.com/dir/\tuf\tpf",  "http://日本語.jp/\tuj\tpj",
            "http://files.example.com:8080/\tu8\tp8",
        };
        myglobal::Pref = &pref;
    }
    ~Settings() { myglobal::Pref = nullptr; }
    prefa pref;
};

// `n` cookie entries of the window's list, a third of them for the item's
// host.
std::vector<std::string> windowCookies(int n) {
    const char* const origins[] = {"http://files.example.com/dir/page.html",
                                   "http://www.example.org/", "https://shop.example.net/cart/"};
    std::vector<std::string> list;
    for (int i = 0; i < n; ++i)
        list.push_back(std::string(origins[i % 3]) + "\x01" + "c" + std::to_string(i) +
                       "=v; path=/");
    return list;
}

// The item's own rows: one of the page that set it, one of its own.
const std::string kItemCookies =
    std::string("http://files.example.com/dir/\x01") + "set=1; path=/\x02" + "own=2";

void BM_SingleWindowItemStart(benchmark::State& state) {
    Settings settings;
    rt::Dictionary records;
    records.SetValue("1#15", kItemCookies);
    const DownloadWindowItem item(records, "1", settings.pref);
    const std::vector<std::string> cookies = windowCookies(static_cast<int>(state.range(0)));
    const std::string url = kURL;
    for (auto _ : state) {
        Engine e;
        item.ApplyCommon(e, url, url, cookies);
        benchmark::DoNotOptimize(e.SetCookie.data());
    }
}

void BM_MultiWindowItemStart(benchmark::State& state) {
    Settings settings;
    MultiWindowState w;
    w.p_SetCookie = windowCookies(static_cast<int>(state.range(0)));
    ListInfoRecord record(w.p_ListInfo, "1");
    record.Set(ListInfoRecord::Field::Cookies, kItemCookies);
    const MItemRequest::FolderRuleName rows = [](int) {
        return std::optional<std::string>("");
    };
    const std::string url = kURL;
    for (auto _ : state) {
        MItemRequest r = MItemRequest::Build(w, record, url, rows, 0);
        benchmark::DoNotOptimize(r.SetCookie.data());
    }
}

} // namespace

// BM_ITEM_START_ITERATIONS=n runs each benchmark n times exactly, for a
// count of instructions per start under callgrind.
int main(int argc, char** argv) {
    const char* fixed = std::getenv("BM_ITEM_START_ITERATIONS");
    for (const auto& [name, body] :
         {std::pair{"BM_SingleWindowItemStart", &BM_SingleWindowItemStart},
          std::pair{"BM_MultiWindowItemStart", &BM_MultiWindowItemStart}}) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, body);
        b->Arg(0)->Arg(21)->Unit(benchmark::kMicrosecond);
        if (fixed)
            b->Iterations(std::atoll(fixed));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
