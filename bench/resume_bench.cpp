// What the overlap check costs a resume: each engine (the single-stream
// socket and curl) continues a file whose first half is on disk, from an
// nginx on 127.0.0.1 that sends at most --rate MiB/s, once with the file's
// notes vouching for its bytes (the item's own part, noted with the server's
// entity tag: the engine asks from the file's end) and once without them (it
// asks from 64 KiB before the end and compares those bytes before it
// appends). All must end with the server's file whole.
//
//   resume_bench [size in MiB] [--rate MiB/s] [--runs N]   default: 1024, 100, 3
//
// Prints per way the median time of the resume, and per engine the
// difference: in the socket engine the overlap adds no request, at most
// 64 KiB on the wire and as much read from the disk; the curl engine asks
// for those bytes in a request (and a curl run) of their own first, one
// round trip more.
#include "BenchSupport.h"
#include "LocalServing.h"
#include "net/BegunVersion.h"
#include "net/HeaderFields.h"
#include "net/OverlapProof.h"
#include "net/OwnFile.h"
#include "transfer/curlShell.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::freePort;
using bench::makeFile;
using bench::sameFiles;
using bench::waitForPort;

bool copyFront(const std::string& from, const std::string& to, std::uintmax_t bytes) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::vector<char> b(1 << 20);
    while (bytes > 0 && in) {
        const auto n = static_cast<std::streamsize>(std::min<std::uintmax_t>(bytes, b.size()));
        in.read(b.data(), n);
        out.write(b.data(), in.gcount());
        bytes -= static_cast<std::uintmax_t>(in.gcount());
    }
    return static_cast<bool>(out) && bytes == 0;
}

// The head nginx answers a HEAD of `path` with.
std::string headOf(int port, const std::string& path) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!s.waitForConnected(5000))
        return {};
    s.write(QByteArray::fromStdString("HEAD " + path +
                                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    QByteArray head;
    while (s.waitForReadyRead(5000))
        head += s.readAll();
    return head.toStdString();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int mib = 1024;
    int rate = 100;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rate" && i + 1 < argc)
            rate = std::atoi(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            mib = std::atoi(argv[i]);
    }
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/root";
    const std::string folder = dir.path().toStdString() + "/downloads";
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(folder);
    if (!makeFile(root + "/f.bin", mib)) {
        std::fprintf(stderr, "cannot write the served file\n");
        return 1;
    }
    const int port = freePort();
    const std::string d = dir.path().toStdString();
    {
        std::ofstream c(d + "/nginx.conf");
        if (getuid() == 0)
            c << "user root;\n";
        c << "daemon off;\nworker_processes 1;\npid " << d << "/nginx.pid;\n"
          << "error_log " << d << "/error.log;\n"
          << "events { worker_connections 64; }\n"
          << "http {\n  access_log off;\n  sendfile on;\n"
          << "  client_body_temp_path " << d << "/body;\n"
          << "  proxy_temp_path " << d << "/proxy;\n"
          << "  fastcgi_temp_path " << d << "/fastcgi;\n"
          << "  uwsgi_temp_path " << d << "/uwsgi;\n"
          << "  scgi_temp_path " << d << "/scgi;\n"
          << "  server { listen 127.0.0.1:" << port << "; root " << root << "; limit_rate " << rate
          << "m; }\n}\n";
    }
    QProcess nginx;
    nginx.start("/usr/sbin/nginx",
                {"-c", QString::fromStdString(d + "/nginx.conf"), "-p", QString::fromStdString(d)});
    if (!nginx.waitForStarted(5000) || !waitForPort(port, 10000)) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/f.bin";
    const std::string validator = HeaderFields::RangeValidator(headOf(port, "/f.bin"));
    const std::uintmax_t size = static_cast<std::uintmax_t>(mib) << 20;
    const std::string file = folder + "/f.bin";

    struct Way {
        const char* name;
        bool curl;
        bool proven;
        std::vector<double> seconds;
    } ways[] = {{"socket, notes vouch (from the end)", false, true, {}},
                {"socket, overlap checked", false, false, {}},
                {"curl, notes vouch (from the end)", true, true, {}},
                {"curl, overlap checked", true, false, {}}};
    int failures = 0;
    for (int r = 0; r < runs; ++r) {
        for (Way& w : ways) {
            std::filesystem::remove(file);
            if (!copyFront(root + "/f.bin", file, size / 2))
                return 1;
            const rt::FolderItem item(file);
            if (w.proven && !(OwnFile::Begin(item, OwnFile::KeyOf(url), "f.bin") &&
                              BegunVersion::Mark(item, validator))) {
                std::fprintf(stderr, "the notes cannot be kept here\n");
                return 1;
            }
            bool ended = false, complete = false;
            auto failed = [&](int code, const std::string&, const std::string&,
                              const std::string&) {
                std::fprintf(stderr, "download error %d\n", code);
                ended = true;
            };
            DownloadSocket sock;
            curlShell shell;
            QElapsedTimer t;
            if (w.curl) {
                shell.Completed = [&](const std::string&, bool, double, const rt::FolderItem&) {
                    complete = ended = true;
                };
                shell.DownloadError = failed;
                shell.MP_Initialize();
                shell.TimeOut = 60;
                shell.SameFileName = 0;
                t.start();
                shell.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "");
            } else {
                sock.DownloadComplete = [&](double, bool) {
                    complete = true;
                };
                sock.DownloadError = failed;
                sock.Error = [&] {
                    ended = true;
                };
                sock.MP_Initialize();
                sock.TimeOut = 60000;
                sock.SameFileName = 0;
                t.start();
                sock.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "");
            }
            bench::spin([&] { return ended; }, 30 * 60 * 1000);
            const double s = static_cast<double>(t.nsecsElapsed()) / 1e9;
            if (!complete || !sameFiles(file, root + "/f.bin")) {
                std::fprintf(stderr, "%s: the file is not the server's\n", w.name);
                ++failures;
                continue;
            }
            w.seconds.push_back(s);
        }
    }
    nginx.terminate();
    nginx.waitForFinished(5000);
    std::printf("resume of %d MiB with %d MiB on disk, served at %d MiB/s, %d runs\n", mib, mib / 2,
                rate, runs);
    for (const Way& w : ways)
        std::printf("  %-36s median %.3f s\n", w.name, median(w.seconds));
    for (const int engine : {0, 2}) {
        const double added = median(ways[engine + 1].seconds) - median(ways[engine].seconds);
        std::printf("  %s: the overlap adds %.3f s (%lld KiB more on the wire, %.3f s of them at "
                    "the rate)\n",
                    ways[engine].curl ? "curl" : "socket", added,
                    static_cast<long long>(OverlapProof::kBytes / 1024),
                    static_cast<double>(OverlapProof::kBytes) / (rate * 1048576.0));
    }
    return failures == 0 ? 0 : 1;
}
