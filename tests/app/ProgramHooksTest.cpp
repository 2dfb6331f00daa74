#include "app/ProgramHooks.h"
#include "base/myglobal.h"
#include "extract/ExtractRun.h"
#include "extract/ExtractorListFake.h"
#include "extract/ListIntake.h"
#include "extract/ListUp.h"
#include "net/ScriptHooks.h"
#include "runtime/Thread.h"
#include "scripts/UserScript.h"
#include "settings/prefa.h"
#include "support/LoopTurns.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The download-folder rules reach the user's folder scripts only through the
// hook that the program installs before start-up.
TEST(ProgramHooks, InstallingThemLetsTheFolderRulesRunFolderScripts) {
    bm::test::ScopedPref pref;
    ScriptHooks::SetFolderScriptRunner(nullptr);
    const std::string script = "'Host;Folder per host;\r"
                               "var url = Input(\"GetURL\");\r"
                               "Print(url.split(\"/\")[2] + \"/\");\r";
    EXPECT_EQ(ScriptHooks::RunFolderScript(script, "http://example.jp:8080/a/b.zip"), "");
    app::InstallSubsystemHooks();
    EXPECT_EQ(ScriptHooks::RunFolderScript(script, "http://example.jp:8080/a/b.zip"),
              "example.jp_8080/");
    ScriptHooks::SetFolderScriptRunner(nullptr);
}

// The extractor's list-up hands every URL to the main extractor script: a
// stop of the run while the script loops ends the script there, and the
// listing with it.
TEST(ProgramHooks, StoppingTheExtractorsRunEndsTheMainExtractorScriptItWaitsFor) {
    bm::test::ScopedPref pref;
    const int savedLimit = UserScript::DefaultTimeLimitMs;
    // Only a bound for the failure: the stop ends the script.
    UserScript::DefaultTimeLimitMs = 5000;
    const std::string savedErrors = myglobal::g_ErrorLog;
    myglobal::g_ErrorLog.clear();
    pref->ErrorLogCheck = 1;
    pref->ScriptMainExtractorCheck = 1;
    pref->ScriptSelMainExtractor = "Loop";
    pref->ScriptMainExtractor = {"'Loop;\nvar u = Input('GetURL');\n"
                                 "if (u.indexOf('/2') >= 0) while (true) {}\nPrint(u);"};
    app::InstallSubsystemHooks();

    URLALL::ExtractRun run;
    myglobal::ListUpCounters counters;
    extract_test::ExtractorListFake window;
    // Once the first URL is listed, the loop turns a while (the script of
    // the second one loops by then), and the run's stop comes from there.
    bm::test::LoopTurns turns(50, [&] { run.Stop(); });
    bool turning = false;
    URLALL::ExtractRun::Stepping = [&](URLALL::ExtractRun&, const std::string&) {
        if (!std::exchange(turning, true))
            turns.Start();
    };
    rt::Thread thread;
    bool listed = false;
    thread.OnRun = [&] {
        myglobal::mesog_URLlistup("http://h/1 http://h/2 http://h/3", window, run, counters);
        listed = true;
    };
    thread.Run();
    EXPECT_TRUE(bm::test::spinUntil([&] { return listed; }, 30000));
    URLALL::ExtractRun::Stepping = nullptr;
    myglobal::SetMainExtractorScript(nullptr);
    UserScript::DefaultTimeLimitMs = savedLimit;
    const std::string errors = std::exchange(myglobal::g_ErrorLog, savedErrors);

    EXPECT_FALSE(run.Running());
    EXPECT_EQ(window.rows, std::vector<std::string>{"http://h/1"});
    EXPECT_EQ(errors.find("RuntimeError"), std::string::npos)
        << "the script ran to its time limit: " << errors;
}

} // namespace
