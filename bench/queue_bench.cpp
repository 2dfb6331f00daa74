// The multi-download window's cost per item as its queue grows, beside curl
// --parallel: N small files (10 KB each) from nginx on 127.0.0.1, plain and
// over TLS (each its own nginx, started here in a temporary folder, the files
// made at run time), fetched by the window in ten slots and by curl with ten
// transfers at once. Run by hand; needs nginx and curl.
//
//   queue_bench [--items 100,1000,5000] [--rounds R] [--plain-only|--https-only]
//               [--workers W] [--callgrind [--keep FOLDER]]
//               [--shown] [--history] [--missing] [--against OTHER]
//                                      default: 100, 1,000 and 5,000 files,
//                                      3 rounds, both protocols, 4 nginx
//                                      workers; --callgrind runs each window
//                                      under valgrind's callgrind instead of
//                                      timing it and counts its instructions
//                                      from the run's start to its end;
//                                      --keep leaves its files in FOLDER
//                                      (one folder a run) for callgrind_annotate;
//                                      --shown shows the window, --history
//                                      writes the history and opens the log
//                                      window, --missing asks for files the
//                                      server does not have (every item
//                                      fails, each an error line);
//                                      --against runs the window of OTHER,
//                                      another build of this benchmark (an
//                                      earlier commit's), in turn with this
//                                      one's, each step for both
//
// Each round runs, for every N and protocol in turn, the window and then curl,
// so that both meet the same conditions. Printed per N and protocol, as the
// median over the rounds: CPU per item of the whole process (user + system,
// from the run's start to its end, the window's set-up left out) and of the
// window's thread alone, the wall time, curl's CPU per item (its process as a
// whole, by wait4), and the ratio of the largest N's figure to the smallest's.
// Under --callgrind: instructions per item of the process and of the window's
// thread (thread 1). The machine's load is printed before and after each
// line: the machine may be shared, and a CPU time measured on a busy machine
// is higher than on a quiet one (instruction counts are not).
//
// Each slot waits 2 s after an item before it takes the next, as the window
// does, so a run of N files lasts at least N / 10 * 2 seconds: the wall time
// says little here, the CPU per item is the figure.
#include "BenchSupport.h"
#include "MultiWindowQueue.h"
#include "base/myglobal.h"
#include "common/ui/LogWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/SSLSocket.h"
#include "runtime/ui/PushButton.h"
#include "settings/prefa.h"
#include "support/NginxServer.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kSmallSize = 10 * 1024;
constexpr int kSlots = 10;

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double processCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// --- In a child: the window over the URLs of a file (one a line) ------------

// What the window's run is like beyond its files.
struct Setting {
    // The window shown, its list painted, as a user has it.
    bool shown = false;
    // The history written (both files), the error log kept and the log
    // window open, showing both.
    bool history = false;
    // Each item's file missing on the server: every item fails (no retry).
    bool missing = false;
};

// Prints "queue ok wall processCpu threadCpu".
int childQueue(const std::string& urlFile, const std::string& folder, const Setting& setting) {
    prefa pref;
    pref.DLFolder = folder;
    if (setting.history) {
        pref.Log_hozon = 1;
        pref.Log_kiroku = 1;
        pref.ErrorLogCheck = 1;
        pref.MDErrorLogPrint = 1;
        pref.DownloadRirekiFolder = folder + "/../history";
        std::filesystem::create_directories(pref.DownloadRirekiFolder);
    }
    pref.Retry = 5;
    pref.ReTryTimerTicks = 1000;
    pref.TimeOut = 30;
    pref.DownloadInterval = 0;
    if (setting.missing)
        pref.Retry = 0;
    myglobal::Pref = &pref;
    if (const char* ca = std::getenv("BENCH_CA"))
        rt::SSLSocket::AddTrustedCA(ca);
    if (setting.history)
        LogWindow::Instance();
    int count = 0;
    {
        DownloadWindowM w;
        if (setting.shown)
            w.Show();
        std::ifstream in(urlFile);
        count = bench::QueueURLs(w, folder, in, kSlots);
        w.p_Retry = pref.Retry;
        QElapsedTimer t;
        t.start();
        const double cpu0 = processCpu(), thread0 = threadCpu();
        CALLGRIND_START_INSTRUMENTATION;
        static_cast<QAbstractButton*>(w.PushButton1().widget())->click();
        const bool done = bench::spin([&] { return !w.p_DownloadStartCheck; }, 6 * 60 * 60 * 1000);
        CALLGRIND_STOP_INSTRUMENTATION;
        const double wall = static_cast<double>(t.nsecsElapsed()) / 1e9;
        const double cpu = processCpu() - cpu0, thread = threadCpu() - thread0;
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            files += e.is_regular_file() && e.path().filename().string()[0] == 's';
        // Every item ended as it should: each file whole, or each failed.
        const int ended = setting.missing ? count - w.p_DownloadCompleteCount : files;
        const bool ok =
            done && ended == count && w.p_DownloadCompleteCount == (setting.missing ? 0 : count);
        std::printf("queue %d %.6f %.6f %.6f\n", ok ? 1 : 0, wall, cpu, thread);
        std::fflush(stdout);
        w.Close();
    }
    if (LogWindow* log = LogWindow::Current())
        log->Close();
    myglobal::Pref = nullptr;
    return 0;
}

// --- In the parent ----------------------------------------------------------

struct Run {
    bool ok = false;
    double wall = -1;
    double cpu = -1;    // the process, seconds
    double thread = -1; // the window's thread, seconds (instructions under callgrind)
};

// The instructions a callgrind output file counts.
double instructionsIn(const std::string& path) {
    std::ifstream in(path);
    // The header's "summary:" may say 0 where the end's "totals:" counts.
    double n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
            n = std::max(n, std::atof(line.c_str() + line.find(':') + 1));
    return n;
}

// Where --keep leaves each run's callgrind files (empty: they go).
std::string keepAs;

Run runWindow(const QString& program, const std::string& urlFile, const std::string& folder,
              const std::string& home, const std::string& ca, bool callgrind,
              const QStringList& settingArgs) {
    ::sync();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString(home));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/config"));
    if (!ca.empty())
        env.insert("BENCH_CA", QString::fromStdString(ca));
    p.setProcessEnvironment(env);
    const QStringList args =
        QStringList{"--child", QString::fromStdString(urlFile), QString::fromStdString(folder)} +
        settingArgs;
    const std::string cgDir = bench::FreshFolder(home + "/callgrind");
    // Each run's history begins empty (the window writes it beside its
    // folder, with --history).
    std::filesystem::remove_all(folder + "/../history");
    if (callgrind)
        p.start("valgrind",
                QStringList{"--tool=callgrind", "--separate-threads=yes", "--instr-atstart=no",
                            "--dump-instr=no", "-q",
                            QString::fromStdString("--callgrind-out-file=" + cgDir + "/cg.out"),
                            program} +
                    args);
    else
        p.start(program, args);
    Run r;
    if (!p.waitForFinished(12 * 60 * 60 * 1000))
        return r;
    const std::string out = p.readAllStandardOutput().toStdString();
    const std::size_t at = out.rfind("queue ");
    int ok = 0;
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "queue %d %lf %lf %lf", &ok,
                                               &r.wall, &r.cpu, &r.thread) != 4) {
        std::fprintf(stderr, "the window's run said nothing: %s\n%s\n", out.c_str(),
                     p.readAllStandardError().constData());
        return r;
    }
    r.ok = ok == 1;
    if (callgrind) {
        // One file a thread: cg.out-01 is the window's.
        r.cpu = 0;
        r.thread = 0;
        for (const auto& e : std::filesystem::directory_iterator(cgDir)) {
            const std::string name = e.path().filename().string();
            const double n = instructionsIn(e.path().string());
            r.cpu += n;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, "-01") == 0)
                r.thread = n;
        }
    }
    if (callgrind && !keepAs.empty()) {
        std::filesystem::remove_all(keepAs);
        std::filesystem::create_directories(std::filesystem::path(keepAs).parent_path());
        std::filesystem::rename(cgDir, keepAs);
    }
    std::filesystem::remove_all(cgDir);
    return r;
}

// curl with ten transfers at once over the URLs of the list; its CPU by wait4.
Run runCurl(const std::vector<std::string>& urls, const std::string& folder,
            const std::string& home, const std::string& ca) {
    ::sync();
    const std::string config = home + "/curl.config";
    {
        std::ofstream out(config);
        for (const std::string& url : urls)
            out << "url = \"" << url << "\"\noutput = \"" << folder << "/"
                << url.substr(url.rfind('/') + 1) << "\"\n";
    }
    std::vector<std::string> args{"curl", "-s", "--parallel", "--parallel-max", "10", "-K", config};
    if (!ca.empty()) {
        args.push_back("--cacert");
        args.push_back(ca);
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Run r;
    QElapsedTimer t;
    t.start();
    // Its parallel progress meter shows even with -s: to nowhere.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "curl", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return r;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid)
        return r;
    r.wall = static_cast<double>(t.nsecsElapsed()) / 1e9;
    r.cpu = seconds(u.ru_utime) + seconds(u.ru_stime);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files += e.is_regular_file();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && files == static_cast<int>(urls.size());
    return r;
}

double medianOf(std::vector<Run> runs, double Run::*field) {
    std::vector<double> v;
    for (const Run& r : runs)
        v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

struct Site {
    const char* name;
    bool https;
    std::unique_ptr<bm::test::NginxServer> nginx;
    std::string ca;
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::string(argv[1]) == "--child") {
        QApplication app(argc, argv);
        Setting setting;
        for (int i = 4; i < argc; ++i) {
            const std::string a = argv[i];
            setting.shown = setting.shown || a == "--shown";
            setting.history = setting.history || a == "--history";
            setting.missing = setting.missing || a == "--missing";
        }
        return childQueue(argv[2], argv[3], setting);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    std::vector<int> sizes{100, 1000, 5000};
    int rounds = 3;
    int workers = 4;
    bool plain = true, https = true, callgrind = false;
    std::string keep;
    // Handed to the window's runs as they are.
    QStringList settingArgs;
    // The builds whose windows run: this one, and another one's to compare.
    std::vector<std::pair<std::string, QString>> builds{
        {"this", QCoreApplication::applicationFilePath()}};
    bool missing = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool valued = i + 1 < argc;
        if (a == "--plain-only") {
            https = false;
        } else if (a == "--https-only") {
            plain = false;
        } else if (a == "--callgrind") {
            callgrind = true;
        } else if (a == "--shown" || a == "--history" || a == "--missing") {
            settingArgs << QString::fromStdString(a);
            missing = missing || a == "--missing";
        } else if (valued && a == "--keep") {
            keep = argv[++i];
        } else if (valued && a == "--against") {
            builds.emplace_back("other", QString::fromLocal8Bit(argv[++i]));
        } else if (valued && a == "--rounds") {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (valued && a == "--workers") {
            workers = std::max(0, std::atoi(argv[++i]));
        } else if (valued && a == "--items") {
            sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');)
                if (std::atoi(n.c_str()) > 0)
                    sizes.push_back(std::atoi(n.c_str()));
        }
    }
    if (sizes.empty())
        return 1;
    const int most = *std::max_element(sizes.begin(), sizes.end());
    QTemporaryDir work;
    const std::string home = work.path().toStdString();
    bm::test::TestCertificates certs;
    std::vector<Site> sites;
    if (plain)
        sites.push_back({"plain", false, nullptr, ""});
    if (https) {
        if (!certs.ok()) {
            std::fprintf(stderr, "no test certificates: %s\n", certs.error().c_str());
            return 1;
        }
        sites.push_back({"https", true, nullptr, certs.caPem()});
    }
    for (Site& site : sites) {
        bm::test::NginxOptions options;
        options.workers = workers;
        if (site.https) {
            options.certPem = certs.serverPem();
            options.keyPem = certs.serverKey();
        }
        site.nginx = std::make_unique<bm::test::NginxServer>(options);
        if (!site.nginx->ok()) {
            std::fprintf(stderr, "nginx: %s\n", site.nginx->error().c_str());
            return 1;
        }
        for (int i = 1; i <= most; ++i)
            bm::test::writeTestFile(site.nginx->root() + "/small", "s" + std::to_string(i) + ".bin",
                                    kSmallSize, static_cast<std::uint64_t>(i));
    }
    std::printf("queue_bench: 10 KB files from nginx (%d workers) on 127.0.0.1, the multi "
                "window in %d slots beside curl --parallel --parallel-max 10, %d round%s%s; "
                "%ld cores; load %s\n",
                workers, kSlots, rounds, rounds == 1 ? "" : "s",
                callgrind ? ", the window under callgrind" : "", sysconf(_SC_NPROCESSORS_ONLN),
                bench::LoadText().c_str());
    std::fflush(stdout);

    if (builds.size() > 1)
        std::printf("  \"other\" is the window of %s, run in turn with this one's\n",
                    builds[1].second.toLocal8Bit().constData());
    // By build, site and size: the window's runs; by site and size, curl's.
    std::map<std::tuple<std::string, std::string, int>, std::vector<Run>> windows;
    std::map<std::pair<std::string, int>, std::vector<Run>> curls;
    int failures = 0;
    for (int round = 0; round < rounds; ++round)
        for (const int n : sizes)
            for (Site& site : sites) {
                std::vector<std::string> urls;
                const std::string urlFile = home + "/urls.txt";
                {
                    std::ofstream out(urlFile);
                    for (int i = 1; i <= n; ++i) {
                        urls.push_back(site.nginx->url((missing ? "/gone/s" : "/small/s") +
                                                       std::to_string(i) + ".bin"));
                        out << urls.back() << "\n";
                    }
                }
                for (const auto& [build, program] : builds) {
                    const std::string before = bench::LoadText();
                    const std::string folder = bench::FreshFolder(home + "/window");
                    if (!keep.empty())
                        keepAs = keep + "/" + (build == "this" ? "" : build + "-") + site.name +
                                 "-" + std::to_string(n) + "-" + std::to_string(round + 1);
                    const Run w =
                        runWindow(program, urlFile, folder, home, site.ca, callgrind, settingArgs);
                    std::filesystem::remove_all(folder);
                    failures += !w.ok;
                    windows[{build, site.name, n}].push_back(w);
                    if (callgrind)
                        std::printf("  round %d %-5s %5d items, %s window: %.3g instructions "
                                    "per item (%.3g on its thread)%s; load %s, then %s\n",
                                    round + 1, site.name, n, build.c_str(), w.cpu / n, w.thread / n,
                                    w.ok ? "" : " FAILED", before.c_str(),
                                    bench::LoadText().c_str());
                    else
                        std::printf("  round %d %-5s %5d items, %s window: %.3f ms CPU per item "
                                    "(%.3f on its thread), %.1f s%s; load %s, then %s\n",
                                    round + 1, site.name, n, build.c_str(), w.cpu / n * 1e3,
                                    w.thread / n * 1e3, w.wall, w.ok ? "" : " FAILED",
                                    before.c_str(), bench::LoadText().c_str());
                    std::fflush(stdout);
                }
                const std::string before = bench::LoadText();
                const std::string curlFolder = bench::FreshFolder(home + "/curl");
                Run c = runCurl(urls, curlFolder, home, site.ca);
                // curl fails on a missing file as the window does: the run is
                // counted, not its outcome.
                if (missing)
                    c.ok = c.cpu >= 0;
                std::filesystem::remove_all(curlFolder);
                failures += !c.ok;
                curls[{site.name, n}].push_back(c);
                std::printf("  round %d %-5s %5d items, curl --parallel: %.3f ms CPU per item, "
                            "%.2f s%s; load %s, then %s\n",
                            round + 1, site.name, n, c.cpu / n * 1e3, c.wall, c.ok ? "" : " FAILED",
                            before.c_str(), bench::LoadText().c_str());
                std::fflush(stdout);
            }

    std::printf("\nmedians over %d round%s:\n", rounds, rounds == 1 ? "" : "s");
    const int least = *std::min_element(sizes.begin(), sizes.end());
    for (const Site& site : sites) {
        for (const int n : sizes) {
            const auto& c = curls[{site.name, n}];
            const double curlCpu = medianOf(c, &Run::cpu);
            std::printf("  %-5s %5d items: curl --parallel %.3f ms CPU per item, %.2f s\n",
                        site.name, n, curlCpu / n * 1e3, medianOf(c, &Run::wall));
            for (const auto& [build, program] : builds) {
                const auto& w = windows[{build, site.name, n}];
                if (callgrind)
                    std::printf("  %-5s %5d items: %s window %.4g instructions per item, %.4g "
                                "on its thread\n",
                                site.name, n, build.c_str(), medianOf(w, &Run::cpu) / n,
                                medianOf(w, &Run::thread) / n);
                else
                    std::printf("  %-5s %5d items: %s window %.3f ms CPU per item, %.3f on its "
                                "thread, %.1f s; window / curl CPU %.1f\n",
                                site.name, n, build.c_str(), medianOf(w, &Run::cpu) / n * 1e3,
                                medianOf(w, &Run::thread) / n * 1e3, medianOf(w, &Run::wall),
                                medianOf(w, &Run::cpu) / std::max(1e-9, curlCpu));
            }
        }
        if (least == most)
            continue;
        for (const auto& [build, program] : builds) {
            auto perItem = [&, b = build](int n, double Run::*field) {
                return medianOf(windows[{b, site.name, n}], field) / n;
            };
            std::printf("  %-5s growth %d to %d items, %s window: process %.2fx, window thread "
                        "%.2fx (goal <= 1.2)\n",
                        site.name, least, most, build.c_str(),
                        perItem(most, &Run::cpu) / perItem(least, &Run::cpu),
                        perItem(most, &Run::thread) / perItem(least, &Run::thread));
        }
    }
    std::printf("  load at the end %s\n", bench::LoadText().c_str());
    return failures == 0 ? 0 : 1;
}
