// The download windows driven as a user drives them (offscreen), beside the
// engine alone, curl and aria2c -x5 -s5, all fetching the same files from an
// nginx on 127.0.0.1 that this program starts in a temporary folder (the
// files are made there at run time and removed afterwards). Run by hand;
// needs nginx, curl and aria2c.
//
//   window_bench [--big MiB] [--small N] [--rounds R] [--throttled R] [--https]
//                [--workers W] [--room [--also BENCH]]
//                                      default: 1024 MiB, 1000 files, 3 rounds,
//                                      3 throttled rounds, 4 nginx workers
//                                      (--workers 0: one nginx process, which
//                                      over TLS encrypts every connection on
//                                      one core); --small 0 leaves the
//                                      small files out, --throttled 0 the
//                                      throttled rounds; --https serves
//                                      everything over TLS with a test CA that
//                                      our downloads, curl and aria2c trust;
//                                      --room, as root, measures the room
//                                      instead, see below)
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
//
// With --room, only the room a download of the big file takes on its volume,
// an ext4 image on a loop device (mounted with discard, so that what is
// freed leaves the host's disk too) made in the temporary folder: in R
// rounds the single window's split with its join and aria2c -x5 -s5,
// alternating, each into an empty folder there, with the volume's used bytes
// sampled every 2 ms: the peak beyond the start per byte of the file, and the
// time; then one of each on the same volume with only 1.56 times the file
// free (a file of its own takes the rest), which must end with the file byte
// for byte. --also names this benchmark built from other sources (an older
// commit): its split runs too, in the same rounds.
#include "BenchSupport.h"
#include "MultiWindowQueue.h"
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
#include <functional>
#include <sstream>
#include <string>
#include <sys/statvfs.h>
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
    std::istringstream in(urls);
    const int count = bench::QueueURLs(w, folder, in, slotCount);
    WindowThreadWatch watch;
    const bench::QueueRun run = bench::RunQueue(w, folder, count);
    metrics(watch, -1);
    report(run.done && run.files == count, run.seconds);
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
    // A queue that ended with an error (a join that failed) ends the run too.
    bench::spin(
        [&] {
            const std::string status = w->StaticText4().Text();
            return !w->p_DownloadStartCheck &&
                   (status == "ダウンロード完了" || status.starts_with("ダウンロード終了"));
        },
        30 * 60 * 1000);
    const bool done = w->StaticText4().Text() == "ダウンロード完了";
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

Result runChild(const QStringList& args, const std::string& home, const QString& program = {}) {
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
    p.start(program.isEmpty() ? QCoreApplication::applicationFilePath() : program,
            QStringList{"--child"} + args);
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

// --- The room a download takes on its volume (--room) ------------------------

std::int64_t volumeUsed(const std::string& at) {
    struct statvfs v {};
    if (::statvfs(at.c_str(), &v) != 0)
        return -1;
    return static_cast<std::int64_t>(v.f_blocks - v.f_bfree) *
           static_cast<std::int64_t>(v.f_frsize);
}

std::int64_t volumeFree(const std::string& at) {
    struct statvfs v {};
    if (::statvfs(at.c_str(), &v) != 0)
        return -1;
    return static_cast<std::int64_t>(v.f_bavail) * static_cast<std::int64_t>(v.f_frsize);
}

// An ext4 volume of `bytes` on a loop device over an image in `scratch`.
struct LoopVolume {
    std::string image, mountPoint, device;
    bool ok = false;
    LoopVolume(const std::string& scratch, std::int64_t bytes)
        : image(scratch + "/room.img"), mountPoint(scratch + "/room") {
        std::filesystem::create_directories(mountPoint);
        if (!bench::Shell("truncate -s " + std::to_string(bytes) + " " + image) ||
            !bench::Shell("mkfs.ext4 -q -F -m 0 " + image))
            return;
        device = bench::ShellOutput("losetup -f --show " + image);
        ok = !device.empty() && bench::Shell("mount -o discard " + device + " " + mountPoint);
    }
    ~LoopVolume() {
        if (ok)
            bench::Shell("umount " + mountPoint);
        if (!device.empty())
            bench::Shell("losetup -d " + device);
        std::filesystem::remove(image);
    }
};

// One download's peak room beyond the volume's start, sampled every 2 ms
// while `download` runs.
struct Room {
    bool ok = false;
    double seconds = -1;
    double peak = 0; // per byte of the file
};

Room sampled(const std::string& volume, std::int64_t size,
             const std::function<Result()>& download) {
    ::sync();
    const std::int64_t start = volumeUsed(volume);
    std::atomic<bool> sampling{true};
    std::atomic<std::int64_t> peak{0};
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max<std::int64_t>(peak, volumeUsed(volume) - start);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const Result r = download();
    sampling = false;
    sampler.join();
    Room room;
    room.ok = r.ok;
    room.seconds = r.seconds;
    room.peak = static_cast<double>(peak.load()) / static_cast<double>(size);
    return room;
}

void roomLine(const char* what, std::vector<Room> rooms) {
    if (rooms.empty())
        return;
    const bool ok = std::all_of(rooms.begin(), rooms.end(), [](const Room& r) { return r.ok; });
    double most = 0;
    std::string each;
    for (const Room& r : rooms) {
        most = std::max(most, r.peak);
        char t[48];
        std::snprintf(t, sizeof t, " %.3f/%.2fs", r.peak, r.seconds);
        each += t;
    }
    std::sort(rooms.begin(), rooms.end(),
              [](const Room& a, const Room& b) { return a.seconds < b.seconds; });
    std::printf("  %-34s peak room %.3f x the file (most %.3f), %8.2f s%s   runs:%s\n", what,
                rooms[rooms.size() / 2].peak, most, rooms[rooms.size() / 2].seconds,
                ok ? "" : "  FAILED", each.c_str());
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
    bool room = false;
    QString also;
    for (int i = 1; i < argc; ++i) {
        https = https || std::string(argv[i]) == "--https";
        room = room || std::string(argv[i]) == "--room";
    }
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
        else if (a == "--also")
            also = QString::fromLocal8Bit(argv[++i]);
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
    const std::string url = nginx.url("/big.bin");
    auto same = [&](const std::string& path) {
        const bool ok = bm::test::firstDifference(served, path) == -1;
        if (!ok)
            std::fprintf(stderr, "%s differs from the served file\n", path.c_str());
        return ok;
    };
    if (room) {
        const auto size = static_cast<std::int64_t>(mib << 20);
        std::printf("window_bench --room: %zu MiB from nginx (%d workers) on 127.0.0.1%s onto "
                    "ext4 on a loop device; load %s\n",
                    mib, workers, https ? " over TLS" : "", bench::LoadText().c_str());
        LoopVolume volume(home, 2 * size + (1ll << 30));
        if (!volume.ok) {
            std::fprintf(stderr, "no ext4 volume on a loop device (run as root)\n");
            return 1;
        }
        auto single = [&](const std::string& dir, const QString& program = {}) {
            return [&, dir, program] {
                Result r =
                    runChild({"single", QString::fromStdString(url), QString::fromStdString(dir)},
                             home, program);
                r.ok = r.ok && same(dir + "/big.bin");
                return r;
            };
        };
        auto aria2 = [&](const std::string& dir) {
            return [&, dir] {
                Result r;
                r.seconds = runTool(
                    "aria2c",
                    ariaTrust() + QStringList{"-x5", "-s5", "--allow-overwrite=true",
                                              "--console-log-level=warn", "--summary-interval=0",
                                              "-d", QString::fromStdString(dir), "-o", "big.bin",
                                              QString::fromStdString(url)});
                r.ok = r.seconds >= 0 && same(dir + "/big.bin");
                return r;
            };
        };
        std::vector<Room> ours, others, arias;
        const std::string dir = volume.mountPoint + "/downloads";
        for (int round = 0; round < rounds; ++round) {
            ours.push_back(sampled(volume.mountPoint, size, single(bench::FreshFolder(dir))));
            std::filesystem::remove_all(dir);
            if (!also.isEmpty()) {
                others.push_back(
                    sampled(volume.mountPoint, size, single(bench::FreshFolder(dir), also)));
                std::filesystem::remove_all(dir);
            }
            arias.push_back(sampled(volume.mountPoint, size, aria2(bench::FreshFolder(dir))));
            std::filesystem::remove_all(dir);
        }
        roomLine("single window split and join", ours);
        roomLine("the same of --also", others);
        roomLine("aria2c -x5 -s5", arias);
        // Only 1.56 times the file free: a file of its own takes the rest.
        ::sync();
        const std::int64_t ballast = volumeFree(volume.mountPoint) - size * 156 / 100;
        const std::string filler = volume.mountPoint + "/ballast";
        if (ballast <= 0 ||
            !bench::Shell("fallocate -l " + std::to_string(ballast) + " " + filler)) {
            std::fprintf(stderr, "the volume could not be filled\n");
            return 1;
        }
        ::sync();
        const double free =
            static_cast<double>(volumeFree(volume.mountPoint)) / static_cast<double>(size);
        std::printf("  with %.3f x the file free:\n", free);
        std::vector<Room> tightOurs{
            sampled(volume.mountPoint, size, single(bench::FreshFolder(dir)))};
        std::filesystem::remove_all(dir);
        std::vector<Room> tightOthers;
        if (!also.isEmpty()) {
            tightOthers.push_back(
                sampled(volume.mountPoint, size, single(bench::FreshFolder(dir), also)));
            std::filesystem::remove_all(dir);
        }
        std::vector<Room> tightArias{
            sampled(volume.mountPoint, size, aria2(bench::FreshFolder(dir)))};
        std::filesystem::remove_all(dir);
        roomLine("single window split and join", tightOurs);
        roomLine("the same of --also", tightOthers);
        roomLine("aria2c -x5 -s5", tightArias);
        std::printf("  load at the end %s\n", bench::LoadText().c_str());
        const bool all = std::all_of(ours.begin(), ours.end(), [](auto& r) { return r.ok; }) &&
                         std::all_of(arias.begin(), arias.end(), [](auto& r) { return r.ok; }) &&
                         tightOurs[0].ok && tightArias[0].ok;
        return all ? 0 : 1;
    }
    std::string smallUrls;
    for (int i = 1; i <= small; ++i) {
        const std::string name = "s" + std::to_string(i) + ".bin";
        bm::test::writeTestFile(nginx.root() + "/small", name, kSmallSize,
                                static_cast<std::uint64_t>(i));
        smallUrls += nginx.url("/small/" + name) + "\n";
    }
    int failures = 0;

    std::printf("window_bench: %zu MiB and %d x 10 KB from nginx (%d workers) on 127.0.0.1%s; "
                "load %s\n",
                mib, small, workers, https ? " over TLS" : "", bench::LoadText().c_str());

    // The big file's downloads in rounds, one of each per round, so that all
    // meet the same conditions; each is reported by its median over the rounds.
    std::vector<Result> engines, multis, curls, singles, arias;
    int segmentRequests = 0, withIfRange = 0;
    bool eachOnce = true;
    for (int round = 0; round < rounds; ++round) {
        const std::string engineDir = bench::FreshFolder(home + "/engine");
        engines.push_back(runChild(
            {"engine", QString::fromStdString(url), QString::fromStdString(engineDir)}, home));
        engines.back().ok = engines.back().ok && same(engineDir + "/big.bin");
        std::filesystem::remove_all(engineDir);

        const std::string multiDir = bench::FreshFolder(home + "/multi");
        multis.push_back(runChild(
            {"multi", QString::fromStdString(url), QString::fromStdString(multiDir), "1"}, home));
        multis.back().ok = multis.back().ok && same(multiDir + "/big.bin");
        std::filesystem::remove_all(multiDir);

        const std::string curlDir = bench::FreshFolder(home + "/curl");
        Result curl;
        curl.seconds =
            runTool("curl", curlTrust() + QStringList{"-s", "-o",
                                                      QString::fromStdString(curlDir + "/big.bin"),
                                                      QString::fromStdString(url)});
        curl.ok = curl.seconds >= 0 && same(curlDir + "/big.bin");
        curls.push_back(curl);
        std::filesystem::remove_all(curlDir);

        nginx.clearAccessLog();
        const std::string singleDir = bench::FreshFolder(home + "/single");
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

        const std::string ariaDir = bench::FreshFolder(home + "/aria2");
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
        const std::string singleDir = bench::FreshFolder(home + "/single");
        slowSingles.push_back(runChild(
            {"single", QString::fromStdString(slowUrl), QString::fromStdString(singleDir)}, home));
        slowSingles.back().ok = slowSingles.back().ok && same(singleDir + "/big.bin");
        std::filesystem::remove_all(singleDir);
        const std::string ariaDir = bench::FreshFolder(home + "/aria2");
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
        const std::string smallDir = bench::FreshFolder(home + "/small");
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
    std::printf("  load at the end %s\n", bench::LoadText().c_str());
    return failures == 0 ? 0 : 1;
}
