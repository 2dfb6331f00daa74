#pragma once
// What the download benchmarks share: the event loop run until a condition,
// the served test file, the peak memory of a child, and one download with the
// engine alone.
#include "net/DownloadSocket.h"
#include "runtime/FolderItem.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// Runs the event loop until done() or limitMs pass. The loop sleeps
// between events (processEvents with a time limit would return at once when
// nothing is pending and spin the processor); a 20 ms tick wakes it for the
// checks.
template <typename P> bool spin(P done, int limitMs) {
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(20);
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// The peak resident memory of this process image (VmHWM): getrusage's
// maximum carries the parent's over exec.
inline long peakRssKiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

struct EngineRun {
    bool complete = false;
    int errorCode = 0;
    double seconds = 0;
};

// One file fetched by the single-stream engine into folder, replacing a file
// of the same name.
inline EngineRun engineDownload(const std::string& url, const std::string& folder) {
    DownloadSocket sock;
    EngineRun run;
    bool ended = false;
    sock.DownloadComplete = [&](double, bool) {
        run.complete = true;
    };
    sock.DownloadError = [&](int code, const std::string&, const std::string&, const std::string&) {
        run.errorCode = code;
        ended = true;
    };
    sock.Error = [&] {
        ended = true;
    };
    sock.MP_Initialize();
    sock.TimeOut = 60000;
    sock.SameFileName = 2;
    QElapsedTimer t;
    t.start();
    sock.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "");
    spin([&] { return ended; }, 30 * 60 * 1000);
    run.seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    return run;
}

// The machine's load averages over 1, 5 and 15 minutes, as the figures are
// printed beside them.
inline std::string LoadText() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// `path` as an empty folder: whatever it held is removed first.
inline std::string FreshFolder(const std::string& path) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// Runs a shell command, its output discarded; whether it succeeded.
inline bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A shell command's output, without its trailing line end and blanks.
inline std::string ShellOutput(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

} // namespace bench
