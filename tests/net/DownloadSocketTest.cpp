// The single-stream download engine against the scripted server: malformed,
// cut, chunked, redirected and refused answers, played as data.
#include "net/DownloadSocket.h"
#include "net/BegunVersion.h"
#include "net/DownloadErrors.h"
#include "net/EngineHooks.h"
#include "net/FileNotes.h"
#include "net/OwnFile.h"
#include "net/ScriptHooks.h"
#include "runtime/Thread.h"
#include "support/FileSizeLimit.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"

#include "DownloadRecorder.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

using bm::test::DownloadRecorder;
using bm::test::ScriptedServer;
using bm::test::ServerCase;

std::string ok(const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
           "\r\n" + body;
}

std::string redirect(const std::string& location, const std::string& headers = "") {
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n" + headers +
           "Content-Length: 0\r\n\r\n";
}

ServerCase reply(std::string name, std::vector<std::string> chunks, int delayMs = 0) {
    ServerCase c;
    c.name = std::move(name);
    c.reply = std::move(chunks);
    c.chunkDelayMs = delayMs;
    return c;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class DownloadSocketScripted : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new ScriptedServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(server_->port(), 0);
        server_->clear();
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString() + "/downloads";
        std::filesystem::create_directory(root_);
        sock.MP_Initialize();
    }

    void TearDown() override {
        EngineHooks::SetChecksumChecker(nullptr);
        EngineHooks::SetFileTypeDetector(nullptr);
    }

    static ScriptedServer& server() { return *server_; }
    static std::string url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
    }
    rt::FolderItem folder() const { return rt::FolderItem(root_); }
    std::string saved(const std::string& name) const {
        return bm::test::readFileBytes(root_ + "/" + name);
    }
    bool exists(const std::string& name) const {
        return std::filesystem::exists(root_ + "/" + name);
    }
    void start(const std::string& u) { sock.MP_DownloadStart(u, folder(), "", 0, ""); }

    static ScriptedServer* server_;
    bm::test::ScopedPref pref_;
    QTemporaryDir dir_;
    std::string root_;
    DownloadSocket sock;
    DownloadRecorder rec{sock};
};

ScriptedServer* DownloadSocketScripted::server_ = nullptr;

TEST_F(DownloadSocketScripted, SmallFileWithTheCloseRightBehindItIsComplete) {
    const std::string body = bm::test::testBytes(5000);
    server().enqueue(reply("small", {ok(body)}));
    start(url("/dir/small.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "I_DownloadStart",
                                                    "DownloadComplete", "Error"}));
    EXPECT_EQ(rec.saved, 5000);
    EXPECT_FALSE(rec.hashChecked);
    EXPECT_EQ(rec.startTotal, 5000);
    EXPECT_EQ(rec.startResumedFrom, 0);
    EXPECT_EQ(rec.startName, "small.bin");
    EXPECT_EQ(saved("small.bin"), body);
    EXPECT_FALSE(sock.ConnectionCheck);
}

TEST_F(DownloadSocketScripted, HeadSplitAcrossReadsIsGatheredAndNeverWritten) {
    server().enqueue(reply("split head",
                           {"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 10\r\nContent-Disposition: ",
                            "attachment; filename=named.bin\r", "\n\r\n01234", "56789"},
                           40));
    start(url("/x"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete);
    EXPECT_EQ(saved("named.bin"), "0123456789");
}

TEST_F(DownloadSocketScripted, ChunkedBodyCutAtAwkwardReadsIsWrittenWhole) {
    const std::string a = bm::test::testBytes(26, 7);
    const std::string b = bm::test::testBytes(300, 8);
    server().enqueue(
        reply("chunked",
              {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1", "a\r",
               "\n" + a.substr(0, 10), a.substr(10) + "\r", "\n12c;ext=1\r\n" + b.substr(0, 150),
               b.substr(150) + "\r\n0", "\r\nTrailer: x\r\n\r\n"},
              40));
    start(url("/c.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events.back(), "Error");
    EXPECT_TRUE(rec.complete);
    EXPECT_EQ(rec.startTotal, -1);
    EXPECT_EQ(saved("c.bin"), a + b);
}

struct CutCase {
    const char* name;
    std::string reply;
    long long cutAfter;
    std::string kept; // what is on disk afterwards
    // The cut is a reset rather than an orderly close.
    bool reset = false;
};
void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

const CutCase kCuts[] = {
    {"ChunkedBeforeTheLastChunk",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 10, "hello"},
    {"ChunkedInsideData",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 6, "hel"},
    {"ChunkedMalformedSize",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\n", -1, "hello"},
    {"LengthNotReached", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", 4, "0123"},
    // Only an orderly close ends a body without a length: a reset cuts it,
    // and what came stays for a resume.
    {"WithoutLengthReset", "HTTP/1.0 200 OK\r\n\r\n" + bm::test::testBytes(400000, 5), 150000,
     bm::test::testBytes(400000, 5).substr(0, 150000), true},
};

class DownloadSocketCut : public DownloadSocketScripted,
                          public ::testing::WithParamInterface<CutCase> {};

TEST_P(DownloadSocketCut, ABodyCutShortIsError17NeverComplete) {
    const CutCase& c = GetParam();
    ServerCase sc = reply(c.name, {c.reply});
    sc.cutBodyAfter = c.cutAfter;
    sc.resetAfterCut = c.reset;
    server().enqueue(sc);
    start(url("/cut.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_FALSE(rec.complete);
    EXPECT_EQ(rec.code, DownloadErrors::SocketError);
    EXPECT_EQ(rec.errorFile, "cut.bin");
    EXPECT_TRUE(saved("cut.bin") == c.kept) << saved("cut.bin").size();
}

INSTANTIATE_TEST_SUITE_P(Cuts, DownloadSocketCut, ::testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadSocketScripted, BodyWithoutLengthEndsWithTheClose) {
    const std::string body = bm::test::testBytes(200000, 3);
    server().enqueue(reply(
        "no length", {"HTTP/1.0 200 OK\r\n\r\n", body.substr(0, 100000), body.substr(100000)}, 20));
    start(url("/nolength.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "I_DownloadStart",
                                                    "DownloadComplete", "Error"}));
    EXPECT_EQ(rec.saved, 200000);
    EXPECT_EQ(saved("nolength.bin"), body);
}

TEST_F(DownloadSocketScripted, SixRedirectsAreFollowedAndTheSeventhIsError16) {
    for (const int hops : {6, 7}) {
        SCOPED_TRACE(hops);
        server().clear();
        sock.MP_Initialize();
        rec.reset();
        for (int i = 1; i <= hops; ++i)
            server().enqueue(reply("hop", {redirect("/hop" + std::to_string(i))}));
        server().enqueue(reply("file", {ok("done")}));
        start(url("/hop0"));
        ASSERT_TRUE(rec.waitEnd());
        if (hops == 6) {
            EXPECT_TRUE(rec.complete);
            EXPECT_EQ(saved("hop6"), "done");
            EXPECT_EQ(server().requests().size(), 7u);
        } else {
            EXPECT_EQ(rec.code, DownloadErrors::TooManyRedirects);
            EXPECT_EQ(server().requests().size(), 7u);
        }
    }
}

TEST_F(DownloadSocketScripted, RedirectTargetsAndRefusals) {
    // A relative target against the redirected address, the request after it
    // without the first request's referer.
    server().enqueue(reply("relative", {redirect("../b/f.bin")}));
    server().enqueue(reply("file", {ok("x")}));
    start(url("/a/s/p.html"));
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_EQ(server().requests().size(), 2u);
    EXPECT_TRUE(server().requests()[1].starts_with("GET /a/b/f.bin HTTP/1.0\r\n"));

    for (const auto& [location, kinsi, code] :
         {std::tuple{std::string("ftp://127.0.0.1/f"), 0, int(DownloadErrors::BadURL)},
          std::tuple{std::string("/f"), 1, int(DownloadErrors::RedirectRefused)}}) {
        server().clear();
        sock.MP_Initialize();
        rec.reset();
        sock.RedirectKinsi = kinsi;
        server().enqueue(reply("refused", {redirect(location)}));
        start(url("/r"));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.code, code) << location;
        EXPECT_EQ(server().requests().size(), 1u);
    }
}

TEST_F(DownloadSocketScripted, LocationIsReadFromTheHeadOnly) {
    server().enqueue(reply("redirect",
                           {"HTTP/1.1 302 Found\r\nLocation: /right\r\nContent-Location: /wrong\r\n"
                            "Content-Length: 22\r\n\r\n",
                            "\r\nLocation: /evil\r\n\r\n\r\n"},
                           40));
    server().enqueue(reply("file", {ok("r")}));
    start(url("/start"));
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_EQ(server().requests().size(), 2u);
    EXPECT_TRUE(server().requests()[1].starts_with("GET /right ")) << server().requests()[1];
}

TEST_F(DownloadSocketScripted, A401IsRetriedOnceWithExactlyOneAuthorizationLine) {
    const std::string challenge = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
                                  "realm=\"t\"\r\nContent-Length: 0\r\n\r\n";
    server().enqueue(reply("challenge", {challenge}));
    server().enqueue(reply("file", {ok("secret")}));
    sock.AuthorizationOption = 0;
    sock.AuthorizationID = "user";
    sock.AuthorizationPass = "pass";
    start(url("/auth.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete);
    const auto requests = server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(countOf(requests[0], "Authorization:"), 0);
    EXPECT_EQ(countOf(requests[1], "Authorization:"), 1);
    EXPECT_EQ(countOf(requests[1], "\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"), 1);

    // A second 401 ends it, and so does a 401 with no password to offer.
    for (const bool withPassword : {true, false}) {
        server().clear();
        sock.MP_Initialize();
        rec.reset();
        sock.AuthorizationOption = 0;
        sock.AuthorizationID = "user";
        sock.AuthorizationPass = withPassword ? "wrong" : "";
        server().enqueue(reply("challenge", {challenge}));
        server().enqueue(reply("challenge again", {challenge}));
        start(url("/auth.bin"));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.code, DownloadErrors::AuthorizationFailed);
        EXPECT_EQ(rec.reason, "");
        EXPECT_EQ(server().requests().size(), withPassword ? 2u : 1u);
    }
}

struct StatusCase {
    const char* name;
    std::string reply;
    int code;
    const char* reason;
};
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

std::string status(const std::string& line) {
    return "HTTP/1.1 " + line + "\r\nContent-Length: 5\r\n\r\nerror";
}

const StatusCase kStatuses[] = {
    {"BadRequest", status("400 Bad Request"), DownloadErrors::Status400, "400 Bad Request"},
    {"Forbidden", status("403 Forbidden"), DownloadErrors::Status403, "403 Forbidden"},
    {"NotFound", status("404 Not Found"), DownloadErrors::Status404, "404 Not Found"},
    {"RangeNotSatisfiable", status("416 Range Not Satisfiable"), DownloadErrors::SameNameOrRange,
     "416 Requested Range Not Satisfiable"},
    {"ServerError", status("500 Internal Server Error"), DownloadErrors::BadStatus,
     "500 Internal Server Error"},
    // A status without a reason text of its own is named by its number, an
    // answer whose head cannot be used by that.
    {"TooManyRequests", status("429 Too Many Requests"), DownloadErrors::BadStatus, "429"},
    {"Created", status("201 Created"), DownloadErrors::BadStatus, "201"},
    {"RedirectOutsideTheRange", status("310 Odd"), DownloadErrors::BadStatus, "310"},
    {"NotHttp", "<html><body>no</body></html>", DownloadErrors::BadStatus, "ヘッダ Error"},
    {"PartWithoutLength", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/5\r\n\r\nerror",
     DownloadErrors::NoPartialLength, ""},
    // Where the body ends cannot be known: nothing is written.
    {"TwoDifferentLengths",
     "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 16\r\n\r\nhelloEXTRA-BYTES",
     DownloadErrors::BadStatus, "ヘッダ Error"},
    {"NegativeLength", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello",
     DownloadErrors::BadStatus, "ヘッダ Error"},
    {"PartWithTwoLengths",
     "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/5\r\nContent-Length: "
     "5\r\nContent-Length: 4\r\n\r\nerror",
     DownloadErrors::BadStatus, "ヘッダ Error"},
    // A status is three digits, never a number of some other form.
    {"StatusNotThreeDigits", "HTTP/1.1 9e9 OK\r\nContent-Length: 5\r\n\r\nerror",
     DownloadErrors::BadStatus, "ヘッダ Error"},
};

class DownloadSocketStatus : public DownloadSocketScripted,
                             public ::testing::WithParamInterface<StatusCase> {};

TEST_P(DownloadSocketStatus, GivesItsCodeAndReason) {
    const StatusCase& c = GetParam();
    server().enqueue(reply(c.name, {c.reply}));
    start(url("/s/file.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events.back(), "DownloadError " + std::to_string(c.code));
    EXPECT_EQ(rec.reason, c.reason);
    EXPECT_EQ(rec.errorFile, "file.bin");
    EXPECT_EQ(rec.errorUrl, url("/s/file.bin"));
    EXPECT_FALSE(exists("file.bin"));
    EXPECT_FALSE(sock.ConnectionCheck);
}

INSTANTIATE_TEST_SUITE_P(Answers, DownloadSocketStatus, ::testing::ValuesIn(kStatuses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadSocketScripted, ASilentServerEndsInError11AfterTheTimeOut) {
    ServerCase silent;
    silent.name = "silent";
    silent.idle = true;
    server().enqueue(silent);
    sock.TimeOut = 300;
    start(url("/silent.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "DownloadError 11"}));
    EXPECT_EQ(rec.reason, "");
}

// The time-out runs from the connect step until the body begins: a head
// that trickles in for longer ends in error 11 although bytes keep coming.
// Once the body is being written, every read starts it again.
TEST_F(DownloadSocketScripted, TheHeadMustArriveWithinTheTimeOutAndEachBodyReadRestartsIt) {
    const auto pieces = [](const std::string& text, std::size_t n) {
        std::vector<std::string> out;
        const std::size_t size = (text.size() + n - 1) / n;
        for (std::size_t at = 0; at < text.size(); at += size)
            out.push_back(text.substr(at, size));
        return out;
    };
    const std::string body = bm::test::testBytes(1500, 6);
    const std::string head = "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(60, 'p') +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    std::vector<std::string> slowHead = pieces(head, 15);
    slowHead.push_back(body);
    server().enqueue(reply("slow head", slowHead, 150));
    sock.TimeOut = 1000;
    start(url("/slowhead.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "DownloadError 11"}));
    EXPECT_FALSE(exists("slowhead.bin"));

    rec.reset();
    sock.MP_Initialize();
    std::vector<std::string> reads = pieces(body, 15);
    reads.front().insert(0, head);
    server().enqueue(reply("slow body", reads, 100));
    sock.TimeOut = 1000;
    start(url("/slowbody.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete) << rec.code;
    EXPECT_EQ(saved("slowbody.bin"), body);
}

TEST_F(DownloadSocketScripted, BytesPastTheAnnouncedLengthAreNeverWritten) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    struct Row {
        const char* name;
        std::vector<std::string> reads;
    };
    const Row rows[] = {
        {"one read", {head + "helloEXTRA-BYTES"}},
        {"two reads", {head + "hel", "loEXTRA-BYTES"}},
        {"head apart", {head, "helloEXTRA-BYTES"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server().clear();
        rec.reset();
        sock.MP_Initialize();
        std::filesystem::remove(root_ + "/extra.bin");
        server().enqueue(reply(row.name, row.reads, 30));
        start(url("/extra.bin"));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_TRUE(rec.complete) << rec.code;
        EXPECT_EQ(rec.saved, 5);
        EXPECT_EQ(saved("extra.bin"), "hello");
    }
}

TEST_F(DownloadSocketScripted, APortPastTheLastIsRefusedInTheURLAndInALocation) {
    for (const char* port : {"99999999999", "1e400", "65536"}) {
        SCOPED_TRACE(port);
        rec.reset();
        sock.MP_Initialize();
        start("http://127.0.0.1:" + std::string(port) + "/p.bin");
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.code, DownloadErrors::BadURL);
        EXPECT_TRUE(server().requests().empty());

        server().clear();
        rec.reset();
        sock.MP_Initialize();
        server().enqueue(reply("away", {redirect("http://127.0.0.1:" + std::string(port) + "/p")}));
        start(url("/p.bin"));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.code, DownloadErrors::BadURL);
        EXPECT_EQ(server().requests().size(), 1u);
        server().clear();
    }
}

TEST_F(DownloadSocketScripted, ATimeOutOfZeroDownloadsNormally) {
    const std::string body = bm::test::testBytes(3000, 4);
    server().enqueue(reply("slowish", {ok(body).substr(0, 100), ok(body).substr(100)}, 50));
    sock.TimeOut = 0;
    start(url("/zero.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete) << rec.code;
    EXPECT_EQ(saved("zero.bin"), body);
}

// A download-folder script slower than the time-out: the time-out pauses
// while the folder is chosen, and so does reading; the download goes on
// once the file is open.
TEST_F(DownloadSocketScripted, ADownloadFolderScriptSlowerThanTheTimeOutIsNoTimeOut) {
    ScriptHooks::SetFolderScriptRunner([](const std::string&, const std::string&) {
        rt::sleepCurrent(900);
        return std::string("slow/");
    });
    pref_->ScriptDLFolder = {"'Slow;script"};
    const std::string body = bm::test::testBytes(400000, 5);
    server().enqueue(reply("after the script", {ok(body)}));
    sock.TimeOut = 200;
    sock.DirectorySave = 10;
    sock.ScriptSelDLFolder = "Slow";
    start(url("/slow.bin"));
    ASSERT_TRUE(rec.waitEnd());
    ScriptHooks::SetFolderScriptRunner(nullptr);
    EXPECT_TRUE(rec.complete) << rec.code;
    EXPECT_EQ(bm::test::readFileBytes(root_ + "/slow/slow.bin"), body);
}

// A body without a length whose connection ends while the folder is chosen,
// before the engine hands the connection to its pump: the socket itself
// reads that end, and only an orderly close finishes the body; a reset cuts
// it, and what came stays on disk for a resume.
struct HeldEndCase {
    const char* name;
    bool reset;
    bool complete;
};

TEST_F(DownloadSocketScripted, AnEndWhileTheFolderIsChosenIsReadByTheSocketItself) {
    static const HeldEndCase kEnds[] = {
        {"AResetCutsTheBody", true, false},
        {"AnOrderlyCloseEndsTheBody", false, true},
    };
    const std::string body = bm::test::testBytes(400000, 6);
    constexpr long long kCame = 150000;
    for (const HeldEndCase& row : kEnds) {
        SCOPED_TRACE(row.name);
        server().clear();
        rec.reset();
        sock.MP_Initialize();
        std::filesystem::remove_all(root_ + "/held");
        // The folder step waits until the socket has told the end of its
        // connection.
        bool heldTillTheEnd = false;
        ScriptHooks::SetFolderScriptRunner([&](const std::string&, const std::string&) {
            QElapsedTimer waited;
            waited.start();
            while (sock.LastErrorCode() != rt::TCPSocket::ErrorLost && waited.elapsed() < 30000)
                rt::sleepCurrent(1);
            heldTillTheEnd = sock.LastErrorCode() == rt::TCPSocket::ErrorLost;
            return std::string("held/");
        });
        pref_->ScriptDLFolder = {"'Held;script"};
        ServerCase sc = reply(row.name, {"HTTP/1.0 200 OK\r\n\r\n" + body});
        sc.cutBodyAfter = kCame;
        sc.resetAfterCut = row.reset;
        server().enqueue(sc);
        sock.DirectorySave = 10;
        sock.ScriptSelDLFolder = "Held";
        start(url("/held.bin"));
        ASSERT_TRUE(rec.waitEnd());
        ScriptHooks::SetFolderScriptRunner(nullptr);
        EXPECT_TRUE(heldTillTheEnd);
        EXPECT_EQ(rec.complete, row.complete);
        if (row.complete) {
            EXPECT_EQ(rec.saved, kCame);
        } else {
            EXPECT_EQ(rec.code, DownloadErrors::SocketError);
            EXPECT_EQ(rec.errorFile, "held.bin");
        }
        EXPECT_TRUE(bm::test::readFileBytes(root_ + "/held/held.bin") == body.substr(0, kCame))
            << bm::test::readFileBytes(root_ + "/held/held.bin").size();
    }
}

// The save-folder rules name the folders after the URL as it is fetched: a
// backslash ends the host, so what follows it is path, never a host.
TEST_F(DownloadSocketScripted, SaveFoldersAreThoseOfTheURLFetched) {
    const std::string host = "127.0.0.1_" + std::to_string(server().port());
    struct Row {
        const char* name;
        const char* tail; // after http://127.0.0.1:port
        int rule;
        std::string folder;
    };
    const Row rows[] = {
        {"HostAfterABackslashIsNoHost", "\\@good/f.bin", 3, host},
        {"LevelsAfterABackslash", "\\@good\\d/f.bin", 1, host + "/@good/d"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server().clear();
        rec.reset();
        sock.MP_Initialize();
        server().enqueue(reply("file", {ok("body")}));
        sock.DirectorySave = row.rule;
        start(url(row.tail));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_TRUE(rec.complete) << rec.code;
        ASSERT_EQ(server().requests().size(), 1u);
        EXPECT_TRUE(server().requests()[0].starts_with("GET /@good/")) << server().requests()[0];
        EXPECT_FALSE(exists("good"));
        EXPECT_EQ(saved(row.folder + "/f.bin"), "body");
    }
}

TEST_F(DownloadSocketScripted, RequestCarriesTheHostPortAndNoInjectedLine) {
    server().enqueue(reply("file", {ok("x")}));
    sock.UserAgent = "Agent\r\nX-Injected: 1";
    sock.SetCookie = {"a=1\r\nX-Cookie: 2"};
    sock.MP_DownloadStart(url("/h.bin"), folder(), "", 0, "http://ref/\nX-Referer: 3");
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_EQ(server().requests().size(), 1u);
    const std::string r = server().requests()[0];
    EXPECT_NE(r.find("\r\nHost: 127.0.0.1:" + std::to_string(server().port()) + "\r\n"),
              std::string::npos)
        << r;
    EXPECT_EQ(r.find("\r\nX-"), std::string::npos) << r;
    EXPECT_EQ(r.find("\r\n\r\n"), r.size() - 4) << r;
}

TEST_F(DownloadSocketScripted, RedirectElsewhereLeavesCredentialsAndOwnersCookiesBehind) {
    ScriptedServer other;
    ASSERT_NE(other.port(), 0);
    const std::string elsewhere = "http://127.0.0.1:" + std::to_string(other.port()) + "/g.bin";
    // Same site first: everything goes along.
    server().enqueue(reply("same site", {redirect("/f.bin", "Set-Cookie: r=1; path=/\r\n")}));
    server().enqueue(reply("file", {ok("f")}));
    sock.AuthorizationOption = 1;
    sock.AuthorizationID = "user";
    sock.AuthorizationPass = "pass";
    sock.SetCookie = {"own=1"};
    start(url("/start"));
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_EQ(server().requests().size(), 2u);
    EXPECT_NE(server().requests()[1].find("Authorization: Basic"), std::string::npos);
    EXPECT_NE(server().requests()[1].find("Cookie: own=1; r=1; \r\n"), std::string::npos)
        << server().requests()[1];

    // Another port is another site.
    server().clear();
    sock.MP_Initialize();
    rec.reset();
    server().enqueue(
        reply("elsewhere", {redirect(elsewhere, "Set-Cookie: r=1; path=/\r\nSet-Cookie: d=2; "
                                                "domain=other.test\r\n")}));
    other.enqueue(reply("file", {ok("f")}));
    sock.AuthorizationOption = 1;
    sock.AuthorizationID = "user";
    sock.AuthorizationPass = "pass";
    sock.SetCookie = {"own=1"};
    start(url("/start"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete);
    ASSERT_EQ(server().requests().size(), 1u);
    EXPECT_NE(server().requests()[0].find("Authorization: Basic"), std::string::npos);
    ASSERT_EQ(other.requests().size(), 1u);
    const std::string r = other.requests()[0];
    EXPECT_EQ(r.find("Authorization"), std::string::npos) << r;
    EXPECT_EQ(r.find("own=1"), std::string::npos) << r;
    // Cookies set by the redirect belong to the host that set them, whatever
    // its port (as browsers keep cookies), or to the domain they name.
    EXPECT_NE(r.find("Cookie: r=1; \r\n"), std::string::npos) << r;
}

TEST_F(DownloadSocketScripted, HttpsToHttpNeverCarriesCredentials) {
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    const bm::test::TrustedTestCA trusted(certs);
    ASSERT_TRUE(trusted.ok());
    {
        ScriptedServer secure(certs.serverPem(), certs.serverKey());
        ASSERT_NE(secure.port(), 0);
        secure.enqueue(reply("to plain", {redirect(url("/plain.bin"))}));
        server().enqueue(reply("file", {ok("p")}));
        sock.AuthorizationOption = 1;
        sock.AuthorizationID = "user";
        sock.AuthorizationPass = "pass";
        start("https://127.0.0.1:" + std::to_string(secure.port()) + "/s.bin");
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_TRUE(rec.complete);
        ASSERT_EQ(secure.requests().size(), 1u);
        EXPECT_NE(secure.requests()[0].find("Authorization: Basic"), std::string::npos);
        ASSERT_EQ(server().requests().size(), 1u);
        EXPECT_EQ(server().requests()[0].find("Authorization"), std::string::npos);
    }
}

struct NameCase {
    const char* name;
    const char* disposition; // empty: none
    const char* saveAs;      // empty: none
    const char* path;
    const char* expected;
};
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

const NameCase kNames[] = {
    {"ServerNameClimbing", "attachment; filename=\"../../escape.bin\"", "", "/a.bin", "escape.bin"},
    {"ServerNameAbsolute", "attachment; filename=/tmp/abs.bin", "", "/a.bin", "abs.bin"},
    {"ServerNameBackslashes", "attachment; filename=..\\..\\win.bin", "", "/a.bin", "win.bin"},
    {"SaveAsNameWithPath", "", "../up/saved.bin", "/a.bin", "saved.bin"},
    {"ServerNameIgnoredForSaveAs", "attachment; filename=server.bin", "mine.bin", "/a.bin",
     "mine.bin"},
    {"UrlPathEndingInSlash", "", "", "/dir/", "index.html"},
};

class DownloadSocketNames : public DownloadSocketScripted,
                            public ::testing::WithParamInterface<NameCase> {};

TEST_P(DownloadSocketNames, FileStaysInTheDownloadFolder) {
    const NameCase& c = GetParam();
    const std::string headers = std::string(c.disposition).empty()
                                    ? std::string()
                                    : "Content-Disposition: " + std::string(c.disposition) + "\r\n";
    server().enqueue(reply(c.name, {ok("body", headers)}));
    sock.SaveFilename = c.saveAs;
    start(url(c.path));
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_TRUE(rec.complete) << rec.code;
    EXPECT_EQ(rec.startName, c.expected);
    EXPECT_EQ(saved(c.expected), "body");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path().toStdString()),
                            std::filesystem::directory_iterator()),
              1)
        << "only the download folder is in the test folder";
}

INSTANTIATE_TEST_SUITE_P(Names, DownloadSocketNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadSocketScripted, AFullDiskEndsTheItemWithError4AndFreesTheSocket) {
    const std::string body = bm::test::testBytes(4 << 20, 5);
    server().enqueue(reply("big", {ok(body)}));
    bool ended = false;
    {
        const bm::test::FileSizeLimit full(256 * 1024);
        ASSERT_TRUE(full.IsSet());
        start(url("/full.bin"));
        ended = rec.waitEnd();
    }
    ASSERT_TRUE(ended);
    EXPECT_FALSE(rec.complete);
    EXPECT_EQ(rec.code, DownloadErrors::FileUnusable);
    EXPECT_FALSE(sock.ConnectionCheck);
    EXPECT_FALSE(sock.DownloadStream);
    // The window last heard of what the file holds, the bytes of the write
    // that failed half-way included.
    const std::string kept = saved("full.bin");
    EXPECT_GT(kept.size(), 0u);
    EXPECT_EQ(rec.progressSaved, static_cast<double>(kept.size()));
    EXPECT_EQ(kept, body.substr(0, kept.size()));

    // The slot is free: the next item starts at once.
    rec.reset();
    server().enqueue(reply("next", {ok("next")}));
    start(url("/next.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete);
}

// A checker that keeps the hook's contract: the length of the expected text
// names the checksum, and the report comes later, as from a worker.
EngineHooks::ChecksumCancel fakeChecker(const rt::FolderItem& file, const std::string& expected,
                                        EngineHooks::ChecksumReport report) {
    const std::string bytes = bm::test::readFileBytes(file.AbsolutePath());
    const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    std::string computed;
    if (expected.size() == 40)
        computed = QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex().toStdString();
    else if (expected.size() == 32)
        computed = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toStdString();
    else if (expected.size() == 8)
        computed = QByteArray::number(static_cast<qulonglong>(
                                          crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                                static_cast<uInt>(bytes.size()))),
                                      16)
                       .rightJustified(8, '0')
                       .toStdString();
    EngineHooks::ChecksumVerdict verdict = EngineHooks::ChecksumVerdict::CannotCheck;
    if (!computed.empty())
        verdict = QString::fromStdString(computed).compare(QString::fromStdString(expected),
                                                           Qt::CaseInsensitive) == 0
                      ? EngineHooks::ChecksumVerdict::Match
                      : EngineHooks::ChecksumVerdict::Mismatch;
    auto alive = std::make_shared<bool>(true);
    QTimer::singleShot(10, [report, verdict, alive] {
        if (*alive)
            report(verdict);
    });
    return [alive] {
        *alive = false;
    };
}

struct ChecksumCase {
    const char* name;
    bool checker;
    std::string expected;
    bool complete;
    bool hashChecked;
    bool kept;
};
void PrintTo(const ChecksumCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kCheckedBody = "checked body";

std::string hexOf(QCryptographicHash::Algorithm a) {
    return QCryptographicHash::hash(QByteArray::fromStdString(kCheckedBody), a)
        .toHex()
        .toStdString();
}

const ChecksumCase kChecksums[] = {
    {"Sha1Matches", true, hexOf(QCryptographicHash::Sha1), true, true, true},
    {"Sha1InCapitalsMatches", true,
     QString::fromStdString(hexOf(QCryptographicHash::Sha1)).toUpper().toStdString(), true, true,
     true},
    {"Sha1Differs", true, std::string(40, '0'), false, false, false},
    {"Md5Matches", true, hexOf(QCryptographicHash::Md5), true, true, true},
    {"Md5Differs", true, std::string(32, 'f'), false, false, false},
    {"LengthNamingNoChecksum", true, "0123456789ab", true, false, true},
    {"NoCheckerInstalled", false, std::string(40, '0'), true, false, true},
};

class DownloadSocketChecksum : public DownloadSocketScripted,
                               public ::testing::WithParamInterface<ChecksumCase> {};

TEST_P(DownloadSocketChecksum, OnlyAComputedMismatchDeletesTheFile) {
    const ChecksumCase& c = GetParam();
    if (c.checker)
        EngineHooks::SetChecksumChecker(fakeChecker);
    server().enqueue(reply(c.name, {ok(kCheckedBody)}));
    sock.CRCHash = c.expected;
    sock.TimeOut = 5000;
    start(url("/checked.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.complete, c.complete);
    EXPECT_EQ(rec.hashChecked, c.hashChecked);
    EXPECT_EQ(exists("checked.bin"), c.kept);
    if (!c.complete)
        EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "I_DownloadStart",
                                                        "DownloadError 15", "Error"}));
    else
        EXPECT_EQ(rec.events.back(), "Error");
}

INSTANTIATE_TEST_SUITE_P(Checks, DownloadSocketChecksum, ::testing::ValuesIn(kChecksums),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResumeCase {
    const char* name;
    std::string second; // the answer to the range request
    int code;           // -1: complete
    std::string result; // the file afterwards
    // The file on disk is the item's own part (its note names the item),
    // else the user's.
    bool itemsOwn = false;
    // Where the whole file goes when it is not r.bin, which then stays as
    // it was.
    const char* numbered = nullptr;
};
void PrintTo(const ResumeCase& c, std::ostream* os) {
    *os << c.name;
}

// The file on disk is kHeld bytes long, one overlap and 100 bytes more: a
// continue that its notes cannot vouch for asks from byte 100, and compares
// the overlap before it appends.
constexpr std::size_t kHeld = 64 * 1024 + 100;
const std::string kWhole = bm::test::testBytes(kHeld + 200, 11);
const std::string kWholeTotal = std::to_string(kWhole.size());

std::string part(std::size_t first) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Length: " +
           std::to_string(kWhole.size() - first) + "\r\nContent-Range: bytes " +
           std::to_string(first) + "-" + std::to_string(kWhole.size() - 1) + "/" + kWholeTotal +
           "\r\n\r\n" + kWhole.substr(first);
}

// A part from byte 100 whose head says `range` and `length`, with `body`.
std::string partOf(const std::string& range, std::size_t length, const std::string& body) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(length) +
           "\r\nContent-Range: bytes " + range + "\r\n\r\n" + body;
}

const ResumeCase kResumes[] = {
    {"PartAtTheOffsetIsAppended", part(100), -1, kWhole},
    {"PartFromElsewhereIsRefused", part(50), DownloadErrors::BadStatus, kWhole.substr(0, kHeld)},
    // The whole file in answer: the item's own part is written anew with
    // it; the user's file stays as it was beside the numbered name.
    {"PartFromTheStartIsWrittenAnew", part(0), -1, kWhole, true},
    {"WholeBodyIsWrittenAnew", ok(kWhole), -1, kWhole, true},
    {"WholeBodyWithoutLengthIsWrittenAnew", "HTTP/1.0 200 OK\r\n\r\n" + kWhole, -1, kWhole, true},
    {"PartFromTheStartLeavesTheUsersFile", part(0), -1, kWhole.substr(0, kHeld), false, "r1.bin"},
    {"WholeBodyLeavesTheUsersFile", ok(kWhole), -1, kWhole.substr(0, kHeld), false, "r1.bin"},
    {"WholeBodyWithoutLengthLeavesTheUsersFile", "HTTP/1.0 200 OK\r\n\r\n" + kWhole, -1,
     kWhole.substr(0, kHeld), false, "r1.bin"},
    // A length past the range announces bytes that are no part of the file.
    {"PartLongerThanItsRangeEndsAtTheRange",
     partOf("100-" + std::to_string(kWhole.size() - 1) + "/" + kWholeTotal,
            kWhole.size() - 100 + 3000, kWhole.substr(100) + std::string(3000, 'J')),
     -1, kWhole},
    {"PartEndingBeforeTheLastByteIsRefused",
     partOf("100-199/" + kWholeTotal, 100, kWhole.substr(100, 100)), DownloadErrors::BadStatus,
     kWhole.substr(0, kHeld)},
    {"PartEndingPastTheTotalIsRefused",
     partOf("100-" + std::to_string(kWhole.size() + 99) + "/" + kWholeTotal, kWhole.size(),
            kWhole.substr(100) + std::string(100, 'J')),
     DownloadErrors::BadStatus, kWhole.substr(0, kHeld)},
};

// Each start notes its file as the item's once, before its first byte: a
// file begun anew (a new name, or the item's own part that the whole file
// in answer writes anew in its place) is named the item's before it is cut,
// and its writer then only goes on (FileNotes::Writing), without asking the
// notes again; a part continued is named once its bytes are proven. Counted
// as the reads of the file's notes over the whole download: what the
// choice, the notes' begin, the completion and the clean-up ask.
TEST_F(DownloadSocketScripted, EachStartNotesItsFileOnce) {
    const struct {
        const char* name;
        // The item's own part of r.bin on disk, as a stop left it.
        bool ownPart;
        // The answer to the request for its rest.
        std::string answer;
        std::size_t reads;
    } rows[] = {
        // The one read is the begin's own look at the notes, before it
        // names the file.
        {"ANewFile", false, ok(kWhole), 1},
        // The choice, the proof of the part's bytes, the begin, the
        // completion and the clean-up.
        {"TheItemsOwnPartContinued", true, part(100), 15},
        // As many: the part is named again before its cut, not after it too.
        {"TheItemsOwnPartWrittenAnewFromTheWholeFile", true, ok(kWhole), 15},
    };
    for (const bool store : {false, true})
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (store ? " (notes in the store)" : ""));
            server().clear();
            std::filesystem::remove_all(root_);
            std::filesystem::create_directory(root_);
            // Where the folder keeps no attributes the notes live in its store.
            FileNotes::SetStoreForTests(rt::FolderItem(dir_.path().toStdString() + "/FileNotes"));
            FileNotes::SetAttributesKeptForTests(!store);
            sock.MP_Initialize();
            rec.reset();
            const rt::FolderItem file(root_ + "/r.bin");
            if (row.ownPart) {
                ASSERT_TRUE(
                    bm::test::writeFileBytes(file.Path().string(), kWhole.substr(0, kHeld)));
                ASSERT_TRUE(OwnFile::Begin(file, OwnFile::KeyOf(url("/r.bin")), "r.bin"));
                FileNotes::LetGo(file);
                server().enqueue(reply("first", {ok(kWhole)}));
            }
            server().enqueue(reply("rest", {row.answer}));
            sock.SameFileName = 0;
            FileNotes::CountReadsForTests(file);
            start(url("/r.bin"));
            ASSERT_TRUE(rec.waitEnd());
            const std::size_t reads = FileNotes::ReadsForTests();
            FileNotes::CountReadsForTests({});
            EXPECT_TRUE(rec.complete);
            EXPECT_TRUE(saved("r.bin") == kWhole);
            EXPECT_EQ(reads, row.reads);
            // The file stays noted as the item's, finished, whether or not the
            // cut shortened it.
            const OwnFile::Note note = OwnFile::Read(file);
            EXPECT_EQ(note.owner, OwnFile::KeyOf(url("/r.bin")));
            EXPECT_TRUE(note.whole);
            FileNotes::SetAttributesKeptForTests(true);
            FileNotes::SetStoreForTests({});
        }
}

class DownloadSocketResume : public DownloadSocketScripted,
                             public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(DownloadSocketResume, AnExistingFileIsContinuedOnlyWhereItEnds) {
    const ResumeCase& c = GetParam();
    ASSERT_TRUE(bm::test::writeFileBytes(root_ + "/r.bin", kWhole.substr(0, kHeld)));
    if (c.itemsOwn) {
        ASSERT_TRUE(OwnFile::Begin(rt::FolderItem(root_ + "/r.bin"), OwnFile::KeyOf(url("/r.bin")),
                                   "r.bin"));
    }
    server().enqueue(reply("first", {ok(kWhole)}));
    server().enqueue(reply(c.name, {c.second}));
    sock.SameFileName = 0;
    start(url("/r.bin"));
    ASSERT_TRUE(rec.waitEnd());
    const auto requests = server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].find("\r\nRange: bytes=100-\r\n"), std::string::npos) << requests[1];
    if (c.code < 0) {
        EXPECT_TRUE(rec.complete);
        EXPECT_EQ(rec.saved, static_cast<double>(kWhole.size()));
    } else {
        EXPECT_EQ(rec.code, c.code);
    }
    const std::string now = saved("r.bin");
    EXPECT_TRUE(now == c.result) << now.size() << " bytes";
    if (c.numbered) {
        EXPECT_TRUE(saved(c.numbered) == kWhole) << c.numbered << " is not the file whole";
        EXPECT_EQ(rec.startName, c.numbered);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, DownloadSocketResume, ::testing::ValuesIn(kResumes),
                         [](const auto& info) { return std::string(info.param.name); });

// A file on disk of another version than the server's, of the very length
// the first look suggests a continue of: its last bytes are compared with
// the server's before anything is appended, so the two versions are never
// spliced. The item's own part is begun anew in its place; a file the item
// did not begin stays as it is, and the download takes a numbered name.
struct OverlapCase {
    const char* name;
    // The file on disk is the item's own part (its note names the item).
    bool itemsOwn;
    // Its bytes are the server's (else other bytes of the same length).
    bool same;
    // Where the whole file ends up; the file on disk afterwards.
    const char* resultName;
    bool keptAsItWas;
    // The same-name policy; under the overwriting one the file is continued
    // only as an owner (the single window's look at the file) decided it.
    int policy = 0;
    // The save-folder rule: 3 puts the file in a folder of the host's name,
    // where the file on disk lies too.
    int rule = 0;
};
void PrintTo(const OverlapCase& c, std::ostream* os) {
    *os << c.name;
}

const OverlapCase kOverlaps[] = {
    {"AnotherOneOfTheSameLengthTakesANumberedName", false, false, "r1.bin", true},
    {"TheItemsOwnPartOfAnotherVersionIsBegunAnew", true, false, "r.bin", false},
    {"AnEqualOverlapIsContinued", false, true, "r.bin", false},
    {"TheItemsOwnEqualPartIsContinued", true, true, "r.bin", false},
    {"AnotherOneUnderTheOverwritingPolicyIsReplacedOnceWhole", false, false, "r.bin", false, 2},
    // Chosen again in the folder the rule gave, not in one the rule makes
    // again inside it.
    {"AnotherOneInTheHostsFolderTakesANumberedNameThere", false, false, "r1.bin", true, 0, 3},
    {"TheItemsOwnPartInTheHostsFolderIsBegunAnewThere", true, false, "r.bin", false, 0, 3},
};

class DownloadSocketOverlap : public DownloadSocketScripted,
                              public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(DownloadSocketOverlap, AFileIsContinuedOnlyWhenItsLastBytesAreTheServers) {
    const OverlapCase& c = GetParam();
    const std::string host = "127.0.0.1_" + std::to_string(server().port());
    const std::string sub = c.rule == 3 ? host + "/" : "";
    std::filesystem::create_directories(root_ + "/" + sub);
    const std::string before = c.same ? kWhole.substr(0, kHeld) : bm::test::testBytes(kHeld, 77);
    ASSERT_TRUE(bm::test::writeFileBytes(root_ + "/" + sub + "r.bin", before));
    if (c.itemsOwn) {
        ASSERT_TRUE(OwnFile::Begin(rt::FolderItem(root_ + "/" + sub + "r.bin"),
                                   OwnFile::KeyOf(url("/r.bin")), "r.bin"));
    }
    sock.DirectorySave = c.rule;
    server().enqueue(reply("first", {ok(kWhole, "ETag: \"v1\"\r\n")}));
    server().enqueue(reply("overlap", {part(100)}));
    server().enqueue(reply("anew", {ok(kWhole, "ETag: \"v1\"\r\n")}));
    sock.SameFileName = c.policy;
    if (c.policy == 2) {
        OwnFile::Choice chosen;
        chosen.kind = OwnFile::Choice::Kind::GoOn;
        chosen.file = rt::FolderItem(root_ + "/r.bin");
        chosen.forName = "r.bin";
        sock.Chosen = chosen;
    }
    start(url("/r.bin"));
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_TRUE(rec.complete) << rec.code;
    const auto requests = server().requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_NE(requests[1].find("\r\nRange: bytes=100-\r\n"), std::string::npos) << requests[1];
    // Nothing names the version the bytes on disk are of: the server's
    // answer now is no If-Range for them.
    EXPECT_EQ(requests[1].find("If-Range"), std::string::npos) << requests[1];
    EXPECT_EQ(requests.size(), c.same ? 2u : 3u);
    EXPECT_TRUE(saved(sub + c.resultName) == kWhole)
        << saved(sub + c.resultName).size() << " bytes";
    if (c.keptAsItWas) {
        EXPECT_TRUE(saved(sub + "r.bin") == before) << "the other file was written";
    }
    EXPECT_EQ(exists(sub + "r1.bin"), std::string(c.resultName) == "r1.bin")
        << "a file left beside";
    if (c.rule == 3) {
        EXPECT_FALSE(exists(sub + host)) << "the rule's folder was made again inside itself";
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, DownloadSocketOverlap, ::testing::ValuesIn(kOverlaps),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that an earlier start left is continued only when it was begun for
// the version the server answers with now; one begun for another version (the
// server's file changed in between, even across runs of the program) is
// written anew from the first answer, without asking for a range.
struct BegunCase {
    const char* name;
    const char* begunFor;
    bool continued;
    // Its note names the item too (else only a version).
    bool itemsOwn;
};
void PrintTo(const BegunCase& c, std::ostream* os) {
    *os << c.name;
}

// (A file noted with a version and no item is the user's, whatever the
// version: the shared engine rows take it.)
const BegunCase kBegun[] = {
    {"AFileThatNamesNoVersionIsContinued", "", true, false},
    {"AFileOfTheSameVersionIsContinued", "\"v1\"", true, false},
    {"AFileOfAnotherVersionIsWrittenAnew", "\"v0\"", false, true},
};

class DownloadSocketBegun : public DownloadSocketScripted,
                            public ::testing::WithParamInterface<BegunCase> {};

TEST_P(DownloadSocketBegun, AnExistingFileIsContinuedOnlyForItsOwnVersion) {
    const BegunCase& c = GetParam();
    const std::string older = bm::test::testBytes(100, 99);
    ASSERT_TRUE(
        bm::test::writeFileBytes(root_ + "/r.bin", c.continued ? kWhole.substr(0, kHeld) : older));
    rt::FolderItem file(root_ + "/r.bin");
    if (!file.SetAttribute(BegunVersion::kAttribute, c.begunFor))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    if (c.itemsOwn) {
        ASSERT_TRUE(OwnFile::Begin(file, OwnFile::KeyOf(url("/r.bin")), "r.bin"));
    }
    const std::string etag = "ETag: \"v1\"\r\n";
    server().enqueue(reply("first", {ok(kWhole, etag)}));
    server().enqueue(reply("rest", {part(100)}));
    sock.SameFileName = 0;
    start(url("/r.bin"));
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_TRUE(rec.complete) << rec.code;
    EXPECT_EQ(server().requests().size(), c.continued ? 2u : 1u);
    EXPECT_TRUE(saved("r.bin") == kWhole);
    EXPECT_EQ(file.Attribute(BegunVersion::kAttribute), c.continued ? c.begunFor : "\"v1\"");
}

INSTANTIATE_TEST_SUITE_P(Versions, DownloadSocketBegun, ::testing::ValuesIn(kBegun),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that another process writes now (another copy of the program) is
// never written as well: the item ends in error 4 and the file keeps what it
// has. (The lock here is taken through a descriptor of its own, which the
// system treats as another process's.)
// A file another process writes now (another copy of the program) is left
// alone: the item takes a free numbered name, as for a file another item of
// this program writes, and is skipped under "don't download".
TEST_F(DownloadSocketScripted, AFileAnotherProcessWritesIsLeftAlone) {
    for (const int policy : {0, 1, 2, 3}) {
        SCOPED_TRACE(policy);
        sock.MP_Initialize();
        rec.reset();
        std::filesystem::remove(root_ + "/locked1.bin");
        ASSERT_TRUE(bm::test::writeFileBytes(root_ + "/locked.bin", "another writer's"));
        const int fd = ::open((root_ + "/locked.bin").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        server().enqueue(reply("file", {ok(bm::test::testBytes(5000))}));
        sock.SameFileName = policy;
        start(url("/locked.bin"));
        ASSERT_TRUE(rec.waitEnd());
        if (policy == 1) {
            EXPECT_EQ(rec.code, 6);
            EXPECT_FALSE(exists("locked1.bin"));
        } else {
            EXPECT_TRUE(rec.complete) << rec.code;
            EXPECT_TRUE(saved("locked1.bin") == bm::test::testBytes(5000));
        }
        EXPECT_TRUE(saved("locked.bin") == "another writer's");
        ::close(fd);
    }
}

TEST_F(DownloadSocketScripted, AResumeAfterAChunkedAnswerReadsThePartAsItComes) {
    // The first answer's chunked coding must not carry over to the next
    // connection's part.
    ASSERT_TRUE(bm::test::writeFileBytes(root_ + "/r.bin", kWhole.substr(0, kHeld)));
    char size[16];
    std::snprintf(size, sizeof size, "%zx", kWhole.size());
    server().enqueue(reply("chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                       std::string(size) + "\r\n" + kWhole + "\r\n0\r\n\r\n"}));
    server().enqueue(reply("part", {part(100)}));
    start(url("/r.bin"));
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_TRUE(rec.complete) << rec.code;
    EXPECT_TRUE(saved("r.bin") == kWhole);
}

TEST_F(DownloadSocketScripted, AChecksumCheckLongerThanTheTimeOutIsNoTimeOut) {
    EngineHooks::SetChecksumChecker(
        [](const rt::FolderItem&, const std::string&, EngineHooks::ChecksumReport report) {
            QTimer::singleShot(400, [report] { report(EngineHooks::ChecksumVerdict::Match); });
            return EngineHooks::ChecksumCancel();
        });
    server().enqueue(reply("checked", {ok(kCheckedBody)}));
    sock.CRCHash = std::string(40, 'a');
    sock.TimeOut = 100;
    start(url("/slowcheck.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete) << rec.code;
    EXPECT_TRUE(rec.hashChecked);
}

TEST_F(DownloadSocketScripted, ExtensionFromTheContentTypeAndTheDate) {
    server().enqueue(
        reply("typed", {ok("jpegish", "Content-Type: image/jpeg\r\n"
                                      "Last-Modified: Tue, 15 Nov 1994 08:12:31 GMT\r\n")}));
    sock.KakuchoshiCheck = true;
    sock.ModifiedDateCheck = true;
    start(url("/photo"));
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_TRUE(rec.complete);
    EXPECT_EQ(rec.startName, "photo.jpg");
    ASSERT_TRUE(exists("photo.jpg"));
    const auto when = rt::FolderItem(root_ + "/photo.jpg").ModificationDate();
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count(),
              784887151);
}

TEST_F(DownloadSocketScripted, AnExtensionGuessedFromTheContentRenamesTheFile) {
    EngineHooks::SetFileTypeDetector([](std::string_view head) {
        return head.starts_with("%PDF") ? std::string("pdf") : std::string();
    });
    server().enqueue(
        reply("pdf", {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", "%PDF-1.4\n"}, 40));
    sock.KakuchoshiCheck = true;
    start(url("/get"));
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_TRUE(rec.complete);
    EXPECT_EQ(saved("get.pdf"), "%PDF-1.4\n");
}

// A name gets a detected extension once, and a type outside the type table
// gives none: whether the extension comes from the answer's head or, when the
// head came alone, from the file's first bytes once it is whole.
TEST_F(DownloadSocketScripted, ANameGetsItsExtensionOnce) {
    EngineHooks::SetFileTypeDetector([](std::string_view head) {
        return head.starts_with("%PDF") ? std::string("pdf") : std::string();
    });
    const struct {
        const char* name;
        const char* path;
        std::string saveAs;
        std::vector<std::string> reply;
        const char* saved;
    } rows[] = {
        {"TypeOutsideTheTable",
         "/get",
         "",
         {ok("bytes", "Content-Type: application/octet-stream\r\n")},
         "get"},
        {"SaveAsOfTypeOutsideTheTable",
         "/get",
         "x.octet-stream",
         {ok("bytes", "Content-Type: application/octet-stream\r\n")},
         "x.octet-stream"},
        {"ContentOfANameWithThatExtension",
         "/doc.pdf",
         "",
         {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", "%PDF-1.4\n"},
         "doc.pdf"},
        {"ContentOfANameInCapitals",
         "/DOC.PDF",
         "",
         {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", "%PDF-1.4\n"},
         "DOC.PDF"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server().enqueue(reply(row.name, row.reply, 40));
        sock.MP_Initialize();
        sock.KakuchoshiCheck = true;
        sock.SaveFilename = row.saveAs;
        rec.reset();
        start(url(row.path));
        ASSERT_TRUE(rec.waitEnd());
        ASSERT_TRUE(rec.complete);
        EXPECT_EQ(saved(row.saved), row.reply.size() == 1 ? "bytes" : "%PDF-1.4\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_),
                                std::filesystem::directory_iterator()),
                  1)
            << "a file beside " << row.saved;
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            std::filesystem::remove(entry.path());
    }
}

TEST_F(DownloadSocketScripted, AHandlerMayStartTheSocketAgainAtOnce) {
    server().enqueue(reply("missing", {status("404 Not Found")}));
    server().enqueue(reply("file", {ok("second")}));
    int errors = 0;
    sock.DownloadError = [&](int, const std::string&, const std::string&, const std::string&) {
        ++errors;
        sock.MP_Initialize();
        sock.MP_DownloadStart(url("/second.bin"), folder(), "", 0, "");
    };
    bool complete = false;
    sock.DownloadComplete = [&](double, bool) {
        complete = true;
    };
    start(url("/first.bin"));
    ASSERT_TRUE(bm::test::spinUntil([&] { return complete; }));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(saved("second.bin"), "second");
}

} // namespace
