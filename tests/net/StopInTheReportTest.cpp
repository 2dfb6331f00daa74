// A download stopped from inside its own progress report keeps every byte
// its body's reader wrote, those the report named and the block the reader
// wrote meanwhile, in both engines that read a body off the GUI thread (the
// single-stream engine of both windows and the segment engine of the split),
// plain and over TLS, with a length or in chunks: a stop (or a quit while
// the window's thread is behind) loses nothing that came. The body's reader
// is held through its test hook so that the other side wins: the report is
// taken while the reader waits, then the reader writes one block more before
// the owner's stop reaches it.
#include "net/DownloadSocket.h"
#include "net/SpeedDownloadSocket.h"
#include "runtime/BodyPump.h"
#include "runtime/SSLSocket.h"
#include "support/ChunkedCoding.h"
#include "support/DecidedSegments.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace stop_in_the_report {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

constexpr std::size_t kSize = 6u << 20;
// The segment the segment engine fetches: its second one, 4 MiB from 1 MiB.
constexpr std::size_t kSegmentStart = 1u << 20;
constexpr std::size_t kSegmentSize = 4u << 20;

const std::string& file() {
    static const std::string bytes = bm::test::testBytes(kSize, 53);
    return bytes;
}

// No row waits for the engines' time-out: a slow machine's pause is never
// taken for the server's silence.
constexpr int kNoTimeOutMs = 600000;

enum class Kind { Single, Segment };

struct Row {
    const char* name;
    Kind kind;
    bool tls;
    bool chunked;
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

const Row kRows[] = {
    {"SinglePlain", Kind::Single, false, false},
    {"SinglePlainChunked", Kind::Single, false, true},
    {"SingleTls", Kind::Single, true, false},
    {"SingleTlsChunked", Kind::Single, true, true},
    {"SegmentPlain", Kind::Segment, false, false},
    {"SegmentTls", Kind::Segment, true, false},
};

// The answer to a request: a 206 of the range it names, or the whole file
// (with a length, or in chunks).
std::vector<std::string> answer(const std::string& request, bool chunked) {
    const std::size_t at = request.find("\r\nRange: bytes=");
    if (at == std::string::npos) {
        if (chunked)
            return {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                    bm::test::chunkedCoding(file())};
        return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n", file()};
    }
    const std::string range = request.substr(at + 15, request.find("\r\n", at + 2) - at - 15);
    const std::size_t first = std::stoul(range);
    const std::string rest = range.substr(range.find('-') + 1);
    const std::size_t last = rest.empty() ? kSize - 1 : std::min(std::stoul(rest), kSize - 1);
    return {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" +
                std::to_string(last) + "/" + std::to_string(kSize) +
                "\r\nContent-Length: " + std::to_string(last - first + 1) + "\r\n\r\n",
            file().substr(first, last - first + 1)};
}

// Holds the body's reader after each block it has written and counted,
// until the test lets it write one more or the engine stops it.
class Gate {
public:
    Gate() {
        rt::BodyPump::SetBlockHook([this](std::int64_t written, const std::atomic<bool>& stopping) {
            std::unique_lock lock(m_);
            ++holds_;
            written_ = written;
            changed_.notify_all();
            // The stop raises its flag without a word to this gate: it is
            // looked at every millisecond.
            while (permits_ == 0 && !stopping)
                changed_.wait_for(lock, std::chrono::milliseconds(1));
            if (permits_ > 0)
                --permits_;
        });
    }
    ~Gate() { rt::BodyPump::SetBlockHook({}); }

    // Waits until the reader holds; false when it did not within the limit.
    bool held() {
        std::unique_lock lock(m_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return holds_ > 0; });
    }
    // Lets the reader write one block more and waits until it holds again
    // after it; false when it did not within the limit.
    bool oneBlockMore() {
        std::unique_lock lock(m_);
        const int before = holds_;
        ++permits_;
        changed_.notify_all();
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return holds_ > before; });
    }

    // What the reader had written at its last hold (its own count, from
    // where it took over).
    std::int64_t written() const {
        std::unique_lock lock(m_);
        return written_;
    }

private:
    mutable std::mutex m_;
    std::condition_variable changed_;
    int holds_ = 0;
    std::int64_t written_ = 0;
    int permits_ = 0;
};

// One engine as the rows drive it: started on the server's file, its
// reports handed to `report`, its end recorded.
class Engine {
public:
    virtual ~Engine() = default;
    virtual void start(const std::string& url, const std::string& folder) = 0;
    virtual void stop() = 0;
    virtual std::string path(const std::string& folder) const = 0;
    // The server's bytes the file begins with.
    virtual std::string whole() const = 0;
    // Whether the engine reads the connection itself: once it has handed
    // it to the body's reader, its reports are the reader's.
    virtual bool reading() const = 0;
    std::function<void(double saved)> report;
    bool ended = false;
};

class Single : public Engine {
public:
    Single() {
        sock.I_FileSize = [this](double, double saved) {
            report(saved);
        };
        sock.DownloadError = [this](int, const std::string&, const std::string&,
                                    const std::string&) {
            ended = true;
        };
        sock.DownloadComplete = [this](double, bool) {
            ended = true;
        };
        sock.Error = [this] {
            ended = true;
        };
    }
    void start(const std::string& url, const std::string& folder) override {
        sock.TimeOut = kNoTimeOutMs;
        sock.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "");
    }
    void stop() override { sock.MP_Initialize(); }
    std::string path(const std::string& folder) const override { return folder + "/f.bin"; }
    std::string whole() const override { return file(); }
    bool reading() const override { return sock.IsConnected(); }

    DownloadSocket sock;
};

class Segment : public Engine {
public:
    Segment() {
        sock.I_FileSize = [this](double, double saved) {
            report(saved);
        };
        sock.DownloadComplete = [this](double) {
            ended = true;
        };
        sock.DownloadError = [this](int, const std::string&, const std::string&,
                                    const std::string&) {
            ended = true;
        };
        sock.Error = [this] {
            ended = true;
        };
    }
    void start(const std::string& url, const std::string& folder) override {
        sock.MP_Initialize();
        sock.ID = 1;
        sock.StartFileSize = kSegmentStart;
        sock.SegmentSize = kSegmentSize;
        sock.TrueFileName = "f.bin";
        sock.SaveFileName = "f.bin";
        sock.TimeOut = kNoTimeOutMs;
        bm::test::HandDecided(sock, url, rt::FolderItem(folder));
        sock.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "", "segment1");
    }
    void stop() override { sock.MP_Initialize(); }
    std::string path(const std::string& folder) const override {
        return folder + "/~f.bin/segment1";
    }
    std::string whole() const override { return file().substr(kSegmentStart, kSegmentSize); }
    bool reading() const override { return sock.IsConnected(); }

    SpeedDownloadSocket sock;
};

// Stops the row's engine however the row ends, before what the row made
// for it goes.
struct StopAtEnd {
    Engine& e;
    ~StopAtEnd() { e.stop(); }
};

class StopInTheReport : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() {
        certs_ = std::make_unique<bm::test::TestCertificates>();
        if (certs_->ok())
            rt::SSLSocket::AddTrustedCA(certs_->caPem());
    }
    static void TearDownTestSuite() {
        rt::SSLSocket::ResetTrustedCAs();
        certs_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(certs_->ok()) << certs_->error();
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path().toStdString();
    }

    // The row's server, over TLS or plain, and the URL of its file.
    static std::unique_ptr<ScriptedServer> serverFor(const Row& row) {
        return row.tls ? std::make_unique<ScriptedServer>(certs_->serverPem(), certs_->serverKey())
                       : std::make_unique<ScriptedServer>();
    }
    static std::string urlOf(const Row& row, const ScriptedServer& server) {
        return std::string(row.tls ? "https" : "http") +
               "://127.0.0.1:" + std::to_string(server.port()) + "/f.bin";
    }
    static std::unique_ptr<Engine> engineFor(const Row& row) {
        if (row.kind == Kind::Single)
            return std::make_unique<Single>();
        return std::make_unique<Segment>();
    }

    static inline std::unique_ptr<bm::test::TestCertificates> certs_;
    bm::test::ScopedPref pref_;
    QTemporaryDir dir_;
    std::string folder_;
};

TEST_P(StopInTheReport, KeepsEveryByteItsReaderWrote) {
    const Row& row = GetParam();
    const std::unique_ptr<ScriptedServer> server = serverFor(row);
    ASSERT_NE(server->port(), 0);
    ServerCase sc;
    sc.name = row.name;
    sc.respond = [chunked = row.chunked](const std::string& request) {
        return answer(request, chunked);
    };
    server->setDefaultCase(sc);
    const std::string url = urlOf(row, *server);

    Gate gate;
    const std::unique_ptr<Engine> engine = engineFor(row);
    Engine& e = *engine;
    // However the row ends, the engine is stopped before the gate goes.
    const StopAtEnd atEnd{e};
    const auto onDisk = [&] {
        return static_cast<double>(std::filesystem::file_size(e.path(folder_)));
    };
    double reported = -1;
    double heldAt = -1;
    bool stopped = false;
    bool wroteMore = false;
    std::int64_t writtenAtReport = -1;
    e.report = [&](double saved) {
        // A report of the bytes the engine read itself, before its reader
        // took over, or one after the stop, is not the one asked for.
        if (stopped || e.reading())
            return;
        // The reader posted this report after a block, and holds next.
        const bool holding = gate.held();
        // Then the file is as the report says.
        heldAt = holding ? onDisk() : -1;
        reported = saved;
        writtenAtReport = gate.written();
        // The reader writes on before the stop reaches it.
        wroteMore = gate.oneBlockMore();
        stopped = true;
        e.stop();
    };
    e.start(url, folder_);
    ASSERT_TRUE(spinUntil([&] { return stopped || e.ended; }, 60000));
    ASSERT_TRUE(stopped) << "the download ended before its reader held";
    EXPECT_EQ(heldAt, reported);
    EXPECT_TRUE(wroteMore) << "the reader wrote no block after the report";
    EXPECT_GT(reported, 0);
    EXPECT_EQ(onDisk(), reported + static_cast<double>(gate.written() - writtenAtReport));
    EXPECT_GT(onDisk(), reported) << "the block written after the report went";
    const std::string kept = bm::test::readFileBytes(e.path(folder_));
    EXPECT_TRUE(kept == e.whole().substr(0, kept.size())) << kept.size();
    EXPECT_FALSE(e.ended) << "no event after a stop";
}

INSTANTIATE_TEST_SUITE_P(Rows, StopInTheReport, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that sends the head with the body's first bytes, then falls
// silent: the engine is told of every byte in the file before the silence
// ends (the bytes that waited in the engine's buffer when the body's reader
// took over, and the reader's last block, however soon after the one before
// it came), and a stop then keeps them all.
class StopAfterASilence : public StopInTheReport {};

TEST_P(StopAfterASilence, KeepsEveryByteItWasToldOf) {
    constexpr std::size_t kFirst = 10000;
    const Row& row = GetParam();
    const std::unique_ptr<ScriptedServer> server = serverFor(row);
    ASSERT_NE(server->port(), 0);
    auto released = std::make_shared<std::atomic<bool>>(false);
    // The rest of the body waits until the end of the row.
    struct Release {
        std::shared_ptr<std::atomic<bool>> released;
        ~Release() { *released = true; }
    } atEnd{released};
    ServerCase sc;
    sc.name = row.name;
    sc.respond = [chunked = row.chunked](const std::string& request) {
        std::vector<std::string> chunks = answer(request, chunked);
        // The head and the body's first bytes in one write, the rest after.
        const std::string rest = chunks[1].substr(kFirst);
        chunks[0] += chunks[1].substr(0, kFirst);
        chunks[1] = rest;
        return chunks;
    };
    sc.holdRestWhile = [released] {
        return !*released;
    };
    server->setDefaultCase(sc);
    const std::string url = urlOf(row, *server);
    const std::unique_ptr<Engine> engine = engineFor(row);
    Engine& e = *engine;
    double told = -1;
    e.report = [&](double saved) {
        told = saved;
    };
    const auto onDisk = [&] {
        std::error_code ec;
        const auto size = std::filesystem::file_size(e.path(folder_), ec);
        return ec ? -1.0 : static_cast<double>(size);
    };
    // The data of the first bytes (a chunked body's are its framing too).
    const double first = static_cast<double>(
        row.chunked ? bm::test::chunkedDataIn(bm::test::chunkedCoding(file()), kFirst).size()
                    : kFirst);
    e.start(url, folder_);
    EXPECT_TRUE(spinUntil([&] { return told == first || e.ended; }, 20000))
        << "told " << told << ", " << onDisk() << " on disk";
    EXPECT_FALSE(e.ended);
    EXPECT_EQ(onDisk(), first);
    e.stop();
    EXPECT_EQ(onDisk(), told);
    const std::string kept = bm::test::readFileBytes(e.path(folder_));
    EXPECT_TRUE(kept == e.whole().substr(0, kept.size())) << kept.size();
    EXPECT_FALSE(e.ended) << "no event after a stop";
}

INSTANTIATE_TEST_SUITE_P(Rows, StopAfterASilence, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A report the window has not taken yet when the body's reader writes its
// next block, and the server silent after that block: the window is told of
// both blocks while the server is still silent, not only once it sends
// again. The window's thread is kept from taking the report (it waits for
// the reader) from before the first block comes until the second is
// written, so that the reader waits for the server with its report of the
// first block still on its way.
class AReportWaitingAtASilence : public StopInTheReport {};

TEST_P(AReportWaitingAtASilence, TellsTheBlockWrittenMeanwhile) {
    constexpr std::size_t kFirst = 3000;
    constexpr std::size_t kSecond = 5000;
    const Row& row = GetParam();
    const std::unique_ptr<ScriptedServer> server = serverFor(row);
    ASSERT_NE(server->port(), 0);
    // The body's pieces after the head go one per permit; all of them once
    // the row ends.
    struct Valve {
        std::atomic<int> permits{0};
        std::atomic<bool> open{false};
        bool holds() {
            if (open)
                return false;
            int p = permits.load();
            while (p > 0 && !permits.compare_exchange_weak(p, p - 1)) {
            }
            return p <= 0;
        }
    };
    auto valve = std::make_shared<Valve>();
    struct Open {
        std::shared_ptr<Valve> valve;
        ~Open() { valve->open = true; }
    } openAtEnd{valve};
    ServerCase sc;
    sc.name = row.name;
    sc.respond = [chunked = row.chunked](const std::string& request) {
        const std::vector<std::string> whole = answer(request, chunked);
        // The head alone, then the two blocks, then the rest.
        return std::vector<std::string>{whole[0], whole[1].substr(0, kFirst),
                                        whole[1].substr(kFirst, kSecond),
                                        whole[1].substr(kFirst + kSecond)};
    };
    sc.holdRestWhile = [valve] {
        return valve->holds();
    };
    server->setDefaultCase(sc);
    const std::string url = urlOf(row, *server);

    // The reader's count at its last block; its first block lets the
    // server send the second.
    struct Blocks {
        std::mutex m;
        std::condition_variable changed;
        std::int64_t written = 0;
        bool secondLet = false;
    } blocks;
    struct Hook {
        explicit Hook(rt::BodyPump::BlockHook hook) { rt::BodyPump::SetBlockHook(std::move(hook)); }
        ~Hook() { rt::BodyPump::SetBlockHook({}); }
    } hook([&blocks, valve](std::int64_t written, const std::atomic<bool>&) {
        const std::lock_guard lock(blocks.m);
        if (!blocks.secondLet) {
            blocks.secondLet = true;
            ++valve->permits;
        }
        blocks.written = written;
        blocks.changed.notify_all();
    });
    const std::unique_ptr<Engine> engine = engineFor(row);
    Engine& e = *engine;
    const StopAtEnd atEnd{e};
    double told = -1;
    e.report = [&](double saved) {
        told = saved;
    };
    const auto serverSilent = [&] {
        const ScriptedServer::Connections now = server->connectionsNow();
        return !now.held.empty() && now.held.front().partWay;
    };
    // The data of the two blocks (a chunked body's are its framing too).
    const auto dataIn = [&](std::size_t coded) {
        return row.chunked ? bm::test::chunkedDataIn(bm::test::chunkedCoding(file()), coded).size()
                           : coded;
    };
    const auto both = static_cast<std::int64_t>(dataIn(kFirst + kSecond));

    e.start(url, folder_);
    ASSERT_TRUE(spinUntil([&] { return e.ended || (!e.reading() && serverSilent()); }, 20000))
        << "the body's reader never took the connection over";
    ASSERT_FALSE(e.ended);
    {
        std::unique_lock lock(blocks.m);
        ++valve->permits;
        ASSERT_TRUE(blocks.changed.wait_for(lock, std::chrono::seconds(60),
                                            [&] { return blocks.written == both; }))
            << "the reader wrote " << blocks.written << " of the two blocks' " << both;
    }
    EXPECT_TRUE(spinUntil([&] { return told == static_cast<double>(both) || e.ended; }, 20000))
        << "told " << told << " of the two blocks' " << both;
    EXPECT_TRUE(serverSilent()) << "the server sent the rest";
    EXPECT_FALSE(e.ended);
}

INSTANTIATE_TEST_SUITE_P(Rows, AReportWaitingAtASilence, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace stop_in_the_report
