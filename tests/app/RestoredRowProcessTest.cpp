// The row of a download the program was quit in the middle of, as the next
// start restores it: the program run as the user runs it, a multi-download
// window taking a 16 MiB file from a server that sends it at a steady pace,
// the quit while its bytes still come, and the size column of the restored
// row read against what the file holds.
#include "app/DriverClient.h"
#include "app/ProgramProcess.h"
#include "multi/MProgressTexts.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

namespace {

using bm::test::spinUntil;

constexpr long long kFileSize = 16LL * 1024 * 1024;
constexpr std::size_t kChunk = 64 * 1024;
// The quit comes once the file holds this much, the body still coming.
constexpr long long kQuitAfter = 6LL * 1024 * 1024;
// The server sends no more than this many chunks of the body before the quit
// (10 MiB), so that however late the quit comes it comes before the end.
constexpr int kChunksBeforeTheQuit = 160;

// The whole file as the server sends it: one chunk of 64 KiB every 10 ms,
// about 6 MB a second, so that the window's reports of it lag behind its
// bytes on the disk by a report's worth at any moment; held after
// kChunksBeforeTheQuit chunks until `quit` is raised.
bm::test::ServerCase SteadyFile(const std::shared_ptr<std::atomic<bool>>& quit) {
    bm::test::ServerCase c;
    c.name = "16 MiB at a steady pace";
    c.reply.push_back("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kFileSize) +
                      "\r\nAccept-Ranges: bytes\r\n\r\n");
    const std::string body = bm::test::testBytes(static_cast<std::size_t>(kFileSize), 41);
    for (std::size_t at = 0; at < body.size(); at += kChunk)
        c.reply.push_back(body.substr(at, kChunk));
    c.chunkDelayMs = 10;
    // Called before each chunk after the head, again while it holds.
    auto passed = std::make_shared<std::atomic<int>>(0);
    c.holdRestWhile = [quit, passed] {
        if (!*quit && *passed >= kChunksBeforeTheQuit)
            return true;
        ++*passed;
        return false;
    };
    return c;
}

long long lengthOf(const std::string& path) {
    std::error_code e;
    const auto n = std::filesystem::file_size(path, e);
    return e ? -1 : static_cast<long long>(n);
}

struct EngineCase {
    const char* name;
    // The settings line that picks the multi window's engine.
    const char* setting;
};

const EngineCase kEngines[] = {
    {"SocketEngine", "cURLengine=0\n"},
    {"CurlEngine", "cURLengine=1\n"},
};

class RestoredRow : public app_test::ProgramProcessTest,
                    public ::testing::WithParamInterface<EngineCase> {
protected:
    std::string settingsFile() const {
        return home.SettingsFolder().Child(PrefFile::kFileName).Path();
    }
    // The settings the last quit wrote, with `key` set to `value`.
    void setSaved(const std::string& key, const std::string& value) {
        std::ifstream in(settingsFile(), std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        in.close();
        const std::string line = "\n" + key + "=";
        const std::size_t at = text.find(line);
        if (at == std::string::npos) {
            text += key + "=" + value + "\n";
        } else {
            const std::size_t end = text.find('\n', at + 1);
            text.replace(at + line.size(), end - at - line.size(), value);
        }
        std::ofstream(settingsFile(), std::ios::binary | std::ios::trunc) << text;
    }
    void quit() {
        ASSERT_EQ(::kill(static_cast<pid_t>(first->processId()), SIGTERM), 0);
        ASSERT_TRUE(first->waitForFinished(60000));
    }
};

// Quit five or so seconds into the download, as the user quits: the row the
// next start restores shows the kilobytes the file holds, not those of the
// last report the window drew before the quit.
TEST_P(RestoredRow, ShowsWhatTheFileHolds) {
    bm::test::ScriptedServer server;
    ASSERT_GT(server.port(), 0);
    const auto quitDone = std::make_shared<std::atomic<bool>>(false);
    server.setDefaultCase(SteadyFile(quitDone));
    const std::string downloads = home.root + "/downloads";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(downloads)));
    const std::string file = downloads + "/big.bin";
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/big.bin";

    app_test::DriverClient driver;
    ASSERT_NO_FATAL_FAILURE(startDriven(driver, std::string("AutoDL=1\nMDLwindowListSave=1\n"
                                                            "DownloadwindowMkeika=1\nRetry=0\n") +
                                                    GetParam().setting));
    ASSERT_EQ(run({"--uamw", QString::fromStdString(url)}).exitCode, 0);
    ASSERT_TRUE(spinUntil([&] { return lengthOf(file) >= kQuitAfter; }, 60000))
        << "the download never reached " << kQuitAfter << " bytes: " << lengthOf(file);
    ASSERT_NO_FATAL_FAILURE(quit());
    *quitDone = true;
    server.clear();
    const long long kept = lengthOf(file);
    ASSERT_GE(kept, kQuitAfter);
    ASSERT_LT(kept, kFileSize) << "the quit came after the end";

    // The next start restores the window and its row, and starts nothing.
    setSaved("AutoDL", "0");
    app_test::DriverClient again;
    driven = true;
    ASSERT_NO_FATAL_FAILURE(startFirst());
    ASSERT_TRUE(again.Connect(driverPath())) << firstErrors.toStdString();
    ASSERT_TRUE(again({"wait-window", "RevevUzovavuduz"}).ok) << "no window restored";
    ASSERT_TRUE(spinUntil(
        [&] {
            return again({"rows", "RevevUzovavuduz", "ListBox1"}).text == "1";
        },
        30000));
    EXPECT_EQ(again({"row", "RevevUzovavuduz", "ListBox1", "0"}).text, url);
    EXPECT_EQ(again({"cell", "RevevUzovavuduz", "ListBox1", "0", "1"}).text,
              multi::SizeText(static_cast<double>(kFileSize), static_cast<double>(kept)))
        << "the file holds " << kept << " bytes";
    EXPECT_EQ(lengthOf(file), kept) << "the restored window wrote to the file";
}

INSTANTIATE_TEST_SUITE_P(Engines, RestoredRow, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
