// The progress sheet of a crawl over a site of many pages, served by nginx as
// a site serves them: the sheet paints with the window's paints, never from
// inside the crawl's reports of each page, and the crawl still lists every
// link of every page; a sheet whose texts and bars change at every turn of
// the event loop paints at its pace, and shows the last change.
#include "extract/ExtractionStart.h"
#include "extract/ui/ExtractorWindowTest.h"
#include "extract/ui/waitwindow.h"
#include "runtime/Thread.h"
#include "support/CrawlSite.h"
#include "support/NginxServer.h"
#include "support/ui/SheetPaints.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <memory>
#include <set>

namespace {

using bm::test::SheetPaints;
using bm::test::spinUntil;

constexpr int kPages = 300;

class CrawlProgressTest : public extract_test::ExtractorWindowTest {
protected:
    static void SetUpTestSuite() {
        ExtractorWindowTest::SetUpTestSuite();
        nginx_ = new bm::test::NginxServer;
        if (nginx_->ok())
            bm::test::WriteCrawlSite(nginx_->root(), kPages);
    }
    static void TearDownTestSuite() {
        delete nginx_;
        nginx_ = nullptr;
        ExtractorWindowTest::TearDownTestSuite();
    }
    void SetUp() override {
        ExtractorWindowTest::SetUp();
        ASSERT_TRUE(nginx_->ok()) << nginx_->error();
    }
    static inline bm::test::NginxServer* nginx_ = nullptr;
};

// Every link a user finds on the site's pages, as the crawl lists them:
// each page, its picture, its file and its query (the entity read), the
// fragments cut off, the style sheet of every page's head.
std::vector<std::string> siteLinks(const std::string& base, int pages) {
    std::set<std::string> links{base + "/index.html", base + "/style.css"};
    for (int i = 0; i < pages; ++i) {
        links.insert(base + "/" + bm::test::CrawlPageName(i));
        links.insert(base + "/img/" + std::to_string(i) + ".jpg");
        links.insert(base + "/files/" + std::to_string(i) + ".zip");
        links.insert(base + "/search?q=" + std::to_string(i) + "&page=2");
    }
    return {links.begin(), links.end()};
}

TEST_F(CrawlProgressTest, TheSheetPaintsWithTheWindowNotInsideEachPagesReport) {
    // The start page and, one level down, every page it links to.
    pref->Kaisou = 0;
    pref->LinkChosa = 1;
    SheetPaints paints;
    ASSERT_TRUE(myglobal::MG_Extractor(nginx_->url("/index.html")));
    MainWindow* w = MainWindow::IfOpen();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(spinUntil(
        [&] { return !myglobal::g_stop && w->ListCount() > 0 && !w->WaitIfOpen(); }, 120000))
        << myglobal::g_ErrorLog;
    ASSERT_GE(nginx_->accessLog().size(), static_cast<std::size_t>(kPages + 1))
        << "the crawl fetched fewer pages than the site has";

    std::vector<std::string> rows = w->Rows();
    std::sort(rows.begin(), rows.end());
    const std::string base = nginx_->url("/").substr(0, nginx_->url("/").size() - 1);
    EXPECT_EQ(rows, siteLinks(base, kPages)) << "a link of the site is not listed";
    EXPECT_GT(paints.all, 0) << "the sheet was never on screen";
    EXPECT_EQ(paints.inReports, 0)
        << "the sheet painted inside the crawl's reports (" << paints.all << " paints in all)";
}

// What the sheet's bars and URL line showed when they last painted.
class Shown : public QObject {
public:
    explicit Shown(waitwindow& sheet)
        : bar1_(static_cast<QProgressBar*>(sheet.ProgressBar1().widget())),
          bar2_(static_cast<QProgressBar*>(sheet.ProgressBar2().widget())),
          url_(static_cast<QLabel*>(sheet.StaticText6().widget())) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~Shown() override { QCoreApplication::instance()->removeEventFilter(this); }

    int bar1 = -1;
    int bar2 = -1;
    QString url;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        if (object == bar1_)
            bar1 = bar1_->value();
        else if (object == bar2_)
            bar2 = bar2_->value();
        else if (object == url_)
            url = url_->text();
        return false;
    }

private:
    QProgressBar* bar1_;
    QProgressBar* bar2_;
    QLabel* url_;
};

// The pace held long through a test hook: while the sheet's texts and both
// bars change a hundred times with the event loop turning after each change,
// the sheet paints at most once (the change that finds the pace free); the
// pace ended, the paint it held comes by itself and shows the last change.
TEST_F(CrawlProgressTest, ASheetChangedAtEveryTurnPaintsAtItsPaceAndShowsTheLast) {
    struct Interval {
        int saved = waitwindow::PaintInterval;
        ~Interval() { waitwindow::PaintInterval = saved; }
    } restore;
    MainWindow& w = MainWindow::Instance();
    w.Show();
    waitwindow& sheet = w.Wait();
    SheetPaints paints;
    Shown shown(sheet);
    sheet.ShowWithin(w);
    ASSERT_TRUE(spinUntil([&] { return paints.passes > 0; })) << "the sheet never painted";
    waitwindow::PaintInterval = 24 * 60 * 60 * 1000;
    spinUntil([] { return false; }, 30);
    paints.passes = 0;
    // Both bars with a range, so that each new value is a change (a busy
    // bar shows none).
    sheet.ProgressBar1().SetMaximum(200);
    sheet.ProgressBar2().SetMaximum(100);
    for (int page = 1; page <= 100; ++page) {
        sheet.StaticText6().SetText("http://127.0.0.1/p" + std::to_string(page) + ".html");
        sheet.StaticText2().SetText(std::to_string(page * 4));
        sheet.ProgressBar1().SetValue(page * 2);
        sheet.ProgressBar2().SetValue(page);
        QCoreApplication::processEvents();
    }
    EXPECT_LE(paints.passes, 1) << "the sheet painted at the changes' pace, not its own";

    waitwindow::PaintInterval = 0;
    EXPECT_TRUE(spinUntil([&] {
        return shown.bar1 == 200 && shown.bar2 == 100 &&
               shown.url == QStringLiteral("http://127.0.0.1/p100.html");
    })) << "the last change never painted: the bars showed "
        << shown.bar1 << " and " << shown.bar2 << ", the URL line " << shown.url.toStdString();
}

} // namespace
