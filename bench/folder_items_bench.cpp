// What one more download costs in a folder that already holds many: small
// files, each of its own name ("f0001.bin" and on), fetched one after another
// by the single-stream engine into one folder, the way a long list of a
// site's files is saved. The work of an item (its same-name choice, the
// notes of its file, the clean-up of its left-overs) must look only at the
// names the item can own, so the processor time of an item stays the same
// however many files the folder holds.
//
//   folder_items_bench [items] [--forget-notes]        default: 5000
//
// --forget-notes drops each finished file's notes from the store once it is
// counted, so that on exFAT the folder's part of the cost is seen apart from
// the store's (whose size would otherwise grow with the files).
//
// Runs on an ext4 (or whatever the temporary folder is) folder, then on an
// exFAT image mounted through FUSE when one can be made (root, mkfs.exfat,
// exfat-fuse), where the notes live in the program's store. Prints, per
// folder, the processor time of the event loop's thread per item, averaged
// over the items up to the 100th, the 1,000th and the last (each over the
// 50 items before it), and the ratio of the last to the first: it should
// stay within 2.
#include "BenchSupport.h"
#include "LoopbackServer.h"
#include "base/myglobal.h"
#include "net/DownloadSocket.h"
#include "net/FileNotes.h"
#include "runtime/FolderItem.h"
#include "settings/prefa.h"
#include "support/FatImage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBodySize = 2048;

// A server thread on 127.0.0.1 that answers every request with a small body,
// one request per connection. Its work is on a thread of its own, so it is
// not counted in the event loop's time.
class SmallFileServer {
public:
    SmallFileServer() {
        fd_ = bench::ListenLoopback(64, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~SmallFileServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    void serve() {
        const std::string body(kBodySize, 'x');
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " +
                                   std::to_string(body.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body;
        while (!stop_) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            if (bench::ReadRequestHead(c))
                bench::SendAll(c, answer);
            ::close(c);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One file fetched by the engine; false when it did not complete.
bool fetch(const std::string& url, const std::string& folder) {
    DownloadSocket sock;
    bool ended = false;
    bool complete = false;
    sock.DownloadComplete = [&](double, bool) {
        complete = true;
    };
    sock.DownloadError = [&](int code, const std::string&, const std::string&, const std::string&) {
        std::fprintf(stderr, "download error %d for %s\n", code, url.c_str());
        ended = true;
    };
    sock.Error = [&] {
        ended = true;
    };
    sock.MP_Initialize();
    sock.TimeOut = 30000;
    sock.SameFileName = 0;
    sock.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "");
    bench::spin([&] { return ended; }, std::numeric_limits<int>::max());
    return complete;
}

// Downloads `items` files into `folder`; prints the processor time per item
// near the 100th, the 1,000th and the last.
bool run(const char* label, const std::string& folder, int items, int port, bool forget) {
    std::vector<double> cost(static_cast<std::size_t>(items));
    char name[32];
    for (int i = 0; i < items; ++i) {
        std::snprintf(name, sizeof name, "f%04d.bin", i + 1);
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + name;
        const double before = threadCpuSeconds();
        if (!fetch(url, folder))
            return false;
        cost[static_cast<std::size_t>(i)] = threadCpuSeconds() - before;
        if (forget)
            FileNotes::Dropped(rt::FolderItem(folder + "/" + name));
    }
    // The mean over the 50 items up to the n-th.
    const auto near = [&](int n) {
        const int last = std::min(n, items);
        const int first = std::max(0, last - 50);
        double sum = 0;
        for (int i = first; i < last; ++i)
            sum += cost[static_cast<std::size_t>(i)];
        return sum / std::max(1, last - first) * 1000.0;
    };
    std::printf("%-6s", label);
    for (const int n : {100, 1000, items})
        if (n <= items)
            std::printf("  at %5d: %7.3f ms", n, near(n));
    std::printf("  last/first: %.2f\n", near(items) / near(100));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int items = 5000;
    bool forget = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--forget-notes")
            forget = true;
        else
            items = std::max(100, std::atoi(argv[i]));
    }
    prefa pref;
    myglobal::Pref = &pref;
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    // The notes' store of this run only, never the user's settings folder.
    FileNotes::SetStoreForTests(rt::FolderItem(base + "/FileNotes"));
    SmallFileServer server;
    std::printf("processor time of the event loop per item, %d files of %zu bytes into one "
                "folder\n",
                items, kBodySize);

    const std::string plain = base + "/plain";
    rt::FolderItem(plain).CreateAsFolder();
    if (!run("local", plain, items, server.port(), forget))
        return 1;

    bm::test::FatImage stick(base, 512);
    if (!stick.ok()) {
        std::printf("exFAT  skipped: %s\n", stick.why().c_str());
        return 0;
    }
    if (!run("exFAT", stick.mountPoint(), items, server.port(), forget))
        return 1;
    return 0;
}
