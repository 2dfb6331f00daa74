// The download windows driven as a user drives them (offscreen), beside the
// engine alone, curl and aria2c -x5 -s5, all fetching the same files from an
// nginx on 127.0.0.1 that this program starts in a temporary folder (the
// files are made there at run time and removed afterwards). Run by hand;
// needs nginx, curl and aria2c.
//
//   window_bench [--big MiB] [--small N] [--rounds R] [--throttled R] [--https]
//                [--workers W]
//                                      default: 1024 MiB, 1000 files, 3 rounds,
//                                      3 throttled rounds, 4 nginx workers
//                                      (--workers 0: one nginx process, which
//                                      over TLS encrypts every connection on
//                                      one core); --small 0 leaves the
//                                      small files out, --throttled 0 the
//                                      throttled rounds; --https serves
//                                      everything over TLS with a test CA that
//                                      our downloads, curl and aria2c trust)
//
// Prints, in one run:
//   - one file of --big MiB, in R rounds of one download each, by the median:
//     the engine alone (DownloadSocket), the
//     multi-download window, curl -o; the single-download window's split
//     download with its join, aria2c -x5 -s5; and nginx's count of the
//     segment requests (each range once, each with If-Range);
//   - N files of 10 KB in the multi-download window's ten slots: the time
//     beyond the slot's 2 s wait after each item, per item, and per step of
//     a slot;
//   - the same file with every connection held to 20 MiB/s by nginx
//     (limit_rate 20m), the split download and aria2c alternating;
//   - the ratios against the goals: aria2c over the split (median and worst
//     round, unthrottled; median throttled), curl over the multi window, the
//     window thread's CPU time per GiB in the split, the history line's delay
//     after the last segment's last byte, and the longest wait of an event
//     posted to the window thread every 10 ms during our downloads;
//   - the peak RSS of each download of ours: each runs in a child process of
//     its own (this program again, with --child).
#include "BenchSupport.h"
#include "ServedFile.h"
#include "base/myglobal.h"
#include "common/ui/allEditfield.h"
#include "multi/ui/DownloadWindowM.h"
#include "net/DownloadSocket.h"
#include "runtime/SSLSocket.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindow.h"
#include "support/NginxServer.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSmallSize = 10 * 1024;
constexpr int kSlots = 10;
constexpr double kSlotWaitSeconds = 2.0;

// --- In a child: one download of ours; prints "ok seconds peakKiB". ----------

// What the window thread does meanwhile: its CPU time, and the longest an
// event posted to it every 10 ms waited before it ran.
class WindowThreadWatch {
public:
    WindowThreadWatch() {
        cpuAtStart_ = cpuNow();
        tick_.setInterval(10);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            QElapsedTimer posted;
            posted.start();
            QMetaObject::invokeMethod(
                &tick_,
                [this, posted] {
                    maxWaitMs_ =
                        std::max(maxWaitMs_, static_cast<double>(posted.nsecsElapsed()) / 1e6);
                },
                Qt::QueuedConnection);
        });
        tick_.start();
    }
    double cpuSeconds() const { return cpuNow() - cpuAtStart_; }
    double maxWaitMs() const { return maxWaitMs_; }

private:
    static double cpuNow() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    QTimer tick_;
    double cpuAtStart_ = 0;
    double maxWaitMs_ = 0;
};

// The line before the report: the window thread's CPU seconds, the history
// line's delay after the last byte (-1: not measured) and the longest wait
// of a posted event.
void metrics(const WindowThreadWatch& watch, double historyAfter) {
    std::printf("metrics %.6f %.6f %.3f\n", watch.cpuSeconds(), historyAfter, watch.maxWaitMs());
}

void report(bool ok, double seconds) {
    std::printf("%d %.6f %ld\n", ok ? 1 : 0, seconds, bench::peakRssKiB());
    std::fflush(stdout);
}

int childEngine(const std::string& url, const std::string& folder) {
    const bench::EngineRun run = bench::engineDownload(url, folder);
    report(run.complete, run.seconds);
    return run.complete ? 0 : 1;
}

// The multi-download window with every URL of `urls` (one a line), in
// `slotCount` slots, started with its button.
int childMulti(const std::string& urls, const std::string& folder, int slotCount) {
    DownloadWindowM w;
    w.EnsureOpen();
    w.p_DLFolder = folder;
    std::istringstream in(urls);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) {
            w.MP_AddDownloadItem(line, "", "", "");
            ++count;
        }
    // The slot count, as its popup on the settings page sets it.
    w.PopupMenu1().SetListIndex(slotCount - 1);
    w.p_MaxDownload = slotCount - 1;
    QElapsedTimer t;
    t.start();
    WindowThreadWatch watch;
    static_cast<QAbstractButton*>(w.PushButton1().widget())->click();
    // Timed to the last item's completion: the slot's wait after it and the
    // queue's end watch are no part of the transfers.
    double seconds = -1;
    const bool done = bench::spin(
        [&] {
            if (seconds < 0 && w.p_DownloadCompleteCount >= count)
                seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
            return !w.p_DownloadStartCheck;
        },
        60 * 60 * 1000);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files += e.is_regular_file();
    metrics(watch, -1);
    report(done && files == count, seconds);
    return 0;
}

// The served file's path for a URL of the bench's nginx, given to the child
// in BENCH_SERVED.
std::string served(const std::string&) {
    const char* path = std::getenv("BENCH_SERVED");
    return path ? path : "";
}

int childSingle(const std::string& url, const std::string& folder) {
    DownloadWindow* w = DownloadWindow::New();
    QElapsedTimer t;
    t.start();
    WindowThreadWatch watch;
    w->MP_ReadDownloadList(url, "", false);
    w->PushButton1().Push();
    double joinFrom = -1, joined = -1, ended = -1;
    const std::string file = folder + "/big.bin";
    // The last byte: the moment the five segment files together hold the
    // whole file, seen by a thread of its own every 2 ms so that the window
    // thread's time is not spent on it.
    std::atomic<double> lastByte{-1};
    std::atomic<bool> watching{true};
    const std::uintmax_t total = std::filesystem::file_size(std::filesystem::path(served(url)));
    std::thread sizes([&] {
        const std::string segments = folder + "/~big.bin/segment";
        while (watching && lastByte < 0) {
            std::uintmax_t held = 0;
            for (int i = 0; i < 5; ++i) {
                std::error_code ec;
                const std::uintmax_t n =
                    std::filesystem::file_size(segments + std::to_string(i), ec);
                held += ec ? 0 : n;
            }
            if (held >= total)
                lastByte = static_cast<double>(t.nsecsElapsed()) / 1e9;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Looked at every 5 ms, so that the phases are timed closely.
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
        const double now = static_cast<double>(t.nsecsElapsed()) / 1e9;
        if (joinFrom < 0 && w->StaticText4().Text() == "セグメントファイル結合中")
            joinFrom = now;
        if (joined < 0 && std::filesystem::exists(file))
            joined = now;
        if (ended < 0 && w->StaticText4().Text() == "ダウンロード完了")
            ended = now;
    });
    look.start();
    const bool done = bench::spin(
        [&] { return !w->p_DownloadStartCheck && w->StaticText4().Text() == "ダウンロード完了"; },
        30 * 60 * 1000);
    const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    if (ended < 0)
        ended = seconds;
    // The file may appear and the item end between two looks.
    if (joined < 0)
        joined = ended;
    watching = false;
    sizes.join();
    // The time to the last segment and the join's, on a line of their own.
    std::printf("segments %.3f s, joined file in place after %.3f s more, item ended %.3f s "
                "after that\n",
                lastByte.load(), joined - lastByte, ended - joined);
    metrics(watch, lastByte >= 0 ? ended - lastByte : -1);
    report(done, seconds);
    w->Close();
    bench::spin([] { return false; }, 100);
    return 0;
}

int child(int argc, char** argv) {
    const std::string kind = argv[2];
    const std::string arg = argc > 3 ? argv[3] : "";
    const std::string folder = argc > 4 ? argv[4] : "";
    prefa pref;
    pref.DLFolder = folder;
    pref.Retry = 5;
    pref.ReTryTimerTicks = 1000;
    pref.TimeOut = 30;
    pref.DownloadInterval = 0;
    pref.bunkatuDL = 1;
    myglobal::Pref = &pref;
    if (const char* ca = std::getenv("BENCH_CA"))
        rt::SSLSocket::AddTrustedCA(ca);
    int code = 1;
    if (kind == "engine")
        code = childEngine(arg, folder);
    else if (kind == "multi")
        code = childMulti(arg, folder, argc > 5 ? std::atoi(argv[5]) : 1);
    else if (kind == "single")
        code = childSingle(arg, folder);
    myglobal::Pref = nullptr;
    return code;
}

// --- In the parent ----------------------------------------------------------

struct Result {
    bool ok = false;
    double seconds = -1;
    long rssKiB = 0;
    double cpuSeconds = -1;
    double historyAfter = -1;
    double maxWaitMs = -1;
};

// Each download starts with no earlier download's pages still waiting to be
// written out, so that none is slowed by the write-back of the one before.
void settle() {
    ::sync();
}

// The big file as nginx serves it (the children measure against its size).
std::string servedPath;

// The test CA's certificate when the run is over TLS; empty otherwise.
std::string caPath;

// What curl and aria2c need to trust it.
QStringList curlTrust() {
    return caPath.empty() ? QStringList{} : QStringList{"--cacert", QString::fromStdString(caPath)};
}
QStringList ariaTrust() {
    return caPath.empty() ? QStringList{}
                          : QStringList{QString::fromStdString("--ca-certificate=" + caPath)};
}

Result runChild(const QStringList& args, const std::string& home) {
    settle();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString(home));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/config"));
    env.insert("BENCH_SERVED", QString::fromStdString(servedPath));
    if (!caPath.empty())
        env.insert("BENCH_CA", QString::fromStdString(caPath));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + args);
    Result r;
    if (!p.waitForFinished(60 * 60 * 1000))
        return r;
    const std::string out = p.readAllStandardOutput().toStdString();
    if (const std::size_t phases = out.find("segments "); phases != std::string::npos)
        std::printf("  %s", out.substr(phases, out.find('\n', phases) - phases + 1).c_str());
    if (const std::size_t m = out.rfind("metrics "); m != std::string::npos)
        std::sscanf(out.c_str() + m, "metrics %lf %lf %lf", &r.cpuSeconds, &r.historyAfter,
                    &r.maxWaitMs);
    int ok = 0;
    // The last line is the report; the window may have printed before it.
    const std::size_t at = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    const std::string last = at == std::string::npos ? out : out.substr(at + 1);
    if (std::sscanf(last.c_str(), "%d %lf %ld", &ok, &r.seconds, &r.rssKiB) == 3)
        r.ok = ok == 1;
    return r;
}

double runTool(const QString& program, const QStringList& args) {
    settle();
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(30 * 60 * 1000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", program.toStdString().c_str(),
                     p.readAllStandardError().constData());
        return -1;
    }
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

std::string fresh(const std::string& path) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

std::string loadText() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The median time of the runs (the upper one of an even count); the peak RSS
// is the highest of them, and any failed run marks the result failed.
Result median(std::vector<Result> runs) {
    Result out;
    if (runs.empty())
        return out;
    out.ok = std::all_of(runs.begin(), runs.end(), [](const Result& r) { return r.ok; });
    for (const Result& r : runs)
        out.rssKiB = std::max(out.rssKiB, r.rssKiB);
    std::sort(runs.begin(), runs.end(),
              [](const Result& a, const Result& b) { return a.seconds < b.seconds; });
    out.seconds = runs[runs.size() / 2].seconds;
    auto medianOf = [&](double Result::*field) {
        std::vector<double> v;
        for (const Result& r : runs)
            v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    out.cpuSeconds = medianOf(&Result::cpuSeconds);
    out.historyAfter = medianOf(&Result::historyAfter);
    out.maxWaitMs = 0;
    for (const Result& r : runs)
        out.maxWaitMs = std::max(out.maxWaitMs, r.maxWaitMs);
    return out;
}

// The median, then every run's time.
void line(const char* what, const Result& r, const std::vector<Result>& runs) {
    std::string each;
    if (runs.size() > 1)
        for (const Result& run : runs) {
            char t[32];
            std::snprintf(t, sizeof t, " %.2f", run.seconds);
            each += t;
        }
    std::printf("  %-42s %8.2f s  %7.1f MB RSS%s%s%s\n", what, r.seconds,
                static_cast<double>(r.rssKiB) / 1024.0, r.ok ? "" : "  FAILED",
                each.empty() ? "" : "   runs:", each.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--child") {
        QApplication app(argc, argv);
        return child(argc, argv);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::size_t mib = 1024;
    int small = 1000;
    int rounds = 3;
    int throttledRounds = 3;
    bool https = false;
    int workers = 4;
    for (int i = 1; i < argc; ++i)
        https = https || std::string(argv[i]) == "--https";
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--big")
            mib = static_cast<std::size_t>(std::atoll(argv[++i]));
        else if (a == "--small")
            small = std::atoi(argv[++i]);
        else if (a == "--rounds")
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--throttled")
            throttledRounds = std::max(0, std::atoi(argv[++i]));
        else if (a == "--workers")
            workers = std::max(0, std::atoi(argv[++i]));
    }
    QTemporaryDir work;
    const std::string home = work.path().toStdString();

    // Every connection to /slow/ is held to 20 MiB/s (limit_rate 20m), as a
    // server on the internet holds each connection.
    bm::test::TestCertificates certs;
    bm::test::NginxOptions options;
    options.slow("/slow/", 20 << 20);
    options.workers = workers;
    if (https) {
        if (!certs.ok()) {
            std::fprintf(stderr, "no test certificates: %s\n", certs.error().c_str());
            return 1;
        }
        options.certPem = certs.serverPem();
        options.keyPem = certs.serverKey();
        caPath = certs.caPem();
    }
    bm::test::NginxServer nginx(options);
    if (!bench::serveBigFile(nginx, mib << 20))
        return 1;
    const std::string served = nginx.root() + "/big.bin";
    servedPath = served;
    std::filesystem::create_directories(nginx.root() + "/slow");
    std::filesystem::create_hard_link(served, nginx.root() + "/slow/big.bin");
    std::string smallUrls;
    for (int i = 1; i <= small; ++i) {
        const std::string name = "s" + std::to_string(i) + ".bin";
        bm::test::writeTestFile(nginx.root() + "/small", name, kSmallSize,
                                static_cast<std::uint64_t>(i));
        smallUrls += nginx.url("/small/" + name) + "\n";
    }
    const std::string url = nginx.url("/big.bin");
    int failures = 0;
    auto same = [&](const std::string& path) {
        const bool ok = bm::test::firstDifference(served, path) == -1;
        if (!ok)
            std::fprintf(stderr, "%s differs from the served file\n", path.c_str());
        return ok;
    };

    std::printf("window_bench: %zu MiB and %d x 10 KB from nginx (%d workers) on 127.0.0.1%s; "
                "load %s\n",
                mib, small, workers, https ? " over TLS" : "", loadText().c_str());

    // The big file's downloads in rounds, one of each per round, so that all
    // meet the same conditions; each is reported by its median over the rounds.
    std::vector<Result> engines, multis, curls, singles, arias;
    int segmentRequests = 0, withIfRange = 0;
    bool eachOnce = true;
    for (int round = 0; round < rounds; ++round) {
        const std::string engineDir = fresh(home + "/engine");
        engines.push_back(runChild(
            {"engine", QString::fromStdString(url), QString::fromStdString(engineDir)}, home));
        engines.back().ok = engines.back().ok && same(engineDir + "/big.bin");
        std::filesystem::remove_all(engineDir);

        const std::string multiDir = fresh(home + "/multi");
        multis.push_back(runChild(
            {"multi", QString::fromStdString(url), QString::fromStdString(multiDir), "1"}, home));
        multis.back().ok = multis.back().ok && same(multiDir + "/big.bin");
        std::filesystem::remove_all(multiDir);

        const std::string curlDir = fresh(home + "/curl");
        Result curl;
        curl.seconds =
            runTool("curl", curlTrust() + QStringList{"-s", "-o",
                                                      QString::fromStdString(curlDir + "/big.bin"),
                                                      QString::fromStdString(url)});
        curl.ok = curl.seconds >= 0 && same(curlDir + "/big.bin");
        curls.push_back(curl);
        std::filesystem::remove_all(curlDir);

        nginx.clearAccessLog();
        const std::string singleDir = fresh(home + "/single");
        singles.push_back(runChild(
            {"single", QString::fromStdString(url), QString::fromStdString(singleDir)}, home));
        singles.back().ok = singles.back().ok && same(singleDir + "/big.bin");
        std::filesystem::remove_all(singleDir);
        std::vector<std::string> ranges;
        for (const auto& e : nginx.accessLog()) {
            const std::string r = e.header("range");
            if (e.target != "/big.bin" || r.empty() || r == "bytes=0-" || r == "bytes=10240-")
                continue;
            ++segmentRequests;
            withIfRange += e.has("if-range");
            ranges.push_back(r);
        }
        std::sort(ranges.begin(), ranges.end());
        eachOnce = eachOnce && ranges.size() == 5 &&
                   std::adjacent_find(ranges.begin(), ranges.end()) == ranges.end();

        const std::string ariaDir = fresh(home + "/aria2");
        Result aria;
        aria.seconds = runTool(
            "aria2c", ariaTrust() + QStringList{"-x5", "-s5", "--allow-overwrite=true",
                                                "--console-log-level=warn", "--summary-interval=0",
                                                "-d", QString::fromStdString(ariaDir), "-o",
                                                "big.bin", QString::fromStdString(url)});
        aria.ok = aria.seconds >= 0 && same(ariaDir + "/big.bin");
        arias.push_back(aria);
        std::filesystem::remove_all(ariaDir);
    }
    // Throttled: only the two that split, alternating.
    std::vector<Result> slowSingles, slowArias;
    const std::string slowUrl = nginx.url("/slow/big.bin");
    for (int round = 0; round < throttledRounds; ++round) {
        const std::string singleDir = fresh(home + "/single");
        slowSingles.push_back(runChild(
            {"single", QString::fromStdString(slowUrl), QString::fromStdString(singleDir)}, home));
        slowSingles.back().ok = slowSingles.back().ok && same(singleDir + "/big.bin");
        std::filesystem::remove_all(singleDir);
        const std::string ariaDir = fresh(home + "/aria2");
        Result aria;
        aria.seconds = runTool(
            "aria2c", ariaTrust() + QStringList{"-x5", "-s5", "--allow-overwrite=true",
                                                "--console-log-level=warn", "--summary-interval=0",
                                                "-d", QString::fromStdString(ariaDir), "-o",
                                                "big.bin", QString::fromStdString(slowUrl)});
        aria.ok = aria.seconds >= 0 && same(ariaDir + "/big.bin");
        slowArias.push_back(aria);
        std::filesystem::remove_all(ariaDir);
    }
    const Result engine = median(engines), multi = median(multis), curl = median(curls),
                 single = median(singles), aria = median(arias);
    line("engine alone (DownloadSocket)", engine, engines);
    line("multi window, one file", multi, multis);
    line("curl -o", curl, curls);
    line("single window, split download and join", single, singles);
    line("aria2c -x5 -s5", aria, arias);
    Result slowSingle, slowAria;
    if (throttledRounds > 0) {
        slowSingle = median(slowSingles);
        slowAria = median(slowArias);
        line("throttled: single window split and join", slowSingle, slowSingles);
        line("throttled: aria2c -x5 -s5", slowAria, slowArias);
    }

    Result many;
    if (small > 0) {
        const std::string smallDir = fresh(home + "/small");
        many = runChild({"multi", QString::fromStdString(smallUrls),
                         QString::fromStdString(smallDir), std::to_string(kSlots).c_str()},
                        home);
        line("multi window, small files in ten slots", many, {many});
        std::filesystem::remove_all(smallDir);
        failures += !many.ok;
    }
    for (const auto* runs : {&engines, &multis, &curls, &singles, &arias, &slowSingles, &slowArias})
        for (const Result& r : *runs)
            failures += !r.ok;
    std::printf("\n  multi window / engine alone:    %.2f (goal <= 1.10)\n",
                multi.seconds / engine.seconds);
    std::printf("  multi window / curl:            %.2f\n", multi.seconds / curl.seconds);
    std::printf("  curl / multi window:            %.2f (goal >= 2)\n",
                curl.seconds / multi.seconds);
    double worst = 1e9;
    for (std::size_t i = 0; i < singles.size() && i < arias.size(); ++i)
        worst = std::min(worst, arias[i].seconds / singles[i].seconds);
    std::printf("  aria2c / single window split:   %.2f median (goal >= 2), %.2f worst round "
                "(goal >= 1.5)\n",
                aria.seconds / single.seconds, worst);
    if (throttledRounds > 0)
        std::printf("  throttled aria2c / split:       %.2f (goal >= 0.95)\n",
                    slowAria.seconds / slowSingle.seconds);
    const double gib = static_cast<double>(mib) / 1024.0;
    std::printf("  split: window thread CPU %.3f s per GiB (goal <= 0.3), history line %.3f s "
                "after the last byte (goal <= 0.1), a posted event waited at most %.1f ms "
                "(goal <= 50; throttled %.1f ms)\n",
                single.cpuSeconds / gib, single.historyAfter, single.maxWaitMs,
                throttledRounds > 0 ? slowSingle.maxWaitMs : 0.0);
    std::printf("  multi window: window thread CPU %.3f s per GiB, a posted event waited at "
                "most %.1f ms\n",
                multi.cpuSeconds / gib, multi.maxWaitMs);
    if (small > 0) {
        // Each slot takes every tenth item and waits 2 s after each; the time
        // runs to the last item's completion, before the wait after it.
        const double perSlot = static_cast<double>(small) / kSlots;
        const double beyond = many.seconds - (perSlot - 1) * kSlotWaitSeconds;
        // Per item: the time beyond the waits over all items. The ten slots' waits
        // end together, so a slot's step also holds the other nine items served
        // by the same event loop at that moment: printed beside it.
        std::printf("  small files: %.2f s beyond the slots' waits, %.2f ms per item (goal < 5); "
                    "each slot's step %.2f ms beyond its wait\n",
                    beyond, beyond / small * 1000.0, beyond / perSlot * 1000.0);
    }
    std::printf(
        "  split requests: %d in %d rounds, each range once a round: %s, with If-Range: %d\n",
        segmentRequests, rounds, eachOnce ? "yes" : "no", withIfRange);
    std::printf("  load at the end %s\n", loadText().c_str());
    return failures == 0 ? 0 : 1;
}
