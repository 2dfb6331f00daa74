#include "app/ProgramProcess.h"
#include "runtime/FolderItem.h"
#include "support/NginxServer.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;

class MultiDownloadProcessTest : public app_test::ProgramProcessTest {};

// The whole road of a URL through the program itself: a second start hands
// two URLs to the running copy, whose multi-download window starts its queue
// by itself and downloads both from nginx.
TEST_F(MultiDownloadProcessTest, URLsHandedOverBySecondStartAreDownloadedByThemselves) {
    bm::test::NginxServer nginx;
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    bm::test::writeTestFile(nginx.root(), "one.bin", 300 * 1024, 41);
    bm::test::writeTestFile(nginx.root(), "two.bin", 70 * 1024, 42);
    const std::string downloads = home.root + "/downloads";
    const rt::FolderItem settings = home.SettingsFolder();
    ASSERT_TRUE(rt::FolderItem(settings).CreateAsFolder());
    // The automatic start and the download folder; the history's backup file
    // is switched on so that its lines can be read.
    std::ofstream(settings.Child("Brackenmoore_41.pref").Path())
        << "AutoDL=1\nDLFolder=" << downloads << "\nLog_kiroku=1\n";

    startFirst();
    const Run second = run({"--uamw", QString::fromStdString(nginx.url("/one.bin")),
                            QString::fromStdString(nginx.url("/two.bin"))});
    EXPECT_EQ(second.exitCode, 0) << second.errors;

    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    auto completed = [&] {
        const std::string text = bm::test::readFileBytes(history);
        return text.find("\tOK\tone.bin\t") != std::string::npos &&
               text.find("\tOK\ttwo.bin\t") != std::string::npos;
    };
    ASSERT_TRUE(spinUntil(completed, 60000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();
    for (const char* name : {"one.bin", "two.bin"})
        EXPECT_EQ(bm::test::firstDifference(downloads + "/" + name, nginx.root() + "/" + name), -1)
            << name;
    const std::string text = bm::test::readFileBytes(history);
    EXPECT_NE(text.find("\tOK\tone.bin\t" + nginx.url("/one.bin") + "\t300 KB"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\tOK\ttwo.bin\t" + nginx.url("/two.bin") + "\t70 KB"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    EXPECT_EQ(nginx.accessLog().size(), 2u);
}

// Sixty URLs after one --uamw: good files, missing ones and ones whose body
// is cut short. They go to one window, whose slots are the only connections
// the server sees; every good file arrives whole with one "OK" line, and
// every failure is in the history too.
TEST_F(MultiDownloadProcessTest, SixtyURLsOfOneHandOverRunInOneWindowWithinItsSlots) {
    constexpr int kSlots = 4;
    bm::test::NginxOptions options;
    for (int i = 0; i < 10; ++i)
        options.fixedStatus("/missing" + std::to_string(i) + ".bin", 404);
    // Slow enough that the slots' transfers overlap.
    options.slow("/slow/", 256 * 1024);
    bm::test::NginxServer nginx(options);
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    bm::test::ScriptedServer cutter;
    bm::test::ServerCase cut;
    cut.name = "announces 10000 bytes, sends 5000";
    cut.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + std::string(10000, 'x')};
    cut.cutBodyAfter = 5000;
    cutter.setDefaultCase(cut);

    QStringList args{"--uamw"};
    std::vector<std::string> good;
    std::vector<std::string> urls;
    for (int i = 0; i < 60; ++i) {
        std::string url;
        if (i % 6 == 1) {
            url = nginx.url("/missing" + std::to_string(i / 6) + ".bin");
        } else if (i % 6 == 4) {
            url = "http://127.0.0.1:" + std::to_string(cutter.port()) + "/cut" + std::to_string(i) +
                  ".bin";
        } else {
            const std::string name = "g" + std::to_string(i) + ".bin";
            bm::test::writeTestFile(nginx.root(), name, 40 * 1024, static_cast<std::uint64_t>(i));
            good.push_back(name);
            url = nginx.url("/slow/" + name);
        }
        urls.push_back(url);
        args << QString::fromStdString(url);
    }
    const std::string downloads = home.root + "/downloads";
    const rt::FolderItem settings = home.SettingsFolder();
    ASSERT_TRUE(rt::FolderItem(settings).CreateAsFolder());
    std::ofstream(settings.Child("Brackenmoore_41.pref").Path())
        << "AutoDL=1\nDLFolder=" << downloads << "\nLog_kiroku=1\nMaxDownload=" << kSlots - 1
        << "\nRetry=0\n";

    startFirst();
    auto shown = [&](std::size_t nth) {
        EXPECT_EQ(run({}).exitCode, 0);
        int n = -1;
        EXPECT_TRUE(spinUntil(
            [&] {
                const std::string t = traced();
                std::size_t at = 0;
                for (std::size_t k = 0; k < nth; ++k) {
                    at = t.find("forward\t", at);
                    if (at == std::string::npos)
                        return false;
                    at += 8;
                }
                n = std::atoi(t.c_str() + at);
                return true;
            },
            30000));
        return n;
    };
    const int before = shown(1);
    const Run second = run(args);
    EXPECT_EQ(second.exitCode, 0) << second.errors;

    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    auto lines = [&](const std::string& mark) {
        const std::string text = bm::test::readFileBytes(history);
        std::size_t n = 0;
        for (std::size_t at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + 1))
            ++n;
        return n;
    };
    // Every URL leaves a line: an "OK" per good file, an error per other one.
    ASSERT_TRUE(spinUntil([&] { return lines("\n") >= urls.size(); }, 120000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();
    EXPECT_EQ(shown(2) - before, 1) << "one window for the sixty URLs";

    const std::string text = bm::test::readFileBytes(history);
    for (const std::string& name : good) {
        EXPECT_EQ(bm::test::firstDifference(downloads + "/" + name, nginx.root() + "/" + name), -1)
            << name;
        EXPECT_EQ(lines("\tOK\t" + name + "\t"), 1u) << name << "\n" << text;
    }
    EXPECT_EQ(lines("\tOK\t"), good.size()) << text;
    EXPECT_EQ(lines("\tError 404"), 10u) << text;
    EXPECT_EQ(lines("\tError Socket Error\t"), 10u) << text;
    int most = 0;
    for (const bm::test::NginxAccessEntry& e : nginx.accessLog())
        most = std::max(most, e.activeConnections);
    EXPECT_GE(most, 1);
    EXPECT_LE(most, kSlots) << "more connections at once than the window has slots";
    const std::string t = traced();
    std::size_t handOvers = 0;
    for (std::size_t at = t.find("uamw\t"); at != std::string::npos; at = t.find("uamw\t", at + 1))
        ++handOvers;
    EXPECT_EQ(handOvers, 1u) << t;
}

} // namespace
