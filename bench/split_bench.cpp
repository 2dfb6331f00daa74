// The single-download window's five-segment download, join included, beside
// aria2c -x5 -s5, both fetching the same file from an nginx on 127.0.0.1 that
// this program starts in a temporary folder (the file is made there at run
// time and removed afterwards). Run by hand; needs nginx and aria2c.
//
//   split_bench [size in MiB] [--runs N]        default: 1024 MiB, 1 run
//
// Prints per run the wall time of the window (from the start button to the
// joined file in its folder) and of aria2c, and checks both files against
// the served one.
#include "BenchSupport.h"
#include "ServedFile.h"
#include "base/myglobal.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindow.h"
#include "support/NginxServer.h"
#include "support/TestFiles.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

double runWindow(const std::string& url, const std::string& folder) {
    DownloadWindow* w = DownloadWindow::New();
    QElapsedTimer t;
    t.start();
    w->MP_ReadDownloadList(url, "", false);
    w->PushButton1().Push();
    const bool done = bench::spin(
        [&] { return !w->p_DownloadStartCheck && w->StaticText4().Text() == "ダウンロード完了"; },
        30 * 60 * 1000);
    const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    if (!done)
        std::fprintf(stderr, "window: no end, status %s\n", w->StaticText4().Text().c_str());
    w->Close();
    bench::spin([] { return false; }, 100);
    (void)folder;
    return done ? seconds : -1;
}

double runAria2(const std::string& url, const std::string& folder) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start("aria2c", {"-x5", "-s5", "--allow-overwrite=true", "--console-log-level=warn",
                       "--summary-interval=0", "-d", QString::fromStdString(folder), "-o",
                       "big.bin", QString::fromStdString(url)});
    if (!p.waitForFinished(30 * 60 * 1000) || p.exitCode() != 0) {
        std::fprintf(stderr, "aria2c failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::size_t mib = 1024;
    int runs = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            mib = static_cast<std::size_t>(std::atoll(a.c_str()));
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("HOME", home.path().toUtf8());

    bm::test::NginxServer nginx;
    if (!bench::serveBigFile(nginx, mib << 20))
        return 1;
    const std::string served = nginx.root() + "/big.bin";
    const std::string url = nginx.url("/big.bin");
    const std::string ours = home.path().toStdString() + "/ours";
    const std::string theirs = home.path().toStdString() + "/aria2";

    prefa pref;
    pref.DLFolder = ours;
    pref.Retry = 5;
    pref.ReTryTimerTicks = 1000;
    pref.TimeOut = 30;
    pref.DownloadBufferSize = 1024;
    myglobal::Pref = &pref;

    std::printf("%zu MiB from nginx on 127.0.0.1, %d run(s)\n", mib, runs);
    std::printf("%-6s %14s %14s\n", "run", "window (s)", "aria2c (s)");
    int failures = 0;
    for (int r = 1; r <= runs; ++r) {
        std::filesystem::remove_all(ours);
        std::filesystem::remove_all(theirs);
        std::filesystem::create_directories(ours);
        std::filesystem::create_directories(theirs);
        const double a = runAria2(url, theirs);
        const double w = runWindow(url, ours);
        const bool okA = bm::test::firstDifference(served, theirs + "/big.bin") == -1;
        const bool okW = bm::test::firstDifference(served, ours + "/big.bin") == -1;
        std::printf("%-6d %14.2f %14.2f%s%s\n", r, w, a, okW ? "" : "  window file differs",
                    okA ? "" : "  aria2c file differs");
        std::fflush(stdout);
        failures += !okA || !okW || w < 0 || a < 0;
    }
    std::filesystem::remove_all(ours);
    std::filesystem::remove_all(theirs);
    myglobal::Pref = nullptr;
    return failures == 0 ? 0 : 1;
}
