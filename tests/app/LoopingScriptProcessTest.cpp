#include "app/ProgramProcess.h"
#include "support/NginxServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bm::test::spinUntil;

// Where the looping item stands among the three: first, it waits for its
// script before the others start; last, the others are under way when its
// script begins.
struct LoopingOrder {
    const char* name;
    bool loopFirst;
};

const LoopingOrder kOrders[] = {{"LoopingItemFirst", true}, {"LoopingItemLast", false}};

class LoopingScriptProcessTest : public app_test::ProgramProcessTest,
                                 public ::testing::WithParamInterface<LoopingOrder> {};

// The referer script of the multi-download window loops for one URL of
// three: while it loops, the other two download at their pace and the
// program answers a second start; the looping item ends as the program ends
// a script that runs too long (the script's referer is left out), and no
// transfer ends in a false time-out.
TEST_P(LoopingScriptProcessTest, AReferrerScriptThatLoopsStopsNeitherTheOtherItemsNorTheWindow) {
    bm::test::NginxOptions options;
    // About two seconds each, with a time-out of two seconds.
    options.slow("/slow/", 100 * 1024);
    bm::test::NginxServer nginx(options);
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    bm::test::writeTestFile(nginx.root(), "loop.bin", 1000, 51);
    bm::test::writeTestFile(nginx.root(), "a.bin", 200 * 1024, 52);
    bm::test::writeTestFile(nginx.root(), "b.bin", 200 * 1024, 53);

    const std::string app = ownProgramFolder();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(app + "/Script/Referer")));
    ASSERT_TRUE(bm::test::writeFileBytes(
        app + "/Script/Referer/looping.usc",
        "'Looping;loops for one URL\n"
        "var u = Input('GetURL');\n"
        "if (u.indexOf('loop.bin') >= 0) while (true) {}\n"
        "Print('http://referer.test/' + u.substring(u.lastIndexOf('/') + 1));\n"));
    const std::string downloads = home.root + "/downloads";
    writeSettings(downloads,
                  "Referer=Looping\nRefererSelect=3\nRefererCheck=0\nTimeOut=2\nMaxDownload=2\n");

    startFirst();
    const QString loop = QString::fromStdString(nginx.url("/loop.bin"));
    QStringList args{"--uamw", QString::fromStdString(nginx.url("/slow/a.bin")),
                     QString::fromStdString(nginx.url("/slow/b.bin"))};
    if (GetParam().loopFirst)
        args.insert(1, loop);
    else
        args << loop;
    const Run second = run(args);
    EXPECT_EQ(second.exitCode, 0) << second.errors;

    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    auto ended = [&](const std::string& name) {
        return bm::test::readFileBytes(history).find("\t" + name + "\t") != std::string::npos;
    };
    ASSERT_TRUE(spinUntil([&] { return ended("a.bin") && ended("b.bin"); }, 60000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();
    // The script loops still (its limit is ten seconds): the program answers.
    const std::string tracedBefore = traced();
    EXPECT_EQ(run({}).exitCode, 0);
    ASSERT_TRUE(spinUntil([&] { return traced().size() > tracedBefore.size(); }, 30000));
    EXPECT_NE(traced().find("forward\t", tracedBefore.size()), std::string::npos) << traced();
    EXPECT_FALSE(ended("loop.bin"))
        << "the two others waited for the script: " << bm::test::readFileBytes(history);

    ASSERT_TRUE(spinUntil([&] { return ended("loop.bin"); }, 60000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();
    const std::string text = bm::test::readFileBytes(history);
    for (const char* name : {"loop.bin", "a.bin", "b.bin"})
        EXPECT_NE(text.find(std::string("\tOK\t") + name + "\t"), std::string::npos) << name << "\n"
                                                                                     << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    for (const char* name : {"loop.bin", "a.bin", "b.bin"})
        EXPECT_EQ(bm::test::firstDifference(downloads + "/" + name, nginx.root() + "/" + name), -1)
            << name;

    // The looping script's run was ended for its time and gave no referer;
    // the others gave theirs.
    for (const bm::test::NginxAccessEntry& e : nginx.accessLog()) {
        if (e.target == "/loop.bin")
            EXPECT_FALSE(e.has("referer")) << e.line;
        else
            EXPECT_EQ(e.header("referer"),
                      "http://referer.test/" + e.target.substr(e.target.rfind('/') + 1))
                << e.line;
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, LoopingScriptProcessTest, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<LoopingOrder>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
