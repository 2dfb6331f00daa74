#include "app/ProgramHooks.h"
#include "net/ScriptHooks.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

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

} // namespace
