// Many small files over HTTPS in the multi-download window's ten slots,
// beside curl --parallel (ten at a time) fetching the same files, all from an
// nginx with TLS on 127.0.0.1 that this program starts in a temporary folder
// (the files and a test CA are made there at run time). Run by hand; needs
// nginx and curl.
//
//   tls_resume_bench [--small N] [--workers W] [--protocols "TLSv1.3"]
//                                      default: 1000 files of 10 KB, 4 nginx
//                                      workers, TLS 1.2 and 1.3 offered
//
// Prints, in one run, for the window with its kept sessions, the window
// with every session forgotten (as before sessions were kept), and curl:
// the connections nginx saw, the share of them that resumed a session, the
// time, and the CPU time per item of the whole process (the window's, or
// curl's), user and system together; for the window also the room its kept
// sessions took at the end. The machine's load is printed at the start and
// at the end: other work on it moves the times, less so the CPU figures.
#include "BenchSupport.h"
#include "MultiWindowQueue.h"
#include "base/myglobal.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/SSLSocket.h"
#include "runtime/TlsSession.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "settings/prefa.h"
#include "support/NginxServer.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>

namespace {

constexpr int kSmallSize = 10 * 1024;
constexpr int kSlots = 10;

// --- In a child: the multi-download window over the URLs of a file. --------

int childMulti(const std::string& urlFile, const std::string& folder, bool keepSessions) {
    prefa pref;
    pref.DLFolder = folder;
    pref.Retry = 5;
    pref.ReTryTimerTicks = 1000;
    pref.TimeOut = 30;
    pref.DownloadInterval = 0;
    myglobal::Pref = &pref;
    if (const char* ca = std::getenv("BENCH_CA"))
        rt::SSLSocket::AddTrustedCA(ca);
    // Without kept sessions: every connection looks its session up under a
    // key of its own, so none is ever found, as before sessions were kept.
    std::atomic<long> nth{0};
    if (!keepSessions)
        rt::TlsSession::SetResumeKeyHook(
            [&](const std::string& key) { return key + " " + std::to_string(++nth); });
    int code = 1;
    {
        DownloadWindowM w;
        std::ifstream in(urlFile);
        const int count = bench::QueueURLs(w, folder, in, kSlots);
        const bench::QueueRun run = bench::RunQueue(w, folder, count);
        const bool whole = run.done && run.files == count;
        const rt::TlsSession::KeptSessions kept = rt::TlsSession::Kept();
        std::printf("kept %zu %zu %zu\n", kept.peers, kept.sessions, kept.bytes);
        std::printf("result %d %.6f\n", whole ? 1 : 0, run.seconds);
        code = whole ? 0 : 1;
    }
    rt::TlsSession::SetResumeKeyHook({});
    myglobal::Pref = nullptr;
    return code;
}

// --- In the parent ----------------------------------------------------------

struct Run {
    bool ok = false;
    double seconds = -1;
    double cpuSeconds = -1;
    std::size_t connections = 0;
    std::size_t resumed = 0;
    std::string kept;
};

double childrenCpu() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The connections of the access log and how many resumed a session.
void countConnections(const bm::test::NginxServer& nginx, Run& run) {
    std::map<long long, bool> reused;
    for (const bm::test::NginxAccessEntry& e : nginx.accessLog())
        reused.emplace(e.connection, e.sessionReused);
    run.connections = reused.size();
    run.resumed = 0;
    for (const auto& [connection, r] : reused)
        run.resumed += r;
}

// Runs a program to its end; its CPU time comes from the children's usage
// (QProcess waits for it, so it counts there once it has ended).
bool runProcess(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                Run& run, std::string* out = nullptr) {
    QProcess p;
    p.setProcessEnvironment(env);
    const double cpuBefore = childrenCpu();
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    const bool ended = p.waitForFinished(60 * 60 * 1000);
    run.seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    run.cpuSeconds = childrenCpu() - cpuBefore;
    if (out)
        *out = p.readAllStandardOutput().toStdString();
    if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", program.toStdString().c_str(),
                     p.readAllStandardError().constData());
        return false;
    }
    return true;
}

void line(const char* what, const Run& r, int items) {
    const double share =
        r.connections > 0 ? 100.0 * static_cast<double>(r.resumed) / r.connections : 0;
    std::printf("  %-34s %7.2f s  %5zu connections, %5zu resumed (%5.1f %%)  %6.3f ms CPU per "
                "item%s\n",
                what, r.seconds, r.connections, r.resumed, share, r.cpuSeconds / items * 1000.0,
                r.ok ? "" : "  FAILED");
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 4 && std::string(argv[1]) == "--child") {
        QApplication app(argc, argv);
        return childMulti(argv[2], argv[3], std::string(argv[4]) == "keep");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int small = 1000;
    int workers = 4;
    std::string protocols = "TLSv1.2 TLSv1.3";
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--small")
            small = std::max(1, std::atoi(argv[++i]));
        else if (a == "--workers")
            workers = std::max(0, std::atoi(argv[++i]));
        else if (a == "--protocols")
            protocols = argv[++i];
    }
    QTemporaryDir work;
    const std::string home = work.path().toStdString();
    bm::test::TestCertificates certs;
    if (!certs.ok()) {
        std::fprintf(stderr, "no test certificates: %s\n", certs.error().c_str());
        return 1;
    }
    bm::test::NginxOptions options;
    options.workers = workers;
    options.certPem = certs.serverPem();
    options.keyPem = certs.serverKey();
    options.tlsProtocols = protocols;
    bm::test::NginxServer nginx(options);
    if (!nginx.ok()) {
        std::fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
        return 1;
    }
    std::string urls;
    std::string curlConfig;
    for (int i = 1; i <= small; ++i) {
        const std::string name = "s" + std::to_string(i) + ".bin";
        bm::test::writeTestFile(nginx.root() + "/small", name, kSmallSize,
                                static_cast<std::uint64_t>(i));
        urls += nginx.url("/small/" + name) + "\n";
        curlConfig += "url = \"" + nginx.url("/small/" + name) + "\"\noutput = \"" + name + "\"\n";
    }
    const std::string urlFile = home + "/urls.txt";
    const std::string curlFile = home + "/curl.cfg";
    bm::test::writeFileBytes(urlFile, urls);
    bm::test::writeFileBytes(curlFile, curlConfig);

    std::printf("tls_resume_bench: %d x 10 KB over TLS (%s) from nginx (%d workers) on 127.0.0.1, "
                "ten at a time; load %s\n",
                small, protocols.c_str(), workers, bench::LoadText().c_str());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString(home));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/config"));
    env.insert("BENCH_CA", QString::fromStdString(certs.caPem()));

    int failures = 0;
    auto window = [&](bool keep) {
        Run r;
        const std::string folder = bench::FreshFolder(home + "/multi");
        nginx.clearAccessLog();
        std::string out;
        r.ok = runProcess(QCoreApplication::applicationFilePath(),
                          {"--child", QString::fromStdString(urlFile),
                           QString::fromStdString(folder), keep ? "keep" : "forget"},
                          env, r, &out);
        int ok = 0;
        double seconds = -1;
        if (const std::size_t at = out.rfind("result ");
            at != std::string::npos &&
            std::sscanf(out.c_str() + at, "result %d %lf", &ok, &seconds) == 2) {
            r.ok = r.ok && ok == 1;
            // The window's time to its last item, not its end-of-queue watch.
            r.seconds = seconds;
        } else {
            r.ok = false;
        }
        std::size_t peers = 0, sessions = 0, bytes = 0;
        if (const std::size_t at = out.rfind("kept ");
            at != std::string::npos &&
            std::sscanf(out.c_str() + at, "kept %zu %zu %zu", &peers, &sessions, &bytes) == 3)
            r.kept = std::to_string(sessions) + " sessions for " + std::to_string(peers) +
                     " peer(s), " + std::to_string(bytes) + " bytes";
        nginx.waitForAccessLogLines(static_cast<std::size_t>(small));
        countConnections(nginx, r);
        std::filesystem::remove_all(folder);
        failures += !r.ok;
        return r;
    };
    const Run kept = window(true);
    const Run forgotten = window(false);

    Run curl;
    {
        const std::string folder = bench::FreshFolder(home + "/curl");
        nginx.clearAccessLog();
        QProcessEnvironment curlEnv = QProcessEnvironment::systemEnvironment();
        const QStringList args = {"-s",
                                  "--parallel",
                                  "--parallel-max",
                                  QString::number(kSlots),
                                  "--cacert",
                                  QString::fromStdString(certs.caPem()),
                                  "--output-dir",
                                  QString::fromStdString(folder),
                                  "-K",
                                  QString::fromStdString(curlFile)};
        curl.ok = runProcess("curl", args, curlEnv, curl);
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            files += e.is_regular_file();
        curl.ok = curl.ok && files == small;
        nginx.waitForAccessLogLines(static_cast<std::size_t>(small));
        countConnections(nginx, curl);
        std::filesystem::remove_all(folder);
        failures += !curl.ok;
    }

    line("multi window, sessions kept", kept, small);
    line("multi window, every session forgot", forgotten, small);
    line("curl --parallel --parallel-max 10", curl, small);
    const std::size_t firstPerSlot = std::min<std::size_t>(kSlots, kept.connections);
    const double afterFirst =
        kept.connections > firstPerSlot
            ? 100.0 * static_cast<double>(kept.resumed) / (kept.connections - firstPerSlot)
            : 0;
    std::printf("\n  resumed after each slot's first connection: %.1f %% (goal >= 90)\n",
                std::min(100.0, afterFirst));
    std::printf("  CPU per item, kept / forgotten: %.2f\n", kept.cpuSeconds / forgotten.cpuSeconds);
    std::printf("  kept at the end: %s\n", kept.kept.c_str());
    std::printf("  load at the end %s\n", bench::LoadText().c_str());
    return failures == 0 ? 0 : 1;
}
