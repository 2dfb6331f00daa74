// Plain bodies read into the file off the GUI thread, in both engines (the
// single-stream engine of both windows and the segment engine of the split
// download), against servers that send in pieces, send more than asked, cut,
// fall silent or are stopped part way. Each row compares the file with the
// server's bytes and sees that the body's reader carried them.
#include "net/DownloadErrors.h"
#include "net/DownloadSocket.h"
#include "net/OverlapProof.h"
#include "net/SpeedDownloadSocket.h"
#include "runtime/BodyPump.h"
#include "support/DecidedSegments.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include "DownloadRecorder.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

constexpr std::size_t kTotal = 1000;
const std::string& file() {
    static const std::string bytes = bm::test::testBytes(kTotal, 21);
    return bytes;
}

// The server's answer to a request: a 206 of the range it names, or the
// whole file; the head as the first chunk, then the body in `piece`-sized
// chunks, then `extra` bytes that are no part of it.
std::vector<std::string> answer(const std::string& request, std::size_t piece, std::size_t extra) {
    std::size_t first = 0;
    std::size_t last = kTotal - 1;
    const std::size_t at = request.find("\r\nRange: bytes=");
    std::string head;
    if (at != std::string::npos) {
        const std::string range = request.substr(at + 15, request.find("\r\n", at + 2) - at - 15);
        first = std::stoul(range);
        const std::string rest = range.substr(range.find('-') + 1);
        if (!rest.empty())
            last = std::min(std::stoul(rest), kTotal - 1);
        head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) +
               "-" + std::to_string(last) + "/" + std::to_string(kTotal) + "\r\n";
    } else {
        head = "HTTP/1.1 200 OK\r\n";
    }
    const std::string body = file().substr(first, last - first + 1);
    std::vector<std::string> chunks{head + "Content-Length: " + std::to_string(body.size()) +
                                    "\r\n\r\n"};
    for (std::size_t i = 0; i < body.size(); i += piece)
        chunks.push_back(body.substr(i, piece));
    if (extra > 0)
        chunks.push_back(std::string(extra, 'z'));
    return chunks;
}

enum class Then { Completes, Resumed, Stopped, TimesOut };

struct Row {
    const char* name;
    std::size_t piece;
    std::size_t extra = 0;
    // Bytes of the body sent before a close (cutHalf) or a silence.
    bool cutHalf = false;
    bool silent = false;
    Then then = Then::Completes;
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

const Row kRows[] = {
    {"OneBytePieces", 1},
    {"MoreThanTheRange", 64, 3000},
    {"CutAtHalfThenResumed", 50, 0, true, false, Then::Resumed},
    {"StoppedPartWay", 50, 0, false, false, Then::Stopped},
    {"SilenceEndsInError11", 50, 0, true, true, Then::TimesOut},
};

// One engine as the rows drive it.
class Engine {
public:
    virtual ~Engine() = default;
    // `timeOutMs`: the engine's time-out; short only where the row waits for
    // it, so that a slow machine's pause between pieces is never taken for
    // a silence.
    virtual void start(const std::string& url, const std::string& folder, int timeOutMs) = 0;
    virtual void stop() = 0;
    virtual bool ended() const = 0;
    virtual bool complete() const = 0;
    // The error code of the end; -1 for none, 0 for a close without one.
    virtual int code() const = 0;
    virtual double told() const = 0;
    virtual std::string path(const std::string& folder) const = 0;
    // The server's bytes the file holds when whole.
    virtual std::string whole() const = 0;
    // The bytes of the answer's body, to halve.
    virtual std::size_t bodyBytes() const = 0;
    virtual void reset() = 0;
    // Shared with the server's thread, which may look at it after the test.
    std::shared_ptr<std::atomic<bool>> fileOpen = std::make_shared<std::atomic<bool>>(false);
};

class Single : public Engine {
public:
    Single() {
        sock.I_DownloadStart = [this](double, double, const std::string&) {
            *fileOpen = true;
        };
    }
    void start(const std::string& url, const std::string& folder, int timeOutMs) override {
        sock.TimeOut = timeOutMs;
        sock.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "");
    }
    void stop() override { sock.MP_Initialize(); }
    bool ended() const override { return rec.ended; }
    bool complete() const override { return rec.complete; }
    int code() const override { return rec.code; }
    double told() const override { return rec.progressSaved; }
    std::string path(const std::string& folder) const override { return folder + "/f.bin"; }
    std::string whole() const override { return file(); }
    std::size_t bodyBytes() const override { return kTotal; }
    void reset() override {
        rec.reset();
        *fileOpen = false;
    }

    DownloadSocket sock;
    bm::test::DownloadRecorder rec{sock};
};

class Segment : public Engine {
public:
    Segment() {
        sock.I_DownloadStart = [this](double, double, const std::string&, const rt::FolderItem&) {
            *fileOpen = true;
        };
        sock.I_FileSize = [this](double, double saved) {
            lastSaved = saved;
        };
        sock.DownloadComplete = [this](double) {
            done = true;
        };
        sock.DownloadError = [this](int c, const std::string&, const std::string&,
                                    const std::string&) {
            errorCode = c;
            isEnded = true;
        };
        sock.Error = [this] {
            if (errorCode < 0)
                errorCode = 0;
            isEnded = true;
        };
    }
    void start(const std::string& url, const std::string& folder, int timeOutMs) override {
        sock.MP_Initialize();
        sock.ID = 2;
        sock.StartFileSize = 400;
        sock.SegmentSize = 200;
        sock.TrueFileName = "f.bin";
        sock.TimeOut = timeOutMs;
        bm::test::HandDecided(sock, url, rt::FolderItem(folder));
        sock.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "", "segment2");
    }
    void stop() override { sock.MP_Initialize(); }
    bool ended() const override { return isEnded; }
    bool complete() const override { return done; }
    int code() const override { return done ? -1 : errorCode; }
    double told() const override { return lastSaved; }
    std::string path(const std::string& folder) const override {
        return folder + "/~f.bin/segment2";
    }
    std::string whole() const override { return file().substr(400, 200); }
    std::size_t bodyBytes() const override { return 200; }
    void reset() override {
        isEnded = done = false;
        errorCode = -1;
        lastSaved = 0;
        *fileOpen = false;
    }

    SpeedDownloadSocket sock;
    bool isEnded = false;
    bool done = false;
    int errorCode = -1;
    double lastSaved = 0;
};

int timeOutFor(const Row& row) {
    return row.then == Then::TimesOut ? 300 : 30000;
}

class BodyReaderThread : public ::testing::TestWithParam<std::tuple<Row, bool /*segment*/>> {
protected:
    void SetUp() override {
        ASSERT_NE(server.port(), 0);
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/downloads";
        std::filesystem::create_directory(folder);
        rt::BodyPump::SetBlockHook([this](std::int64_t written, const std::atomic<bool>& stopping) {
            pumped = std::max<std::int64_t>(pumped, written);
            if (!holdAt || written < holdAt || heldAt >= 0)
                return;
            heldAt = written;
            while (!stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    void TearDown() override { rt::BodyPump::SetBlockHook({}); }

    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin";
    }

    bm::test::ScopedPref pref;
    ScriptedServer server;
    QTemporaryDir dir;
    std::string folder;
    std::atomic<std::int64_t> pumped{0};
    std::int64_t holdAt = 0;
    std::atomic<std::int64_t> heldAt{-1};
};

TEST_P(BodyReaderThread, WritesExactlyTheBytesItTellsOf) {
    const auto& [row, segmentEngine] = GetParam();
    std::unique_ptr<Engine> engine;
    if (segmentEngine)
        engine = std::make_unique<Segment>();
    else
        engine = std::make_unique<Single>();
    Engine& e = *engine;
    e.reset();
    const std::size_t half = e.bodyBytes() / 2;

    // The first answer's body waits until the file is open, so the reads
    // after the head are the reader's; its second half waits, for the stop,
    // until the end of the test.
    auto released = std::make_shared<std::atomic<bool>>(false);
    auto sentOne = std::make_shared<std::atomic<bool>>(false);
    ServerCase first;
    first.name = row.name;
    const std::size_t piece = row.then == Then::Stopped ? half : row.piece;
    first.respond = [piece, extra = row.extra](const std::string& request) {
        return answer(request, piece, extra);
    };
    first.chunkDelayMs = row.piece == 1 ? 1 : 0;
    const bool holdSecondHalf = row.then == Then::Stopped;
    first.holdRestWhile = [open = e.fileOpen, sentOne, released, holdSecondHalf] {
        if (!*open)
            return true;
        if (!holdSecondHalf || !*sentOne) {
            *sentOne = true;
            return false;
        }
        return !*released;
    };
    if (row.cutHalf)
        first.cutBodyAfter = static_cast<long long>(half);
    first.silentAfterCut = row.silent;
    first.keepOpen = row.silent;
    server.enqueue(first);
    ServerCase later;
    later.name = "resumed";
    later.respond = [](const std::string& request) {
        return answer(request, 64, 0);
    };
    server.setDefaultCase(later);
    if (row.then == Then::Stopped)
        holdAt = static_cast<std::int64_t>(half);

    e.start(url(), folder, timeOutFor(row));
    if (row.then == Then::Stopped) {
        // Held once half the body is in the file: what the owner is told
        // then is what the file holds after the stop.
        ASSERT_TRUE(spinUntil([&] { return heldAt >= 0 && e.told() == double(heldAt); }, 20000))
            << heldAt << " " << e.told();
        e.stop();
        *released = true;
        EXPECT_FALSE(e.ended());
        EXPECT_EQ(static_cast<double>(std::filesystem::file_size(e.path(folder))), e.told());
        EXPECT_TRUE(bm::test::readFileBytes(e.path(folder)) == e.whole().substr(0, half));
        EXPECT_GT(pumped, 0);
        return;
    }
    ASSERT_TRUE(spinUntil([&] { return e.ended(); }, 20000));
    switch (row.then) {
    case Then::Completes:
        EXPECT_TRUE(e.complete()) << e.code();
        break;
    case Then::TimesOut:
        EXPECT_EQ(e.code(), DownloadErrors::TimeOut);
        EXPECT_TRUE(bm::test::readFileBytes(e.path(folder)) == e.whole().substr(0, half));
        break;
    case Then::Resumed:
        // A cut: the single-stream engine ends in error, a segment in a
        // close its owner restarts; either resumes its part, which the
        // server names no version for, from the overlap before its end.
        EXPECT_FALSE(e.complete());
        EXPECT_EQ(e.code(), segmentEngine ? 0 : DownloadErrors::SocketError);
        EXPECT_TRUE(bm::test::readFileBytes(e.path(folder)) == e.whole().substr(0, half));
        e.reset();
        e.start(url(), folder, timeOutFor(row));
        ASSERT_TRUE(spinUntil([&] { return e.ended(); }, 20000));
        EXPECT_TRUE(e.complete()) << e.code();
        EXPECT_NE(server.requests().back().find(
                      "Range: bytes=" +
                      std::to_string((segmentEngine ? 400 : 0) +
                                     OverlapProof::From(static_cast<std::int64_t>(half))) +
                      "-"),
                  std::string::npos)
            << server.requests().back();
        break;
    case Then::Stopped:
        break;
    }
    if (row.then != Then::TimesOut) {
        EXPECT_TRUE(bm::test::readFileBytes(e.path(folder)) == e.whole())
            << bm::test::readFileBytes(e.path(folder)).size();
    }
    EXPECT_GT(pumped, 0) << "the body's reader carried the bytes";
}

INSTANTIATE_TEST_SUITE_P(Rows, BodyReaderThread,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Segment" : "Single");
                         });

} // namespace
