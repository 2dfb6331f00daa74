#pragma once
#include "extract/ui/MainWindow.h"

#include "app/ui/ExtractorWindowAdapter.h"
#include "base/myglobal.h"
#include "extract/LinkStore.h"
#include "runtime/ui/TestDialogs.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace extract_test {

// A page as the extractor's crawl is served it: 200 with body, the
// connection closed after it.
inline bm::test::ServerCase page(const std::string& body) {
    bm::test::ServerCase c;
    c.name = "page";
    c.reply = {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body};
    return c;
}

// A page that never answers: a crawl that asks for it waits there.
inline bm::test::ServerCase silentPage() {
    bm::test::ServerCase c;
    c.name = "silent";
    c.idle = true;
    return c;
}

// The whole content of a file ("" when there is none), as the window saved it.
inline std::string fileText(const rt::FolderItem& file) {
    std::ifstream in(file.Path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The scripted server that a suite's crawls fetch from: a fixture starts it
// in its SetUpTestSuite and stops it in its TearDownTestSuite.
class CrawlServer {
protected:
    static void StartServer() { server_ = new bm::test::ScriptedServer; }
    static void StopServer() {
        delete server_;
        server_ = nullptr;
    }
    static std::string base() { return "http://127.0.0.1:" + std::to_string(server_->port()); }
    static inline bm::test::ScriptedServer* server_ = nullptr;
};

// The URL extractor window offscreen, reaching the other windows through the
// application, with a crawl server, its list file in a temporary folder, and
// the browser queries answered from urls and sources (each query noted in
// asked).
class ExtractorWindowTest : public ::testing::Test, protected CrawlServer {
protected:
    static void SetUpTestSuite() { StartServer(); }
    static void TearDownTestSuite() { StopServer(); }

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        listFile_ = rt::FolderItem(dir_.path().toStdString()).Child("URLlist.txt");
        MainWindow::ListFileLocation = [this] {
            return listFile_;
        };
        MainWindow::BrowserQuery = [this](int browser, bool source) {
            asked.push_back(std::to_string(browser) + (source ? "s" : "u"));
            const auto& m = source ? sources : urls;
            const auto it = m.find(browser);
            return it == m.end() ? std::string() : it->second;
        };
        server_->clear();
        pref->URLListSave = 0;
        pref->Tuika = 0;
        pref->Chofuku = 1;
        pref->ExRetry = 0;
        pref->ExTimeOut = 30;
        pref->LinkChosa = 0;
        pref->SameHostCheck = 1;
        pref->HTTPlink = 0;
        myglobal::g_stop = myglobal::g_webget = false;
        URLALL::Links().Initialize();
    }
    void TearDown() override {
        while (rt::WindowCount() > 0)
            rt::WindowAt(0)->Close();
        bm::test::spinUntil([] { return false; }, 30);
        MainWindow::ListFileLocation = nullptr;
        MainWindow::BrowserQuery = [](int, bool) {
            return std::string();
        };
        myglobal::g_stop = myglobal::g_webget = false;
    }

    app::ExtractorWindowAdapter adapter_;
    QTemporaryDir dir_;
    rt::FolderItem listFile_;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    std::map<int, std::string> urls;
    std::map<int, std::string> sources;
    std::vector<std::string> asked;
};

} // namespace extract_test
