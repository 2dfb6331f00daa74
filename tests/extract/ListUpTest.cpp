/*
 * Runs the list-up functions over text and over stored links, and checks the rows, the progress
 * reports and the visibility of the list. The fixture's run has callbacks that copy what they are
 * given into members, which the tests then compare. Stopping goes through a run as well: a script
 * spy or a progress callback calls Stop() in mid-scan. The list-up functions fill a window, while
 * the page scan appends to a plain vector.
 */
#include "extract/ListUp.h"

#include "extract/ExtractRun.h"
#include "extract/ExtractorListFake.h"
#include "extract/LinkStore.h"
#include "extract/ListIntake.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using extract_test::ExtractorListFake;
using List = std::vector<std::string>;

// A run whose progress display is recorded.
class ListUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        run.Status = [this](const std::string& s) {
            statuses.push_back(s);
        };
        run.ProgressMaximum = [this](std::int64_t v) {
            maximum = v;
        };
        run.ProgressValue = [this](std::int64_t v) {
            values.push_back(v);
        };
        run.Counters = [this](std::int64_t h, std::int64_t s, std::int64_t f, std::int64_t m) {
            shown = {h, s, f, m};
        };
    }
    // The script is set globally and the spy captures this fixture, so leaving it in place would
    // let a later test call into a destroyed object.
    void TearDown() override { myglobal::SetMainExtractorScript(nullptr); }

    // The main extractor script as a spy that stops the run at the n-th URL.
    void StopAt(int n) {
        pref->ScriptMainExtractorCheck = 1;
        myglobal::SetMainExtractorScript(
            [this, n](const std::string& url, URLALL::ExtractRun* from) {
                EXPECT_EQ(from, &run);
                // The URL is still returned after Stop(), so the n-th one is listed as well:
                // StopAt(2) leaves two rows.
                if (++handed == n)
                    run.Stop();
                return url;
            });
    }

    bm::test::ScopedPref pref;
    ExtractorListFake window;
    URLALL::ExtractRun run;
    myglobal::ListUpCounters counters;
    std::vector<std::string> statuses;
    // Stays at -1 until a maximum is reported, so a scan that never began can be told from one
    // that reported 0.
    std::int64_t maximum = -1;
    std::vector<std::int64_t> values;
    std::vector<std::int64_t> shown;
    int handed = 0;
};

TEST_F(ListUpTest, HttpScanListsEveryURLInTextOrder) {
    const std::string text = "a http://h/1.jpg, (http://h/2);x\r\nHTTP://h/3 https://h/4 "
                             "\"http://h/5\"\xe3\x81\x82http://h/6";
    myglobal::mesog_URLlistup(text, window, run, counters);
    EXPECT_EQ(window.rows, (List{"http://h/1.jpg", "http://h/2);x", "http://h/5", "http://h/6"}));
    EXPECT_EQ(statuses, List{"HTTP 解析中"});
    EXPECT_EQ(maximum, 5);
    EXPECT_EQ(values, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(counters.http, 4);
    EXPECT_EQ(shown, (std::vector<std::int64_t>{4, 0, 0, 0}));
    // Shown first, hidden for the scan, shown again at its end.
    EXPECT_EQ(window.visibility, (std::vector<bool>{true, false, true}));
}

TEST_F(ListUpTest, TextWithoutURLsShowsTheListAndZero) {
    myglobal::mesog_URLlistup("no links here", window, run, counters);
    EXPECT_TRUE(window.rows.empty());
    EXPECT_EQ(shown, (std::vector<std::int64_t>{0, 0, 0, 0}));
    EXPECT_TRUE(window.visible);
}

TEST_F(ListUpTest, HttpSwitchOffShowsTheListAndListsNothing) {
    // HTTPlink works as an off switch: 1 disables the http scan. FTPlink is the opposite: 1
    // enables the FTP scan.
    pref->HTTPlink = 1;
    myglobal::mesog_URLlistup("http://h/a", window, run, counters);
    EXPECT_TRUE(window.rows.empty());
    EXPECT_EQ(window.visibility, std::vector<bool>{true});
    EXPECT_TRUE(statuses.empty());
}

TEST_F(ListUpTest, StoppedRunTouchesNothingButTheListsVisibility) {
    run.Stop();
    myglobal::mesog_URLlistup("http://h/a", window, run, counters);
    myglobal::mesog_ftplistup("ftp://h/a", window, run, counters);
    EXPECT_TRUE(window.rows.empty());
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(maximum, -1);
}

TEST_F(ListUpTest, StopDuringTheScanKeepsTheRowsAndLeavesTheListHidden) {
    StopAt(2);
    myglobal::mesog_URLlistup("http://h/1 http://h/2 http://h/3", window, run, counters);
    EXPECT_EQ(window.rows, (List{"http://h/1", "http://h/2"}));
    // The list is hidden while rows are added, and a stopped scan does not show it again.
    EXPECT_FALSE(window.visible);
}

// The scan reads the text in chunks; URLs across chunk boundaries come out
// whole.
TEST_F(ListUpTest, LongTextsAreScannedWhole) {
    std::string text;
    List expected;
    for (int i = 0; i < 2000; ++i) {
        // Tail lengths cycle from 0 to 36, so URLs start at irregular distances and chunk cuts
        // fall in different parts of them.
        const std::string url = "http://h/" + std::to_string(i) + "/" + std::string(i % 37, 'x');
        text += url + (i % 2 ? "\n" : " ");
        expected.push_back(url);
    }
    myglobal::mesog_URLlistup(text, window, run, counters);
    EXPECT_EQ(window.rows, expected);
}

TEST_F(ListUpTest, FtpScanWhileSwitchedOn) {
    const std::string text = "ftp://f/a.zip FTP://f/b http://h/c ftp://f/d";
    myglobal::mesog_ftplistup(text, window, run, counters);
    EXPECT_TRUE(window.rows.empty());
    EXPECT_TRUE(window.visibility.empty());

    pref->FTPlink = 1;
    // Stands for a count from an earlier scan; the FTP scan must keep it and show it beside its
    // own, hence {7, 0, 2, 0} below.
    counters.http = 7;
    myglobal::mesog_ftplistup(text, window, run, counters);
    EXPECT_EQ(window.rows, (List{"ftp://f/a.zip", "ftp://f/d"}));
    EXPECT_EQ(statuses, List{"FTP 解析中"});
    EXPECT_EQ(maximum, 3);
    EXPECT_EQ(shown, (std::vector<std::int64_t>{7, 0, 2, 0}));
    EXPECT_TRUE(window.visible);
}

class ExtractedLinksTest : public ListUpTest {
protected:
    void SetUp() override {
        // Needed explicitly, as this override replaces the base SetUp that connects the run's
        // callbacks.
        ListUpTest::SetUp();
        // The explicit length keeps the embedded zero bytes; from the bare literal the value would
        // end after "page".
        store.g_zenlink.SetValue("http://h/a", std::string("page\0\t\0c", 9));
        store.g_zenlink.SetValue("http://h/shared", "kept");
        store.g_SrcLink.SetValue("http://h/s.jpg", "srcpage");
        store.g_SrcLink.SetValue("http://h/shared", "from src");
        store.g_HttpsLink.SetValue("https://h/x", "httpspage");
        store.g_FTPlink.SetValue("ftp://h/f", "ignored");
        store.g_MailtoLink.SetValue("mailto:m@h", "ignored");
    }

    URLALL::LinkStore store;
};

TEST_F(ExtractedLinksTest, MergesIntoAllLinksAndListsEveryKey) {
    myglobal::mesog_urlkanitoridasi(store, window, run, counters);
    const List keys{"http://h/a",  "http://h/shared", "http://h/s.jpg",
                    "https://h/x", "ftp://h/f",       "mailto:m@h"};
    // The keys already in g_zenlink come first, then those of g_SrcLink, g_HttpsLink, g_FTPlink
    // and g_MailtoLink. The shared key appears once, at its first place.
    EXPECT_EQ(window.rows, keys);
    ASSERT_EQ(store.g_zenlink.Count(), 6);
    // On a duplicate key the value already in g_zenlink wins. New keys from g_SrcLink and
    // g_HttpsLink bring their values along, while FTP and mailto keys arrive with an empty one.
    EXPECT_EQ(store.g_zenlink.Value("http://h/shared"), "kept");
    EXPECT_EQ(store.g_zenlink.Value("http://h/s.jpg"), "srcpage");
    EXPECT_EQ(store.g_zenlink.Value("https://h/x"), "httpspage");
    EXPECT_EQ(store.g_zenlink.Value("ftp://h/f"), "");
    EXPECT_EQ(store.g_zenlink.Value("mailto:m@h"), "");
    EXPECT_EQ(store.g_SrcLink.Count() + store.g_HttpsLink.Count() + store.g_FTPlink.Count() +
                  store.g_MailtoLink.Count(),
              0);
    EXPECT_EQ(shown, (std::vector<std::int64_t>{3, 1, 1, 1}));
    EXPECT_EQ(maximum, 5);
    EXPECT_EQ(values.back(), 5);
    EXPECT_TRUE(window.visible);
}

TEST_F(ExtractedLinksTest, StopEndsTheListingButNotTheMerge) {
    StopAt(2);
    myglobal::mesog_urlkanitoridasi(store, window, run, counters);
    EXPECT_EQ(window.rows, (List{"http://h/a", "http://h/shared"}));
    // All six keys are present although only two rows were listed: the merge does not depend on
    // how far the listing gets.
    EXPECT_EQ(store.g_zenlink.Count(), 6);
    EXPECT_FALSE(window.visible);
}

// URLs in Japanese running text, as a person means them: a host in any
// script taken whole, the text that resumes after it or after the path left
// out, no sentence's final sign, no scheme without a host; through the
// extractor's list-up and a page's plain-text links alike.
TEST_F(ListUpTest, URLsInRunningTextAsAPersonMeansThem) {
    const std::string text = "サイトはhttp://日本語.jp/a.zipです。http:// と http://example.comから"
                             " (http://h/p). http://h/q,";
    const List want{"http://日本語.jp/a.zip", "http://example.com", "http://h/p", "http://h/q"};
    myglobal::mesog_URLlistup(text, window, run, counters);
    EXPECT_EQ(window.rows, want) << "list-up";
    List page;
    URLALL::MG_URLlistup(text, page, run);
    EXPECT_EQ(page, want) << "page";
}

class PagePlainTextTest : public ListUpTest {};

TEST_F(PagePlainTextTest, ListsHttpURLsOfAPage) {
    List list{"earlier"};
    const std::string page = "<p>HTTP://h/Up(x) http:no Http://h/b.html?q=http://i/#f "
                             "https://h/s ftp://h/f mailto:m 'http://h/q'.\xe3\x81\x82"
                             "http://h/a.</p>";
    URLALL::MG_URLlistup(page, list, run);
    EXPECT_EQ(list, (List{"earlier", "http://h/Up", "http://h/b.html?q=http://i/#f", "http://h/q",
                          "http://h/a"}));
    // "http:" not followed by "//" still counts towards the maximum.
    EXPECT_EQ(maximum, 7);
    EXPECT_EQ(values, (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST_F(PagePlainTextTest, SwitchOffOrStoppedRunChangesNothing) {
    List list;
    pref->HTTPlink = 1;
    URLALL::MG_URLlistup("http://h/a", list, run);
    // Switched on again so that only the stopped run can keep the second call from listing.
    pref->HTTPlink = 0;
    run.Stop();
    URLALL::MG_URLlistup("http://h/a", list, run);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(maximum, -1);
}

// Every call starts at the beginning of its own text, whatever an earlier
// call that was stopped half-way had reached.
TEST_F(PagePlainTextTest, EachCallScansItsWholeText) {
    List list;
    URLALL::ExtractRun stopping;
    stopping.ProgressValue = [&](std::int64_t v) {
        if (v == 2)
            stopping.Stop();
    };
    // The padding puts the first URL further in than the whole text of the next call is long, so a
    // position carried over would find nothing there. Stopping at progress 2 still lists the
    // second URL.
    URLALL::MG_URLlistup("xxxxxxxxxxxxxxxxxxxx http://h/1 http://h/2 http://h/3", list, stopping);
    URLALL::MG_URLlistup("http://h/next", list, run);
    EXPECT_EQ(list, (List{"http://h/1", "http://h/2", "http://h/next"}));
}

} // namespace
