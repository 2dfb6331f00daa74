/*
 * Runs the example scripts for real: each test copies them into the script folder of a
 * ScriptTestEnvironment, and load() has ScriptLoader read them into the lists of env.pref, from
 * which the tests then run them. Scripts that are chosen by name need their selection field in
 * env.pref set between load() and the call. The gallery tests add a local server with queued
 * answers and a TranslationChain, which hands back its result through a callback while the test
 * turns the event loop. Whatever the settings folder is to hold must be written before load().
 */
#include "ScriptTestEnvironment.h"
#include "TestPageFetcher.h"

#include "scripts/RbScriptExtractor.h"
#include "scripts/ScriptLoader.h"
#include "scripts/SimpleScriptRunners.h"
#include "scripts/TranslationChain.h"
#include "settings/prefa.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <QtCore/QDirIterator>
#include <gtest/gtest.h>

#include <optional>

namespace {

using scripts_test::ScriptTestEnvironment;

// The example scripts of tests/data/scripts, loaded as a user's Script folder
// (a copy, so that loading never writes into the source tree).
class ExampleScriptsTest : public ::testing::Test {
protected:
    // A fatal failure in here makes gtest skip the test's body, so no test runs on a half-copied
    // script folder.
    void SetUp() override {
        const QString from = QStringLiteral(BM_TEST_DATA_DIR "/scripts");
        const QString to = QString::fromStdString(env.ScriptFolder().Path().string());
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // What is left of the path keeps its leading slash and its subfolder: with `from` as
            // /d/scripts, the file /d/scripts/sub/a.txt goes to `to` plus /sub/a.txt.
            const QString target = to + file.mid(from.size());
            // QFile::copy creates no folders and fails where one is missing, so the target's
            // folder has to be there first.
            QDir().mkpath(QFileInfo(target).path());
            ASSERT_TRUE(QFile::copy(file, target)) << file.toStdString();
        }
    }
    // Not part of SetUp, so that a test can still put a settings file in place first, as
    // OptionsNameTheFiles does.
    void load() {
        rt::Dictionary options;
        ScriptLoader::MP_ScriptRead(env.ScriptFolder(), env.SettingsFolder(), options);
    }
    // A filter script as the URL extractor runs it: the URL in, the URL to
    // keep (or nothing) out.
    static std::string filter(const std::string& script, const std::string& url) {
        RbScriptExtractor host;
        host.p_URL = url;
        host.Source = script;
        host.Run();
        return host.p_OutS;
    }

    // gtest builds a new fixture object for each test, so each starts with an environment of its
    // own, built before SetUp asks it for its folder.
    ScriptTestEnvironment env;
};

// There is exactly one example of each kind, and the size checks hold to that: a second example
// script of a kind needs this test changed, and the tests that take front() would then depend on
// the order of loading.
TEST_F(ExampleScriptsTest, EveryKindLoadsWithItsName) {
    load();
    EXPECT_TRUE(ScriptTestEnvironment::ErrorMessages().empty());
    const std::pair<const std::vector<std::string>*, const char*> kinds[] = {
        {&env.pref->ScriptDLtouroku, "SkipThumbnails"},
        {&env.pref->ScriptReload, "ImagesOnly"},
        {&env.pref->ScriptDLFolder, "ByHostAndDate"},
        {&env.pref->ScriptReferer, "PageFolder"},
        {&env.pref->ScriptExtractor, "FirstThreePages"},
        {&env.pref->ScriptMainExtractor, "NoAdvertising"},
    };
    for (const auto& [list, name] : kinds) {
        // Fatal, since front() on an empty list is undefined.
        ASSERT_EQ(list->size(), 1u) << name;
        EXPECT_EQ(ScriptLoader::ScriptName(list->front()), name);
    }
    ASSERT_EQ(env.pref->ScriptURLTranslation.size(), 1u);
    // Slot 0 is the file name and the stage scripts follow from slot 1, so a filled slot 3 before
    // an empty slot 4 means a script of three stages.
    const auto& row = env.pref->ScriptURLTranslation[0];
    EXPECT_EQ(row[0], "Gallery.usc");
    EXPECT_NE(row[3], "");
    EXPECT_EQ(row[4], "");
}

// A kept URL must come back unchanged, a dropped one as the empty string. The reload script has to
// know an image by its extension even in capitals and with a query behind it, as in a.PNG?x=1.
TEST_F(ExampleScriptsTest, FilterScriptsKeepOrDrop) {
    load();
    const std::string& registration = env.pref->ScriptDLtouroku.front();
    EXPECT_EQ(filter(registration, "http://h/pics/a.jpg"), "http://h/pics/a.jpg");
    EXPECT_EQ(filter(registration, "http://h/thumbs/a.jpg"), "");
    EXPECT_EQ(filter(registration, "http://h/pics/a_s.png"), "");
    const std::string& reload = env.pref->ScriptReload.front();
    EXPECT_EQ(filter(reload, "http://h/a.PNG?x=1"), "http://h/a.PNG?x=1");
    EXPECT_EQ(filter(reload, "http://h/index.html"), "");
    EXPECT_TRUE(ScriptTestEnvironment::ErrorMessages().empty());
}

// The colon between host and port becomes an underscore in the folder name, and the date in it is
// a constant, so the result must not follow the day of the run. The referer script is loaded as
// "PageFolder" and asked for as "pagefolder": the case of its name does not matter.
TEST_F(ExampleScriptsTest, FolderAndRefererScripts) {
    load();
    EXPECT_EQ(myglobal::MG_ScriptDLFolder("http://127.0.0.1:8080/a/b.jpg", 0),
              "127.0.0.1_8080/20070305/");
    EXPECT_EQ(myglobal::MG_ScriptReferer("http://h/a/b.jpg", "pagefolder"), "http://h/a/");
}

// The script answers in one of two ways: for a numbered page it fills the list and returns
// nothing, for another URL it returns the URL and leaves the list empty. page07 gives page01 to
// page03, in the two digits of the original.
TEST_F(ExampleScriptsTest, ListAddReplacesNumberedPages) {
    load();
    env.pref->ScriptSelExtractor = "FirstThreePages";
    std::vector<std::string> list;
    EXPECT_EQ(myglobal::MG_ScriptExtractor("http://h/page07.html", list), "");
    EXPECT_EQ(list, (std::vector<std::string>{"http://h/page01.html", "http://h/page02.html",
                                              "http://h/page03.html"}));
    // With this set to 1 the numbers lose their padding: page1 instead of page01.
    env.pref->RenbanAddZero = 1;
    // Emptied so that front() can only come from the call below.
    list.clear();
    myglobal::MG_ScriptExtractor("http://h/page07.html", list);
    EXPECT_EQ(list.front(), "http://h/page1.html");
    list.clear();
    EXPECT_EQ(myglobal::MG_ScriptExtractor("http://h/other.html", list), "http://h/other.html");
    EXPECT_TRUE(list.empty());
}

// A kept URL may come back altered here: the fragment #top is cut off, while a URL in the banners
// folder gives the empty string.
TEST_F(ExampleScriptsTest, MainExtractorDropsAdvertising) {
    load();
    env.pref->ScriptSelMainExtractor = "NoAdvertising";
    env.pref->ScriptMainExtractorCheck = 1;
    EXPECT_EQ(myglobal::MP_ScriptMainExtractor("http://h/a.html#top"), "http://h/a.html");
    EXPECT_EQ(myglobal::MP_ScriptMainExtractor("http://h/banners/x.gif"), "");
}

// Builds a whole HTTP response. Each line in `headers` must bring its own CRLF, since the blank
// line that ends the header block is put right behind it; Content-Length counts the bytes of the
// body alone.
std::string page(const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// The fetcher and the cookie list are members, so they outlive the chain that translate() builds
// on them, and a test can look at the cookies and the server's requests afterwards.
class GalleryTest : public ExampleScriptsTest {
protected:
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
    // Both answers are queued before the chain starts, in the order in which the script asks for
    // them: the gallery page, then the picture list it links to. The result stays empty if the
    // chain does not finish in time, so callers check it before they look inside.
    std::optional<TranslationChain::Outcome> translate(const std::string& url) {
        server.enqueue(
            {"gallery page",
             {page("<p><a href=\"list/42\">pictures</a></p>", "Set-Cookie: sid=abc; path=/\r\n")}});
        server.enqueue(
            {"picture list",
             {page("<img src=\"/img/a.jpg\"><IMG SRC=\"x\"><img src=\"../img/b.png\">")}});
        TranslationChain chain(fetcher, cookies);
        std::optional<TranslationChain::Outcome> outcome;
        // Set before Start, because the chain may finish within that call, as it does for a URL
        // that no script claims.
        chain.Finished = [&](const TranslationChain::Outcome& o) {
            outcome = o;
        };
        chain.Start(url);
        bm::test::spinUntil([&] { return outcome.has_value(); }, 20000);
        return outcome;
    }

    bm::test::ScriptedServer server;
    scripts_test::TestPageFetcher fetcher;
    std::vector<std::string> cookies;
};

// Three stages make only two fetches: the first works on the URL alone, the other two each on a
// page fetched for them.
TEST_F(GalleryTest, ThreeStagesYieldThePicturesWithNamesAndReferer) {
    ASSERT_NE(server.port(), 0);
    load();
    const auto outcome = translate(base() + "/gallery/42");
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->Claimed);
    ASSERT_FALSE(outcome->Failed) << myglobal::g_ErrorLog;
    EXPECT_EQ(outcome->Fetches, 2);
    ASSERT_EQ(outcome->Items.size(), 3u);
    // The links are resolved against the list page, /gallery/list/42: "/img/a.jpg" starts at the
    // host, "x" lands in /gallery/list/ and "../img/b.png" goes up to /gallery/. The second tag is
    // in capitals and counts all the same.
    EXPECT_EQ(outcome->Items[0].URL, base() + "/img/a.jpg");
    EXPECT_EQ(outcome->Items[0].FileName, "a.jpg");
    EXPECT_EQ(outcome->Items[1].URL, base() + "/gallery/list/x");
    EXPECT_EQ(outcome->Items[2].URL, base() + "/gallery/img/b.png");
    EXPECT_EQ(outcome->Items[2].FileName, "b.png");
    EXPECT_EQ(outcome->Referer, base() + "/gallery/list/42");

    const auto requests = server.requests();
    // Fatal, as the checks below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    // Stage 1 asked for the gallery page by POST.
    EXPECT_EQ(requests[0].rfind("POST /gallery/view HTTP/1.1\r\n", 0), 0u) << requests[0];
    // The form text is the body and so the end of the request; "id=42" is its last five
    // characters.
    EXPECT_EQ(requests[0].substr(requests[0].size() - 5), "id=42");
    // Stage 2 kept the page's cookie, so the list was asked for with it.
    EXPECT_EQ(requests[1].rfind("GET /gallery/list/42 HTTP/1.1\r\n", 0), 0u) << requests[1];
    EXPECT_NE(requests[1].find("Cookie: sid=abc\r\n"), std::string::npos) << requests[1];
    ASSERT_EQ(cookies.size(), 1u);
    // An entry is the URL of the page that set the cookie, a \x01 byte, then the name and value
    // without the path attribute. The escape ends before "sid" only because "s" is no hex digit; a
    // name starting with a to f would need the literal split there.
    EXPECT_EQ(cookies[0], base() + "/gallery/view\x01sid=abc; ");
}

// Each entry in the settings file is a key, a carriage return, the value and two more carriage
// returns; the key is the script's file name followed by the option's. The number in a file name
// is the item's place counted from 1, so Items[2] ends in _3.
TEST_F(GalleryTest, OptionsNameTheFiles) {
    ASSERT_NE(server.port(), 0);
    ScriptTestEnvironment::WriteFile(env.SettingsFolder().Path().string(), "ScriptURLTranslation",
                                     "Gallery.uscC0\r1\r\rGallery.uscT1\rpic_\r\r");
    load();
    const auto outcome = translate(base() + "/gallery/42");
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->Items.size(), 3u);
    EXPECT_EQ(outcome->Items[0].FileName, "pic_gallery42_1.jpg");
    EXPECT_EQ(outcome->Items[2].FileName, "pic_gallery42_3.png");
}

// Nothing turns the event loop here: the outcome has to be there when Start returns, with no page
// asked for.
TEST_F(GalleryTest, OtherURLsAreNotClaimed) {
    load();
    std::vector<std::string> store;
    TranslationChain chain(fetcher, store);
    std::optional<TranslationChain::Outcome> outcome;
    chain.Finished = [&](const TranslationChain::Outcome& o) {
        outcome = o;
    };
    chain.Start("http://h/gallery/x");
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->Claimed);
    EXPECT_TRUE(fetcher.requests.empty());
}

} // namespace
