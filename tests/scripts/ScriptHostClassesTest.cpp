/*
 * Runs the same short scripts through five script host classes and checks what each one prints and
 * what it logs. A table pairs every class with accessors for its input and output members, so one
 * parameterized fixture can create a host, set its input and source, run it and read the result.
 * Separate tests then cover the folder host's colon and date handling, and a runaway script on a
 * worker thread while the test's own event loop still has work queued.
 */
#include "ScriptTestEnvironment.h"

#include "runtime/Thread.h"
#include "scripts/DLFolderScript.h"
#include "scripts/ExtractorScript.h"
#include "scripts/RbScriptExtractor.h"
#include "scripts/RefererScript.h"
#include "scripts/URLTranslationScript.h"
#include "support/Spin.h"

#include <QtCore/QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using scripts_test::ScriptTestEnvironment;

// One host of each class, seen through its input and output properties.
struct HostCase {
    const char* name;
    const char* label; // as the compiler error line names the kind
    // Covers errors a script throws; a script stopped at the time limit is logged for every host,
    // whatever this says.
    bool logsRuntimeErrors;
    std::function<std::unique_ptr<UserScript>()> make;
    std::function<std::string&(UserScript&)> input;
    std::function<std::string&(UserScript&)> output;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const HostCase& c, std::ostream* os) {
    *os << c.name;
}

// Wraps a pointer to member so that hosts with differently named members share one signature. The
// static_cast is unchecked, so a table row must pass members of the same class that its make
// function creates.
template <typename H> std::function<std::string&(UserScript&)> field(std::string H::*m) {
    return [m](UserScript& s) -> std::string& {
        return static_cast<H&>(s).*m;
    };
}

const HostCase kHosts[] = {
    {"RefererScript", "RefererScript", false, [] { return std::make_unique<RefererScript>(); },
     field(&RefererScript::inURL), field(&RefererScript::outURL)},
    {"DLFolderScript", "DLFolder", false, [] { return std::make_unique<DLFolderScript>(); },
     field(&DLFolderScript::inURL), field(&DLFolderScript::DFolder)},
    {"ExtractorScript", "ExtractorScript", false,
     [] { return std::make_unique<ExtractorScript>(); }, field(&ExtractorScript::inURL),
     field(&ExtractorScript::outS)},
    {"URLTranslationScript", "URLTranslationScript", true,
     [] { return std::make_unique<URLTranslationScript>(); }, field(&URLTranslationScript::inURL),
     field(&URLTranslationScript::outS)},
    {"RbScriptExtractor", "Extractor", false, [] { return std::make_unique<RbScriptExtractor>(); },
     field(&RbScriptExtractor::p_URL), field(&RbScriptExtractor::p_OutS)},
};

class HostClassTest : public ::testing::TestWithParam<HostCase> {
protected:
    // Builds a new host on every call, so no output carries over from an earlier script in the
    // same test. The result is returned by value because the host dies at the end of the call.
    std::string run(const std::string& source, const std::string& url = "http://h/a") {
        auto host = GetParam().make();
        GetParam().input(*host) = url;
        host->Source = source;
        host->Run();
        return GetParam().output(*host);
    }
    ScriptTestEnvironment env;
};

TEST_P(HostClassTest, GetURLAnswersTheInputInExactCaseOnly) {
    EXPECT_EQ(run("'n;\nPrint(Input('GetURL'));", "h/x?a=1"), "h/x?a=1");
    EXPECT_EQ(run("Print('[' + Input('geturl') + ']');"), "[]");
    // The trailing space makes this a different key, so the key is not trimmed before the
    // comparison.
    EXPECT_EQ(run("Print('[' + Input('GetURL ') + ']');"), "[]");
    EXPECT_EQ(run("Print('[' + Input('Anything') + ']');"), "[]");
}

TEST_P(HostClassTest, TheLastPrintWins) {
    EXPECT_EQ(run("Print('first'); Print('second');"), "second");
    // An empty Print still replaces 'first', so the output is overwritten each time rather than
    // appended to.
    EXPECT_EQ(run("Print('first'); Print('');"), "");
    EXPECT_EQ(run("var x = 1;"), "");
}

TEST_P(HostClassTest, ACompilerErrorIsLoggedWithTheKindsLabel) {
    // The broken expression stands on the third line, after the header and an empty line. The
    // expected "3:" therefore holds only if both of those count as lines.
    EXPECT_EQ(run("'header;\n\nPrint('x') +;\n"), "");
    const auto messages = ScriptTestEnvironment::ErrorMessages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string prefix = std::string("   3:   ") + GetParam().label + " ErrorNo:1,";
    // Only the start is compared, as the rest is the compiler's own wording; the next check just
    // requires that some text follows.
    EXPECT_EQ(messages[0].substr(0, prefix.size()), prefix) << messages[0];
    EXPECT_GT(messages[0].size(), prefix.size());
}

TEST_P(HostClassTest, ARuntimeErrorKeepsWhatWasPrintedAndIsLoggedForTranslationOnly) {
    // The full comparison below also proves that the thrown text stays out of the log.
    EXPECT_EQ(run("Print('kept');\n\nthrow new Error('secret detail');"), "kept");
    const auto messages = ScriptTestEnvironment::ErrorMessages();
    if (GetParam().logsRuntimeErrors)
        EXPECT_EQ(messages, std::vector<std::string>{std::string("   3:   ") + GetParam().label +
                                                     " RuntimeError"});
    else
        EXPECT_TRUE(messages.empty());
}

TEST_P(HostClassTest, ARunawayScriptIsStoppedAndLogged) {
    // Must be set before the run, since only this limit ends the endless loop.
    UserScript::DefaultTimeLimitMs = 200;
    EXPECT_EQ(run("Print('before');\nwhile (true) {}"), "before");
    // The line number is 0, not the 2 where the loop stands.
    EXPECT_EQ(
        ScriptTestEnvironment::ErrorMessages(),
        std::vector<std::string>{std::string("   0:   ") + GetParam().label + " RuntimeError"});
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostClassTest, ::testing::ValuesIn(kHosts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DLFolderScriptTest, ColonsBecomeUnderscores) {
    ScriptTestEnvironment env;
    DLFolderScript s;
    // The second Print replaces the first, and only its colons change: 'h:8080/x:/' becomes
    // "h_8080/x_/" with the slashes kept.
    s.Source = "Print('a:b/c'); Print('h:8080/x:/');";
    s.Run();
    EXPECT_EQ(s.DFolder, "h_8080/x_/");
}

TEST(DLFolderScriptTest, GetDateIsTodayAsEightDigits) {
    ScriptTestEnvironment env; // the clock reads 5 March 2007
    DLFolderScript s;
    s.Source = "Print(Input('GetDate') + '|' + Input('getdate'));";
    s.Run();
    EXPECT_EQ(s.DFolder, "20070305|");
    // Pads to at least two digits and never cuts: 7 gives "07", while 2007 stays whole.
    EXPECT_EQ(DLFolderScript::MP_zeroset(7), "07");
    EXPECT_EQ(DLFolderScript::MP_zeroset(12), "12");
    EXPECT_EQ(DLFolderScript::MP_zeroset(2007), "2007");
}

TEST(DLFolderScriptTest, OtherKindsDoNotKnowGetDate) {
    ScriptTestEnvironment env;
    RefererScript s;
    s.Source = "Print('[' + Input('GetDate') + ']');";
    s.Run();
    EXPECT_EQ(s.outURL, "[]");
}

TEST(RunawayScriptTest, TheEventLoopGoesOnAfterwards) {
    ScriptTestEnvironment env;
    UserScript::DefaultTimeLimitMs = 300;
    bool timerFired = false;
    // Belongs to the test's thread, so it can fire only once that thread's event loop runs.
    QTimer::singleShot(0, [&] { timerFired = true; });
    // A start value no script prints, which tells a worker that never ran from one with empty
    // output.
    std::string printed = "unset";
    rt::Thread worker;
    worker.OnRun = [&] {
        URLTranslationScript s;
        s.Source = "Print('spinning');\nwhile (true) {}";
        s.Run();
        printed = s.outS;
    };
    worker.Run();
    // The worker writes printed without a lock, so it must have ended before the value is read.
    ASSERT_TRUE(bm::test::spinUntil([&] { return worker.State() == rt::Thread::NotRunning; }));
    EXPECT_EQ(printed, "spinning");
    EXPECT_TRUE(bm::test::spinUntil([&] { return timerFired; }));
    EXPECT_EQ(ScriptTestEnvironment::ErrorMessages(),
              std::vector<std::string>{"   0:   URLTranslationScript RuntimeError"});
}

} // namespace
