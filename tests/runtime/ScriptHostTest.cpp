/*
 * Runs short scripts in rt::ScriptHost and checks what comes back through its handlers. The
 * fixture records prints, prompts and errors, and run() sets the source and returns when the
 * script has ended, so results can be checked right after it. A UrlContext lends its members to
 * the script as globals. Later tests cover the time limit, runs from a fiber, a shared stop and a
 * host deleted during its run. UrlContext has Q_OBJECT in a .cpp, so the .moc must be included at
 * the end.
 */
#include "runtime/ScriptHost.h"
#include "runtime/Thread.h"
#include "support/LoopTurns.h"
#include "support/Spin.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <gtest/gtest.h>
#include <stdexcept>
#include <tuple>

namespace {

using bm::test::spinUntil;

} // namespace

// The kind of object the download scripts get as their context.
class UrlContext : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString S_URL READ url WRITE setUrl)
    Q_PROPERTY(int S_Fixed READ fixed)

public:
    QString url() const { return url_; }
    void setUrl(const QString& u) { url_ = u; }
    // The property has no setter, so a script's assignment to it changes nothing and it still
    // reads 7.
    int fixed() const { return 7; }

    Q_INVOKABLE QString MS_EncodeURL(const QString& s) {
        return QString::fromLatin1(QUrl::toPercentEncoding(s, "/:"));
    }
    Q_INVOKABLE int MS_Add(int a, int b) {
        // Notes the calling thread, from which the test learns where the host calls its context.
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return a + b;
    }
    // Throws out of a call made by the script; the host has to turn this into a script error.
    Q_INVOKABLE void MS_Fail() { throw std::runtime_error("context failed"); }
    // Invokable for Qt but without the S_ or MS_ prefix of the other members; a script must see it
    // as undefined.
    Q_INVOKABLE QString notExposed() { return {}; }

    QString url_;
    bool onGuiThread = false;
};

namespace {

// Installs recording handlers on a fresh host for each test. A test that loops over cases within
// one body has to clear the records itself.
class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.Print = [this](std::string t) {
            prints.push_back(t);
        };
        host.Input = [this](std::string p) {
            prompts.push_back(p);
            return answer;
        };
        host.CompilerError = [this](int line, int number, std::string message) {
            compilerErrors.emplace_back(line, number, message);
        };
        host.RuntimeError = [this](int line, std::string message) {
            // The number is read inside the handler, so the host must have set it before it
            // reports the error.
            runtimeErrors.emplace_back(line, host.ErrorNumber(), message);
        };
    }

    void run(const std::string& source) {
        host.Source = source;
        host.Run();
    }

    rt::ScriptHost host;
    // What Input hands to the script.
    std::string answer;
    std::vector<std::string> prints, prompts;
    // line, number, message
    std::vector<std::tuple<int, int, std::string>> compilerErrors, runtimeErrors;
};

// A named script; the endless scripts further down use the same type.
struct CommentCase {
    const char* name;
    std::string source;
};

// Each script prints "ok" and then fails on line 6: the apostrophe lines are
// gone and every line keeps its number, whatever the line breaks.
const CommentCase kComments[] = {
    {"LF", "' Script header\n  ' indented help line\n// option marker\nPrint('ok');\n\t'\n"
           "null.x;\n"},
    {"CRLF", "' Script header\r\n  ' help\r\n// option\r\nPrint('ok');\r\n'\r\nnull.x;\r\n"},
    {"CR", "' Script header\r  ' help\r// option\rPrint('ok');\r'\rnull.x;\r"},
    {"byte order mark", "\xEF\xBB\xBF' Script header\n' help\n\nPrint('ok');\n' it's\n"
                        "null.x;"},
};

TEST_F(ScriptHostTest, ApostropheLinesAreCommentsAndLinesKeepTheirNumbers) {
    for (const auto& c : kComments) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so what the last one recorded has to go first.
        prints.clear();
        runtimeErrors.clear();
        run(c.source);
        EXPECT_TRUE(compilerErrors.empty());
        EXPECT_EQ(prints, std::vector<std::string>{"ok"});
        ASSERT_EQ(runtimeErrors.size(), 1u);
        EXPECT_EQ(std::get<0>(runtimeErrors[0]), 6);
        EXPECT_EQ(std::get<1>(runtimeErrors[0]), rt::ScriptHost::TypeError);
    }
}

TEST_F(ScriptHostTest, InputAndPrintReachTheHost) {
    // The text with Japanese characters goes into the script and out again, which checks the
    // conversion both ways. Input and Print called without an argument reach the host as an empty
    // string.
    answer = "http://example.com/日本語";
    run("' header\nvar u = Input(\"GetURL\");\nPrint(u + \"!\");\nPrint(42);\nPrint();\n"
        "Print(Input());");
    EXPECT_EQ(prompts, (std::vector<std::string>{"GetURL", ""}));
    EXPECT_EQ(prints, (std::vector<std::string>{"http://example.com/日本語!", "42", "",
                                                "http://example.com/日本語"}));
    EXPECT_TRUE(compilerErrors.empty());
    EXPECT_TRUE(runtimeErrors.empty());
    EXPECT_EQ(host.ErrorNumber(), rt::ScriptHost::NoError);
}

TEST_F(ScriptHostTest, EachRunStartsWithFreshGlobals) {
    run("var leaked = 1;");
    // typeof of an undeclared name gives "undefined" and does not throw, so a variable left from
    // the first run would show here.
    run("Print(typeof leaked);");
    EXPECT_EQ(prints, std::vector<std::string>{"undefined"});
}

TEST_F(ScriptHostTest, TheContextsMembersAreGlobals) {
    UrlContext ctx;
    ctx.url_ = "http://example.com/a b";
    host.Context = &ctx;
    // The script reads the property, writes it back through MS_EncodeURL and reads it again. The
    // "3" is converted to the method's int, so MS_Add answers 5. The last line asks for members of
    // the QObject that are not offered to scripts.
    run("Print(S_URL);\n"
        "S_URL = MS_EncodeURL(S_URL) + \"?q\";\n"
        "Print(S_URL);\n"
        "Print(MS_Add(2, \"3\"));\n"
        "S_Fixed = 9;\n"
        "Print(S_Fixed);\n"
        "Print(typeof notExposed + ' ' + typeof deleteLater + ' ' + typeof objectName);");
    EXPECT_TRUE(runtimeErrors.empty());
    // The context lives on the GUI thread, and is only called there.
    EXPECT_TRUE(ctx.onGuiThread);
    EXPECT_EQ(ctx.url_, "http://example.com/a%20b?q");
    EXPECT_EQ(prints,
              (std::vector<std::string>{"http://example.com/a b", "http://example.com/a%20b?q", "5",
                                        "7", "undefined undefined undefined"}));
}

TEST_F(ScriptHostTest, ASyntaxErrorReportsItsLineAndNothingRuns) {
    run("Print('before');\nvar a = 1;\nvar c = (;\nPrint('after');\n");
    ASSERT_EQ(compilerErrors.size(), 1u);
    EXPECT_EQ(std::get<0>(compilerErrors[0]), 3);
    EXPECT_EQ(std::get<1>(compilerErrors[0]), rt::ScriptHost::SyntaxError);
    EXPECT_FALSE(std::get<2>(compilerErrors[0]).empty());
    EXPECT_EQ(host.ErrorNumber(), rt::ScriptHost::SyntaxError);
    EXPECT_TRUE(prints.empty());
    EXPECT_TRUE(runtimeErrors.empty());
}

struct RuntimeCase {
    const char* name;
    std::string source;
    // The number ErrorNumber gives in the handler; `line` counts from 1.
    int number;
    int line;
};

const RuntimeCase kRuntime[] = {
    {"reference error", "var a = 1;\n\nnoSuchFunction();\n", rt::ScriptHost::ReferenceError, 3},
    {"reference error inside a function", "function f() {\n  return noSuchName;\n}\nf();",
     rt::ScriptHost::ReferenceError, 2},
    {"type error", "var a = null;\na.x;", rt::ScriptHost::TypeError, 2},
    {"type error calling a non-function", "var a = 1;\n\n\na();", rt::ScriptHost::TypeError, 4},
    {"range error", "var a = [];\na.length = -1;", rt::ScriptHost::OtherError, 2},
    {"thrown string", "\n\nthrow 'plain';", rt::ScriptHost::OtherError, 3},
    {"thrown Error", "var e = 1;\nthrow new Error('mine');", rt::ScriptHost::OtherError, 2},
    // Syntax errors found while running are runtime errors: the script ran.
    {"JSON.parse", "Print('ran');\nJSON.parse('{');", rt::ScriptHost::OtherError, 2},
    {"eval", "Print('ran');\n\neval('(');", rt::ScriptHost::OtherError, 3},
    {"deep recursion", "var a = 1;\nfunction f(n) {\n  return f(n + 1) + 1;\n}\nf(0);",
     rt::ScriptHost::OtherError, 3},
};

TEST_F(ScriptHostTest, RuntimeErrorsReportTheirNumberAndLine) {
    for (const auto& c : kRuntime) {
        SCOPED_TRACE(c.name);
        runtimeErrors.clear();
        run(c.source);
        // This list is not cleared between the cases, so a compile error in one would fail the
        // later ones too.
        EXPECT_TRUE(compilerErrors.empty());
        ASSERT_EQ(runtimeErrors.size(), 1u);
        EXPECT_EQ(std::get<0>(runtimeErrors[0]), c.line);
        EXPECT_EQ(std::get<1>(runtimeErrors[0]), c.number);
        EXPECT_FALSE(std::get<2>(runtimeErrors[0]).empty());
    }
}

struct HandlerFailureCase {
    const char* name;
    std::string source;
    int line;
    // Looked for within the reported message, which may hold more text.
    std::string message;
};

const HandlerFailureCase kHandlerFailures[] = {
    {"Print throws", "var a = 1;\nPrint('x');\nPrint('not reached');", 2, "print failed"},
    {"Input throws something else", "var a = 1;\n\nInput('x');", 3, "Unknown error"},
    {"context method throws", "var a = 1;\nMS_Fail();", 2, "context failed"},
};

// Replaces two of the fixture's handlers by ones that throw, and checks that each exception ends
// the script as a runtime error on the calling line and does not leave Run.
TEST_F(ScriptHostTest, ExceptionsOfTheHostBecomeRuntimeErrors) {
    UrlContext ctx;
    host.Context = &ctx;
    int printed = 0;
    host.Print = [&](std::string) {
        ++printed;
        throw std::runtime_error("print failed");
    };
    host.Input = [](std::string) -> std::string {
        // Not a std::exception, so there is no text to pass on and the host reports "Unknown
        // error".
        throw 42;
    };
    for (const auto& c : kHandlerFailures) {
        SCOPED_TRACE(c.name);
        runtimeErrors.clear();
        printed = 0;
        run(c.source);
        ASSERT_EQ(runtimeErrors.size(), 1u);
        EXPECT_EQ(std::get<0>(runtimeErrors[0]), c.line);
        EXPECT_EQ(std::get<1>(runtimeErrors[0]), rt::ScriptHost::OtherError);
        EXPECT_NE(std::get<2>(runtimeErrors[0]).find(c.message), std::string::npos);
        // A script that went on after the failing Print would reach the second one and count 2.
        EXPECT_LE(printed, 1);
    }
}

// The second script wraps its inner loop in try and catch within another endless loop. If the stop
// were an ordinary script exception, it would be caught and the script would go on.
const CommentCase kEndless[] = {
    {"plain loop", "Print('start');\nwhile (true) {}"},
    {"loop that catches everything",
     "for (;;) {\n  try { for (;;) {} } catch (e) { Print('caught'); }\n}"},
};

TEST_F(ScriptHostTest, AnEndlessScriptIsStoppedAndTheNextRunWorks) {
    for (const auto& c : kEndless) {
        SCOPED_TRACE(c.name);
        prints.clear();
        runtimeErrors.clear();
        host.TimeLimitMs = 100;
        run(c.source);
        ASSERT_EQ(runtimeErrors.size(), 1u);
        EXPECT_EQ(std::get<1>(runtimeErrors[0]), rt::ScriptHost::OtherError);
        EXPECT_NE(std::get<2>(runtimeErrors[0]).find("ran longer"), std::string::npos);
        // The stop must pass the script's catch block without running it.
        EXPECT_EQ(std::count(prints.begin(), prints.end(), "caught"), 0);

        // A second host with the same short limit shows that the forced stop leaves nothing behind
        // that ends a later run. The sum of 0 to 999 is 999 * 1000 / 2 = 499500.
        rt::ScriptHost next;
        std::vector<std::string> nextPrints;
        bool failed = false;
        next.Print = [&](std::string t) {
            nextPrints.push_back(t);
        };
        next.RuntimeError = [&](int, std::string) {
            failed = true;
        };
        next.TimeLimitMs = 100;
        next.Source = "var n = 0;\nfor (var i = 0; i < 1000; ++i) n += i;\nPrint(n);";
        next.Run();
        EXPECT_FALSE(failed);
        EXPECT_EQ(nextPrints, std::vector<std::string>{"499500"});
    }
}

TEST_F(ScriptHostTest, TimeSpentInTheHostDoesNotCountAgainstTheLimit) {
    host.TimeLimitMs = 100;
    // The handler takes about 400 ms, four times the limit, and keeps the event loop turning so
    // that its timer can fire. The script itself uses hardly any of its 100 ms.
    host.Input = [](std::string) {
        bool later = false;
        QTimer::singleShot(400, [&] { later = true; });
        spinUntil([&] { return later; });
        return std::string("done");
    };
    run("Print(Input('slow'));");
    EXPECT_TRUE(runtimeErrors.empty());
    EXPECT_EQ(prints, std::vector<std::string>{"done"});
}

TEST_F(ScriptHostTest, AScriptRunFromAFiberReachesTheMainStackAndItsEnginesDepthLimit) {
    // One entry for each print, true if the handler ran on a fiber.
    std::vector<bool> printedOnFiber;
    host.Print = [&](std::string t) {
        prints.push_back(t);
        printedOnFiber.push_back(rt::onFiber());
    };
    // Endless recursion reaches the engine's own limit on the script's
    // full-size stack; on a fiber's small stack it would overrun the stack
    // long before. The handlers run on the main stack.
    host.Source = "Print('hello');\nfunction f(n) { return f(n + 1) + 1; }\nf(0);";
    rt::Thread thread;
    bool bodyOnFiber = false, done = false;
    // The body runs on a fiber, and Run called from there returns to it when the script is done.
    thread.OnRun = [&] {
        bodyOnFiber = rt::onFiber();
        host.Run();
        done = true;
    };
    thread.Run();
    // The thread's body needs the event loop to turn, so the test waits here and not on the call
    // to Run above.
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(bodyOnFiber);
    EXPECT_EQ(prints, std::vector<std::string>{"hello"});
    // Exactly one print, and its handler ran off the fiber although Run was called on one.
    EXPECT_EQ(printedOnFiber, std::vector<bool>{false});
    ASSERT_EQ(runtimeErrors.size(), 1u);
    EXPECT_EQ(std::get<1>(runtimeErrors[0]), rt::ScriptHost::OtherError);
    // The engine's own error for too deep recursion, so the script met that limit and not the end
    // of the stack.
    EXPECT_NE(std::get<2>(runtimeErrors[0]).find("RangeError"), std::string::npos);
}

// A stop ends the run under way where its script is, with no event, and
// every later run of a host that shares it before anything runs.
TEST_F(ScriptHostTest, AStopEndsTheRunUnderWayAndEveryLaterOne) {
    // Shared with the host, so the test can raise it while Run is still waiting.
    const auto stop = std::make_shared<rt::ScriptStop>();
    host.StoppedBy = stop;
    // Only a bound for the failure: the stop ends the script.
    host.TimeLimitMs = 10000;
    // Stopped while the script loops: a few turns of the loop after its
    // first call.
    bm::test::LoopTurns turns(20, [&] { stop->Stop(); });
    host.Print = [&](std::string t) {
        prints.push_back(t);
        // The count of turns starts from the script's own first call, so the stop surely meets a
        // running script.
        turns.Start();
    };
    run("Print('looping');\nwhile (true) {}");
    EXPECT_TRUE(stop->Stopped());
    EXPECT_EQ(prints, std::vector<std::string>{"looping"});
    // A stop is not reported through RuntimeError; it shows only in the number.
    EXPECT_TRUE(runtimeErrors.empty());
    EXPECT_EQ(host.ErrorNumber(), rt::ScriptHost::OtherError);

    run("Print('never');");
    // The stop stays raised, so the second run adds no print.
    EXPECT_EQ(prints, std::vector<std::string>{"looping"});
    EXPECT_EQ(host.ErrorNumber(), rt::ScriptHost::OtherError);
    // A host with a stop of its own runs as before.
    host.StoppedBy = std::make_shared<rt::ScriptStop>();
    // The earlier handler would start the count of turns again, so a plain one takes its place.
    host.Print = [&](std::string t) {
        prints.push_back(t);
    };
    run("Print('again');");
    EXPECT_EQ(prints, (std::vector<std::string>{"looping", "again"}));
    EXPECT_EQ(host.ErrorNumber(), rt::ScriptHost::NoError);
}

// A handler may destroy the host while its Run waits (a window closing
// with its script): the run ends, and touches the host no more.
TEST(ScriptHostLife, AHostDestroyedWhileItsRunWaitsEndsTheRun) {
    // A bare pointer, because the host is deleted from a callback while its own Run is still on
    // the stack.
    auto* host = new rt::ScriptHost;
    host->TimeLimitMs = 10000;
    host->Source = "Print('looping');\nwhile (true) {}";
    bool errorRaised = false;
    // Writes to a local of the test, which outlives the host, so a late report would still be
    // seen.
    host->RuntimeError = [&](int, std::string) {
        errorRaised = true;
    };
    bm::test::LoopTurns turns(20, [&] { delete host; });
    host->Print = [&](std::string) {
        turns.Start();
    };
    // The host is gone when this returns, so nothing below may use the pointer.
    host->Run();
    EXPECT_FALSE(errorRaised);
}

} // namespace

#include "ScriptHostTest.moc"
