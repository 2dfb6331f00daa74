// URLs as the web writes them, read alike by every client of the program that
// parses one: an IPv6 host in brackets, a fragment, an empty path before a
// query. One table of URL forms against every client (the socket engine, its
// probe and segments, the page and cookie clients, the crawler, the curl
// engine and the save-folder rules), each checked against a scripted server
// on 127.0.0.1 or ::1 by the request line, the Host line and the saved name.
#include "extract/CrawlOwner.h"
#include "extract/Crawler.h"
#include "extract/ExtractRun.h"
#include "net/CookieSocket.h"
#include "net/DownloadSocket.h"
#include "net/InfoDownloadSocket.h"
#include "net/SaveFolderRules.h"
#include "net/SpeedDownloadSocket.h"
#include "net/myHttpSocket.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "transfer/curlShell.h"

#include "LinkTestWorld.h"
#include "SilentCrawlOwner.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace urlforms {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

// Four bytes for every request; a request for a range gets that range.
ServerCase fourBytes() {
    ServerCase c;
    c.name = "four bytes";
    c.respond = [](const std::string& request) -> std::vector<std::string> {
        const bool html = request.find(" /page") != std::string::npos;
        const std::string type = html ? "text/html" : "application/octet-stream";
        if (request.find("\r\nRange: bytes=") != std::string::npos)
            return {"HTTP/1.1 206 Partial Content\r\nContent-Type: " + type +
                    "\r\nContent-Range: bytes 0-3/4\r\nContent-Length: 4\r\n\r\nabcd"};
        return {"HTTP/1.1 200 OK\r\nContent-Type: " + type +
                "\r\nContent-Length: 4\r\nAccept-Ranges: bytes\r\n\r\nabcd"};
    };
    return c;
}

// What one client made of a URL: the name it saves under ("" for a client
// that saves nothing), whether it reached its end.
struct Outcome {
    bool ended = false;
    int error = -1;
    std::string savedName;
};

using Client = std::function<Outcome(const std::string& url, const std::string& folder)>;

Outcome socketEngine(const std::string& url, const std::string& folder) {
    DownloadSocket s;
    s.MP_Initialize();
    Outcome out;
    s.DownloadComplete = [&](double, bool) {
        out.ended = true;
        out.error = 0;
        out.savedName = s.FileName;
    };
    s.DownloadError = [&](int c, const std::string&, const std::string&, const std::string&) {
        out.ended = true;
        out.error = c;
    };
    s.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "");
    spinUntil([&] { return out.ended; }, 20000);
    return out;
}

Outcome probe(const std::string& url, const std::string&) {
    InfoDownloadSocket s;
    s.MP_Initialize();
    Outcome out;
    s.DownloadInfo = [&](double, const std::string& name, int, const std::string&,
                         const std::string&, const std::optional<QDateTime>&) {
        out.ended = true;
        out.error = 0;
        out.savedName = name;
    };
    s.DownloadError = [&](int c, const std::string&, const std::string&, const std::string&,
                          const std::string&) {
        out.ended = true;
        out.error = c;
    };
    s.MP_DownloadStart(url, {}, "", 0, "");
    spinUntil([&] { return out.ended; }, 20000);
    return out;
}

Outcome segment(const std::string& url, const std::string& folder) {
    SpeedDownloadSocket s;
    s.MP_Initialize();
    s.ID = 0;
    s.StartFileSize = 0;
    s.SegmentSize = 4;
    s.FinalSegmentCheck = true;
    s.TrueFileName = "file.bin";
    Outcome out;
    s.DownloadComplete = [&](double) {
        out.ended = true;
        out.error = 0;
    };
    s.DownloadError = [&](int c, const std::string&, const std::string&, const std::string&) {
        out.ended = true;
        out.error = c;
    };
    s.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "", "segment0");
    spinUntil([&] { return out.ended; }, 20000);
    return out;
}

Outcome pageClient(const std::string& url, const std::string&) {
    myHttpSocket s;
    Outcome out;
    s.URLkanryou = [&](const std::string&, const std::string&, const std::string&) {
        out.ended = true;
        out.error = 0;
    };
    s.DownloadError = [&](int c, const std::string&) {
        out.ended = true;
        out.error = c;
    };
    s.meso_HttpGet(url, 0, "");
    spinUntil([&] { return out.ended; }, 20000);
    return out;
}

Outcome cookieClient(const std::string& url, const std::string&) {
    CookieSocket s;
    Outcome out;
    s.GetCookie = [&](const std::string&) {
        out.ended = true;
        out.error = 0;
    };
    s.Error = [&] {
        out.ended = true;
    };
    s.DownloadError = [&](int c, const std::string&) {
        out.ended = true;
        out.error = c;
    };
    s.MP_DownloadStart(url, "", 0, "");
    spinUntil([&] { return out.ended; }, 20000);
    return out;
}

Outcome crawler(const std::string& url, const std::string&) {
    bm::test::LinkTestWorld world;
    prefa& p = *world.pref;
    p.LinkChosa = 0;
    p.ExRetry = 0;
    p.ExTimeOut = 30;
    p.URLsave = url;
    extract_test::SilentCrawlOwner owner;
    Crawler c(owner, world.store);
    world.store.g_hajimeteget = true;
    c.Start(std::make_shared<URLALL::ExtractRun>());
    Outcome out;
    out.ended = spinUntil([&] { return owner.ended > 0; }, 20000);
    out.error = 0;
    return out;
}

Outcome curlEngine(const std::string& url, const std::string& folder) {
    curlShell e;
    e.MP_Initialize();
    Outcome out;
    e.Completed = [&](const std::string&, bool, double, const rt::FolderItem&) {
        out.ended = true;
        out.error = 0;
        out.savedName = e.FileName;
    };
    e.DownloadError = [&](int c, const std::string&, const std::string&, const std::string&) {
        out.ended = true;
        out.error = c;
    };
    e.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "");
    spinUntil([&] { return out.ended; }, 60000);
    return out;
}

struct NamedClient {
    const char* name;
    Client run;
    // It writes a file named after the URL.
    bool saves;
};

const NamedClient kClients[] = {
    {"socket engine", socketEngine, true},
    {"probe", probe, true},
    {"segment", segment, false},
    {"page client", pageClient, false},
    {"cookie client", cookieClient, false},
    {"crawler", crawler, false},
    {"curl engine", curlEngine, true},
};

struct Form {
    const char* name;
    bool ipv6;
    // "{}" stands for the server's port.
    const char* url;
    // The request target every request must carry.
    const char* target;
    // The saved name, where the client names a file after the URL ("" when
    // the name is the engines' own business).
    const char* name1;
    const char* name2;
    // The host folder of the save-folder rules ({} the port).
    const char* hostFolder;
};

const Form kForms[] = {
    {"IPv6Host", true, "http://[::1]:{}/f.bin", "/f.bin", "f.bin", "f.bin", "[__1]_{}"},
    {"FragmentNeverSent", false, "http://127.0.0.1:{}/dl.cgi?name=x.zip#top", "/dl.cgi?name=x.zip",
     "dl.cgi name x.zip", "dl.cgi?name=x.zip", "127.0.0.1_{}"},
    {"QueryRightAfterThePort", false, "http://127.0.0.1:{}?q=1", "/?q=1", "", "", "127.0.0.1_{}"},
    {"IPv6QueryAndFragment", true, "http://[::1]:{}?name=a.zip#frag", "/?name=a.zip", "", "",
     "[__1]_{}"},
    {"IPv6Page", true, "http://[::1]:{}/page.html#x", "/page.html", "page.html", "page.html",
     "[__1]_{}"},
    // A backslash is a "/", dot segments go, written or percent-encoded.
    {"Backslashes", false, "http://127.0.0.1:{}/d\\sub\\f.bin", "/d/sub/f.bin", "f.bin", "f.bin",
     "127.0.0.1_{}"},
    {"DotSegments", false, "http://127.0.0.1:{}/a/../b/./f.bin", "/b/f.bin", "f.bin", "f.bin",
     "127.0.0.1_{}"},
    {"EncodedDotSegments", false, "http://127.0.0.1:{}/a/%2e%2E/f.bin", "/f.bin", "f.bin", "f.bin",
     "127.0.0.1_{}"},
};

std::string withPort(std::string text, int port) {
    const std::size_t at = text.find("{}");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(port));
    return text;
}

class URLFormsAcrossClients : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        v4_ = new ScriptedServer(ScriptedServer::Loopback::IPv4);
        v6_ = new ScriptedServer(ScriptedServer::Loopback::IPv6);
    }
    static void TearDownTestSuite() {
        delete v4_;
        delete v6_;
        v4_ = v6_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(v4_->port(), 0);
        ASSERT_NE(v6_->port(), 0) << "no ::1 to listen on";
        pref_->ExTimeOut = 30;
        pref_->GuessFileName = 1;
    }

    static ScriptedServer* v4_;
    static ScriptedServer* v6_;
    bm::test::ScopedPref pref_;
};

ScriptedServer* URLFormsAcrossClients::v4_ = nullptr;
ScriptedServer* URLFormsAcrossClients::v6_ = nullptr;

TEST_F(URLFormsAcrossClients, EveryClientAsksTheSameTargetOfTheSameHost) {
    for (const Form& form : kForms) {
        ScriptedServer& server = form.ipv6 ? *v6_ : *v4_;
        const int port = server.port();
        const std::string url = withPort(form.url, port);
        const std::string host = (form.ipv6 ? "[::1]:" : "127.0.0.1:") + std::to_string(port);
        for (const NamedClient& client : kClients) {
            SCOPED_TRACE(std::string(form.name) + " / " + client.name + " / " + url);
            server.clear();
            server.setDefaultCase(fourBytes());
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const Outcome out = client.run(url, dir.path().toStdString());
            EXPECT_TRUE(out.ended);
            const std::vector<std::string> requests = server.requests();
            if (requests.empty()) {
                ADD_FAILURE() << "no request reached the server; error " << out.error;
                continue;
            }
            for (const std::string& r : requests) {
                const std::string line = r.substr(0, r.find("\r\n"));
                const std::size_t sp = line.find(' ');
                EXPECT_EQ(line.substr(sp + 1, line.rfind(' ') - sp - 1), form.target) << line;
                EXPECT_NE(r.find("\r\nHost: " + host + "\r\n"), std::string::npos) << r;
            }
            if (client.saves && *form.name1 != '\0') {
                EXPECT_EQ(out.error, 0);
                EXPECT_TRUE(out.savedName == form.name1 || out.savedName == form.name2)
                    << out.savedName;
            }
            if (client.saves)
                EXPECT_EQ(out.savedName.find('#'), std::string::npos) << out.savedName;
        }
        // The save-folder rules name the host folder after the same host.
        const std::string hostFolder = withPort(form.hostFolder, port);
        EXPECT_EQ(SaveFolderRules::DirectoryRootName(url), hostFolder) << form.name;
        const std::vector<std::string> all = SaveFolderRules::FolderSteps(
            url, 1, SaveFolderRules::RuleZero::NoFolder, QDate(2020, 1, 1), "");
        EXPECT_EQ(all.empty() ? std::string() : all.front(), hostFolder) << form.name;
        for (const std::string& level : all)
            EXPECT_EQ(level.find('#'), std::string::npos) << form.name << ": " << level;
    }
}

// A port a browser refuses is no port: every client reports the URL as
// unusable rather than going to the scheme's own port or another.
TEST_F(URLFormsAcrossClients, APortABrowserRefusesIsRefusedByEveryClient) {
    for (const std::string port : {"8o8o", "0", "65536", "18446744073709603219"}) {
        const std::string url = "http://127.0.0.1:" + port + "/f.bin";
        for (const NamedClient& client : kClients) {
            SCOPED_TRACE(url + " / " + client.name);
            if (std::string(client.name) == "crawler")
                continue; // it reports no code of its own
            QTemporaryDir dir;
            const Outcome out = client.run(url, dir.path().toStdString());
            EXPECT_TRUE(out.ended);
            EXPECT_EQ(out.error, 2);
        }
    }
}

// The clients that take other schemes over plain http never take one that
// names a secure transport: its credentials and tokens would go in clear.
TEST_F(URLFormsAcrossClients, ASecureSchemeIsNeverFetchedOverPlainHttp) {
    const int port = v4_->port();
    for (const char* scheme : {"ftps", "sftp", "ttps", "wss"}) {
        const std::string url = std::string(scheme) +
                                "://user:secret@127.0.0.1:" + std::to_string(port) +
                                "/private.bin?token=abc";
        for (const NamedClient& client : kClients) {
            SCOPED_TRACE(url + " / " + client.name);
            if (std::string(client.name) == "curl engine" || std::string(client.name) == "crawler")
                continue; // curl speaks such schemes itself; the crawler takes http(s) only
            v4_->clear();
            v4_->setDefaultCase(fourBytes());
            QTemporaryDir dir;
            const Outcome out = client.run(url, dir.path().toStdString());
            EXPECT_TRUE(out.ended);
            EXPECT_NE(out.error, 0);
            EXPECT_TRUE(v4_->requests().empty()) << v4_->requests().front();
        }
    }
    // Another scheme is still fetched as written (the socket engine takes
    // what no scheme of its own names over plain http, as before).
    v4_->clear();
    v4_->setDefaultCase(fourBytes());
    QTemporaryDir dir;
    const Outcome out = socketEngine("ftp://127.0.0.1:" + std::to_string(port) + "/a.bin",
                                     dir.path().toStdString());
    EXPECT_EQ(out.error, 0);
}

} // namespace urlforms
