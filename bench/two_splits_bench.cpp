// Two single-download windows splitting two different files of one name into
// one folder, round after round, as a user hands "/a/f.bin" and "/b/f.bin"
// to two windows: both 1.5 MB with strong entity tags, each connection held
// to 300 KB/s by an nginx on 127.0.0.1 that this program starts, under the
// resuming policy. The second window starts at a moment drawn anew each
// round so that the first item's join, which frees the name's segment
// folder, comes among the steps of the second one's start (the look for its
// folder, each segment's entry into it): the moment is aimed from what the
// rounds before saw (when the first item's folder went, how long after its
// start the second item's folder came) and spread around that aim. Each
// round must end with both items "OK", the two files whole under "f.bin"
// and "f1.bin" and no segment folder left. Prints each failed round and the
// count. Run by hand; needs nginx.
//
//   two_splits_bench [--rounds N] [--curl] [--seed S]
//                    default: 200 rounds, the socket engine, seed 1
#include "BenchSupport.h"
#include "base/myglobal.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindow.h"
#include "support/NginxServer.h"
#include "support/TestFiles.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kSize = 1500000;
constexpr int kRate = 300000;

bool ended(DownloadWindow* w) {
    const std::string t = w->StaticText4().Text();
    return !w->p_DownloadStartCheck &&
           (t == "ダウンロード完了" || t.starts_with("ダウンロード終了"));
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 200;
    bool curl = false;
    unsigned seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--curl"))
            curl = true;
        else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
            seed = static_cast<unsigned>(std::atoi(argv[++i]));
    }
    QTemporaryDir tmp;
    const std::string home = tmp.path().toStdString();
    std::filesystem::create_directories(home + "/config");
    qputenv("HOME", QByteArray::fromStdString(home));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home + "/config"));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    bm::test::NginxOptions o;
    for (const char* at : {"/a/f.bin", "/b/f.bin"}) {
        bm::test::NginxLocation& l = o.at(at);
        l.file = std::string(at) == "/a/f.bin" ? "fa.bin" : "fb.bin";
        l.limitRate = kRate;
    }
    bm::test::NginxServer nginx(o);
    if (!nginx.ok()) {
        std::fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
        return 1;
    }
    bm::test::writeTestFile(nginx.root(), "fa.bin", kSize, 1);
    bm::test::writeTestFile(nginx.root(), "fb.bin", kSize, 2);
    const std::string a = bm::test::testBytes(kSize, 1);
    const std::string b = bm::test::testBytes(kSize, 2);

    prefa pref;
    pref.Retry = 2;
    pref.ReTryTimerTicks = 500;
    pref.TimeOut = 30;
    pref.DownloadInterval = 0;
    pref.bunkatuDL = 1;
    pref.SameFileName = 0;
    pref.SDLwindowListSave = 0;
    pref.ErrorLogCheck = 1;
    pref.Log_kiroku = 1;
    myglobal::Pref = &pref;

    std::mt19937 draw(seed);
    // The first item's join comes about 1.0 s after its start (five 300 KB
    // segments at 300 KB/s); the second item's folder about 20 ms after its
    // start. Aimed anew from each round, spread by +-15 ms.
    double joinedAfterMs = 1000, folderAfterMs = 20;
    std::uniform_int_distribution<int> spread(-15, 15);
    int failed = 0;
    for (int round = 1; round <= rounds; ++round) {
        const std::string folder = home + "/round" + std::to_string(round);
        std::filesystem::create_directories(folder);
        pref.DLFolder = folder;
        pref.DownloadRirekiFolder = folder + ".logs";
        std::filesystem::create_directories(pref.DownloadRirekiFolder);
        myglobal::g_ErrorLog.clear();
        DownloadWindow* first = DownloadWindow::New();
        DownloadWindow* second = DownloadWindow::New();
        for (DownloadWindow* w : {first, second})
            w->CheckBox2().SetValue(curl);
        first->MP_ReadDownloadList(nginx.url("/a/f.bin"), "", false);
        second->MP_ReadDownloadList(nginx.url("/b/f.bin"), "", false);
        const int delay =
            std::max(0, static_cast<int>(joinedAfterMs - folderAfterMs) + spread(draw));
        QElapsedTimer since;
        since.start();
        first->PushButton1().Push();
        QTimer::singleShot(delay, [second] { second->PushButton1().Push(); });
        bool started = false;
        QTimer::singleShot(delay + 1, [&] { started = true; });
        // When the first item's folder went, and the second's came.
        double firstFolderSeen = -1, firstFolderGone = -1, secondFolderSeen = -1;
        QTimer look;
        look.setInterval(1);
        QObject::connect(&look, &QTimer::timeout, [&] {
            const double now = static_cast<double>(since.nsecsElapsed()) / 1e6;
            const bool one = std::filesystem::exists(folder + "/~f.bin");
            const bool two = std::filesystem::exists(folder + "/~f1.bin");
            if (one && firstFolderSeen < 0)
                firstFolderSeen = now;
            if (!one && firstFolderSeen >= 0 && firstFolderGone < 0)
                firstFolderGone = now;
            if (two && secondFolderSeen < 0)
                secondFolderSeen = now - delay;
        });
        look.start();
        const bool done =
            bench::spin([&] { return started && ended(first) && ended(second); }, 120 * 1000);
        look.stop();
        if (firstFolderGone > 0)
            joinedAfterMs = firstFolderGone;
        if (secondFolderSeen > 0)
            folderAfterMs = secondFolderSeen;

        std::vector<std::string> problems;
        if (!done)
            problems.push_back("did not end");
        const std::string history = readAll(folder + ".logs/logs/backuplog.txt");
        std::size_t oks = 0;
        for (std::size_t at = history.find("\tOK\t"); at != std::string::npos;
             at = history.find("\tOK\t", at + 1))
            ++oks;
        if (oks != 2)
            problems.push_back("history: " + history);
        const std::string f = readAll(folder + "/f.bin");
        const std::string f1 = readAll(folder + "/f1.bin");
        if (!((f == a && f1 == b) || (f == b && f1 == a)))
            problems.push_back("the files are not the two whole");
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.is_directory())
                problems.push_back("left: " + e.path().filename().string());
        if (!problems.empty()) {
            ++failed;
            std::printf("round %d (second started after %d ms):\n", round, delay);
            for (const std::string& p : problems)
                std::printf("  %s\n", p.c_str());
            std::printf("  error log: %s\n", myglobal::g_ErrorLog.c_str());
        }
        for (DownloadWindow* w : {first, second})
            w->Close();
        bench::spin([] { return false; }, 50);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        std::filesystem::remove_all(folder + ".logs", ec);
        if (round % 20 == 0)
            std::printf("%d rounds, %d failed\n", round, failed);
        std::fflush(stdout);
    }
    std::printf("%s engine: %d of %d rounds failed\n", curl ? "curl" : "socket", failed, rounds);
    myglobal::Pref = nullptr;
    return failed == 0 ? 0 : 1;
}
