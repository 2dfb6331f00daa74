// Throughput and memory of the single-stream download engine beside curl -o,
// both fetching the same file from an nginx on 127.0.0.1 that this program
// starts in a temporary folder (files of the sizes asked for are made there at
// run time and removed afterwards).
//
//   download_bench [size in MiB ...] [--runs N]       default: 256 1024, 3 runs
//   download_bench --held [MiB] [--hold-ms N]          default: 200 MiB, 3000 ms
//
// Each download of the engine runs in a child process of its own, so that the
// peak resident memory it reports (VmHWM) belongs to that one file size.
// Prints per size: the best and the median time of the engine and of curl,
// the throughput ratios (engine over curl) of both, and the engine's peak RSS.
//
// --held: a server on 127.0.0.1 (a thread of this program) sends a file of the
// given size as fast as it can while the engine's save-folder step is held by
// a download-folder script that takes --hold-ms; prints the engine's peak RSS,
// which must stay under 64 MiB (reading pauses during the step, so TCP flow
// control holds the server), and exits 1 when it does not.
#include "BenchSupport.h"
#include "LocalServing.h"
#include "LoopbackServer.h"
#include "base/myglobal.h"
#include "net/DownloadSocket.h"
#include "net/ScriptHooks.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bench::freePort;
using bench::makeFile;
using bench::sameFiles;
using bench::waitForPort;

struct Result {
    bool ok = false;
    double seconds = 0;
    long peakRssKiB = 0;
};

// nginx serving `root`, with everything it writes under `dir`.
class Nginx {
public:
    bool start(const std::string& dir, const std::string& root) {
        port_ = freePort();
        const std::string conf = dir + "/nginx.conf";
        std::ofstream c(conf);
        if (getuid() == 0)
            c << "user root;\n";
        c << "daemon off;\nworker_processes 1;\npid " << dir << "/nginx.pid;\n"
          << "error_log " << dir << "/error.log;\n"
          << "events { worker_connections 64; }\n"
          << "http {\n  access_log off;\n  sendfile on;\n"
          << "  client_body_temp_path " << dir << "/body;\n"
          << "  proxy_temp_path " << dir << "/proxy;\n"
          << "  fastcgi_temp_path " << dir << "/fastcgi;\n"
          << "  uwsgi_temp_path " << dir << "/uwsgi;\n"
          << "  scgi_temp_path " << dir << "/scgi;\n"
          << "  server { listen 127.0.0.1:" << port_ << "; root " << root << "; }\n}\n";
        c.close();
        process_.start("/usr/sbin/nginx",
                       {"-c", QString::fromStdString(conf), "-p", QString::fromStdString(dir)});
        return process_.waitForStarted(5000) && waitForPort(port_, 10000);
    }
    void stop() {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    std::string url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
    }

private:
    QProcess process_;
    int port_ = 0;
};

// In the child: one download with the engine; prints "ok seconds peakKiB".
int runChild(const std::string& url, const std::string& folder) {
    const bench::EngineRun run = bench::engineDownload(url, folder);
    if (run.errorCode != 0)
        std::fprintf(stderr, "download error %d\n", run.errorCode);
    std::printf("%d %.6f %ld\n", run.complete ? 1 : 0, run.seconds, bench::peakRssKiB());
    return run.complete ? 0 : 1;
}

// In the child: one download whose save-folder step a script holds for
// holdMs; prints "ok seconds peakKiB".
int runHeldChild(const std::string& url, const std::string& folder, int holdMs) {
    prefa pref;
    myglobal::Pref = &pref;
    pref.ScriptDLFolder = {"'Hold;script"};
    ScriptHooks::SetFolderScriptRunner([holdMs](const std::string&, const std::string&) {
        rt::sleepCurrent(holdMs);
        return std::string();
    });
    DownloadSocket sock;
    bool ended = false;
    bool complete = false;
    sock.DownloadComplete = [&](double, bool) {
        complete = true;
    };
    sock.DownloadError = [&](int code, const std::string&, const std::string&, const std::string&) {
        std::fprintf(stderr, "download error %d\n", code);
        ended = true;
    };
    sock.Error = [&] {
        ended = true;
    };
    sock.MP_Initialize();
    sock.TimeOut = 1000;
    sock.SameFileName = 2;
    sock.DirectorySave = 10;
    sock.ScriptSelDLFolder = "Hold";
    QElapsedTimer t;
    t.start();
    sock.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "");
    bench::spin([&] { return ended; }, std::numeric_limits<int>::max());
    std::printf("%d %.6f %ld\n", complete ? 1 : 0, static_cast<double>(t.nsecsElapsed()) / 1e9,
                bench::peakRssKiB());
    return complete ? 0 : 1;
}

// A server thread that answers one request with `mib` MiB as fast as the
// connection takes them.
class PushServer {
public:
    explicit PushServer(int mib) : mib_(mib) {
        fd_ = bench::ListenLoopback(1, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~PushServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    void serve() {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0)
            return;
        if (!bench::ReadRequestHead(c)) {
            ::close(c);
            return;
        }
        const std::uint64_t total = static_cast<std::uint64_t>(mib_) << 20;
        std::string out = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) +
                          "\r\nConnection: close\r\n\r\n";
        send(c, out);
        const std::string block(1 << 20, 'x');
        for (int m = 0; m < mib_; ++m)
            if (!send(c, block))
                break;
        ::close(c);
    }
    static bool send(int c, const std::string& bytes) { return bench::SendAll(c, bytes); }

    int mib_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

int runHeld(const std::string& self, int mib, int holdMs) {
    QTemporaryDir dir;
    PushServer server(mib);
    QProcess p;
    p.start(
        QString::fromStdString(self),
        {"--held-child",
         QString::fromStdString("http://127.0.0.1:" + std::to_string(server.port()) + "/held.bin"),
         dir.path(), QString::number(holdMs)});
    if (!p.waitForFinished(-1))
        return 2;
    const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).split(' ');
    if (f.size() != 3) {
        std::fprintf(stderr, "the engine's run failed\n");
        return 2;
    }
    const long peak = f[2].trimmed().toLong();
    const bool ok = f[0].toInt() == 1;
    const bool under = peak < 64 * 1024;
    std::printf(
        "held %d MiB for %d ms: %s in %.3f s, engine peak RSS %ld KiB (bound 65536 KiB)%s\n", mib,
        holdMs, ok ? "complete" : "FAILED", f[1].toDouble(), peak, under ? "" : "  OVER");
    return ok && under ? 0 : 1;
}

Result engineRun(const std::string& self, const std::string& url, const std::string& folder) {
    QProcess p;
    p.start(QString::fromStdString(self),
            {"--child", QString::fromStdString(url), QString::fromStdString(folder)});
    if (!p.waitForFinished(-1))
        return {};
    const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).split(' ');
    if (f.size() != 3)
        return {};
    return {f[0].toInt() == 1, f[1].toDouble(), f[2].trimmed().toLong()};
}

Result curlRun(const std::string& url, const std::string& out) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start("curl", {"-q", "-s", "--noproxy", "*", "-o", QString::fromStdString(out),
                     QString::fromStdString(url)});
    if (!p.waitForFinished(-1))
        return {};
    return {p.exitCode() == 0, static_cast<double>(t.nsecsElapsed()) / 1e9, 0};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--child")
        return runChild(argv[2], argv[3]);
    if (argc == 5 && std::string(argv[1]) == "--held-child")
        return runHeldChild(argv[2], argv[3], std::atoi(argv[4]));
    if (argc >= 2 && std::string(argv[1]) == "--held") {
        int mib = 200;
        int holdMs = 3000;
        for (int i = 2; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--hold-ms" && i + 1 < argc)
                holdMs = std::atoi(argv[++i]);
            else
                mib = std::atoi(a.c_str());
        }
        return runHeld(QCoreApplication::applicationFilePath().toStdString(), mib, holdMs);
    }

    std::vector<int> sizes;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            sizes.push_back(std::atoi(a.c_str()));
    }
    if (sizes.empty())
        sizes = {256, 1024};

    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    const std::string www = base + "/www";
    const std::string engineOut = base + "/engine";
    const std::string curlOut = base + "/curl";
    QDir().mkpath(QString::fromStdString(www));
    QDir().mkpath(QString::fromStdString(engineOut));
    QDir().mkpath(QString::fromStdString(curlOut));
    Nginx nginx;
    if (!nginx.start(base, www)) {
        std::fprintf(stderr, "nginx did not start\n");
        return 2;
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    std::printf("%6s %6s %10s %10s %10s %10s %7s %7s %14s\n", "MiB", "runs", "engine s", "median s",
                "curl s", "median s", "ratio", "median", "engine peak RSS");
    int status = 0;
    for (const int mib : sizes) {
        const std::string name = "file" + std::to_string(mib) + ".bin";
        if (!makeFile(www + "/" + name, mib)) {
            std::fprintf(stderr, "cannot write the %d MiB file\n", mib);
            return 2;
        }
        std::vector<double> engineTimes;
        std::vector<double> curlTimes;
        long peak = 0;
        // Each run starts without the file it writes and without dirty pages
        // of an earlier run, so that neither pays for the other's write-back.
        auto fresh = [&](const std::string& path) {
            QFile::remove(QString::fromStdString(path));
            ::sync();
        };
        for (int r = 0; r < runs; ++r) {
            fresh(curlOut + "/" + name);
            const Result c = curlRun(nginx.url(name), curlOut + "/" + name);
            fresh(engineOut + "/" + name);
            const Result e = engineRun(self, nginx.url(name), engineOut);
            if (!c.ok || !e.ok) {
                std::fprintf(stderr, "run %d failed (engine %d, curl %d)\n", r, e.ok, c.ok);
                status = 1;
                continue;
            }
            curlTimes.push_back(c.seconds);
            engineTimes.push_back(e.seconds);
            peak = std::max(peak, e.peakRssKiB);
        }
        if (engineTimes.empty())
            continue;
        const bool same = sameFiles(www + "/" + name, engineOut + "/" + name) &&
                          sameFiles(www + "/" + name, curlOut + "/" + name);
        std::sort(engineTimes.begin(), engineTimes.end());
        std::sort(curlTimes.begin(), curlTimes.end());
        const double bestE = engineTimes.front();
        const double bestC = curlTimes.front();
        const double medE = engineTimes[engineTimes.size() / 2];
        const double medC = curlTimes[curlTimes.size() / 2];
        // The ratio is the engine's throughput over curl's: curl's time over
        // the engine's, of the best runs and of the median runs.
        std::printf("%6d %6zu %10.3f %10.3f %10.3f %10.3f %7.3f %7.3f %10ld KiB%s\n", mib,
                    engineTimes.size(), bestE, medE, bestC, medC, bestC / bestE, medC / medE, peak,
                    same ? "" : "  FILES DIFFER");
        std::fflush(stdout);
        if (!same)
            status = 1;
        QFile::remove(QString::fromStdString(www + "/" + name));
        QFile::remove(QString::fromStdString(engineOut + "/" + name));
        QFile::remove(QString::fromStdString(curlOut + "/" + name));
    }
    nginx.stop();
    return status;
}
