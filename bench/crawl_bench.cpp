// The URL extractor's crawl over a site of many linked pages, beside
// wget --spider -r on the same site, alternating in one run. nginx on
// 127.0.0.1, started by this program in a temporary folder, serves the site
// (tests/support/CrawlSite.h: a start page linking to every page, each page
// with a navigation, links to later pages, a picture, a file and a query).
// Run by hand; needs nginx and wget. The extractor window and its progress
// sheet run offscreen.
//
//   crawl_bench [--pages N] [--rounds R]     default: 2000 pages, 5 rounds
//
// Prints per round and as medians: the wall time, the CPU time of this
// process (every thread: the window's and Qt's) per page fetched, the
// paints of the progress sheet per second (and of its bars, and of all its
// widgets), and the links listed; for wget its wall time and CPU time
// per page. Then the machine's load average.
#include "app/ui/ExtractorWindowAdapter.h"
#include "base/myglobal.h"
#include "extract/ExtractionStart.h"
#include "extract/LinkStore.h"
#include "extract/ui/MainWindow.h"
#include "extract/ui/waitwindow.h"
#include "runtime/ui/Window.h"
#include "settings/prefa.h"
#include "support/CrawlSite.h"
#include "support/NginxServer.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double cpuOf(int who) {
    rusage u{};
    getrusage(who, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

template <typename P> bool spin(P done, int limitMs) {
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(20);
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// The paints of the progress sheet's widgets while a crawl runs.
class SheetPaints : public QObject {
public:
    SheetPaints() { QCoreApplication::instance()->installEventFilter(this); }
    ~SheetPaints() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Paints of the sheet as a whole (its content, painted in every pass
    // that paints any of it), of its two bars, and of all its widgets.
    long passes = 0;
    long bars = 0;
    long all = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || !object->isWidgetType())
            return false;
        MainWindow* window = MainWindow::IfOpen();
        waitwindow* sheet = window ? window->WaitIfOpen() : nullptr;
        if (!sheet)
            return false;
        auto* widget = static_cast<QWidget*>(object);
        QWidget* content = sheet->content();
        if (widget != content && !content->isAncestorOf(widget))
            return false;
        ++all;
        if (widget == content)
            ++passes;
        if (qobject_cast<QProgressBar*>(widget))
            ++bars;
        return false;
    }
};

struct Round {
    double wall = 0;
    double cpuPerPage = 0;
    double passesPerSecond = 0;
    double barPaintsPerSecond = 0;
    double paintsPerSecond = 0;
    std::size_t links = 0;
};

Round crawl(const bm::test::NginxServer& nginx, int pages) {
    URLALL::Links().Initialize();
    myglobal::g_stop = myglobal::g_webget = false;
    if (MainWindow* w = MainWindow::IfOpen())
        w->ListBox1().DeleteAllRows();
    SheetPaints paints;
    Round r;
    const double cpu = cpuOf(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    if (!myglobal::MG_Extractor(nginx.url("/index.html"))) {
        std::fprintf(stderr, "the crawl did not start\n");
        return r;
    }
    MainWindow* w = MainWindow::IfOpen();
    spin([&] { return w && !myglobal::g_stop && w->ListCount() > 0 && !w->WaitIfOpen(); },
         10 * 60 * 1000);
    r.wall = static_cast<double>(t.nsecsElapsed()) / 1e9;
    r.cpuPerPage = (cpuOf(RUSAGE_SELF) - cpu) / (pages + 1) * 1000;
    r.passesPerSecond = static_cast<double>(paints.passes) / r.wall;
    r.barPaintsPerSecond = static_cast<double>(paints.bars) / r.wall;
    r.paintsPerSecond = static_cast<double>(paints.all) / r.wall;
    r.links = w ? static_cast<std::size_t>(w->ListCount()) : 0;
    return r;
}

Round spider(const bm::test::NginxServer& nginx, int pages, const std::string& folder) {
    Round r;
    const std::string command = "cd '" + folder +
                                "' && wget --spider -r -l 1 -nd -q -e robots=off '" +
                                nginx.url("/index.html") + "' >/dev/null 2>&1";
    const double cpu = cpuOf(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    const int code = std::system(command.c_str());
    r.wall = static_cast<double>(t.nsecsElapsed()) / 1e9;
    r.cpuPerPage = (cpuOf(RUSAGE_CHILDREN) - cpu) / (pages + 1) * 1000;
    (void)code; // wget ends with 8 for the site's missing pictures and files
    return r;
}

double median(std::vector<Round> rounds, double Round::*field) {
    std::sort(rounds.begin(), rounds.end(),
              [&](const Round& a, const Round& b) { return a.*field < b.*field; });
    return rounds.empty() ? 0 : rounds[rounds.size() / 2].*field;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir work;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", work.path().toUtf8());
    QApplication app(argc, argv);
    int pages = 2000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--pages")
            pages = std::max(1, std::atoi(argv[++i]));
        else if (a == "--rounds")
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    bm::test::NginxServer nginx;
    if (!nginx.ok()) {
        std::fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
        return 1;
    }
    bm::test::WriteCrawlSite(nginx.root(), pages);
    const std::string spiderFolder = work.path().toStdString() + "/spider";
    QDir().mkpath(QString::fromStdString(spiderFolder));

    prefa pref;
    myglobal::Pref = &pref;
    pref.URLListSave = 0;
    pref.Tuika = 0;
    pref.Chofuku = 1;
    pref.ExRetry = 0;
    pref.ExTimeOut = 30;
    pref.SameHostCheck = 1;
    pref.HTTPlink = 0;
    pref.Kaisou = 0;
    pref.LinkChosa = 1;
    const rt::FolderItem listFile = rt::FolderItem(work.path().toStdString()).Child("URLlist.txt");
    MainWindow::ListFileLocation = [&] {
        return listFile;
    };
    app::ExtractorWindowAdapter adapter;

    std::printf("crawl of %d pages (the start page and every page it links to), %d rounds\n", pages,
                rounds);
    std::vector<Round> ours, theirs;
    for (int i = 0; i < rounds; ++i) {
        const Round a = crawl(nginx, pages);
        const Round b = spider(nginx, pages, spiderFolder);
        std::printf("  round %d: extractor %.2f s, %.3f ms CPU per page, %.1f sheet paints/s "
                    "(%.1f of its bars, %.1f of its widgets), %zu links; wget --spider %.2f s, "
                    "%.3f ms CPU per page\n",
                    i + 1, a.wall, a.cpuPerPage, a.passesPerSecond, a.barPaintsPerSecond,
                    a.paintsPerSecond, a.links, b.wall, b.cpuPerPage);
        std::fflush(stdout);
        ours.push_back(a);
        theirs.push_back(b);
    }
    std::printf("median: extractor %.2f s, %.3f ms CPU per page (goal <= 1.2), %.1f paints of "
                "the sheet per second (goal <= about 20; %.1f of its two bars, %.1f of all its "
                "widgets), %zu links\n",
                median(ours, &Round::wall), median(ours, &Round::cpuPerPage),
                median(ours, &Round::passesPerSecond), median(ours, &Round::barPaintsPerSecond),
                median(ours, &Round::paintsPerSecond), ours.back().links);
    std::printf("        wget --spider -r -l 1: %.2f s, %.3f ms CPU per page\n",
                median(theirs, &Round::wall), median(theirs, &Round::cpuPerPage));
    std::ifstream load("/proc/loadavg");
    std::string line;
    std::getline(load, line);
    std::printf("load average: %s\n", line.c_str());
    while (rt::WindowCount() > 0)
        rt::WindowAt(0)->Close();
    spin([] { return false; }, 100);
    MainWindow::ListFileLocation = nullptr;
    myglobal::Pref = nullptr;
    return 0;
}
