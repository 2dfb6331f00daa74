#include "ScriptTestEnvironment.h"

#include "net/ScriptHooks.h"
#include "runtime/Thread.h"
#include "scripts/ScriptEngineHooks.h"
#include "scripts/SimpleScriptRunners.h"
#include "scripts/URLTranslationRunners.h"
#include "settings/prefa.h"
#include "support/LoopTurns.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bm::test::LoopTurns;
using bm::test::spinUntil;
using scripts_test::ScriptTestEnvironment;

// A script that never ends by itself.
const std::string kLoop = "'Loop;\nvar u = Input('GetURL');\nwhile (true) {}\nPrint(u);";

constexpr int kTurns = 50;

// One way a user script is run, set up in the script environment and run on
// the caller's thread.
struct LoopingCase {
    const char* name;
    std::function<void(ScriptTestEnvironment&)> setUp;
    std::function<void()> run;
};

void PrintTo(const LoopingCase& c, std::ostream* os) {
    *os << c.name;
}

std::array<std::string, 11> loopingTranslation(int stage) {
    std::array<std::string, 11> r;
    r[0] = "loop.txt";
    r[1] = "S_ScriptCheck = true;\nPrint('http://h/page');";
    r[static_cast<std::size_t>(stage)] = kLoop;
    return r;
}

const LoopingCase kLooping[] = {
    {"Referer", [](ScriptTestEnvironment& env) { env.pref->ScriptReferer = {kLoop}; },
     [] {
         myglobal::MG_ScriptReferer("http://h/a", "Loop");
     }},
    {"DownloadFolder", [](ScriptTestEnvironment&) { scripts::InstallEngineHooks(); },
     [] {
         ScriptHooks::RunFolderScript(kLoop, "http://h/a");
     }},
    {"ListAdd",
     [](ScriptTestEnvironment& env) {
         env.pref->ScriptExtractor = {kLoop};
         env.pref->ScriptSelExtractor = "Loop";
     },
     [] {
         std::vector<std::string> list;
         myglobal::MG_ScriptExtractor("http://h/a", list);
     }},
    {"MainExtractor",
     [](ScriptTestEnvironment& env) {
         env.pref->ScriptMainExtractor = {kLoop};
         env.pref->ScriptSelMainExtractor = "Loop";
         env.pref->ScriptMainExtractorCheck = 1;
     },
     [] {
         myglobal::MP_ScriptMainExtractor("http://h/a");
     }},
    {"URLTranslation",
     [](ScriptTestEnvironment& env) { env.pref->ScriptURLTranslation = {loopingTranslation(1)}; },
     [] {
         bool sourceGet = false, headerCheck = false;
         std::string fileName, scriptName, container, formText, referer;
         int splitNo = 0;
         std::vector<std::string> cookies;
         myglobal::MG_ScriptURLTranslation("http://h/a", sourceGet, fileName, scriptName, splitNo,
                                           container, headerCheck, formText, nullptr, referer,
                                           cookies);
     }},
    {"URLTranslationOfAFetchedPage",
     [](ScriptTestEnvironment& env) { env.pref->ScriptURLTranslation = {loopingTranslation(2)}; },
     [] {
         bool sourceGet = false, headerCheck = false;
         std::string fileName, container, formText, cookie, referer;
         int splitNo = 2;
         std::vector<std::string> cookies;
         myglobal::MG_ScriptGetSource("<html></html>", "http://h/page", fileName, "loop.txt",
                                      sourceGet, splitNo, "http://h/a", container, "", headerCheck,
                                      formText, cookies, cookie, referer, nullptr);
     }},
};

class LoopingScriptTest : public ::testing::TestWithParam<LoopingCase> {
protected:
    void SetUp() override { GetParam().setUp(env); }
    void TearDown() override { ScriptHooks::SetFolderScriptRunner(nullptr); }

    ScriptTestEnvironment env;
};

// The program runs these scripts from its cooperative threads (a window's
// dispatcher, a download's folder step, the extractor's list-up): the event
// loop turns on while the script loops, and the thread can be killed there
// (a window closing), which ends the script with it.
TEST_P(LoopingScriptTest, TheEventLoopGoesOnWhileItLoopsOnAThread) {
    // Only a bound for the failure: the script ends when its thread is killed.
    UserScript::DefaultTimeLimitMs = 5000;
    rt::Thread thread;
    bool inRunner = false;
    bool returned = false;
    bool turnedWhileRunning = false;
    thread.OnRun = [&] {
        inRunner = true;
        GetParam().run();
        inRunner = false;
        returned = true;
    };
    LoopTurns turns(kTurns, [&] {
        turnedWhileRunning = inRunner;
        if (inRunner)
            thread.Kill();
    });
    thread.Run();
    turns.Start();
    ASSERT_TRUE(spinUntil([&] { return thread.State() == rt::Thread::NotRunning; }, 30000));
    EXPECT_TRUE(turnedWhileRunning) << "the event loop stood still while the script ran";
    EXPECT_FALSE(returned) << "the script ran to its time limit";
    // Nothing was stopped for running too long: the script ended with its
    // thread.
    for (const std::string& line : ScriptTestEnvironment::ErrorMessages())
        EXPECT_EQ(line.find("RuntimeError"), std::string::npos) << line;
}

// Handlers of the windows run some of them on the main stack (a button of
// the single-download window, the item sheet's tools): the event loop turns
// on there too (for everything but user input), until the script's time
// limit ends it.
TEST_P(LoopingScriptTest, TheEventLoopGoesOnWhileItLoopsInAHandler) {
    UserScript::DefaultTimeLimitMs = 1500;
    bool inRunner = false;
    bool turnedWhileRunning = false;
    LoopTurns turns(kTurns, [&] { turnedWhileRunning = inRunner; });
    turns.Start();
    inRunner = true;
    GetParam().run();
    inRunner = false;
    EXPECT_TRUE(turnedWhileRunning) << "the event loop stood still while the script ran";
    const std::vector<std::string> errors = ScriptTestEnvironment::ErrorMessages();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("RuntimeError"), std::string::npos) << errors.back();
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoopingScriptTest, ::testing::ValuesIn(kLooping),
                         [](const ::testing::TestParamInfo<LoopingCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
