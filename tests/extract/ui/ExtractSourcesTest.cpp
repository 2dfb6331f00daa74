// The extractor's sources offscreen: the source button's menu, a list crawl
// over listed URLs against a local server, browser rows with answers given
// by the test, and the one-touch extraction.
#include "extract/ui/MainWindow.h"

#include "app/ui/ExtractorWindowAdapter.h"
#include "base/myglobal.h"
#include "extract/LinkStore.h"
#include "extract/ui/ExtractorWindowTest.h"
#include "extract/ui/URLwindow.h"
#include "runtime/ui/TestDialogs.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using bm::test::spinUntil;
using extract_test::page;
using extract_test::silentPage;

// Fixture for the tests of where URLs come from. The tests fill urls and sources by browser index
// as the browsers' answers, and read asked for what was asked of them; targets() shows what
// reached the local server.
class ExtractSourcesTest : public extract_test::ExtractorWindowTest {
protected:
    // The request targets the server has seen, in order.
    static std::vector<std::string> targets() {
        // A request starts with a line such as "GET /A HTTP/1.1": the first space is at 3, the
        // second at 6, so substr(4, 2) gives "/A".
        std::vector<std::string> out;
        for (const std::string& r : server_->requests()) {
            const std::size_t a = r.find(' ');
            const std::size_t b = r.find(' ', a + 1);
            out.push_back(r.substr(a + 1, b - a - 1));
        }
        return out;
    }
};

TEST_F(ExtractSourcesTest, SourceMenuRows) {
    MainWindow& w = MainWindow::Instance();
    rt::BevelButton& b = w.BevelButton3();
    ASSERT_EQ(b.RowCount(), 14);
    EXPECT_EQ(b.Row(0), "Webから抽出...");
    EXPECT_EQ(b.Row(4), "-");
    EXPECT_EQ(b.Row(12), "Netscape Communicatorから抽出");
    // Tried before row 0, since the dialog that row 0 opens would hide whether the separator
    // opened one.
    w.MP_SourceChoice(4);
    EXPECT_EQ(URLwindow::IfOpen(), nullptr) << "the separator does nothing";
    w.MP_SourceChoice(0);
    ASSERT_NE(URLwindow::IfOpen(), nullptr);
    EXPECT_EQ(URLwindow::IfOpen()->AttachedTo(), &w);
}

// Three listed pages crawled in list order; the stop during the first goes
// on with the second, and the list at the end holds what the others gave.
TEST_F(ExtractSourcesTest, ListCrawlOfThreeURLsInOrderAbortOnTheFirstGoesOn) {
    server_->setRoute("/A", silentPage());
    server_->setRoute("/B", page("<a href=\"/B1\">b</a>"));
    server_->setRoute("/C", page("<a href=\"/C1\">c</a>"));
    MainWindow& w = MainWindow::Instance();
    // Five rows, of which only the three http ones are to be crawled; the https and mailto rows
    // between them must be skipped without breaking the order.
    for (const std::string& row :
         std::vector<std::string>{base() + "/A", "https://127.0.0.1/not-queued", base() + "/B",
                                  "mailto:x@y", base() + "/C"})
        w.ListBox1().AddRow(row);

    w.MP_SourceChoice(3);
    // Once the first request is in, /A has left the queue, so p_URLListLink holds only /B and /C.
    // The stop pressed below then falls within the first page's crawl.
    ASSERT_TRUE(spinUntil([&] { return server_->requests().size() == 1; }));
    EXPECT_TRUE(w.p_URLListAllLinkStartCheck);
    EXPECT_EQ(w.p_URLListLink, (std::vector<std::string>{base() + "/B", base() + "/C"}));
    ASSERT_NE(w.WaitIfOpen(), nullptr);
    w.WaitIfOpen()->PushButton1().Push();

    // The end of the whole list, not of one page: the list's own flag must be down as well as the
    // run and web flags, and rows must have arrived.
    ASSERT_TRUE(spinUntil(
        [&] {
            return !myglobal::g_stop && !w.p_URLListAllLinkStartCheck && !myglobal::g_webget &&
                   w.ListCount() > 0;
        },
        20000))
        << targets().size() << " requests\n"
        << myglobal::g_ErrorLog;
    EXPECT_EQ(targets(), (std::vector<std::string>{"/A", "/B", "/C"}));
    // Sorted, so that only the set of links counts. The stopped /A adds no row, and URLsave keeps
    // the last address crawled, /C.
    std::vector<std::string> rows = w.Rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{base() + "/B1", base() + "/C1"}));
    EXPECT_EQ(pref->URLsave, base() + "/C");
    EXPECT_TRUE(w.p_URLListLink.empty());
    EXPECT_FALSE(w.crawler().AnySocketInUse());
}

TEST_F(ExtractSourcesTest, ListCrawlRowsThatQueueNothing) {
    MainWindow& w = MainWindow::Instance();
    w.MP_SourceChoice(2);
    EXPECT_FALSE(myglobal::g_stop) << "an empty list changes nothing";
    // Rows are present this time, but https ones, which the list crawl does not queue; it must
    // then end without leaving its flag up or sending a request.
    w.ListBox1().AddRow("https://127.0.0.1/a");
    w.ListBox1().AddRow("https://127.0.0.1/b");
    w.MP_SourceChoice(3);
    EXPECT_TRUE(w.p_URLListLink.empty());
    EXPECT_FALSE(w.p_URLListAllLinkStartCheck);
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(ExtractSourcesTest, BrowserRowsFillTheDialog) {
    MainWindow& w = MainWindow::Instance();
    struct Row {
        int menuRow;
        std::string field;
    };
    // All nine browsers give the same two addresses, so a difference in the field can only come
    // from the menu row chosen.
    for (int b = 0; b <= 8; ++b)
        urls[b] = "http://a/,http://b/";
    // Rows 5 and 13 take the first address, row 9 the second, and row 7 the whole answer with its
    // comma.
    const Row rows[] = {
        {5, "http://a/"}, {9, "http://b/"}, {7, "http://a/,http://b/"}, {13, "http://a/"}};
    for (const Row& r : rows) {
        w.MP_SourceChoice(r.menuRow);
        URLwindow* d = URLwindow::IfOpen();
        ASSERT_NE(d, nullptr) << r.menuRow;
        EXPECT_EQ(d->EditField1().Text(), r.field) << r.menuRow;
        EXPECT_EQ(d->EditField1().SelText(), r.field) << "selected";
        d->Close();
        // The condition never holds, so this just runs the event loop briefly, letting the closed
        // dialog go before the next row looks for one.
        spinUntil([] { return false; }, 10);
    }
    urls[6] = ",http://b/";
    w.MP_SourceChoice(11);
    EXPECT_EQ(URLwindow::IfOpen(), nullptr) << "Opera's empty first field opens nothing";
    // With no answers left, row 5, which opened the dialog above, opens nothing.
    urls.clear();
    w.MP_SourceChoice(5);
    EXPECT_EQ(URLwindow::IfOpen(), nullptr);
}

TEST_F(ExtractSourcesTest, OneTouchFromASafariPageSourceSendsNoRequestForIt) {
    pref->DefaultBrowser = 0;
    // One absolute link and one relative to the root: "/rel" becomes base() + "/rel" only if the
    // address in urls[0] is taken as the page's own.
    sources[0] = "<a href=\"" + base() + "/X\">x</a><a href=\"/rel\">r</a>";
    urls[0] = base() + "/front";
    MainWindow& w = MainWindow::Instance();
    w.EditField1().SetText("old text");
    w.BevelButton10_Action();
    // Each entry is the browser's index with "s" for its source or "u" for its address.
    EXPECT_EQ(asked, (std::vector<std::string>{"0s", "0u"})) << "the source first";
    ASSERT_TRUE(spinUntil([&] { return !myglobal::g_stop && w.ListCount() == 2; }, 20000))
        << w.ListCount() << "\n"
        << myglobal::g_ErrorLog;
    std::vector<std::string> rows = w.Rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{base() + "/X", base() + "/rel"}));
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_EQ(pref->URLsave, base() + "/front");
    EXPECT_FALSE(w.crawler().AnySocketInUse());
}

// The cases share one window and run in order, so each sets the preferences and answers it depends
// on. URLsave is preset to a marker where a case must show whether it was changed.
TEST_F(ExtractSourcesTest, OneTouchOutcomesByBrowser) {
    server_->setRoute("/B", page("<a href=\"/B1\">b</a>"));
    MainWindow& w = MainWindow::Instance();

    // Firefox: the trimmed address with its "h" put back.
    pref->DefaultBrowser = 8;
    urls[8] = "  ttp://127.0.0.1:" + std::to_string(server_->port()) + "/B ";
    w.MP_OneTouch();
    ASSERT_TRUE(spinUntil([&] { return !myglobal::g_stop && w.ListCount() == 1; }, 20000))
        << myglobal::g_ErrorLog;
    // With no source given for this browser, the page is fetched from the server, unlike the
    // Safari case above.
    EXPECT_EQ(targets(), (std::vector<std::string>{"/B"}));
    EXPECT_EQ(pref->URLsave, base() + "/B");

    // Safari without source or address: the dialog by itself, empty.
    pref->DefaultBrowser = 0;
    pref->URLsave = "http://earlier/";
    w.MP_OneTouch();
    URLwindow* d = URLwindow::IfOpen();
    ASSERT_NE(d, nullptr);
    // Standing alone, whereas the dialog opened from the source menu is attached to the extractor
    // window.
    EXPECT_EQ(d->AttachedTo(), nullptr);
    EXPECT_EQ(d->EditField1().Text(), "");
    EXPECT_EQ(pref->URLsave, "");
    EXPECT_FALSE(myglobal::g_webget) << "no crawl, no web flag left behind";
    d->Close();

    // Internet Explorer with an https address: nothing starts.
    pref->DefaultBrowser = 1;
    pref->URLsave = "http://earlier/";
    urls[1] = "https://secure/";
    w.MP_OneTouch();
    // The marker survives here, while the Safari case without an address emptied it.
    EXPECT_EQ(pref->URLsave, "http://earlier/");
    EXPECT_FALSE(myglobal::g_stop);

    // A browser index outside the nine: only the reset.
    pref->DefaultBrowser = 9;
    // The earlier cases have left entries here; cleared, it shows that this index asks no browser
    // at all.
    asked.clear();
    w.EditField1().SetText("text");
    w.MP_OneTouch();
    EXPECT_EQ(w.EditField1().Text(), "");
    EXPECT_TRUE(asked.empty());

    // Refused while an extraction runs: nothing is reset under it.
    myglobal::g_stop = true;
    // The flag raised by hand stands in for a run, so the text must survive, where the case before
    // had it emptied.
    w.EditField1().SetText("running");
    w.MP_OneTouch();
    EXPECT_EQ(w.EditField1().Text(), "running");
    // No real run exists to lower the flag, so the test does it before the fixture closes down.
    myglobal::g_stop = false;
}

} // namespace
