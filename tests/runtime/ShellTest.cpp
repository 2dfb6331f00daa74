#include "runtime/Shell.h"
#include "support/ChildProcesses.h"
#include "support/Spin.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>
#include <unistd.h>

namespace {

using bm::test::spinUntil;

// `sh` here only receives argv: the scripts are fixed text, and data reaches
// them as positional parameters.
const std::string kSh = "/bin/sh";

struct ArgumentCase {
    const char* name;
    std::string arg;
};

const ArgumentCase kArguments[] = {
    {"spaces", "  two  spaces  "},
    {"quotes", "it's \"quoted\""},
    {"semicolon", "a; echo injected"},
    {"substitution", "$(echo injected) ${HOME}"},
    {"backquotes", "`echo injected`"},
    {"newline", "first\nsecond"},
    {"japanese", "日本語のファイル名.zip"},
    {"glob, pipe and redirect", "* | cat > out &"},
    {"empty", ""},
};

TEST(Shell, EveryArgumentReachesTheProgramUnchanged) {
    for (const auto& c : kArguments) {
        SCOPED_TRACE(c.name);
        rt::Shell sh;
        sh.Execute("/usr/bin/printf", {"[%s]", c.arg});
        EXPECT_EQ(sh.Result(), "[" + c.arg + "]");
        EXPECT_EQ(sh.ExitCode(), 0);
    }
}

TEST(Shell, AsynchronousOutputArrivesBeforeCompletedWithTheExitCode) {
    rt::Shell sh;
    sh.Mode = rt::Shell::ModeAsynchronous;
    std::string seen;
    int dataEvents = 0, completed = 0;
    std::string seenAtCompletion;
    sh.DataAvailable = [&] {
        ++dataEvents;
        seen += sh.ReadAll();
    };
    sh.Completed = [&] {
        ++completed;
        seenAtCompletion = seen + sh.ReadAll();
    };
    sh.Execute(kSh, {"-c", "printf one; sleep 0.05; printf ' two'; sleep 0.05; echo ' err' >&2; "
                           "exit 3"});
    EXPECT_TRUE(sh.IsRunning());
    ASSERT_TRUE(spinUntil([&] { return completed > 0; }));
    EXPECT_GE(dataEvents, 1);
    EXPECT_EQ(seen, "one two err\n");
    EXPECT_EQ(seenAtCompletion, "one two err\n");
    EXPECT_EQ(sh.Result(), "one two err\n");
    EXPECT_EQ(sh.ExitCode(), 3);
    EXPECT_FALSE(sh.IsRunning());
    EXPECT_TRUE(sh.ErrorText().empty());
}

TEST(Shell, SynchronousModeWaitsWithoutRunningTheEventLoop) {
    rt::Shell sh;
    bool loopRan = false, raised = false;
    QTimer::singleShot(0, [&] { loopRan = true; });
    sh.DataAvailable = [&] {
        raised = true;
    };
    sh.Completed = [&] {
        raised = true;
    };
    sh.Execute(kSh, {"-c", "sleep 0.05; echo out; echo err >&2; exit 7"});
    EXPECT_FALSE(loopRan);
    EXPECT_FALSE(sh.IsRunning());
    EXPECT_EQ(sh.ExitCode(), 7);
    EXPECT_EQ(sh.Result(), "out\nerr\n");
    EXPECT_EQ(sh.ReadAll(), "out\nerr\n");
    EXPECT_EQ(sh.ReadAll(), "");
    ASSERT_TRUE(spinUntil([&] { return loopRan; }));
    EXPECT_FALSE(raised);
}

// The time-out is the only bound on a synchronous wait: without it a child
// that hangs would hold the whole program.
TEST(Shell, SynchronousModeKillsAChildStillRunningAtItsTimeOut) {
    rt::Shell sh;
    sh.TimeOut = 1;
    sh.Execute(kSh, {"-c", "echo $$; exec sleep 600"});
    EXPECT_FALSE(sh.IsRunning());
    EXPECT_EQ(sh.ExitCode(), -1);
    EXPECT_FALSE(sh.ErrorText().empty());
    ASSERT_NE(sh.Result().find('\n'), std::string::npos) << sh.Result();
    const pid_t pid = std::stoi(sh.Result());
    EXPECT_EQ(::kill(pid, 0), -1) << "the child outlived its time-out";
    EXPECT_EQ(errno, ESRCH);

    // One that ends in time is not touched.
    sh.Execute(kSh, {"-c", "echo done; exit 5"});
    EXPECT_EQ(sh.ExitCode(), 5);
    EXPECT_EQ(sh.Result(), "done\n");
    EXPECT_TRUE(sh.ErrorText().empty());
}

TEST(Shell, AChildKilledByASignalReportsItAsAShellWould) {
    rt::Shell sh;
    sh.Execute(kSh, {"-c", "kill -TERM $$"});
    EXPECT_EQ(sh.ExitCode(), 128 + SIGTERM);
}

TEST(Shell, WorkingDirectoryAndEnvironmentReachTheChild) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    rt::Shell sh;
    sh.WorkingDirectory = dir.path().toStdString();
    sh.Environment["BM_SHELL_TEST"] = "値 $HOME";
    sh.Execute(kSh, {"-c", "pwd -P; printf '%s' \"$BM_SHELL_TEST\""});
    const std::string expectedDir =
        QDir(dir.path()).canonicalPath().toStdString(); // /tmp may be a link
    EXPECT_EQ(sh.Result(), expectedDir + "\n値 $HOME");
}

struct StdinCase {
    const char* name;
    int mode;
    std::string program;
    std::string input;
    bool echoed; // the child copies stdin to its output
};

std::string bigInput() {
    std::string s;
    for (int i = 0; s.size() < 1024 * 1024; ++i)
        s += "line " + std::to_string(i) + " 行\n";
    return s;
}

// More than a pipe holds: the parent must feed stdin and drain stdout at once.
const StdinCase kStdin[] = {
    {"synchronous text", rt::Shell::ModeSynchronous, "/usr/bin/cat", "url = \"x\"\n秘密\n", true},
    {"asynchronous text", rt::Shell::ModeAsynchronous, "/usr/bin/cat", "url = \"x\"\n秘密\n", true},
    {"synchronous megabyte", rt::Shell::ModeSynchronous, "/usr/bin/cat", bigInput(), true},
    {"asynchronous megabyte", rt::Shell::ModeAsynchronous, "/usr/bin/cat", bigInput(), true},
    {"empty input is still closed", rt::Shell::ModeSynchronous, "/usr/bin/cat", "", true},
    // A child that ends without reading its input must not take us down with
    // SIGPIPE.
    {"child ignores its input", rt::Shell::ModeSynchronous, "/usr/bin/true", bigInput(), false},
    {"child ignores its input, asynchronous", rt::Shell::ModeAsynchronous, "/usr/bin/true",
     bigInput(), false},
};

TEST(Shell, StandardInputReachesTheChildAndIsClosed) {
    for (const auto& c : kStdin) {
        SCOPED_TRACE(c.name);
        rt::Shell sh;
        sh.Mode = c.mode;
        sh.StandardInput = c.input;
        bool completed = false;
        sh.Completed = [&] {
            completed = true;
        };
        sh.Execute(c.program, {});
        if (c.mode == rt::Shell::ModeAsynchronous) {
            ASSERT_TRUE(spinUntil([&] { return completed; }));
        }
        EXPECT_FALSE(sh.IsRunning());
        EXPECT_EQ(sh.ExitCode(), 0);
        EXPECT_EQ(sh.Result().size(), c.echoed ? c.input.size() : 0u);
        EXPECT_TRUE(sh.Result() == (c.echoed ? c.input : ""));
    }
}

TEST(Shell, CloseKillsTheChildAndRaisesNothingAfter) {
    rt::Shell sh;
    sh.Mode = rt::Shell::ModeAsynchronous;
    int raised = 0;
    sh.DataAvailable = [&] {
        ++raised;
    };
    sh.Completed = [&] {
        ++raised;
    };
    sh.Execute(kSh, {"-c", "echo $$; exec sleep 30"});
    ASSERT_TRUE(spinUntil([&] { return sh.Result().find('\n') != std::string::npos; }));
    const pid_t pid = std::stoi(sh.Result());
    raised = 0;
    sh.Close();
    EXPECT_FALSE(sh.IsRunning());
    EXPECT_EQ(sh.ExitCode(), -1);
    // Close has reaped the child: its pid is gone.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);

    // Output and the end already queued when Close is called are dropped too.
    rt::Shell quick;
    quick.Mode = rt::Shell::ModeAsynchronous;
    int quickRaised = 0;
    quick.DataAvailable = [&] {
        ++quickRaised;
        quick.Close();
    };
    quick.Completed = [&] {
        ++quickRaised;
    };
    quick.Execute(kSh, {"-c", "echo bye"});
    ASSERT_TRUE(spinUntil([&] { return quickRaised > 0; }));
    // Anything still queued for either Shell runs before this.
    bool drained = false;
    QTimer::singleShot(0, [&] { drained = true; });
    ASSERT_TRUE(spinUntil([&] { return drained; }));
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(quickRaised, 1);
}

TEST(Shell, ACompletedHandlerMayDeleteItsShell) {
    auto sh = std::make_unique<rt::Shell>();
    sh->Mode = rt::Shell::ModeAsynchronous;
    int exitCode = 0;
    bool done = false;
    sh->Completed = [&] {
        exitCode = sh->ExitCode();
        sh.reset();
        done = true;
    };
    sh->Execute(kSh, {"-c", "echo x; exit 4"});
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(exitCode, 4);
}

TEST(Shell, AProgramThatCannotStartEndsWithAnError) {
    for (int mode : {rt::Shell::ModeSynchronous, rt::Shell::ModeAsynchronous}) {
        SCOPED_TRACE(mode == rt::Shell::ModeSynchronous ? "synchronous" : "asynchronous");
        rt::Shell sh;
        sh.Mode = mode;
        int completed = 0, data = 0;
        sh.Completed = [&] {
            ++completed;
        };
        sh.DataAvailable = [&] {
            ++data;
        };
        sh.Execute("/nonexistent/bm-no-such-program", {"x"});
        if (mode == rt::Shell::ModeAsynchronous) {
            ASSERT_TRUE(spinUntil([&] { return completed > 0; }));
        }
        EXPECT_FALSE(sh.IsRunning());
        EXPECT_EQ(sh.ExitCode(), -1);
        EXPECT_FALSE(sh.ErrorText().empty());
        EXPECT_EQ(sh.Result(), sh.ErrorText());
        EXPECT_EQ(data, 0);
        EXPECT_EQ(completed, mode == rt::Shell::ModeAsynchronous ? 1 : 0);
    }
}

// A program killed outright (a crash, the OOM killer) cleans nothing up:
// its child ends with it all the same, and writes nothing after it.
TEST(ShellDeathTest, AChildEndsWithTheProgramThatStartedIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying copy runs this test again from its start: it takes the
    // file's name from the environment rather than making a folder of its own.
    const char* const kPidFile = "BM_SHELL_DEATH_TEST_PID_FILE";
    std::optional<QTemporaryDir> dir;
    if (!qEnvironmentVariableIsSet(kPidFile)) {
        dir.emplace();
        ASSERT_TRUE(dir->isValid());
        qputenv(kPidFile, dir->filePath("child.pid").toUtf8());
    }
    const std::string pidFile = qEnvironmentVariable(kPidFile).toStdString();
    EXPECT_EXIT(
        {
            // The test framework's pipe to this copy is not the child's to
            // keep: it would hold the framework waiting for as long as the
            // child lives.
            for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System))
                if (fd.toInt() > 2)
                    ::fcntl(fd.toInt(), F_SETFD, FD_CLOEXEC);
            rt::Shell sh;
            sh.Mode = rt::Shell::ModeAsynchronous;
            sh.Execute(kSh, {"-c", "echo $$ > \"$1.part\"; mv \"$1.part\" \"$1\"; exec sleep 300",
                             "sh", pidFile});
            spinUntil([&] { return QFile::exists(QString::fromStdString(pidFile)); });
            ::kill(::getpid(), SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    qunsetenv(kPidFile);
    std::ifstream in(pidFile);
    pid_t pid = 0;
    in >> pid;
    ASSERT_GT(pid, 0);
    const bool ended = spinUntil([&] { return !bm::test::ProcessRuns(pid); }, 30000);
    if (!ended)
        ::kill(pid, SIGKILL);
    EXPECT_TRUE(ended) << "the child still runs";
}

// A descriptor handed to the child reaches it under its number; one not
// handed over does not, though both are open here.
TEST(Shell, OnlyTheDescriptorsHandedOverReachTheChild) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string kept = dir.filePath("kept").toStdString();
    const std::string other = dir.filePath("other").toStdString();
    {
        std::ofstream(kept) << "handed over";
        std::ofstream(other) << "not handed over";
    }
    const int keptFd = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
    const int otherFd = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(keptFd, 0);
    ASSERT_GE(otherFd, 0);
    for (int mode : {rt::Shell::ModeSynchronous, rt::Shell::ModeAsynchronous}) {
        SCOPED_TRACE(mode == rt::Shell::ModeSynchronous ? "synchronous" : "asynchronous");
        rt::Shell sh;
        sh.Mode = mode;
        bool done = mode == rt::Shell::ModeSynchronous;
        sh.Completed = [&] {
            done = true;
        };
        sh.InheritedDescriptors = {keptFd};
        sh.Execute(kSh, {"-c", "cat /proc/self/fd/$1; cat /proc/self/fd/$2 2>/dev/null; exit 0",
                         "sh", std::to_string(keptFd), std::to_string(otherFd)});
        ASSERT_TRUE(spinUntil([&] { return done; }));
        EXPECT_EQ(sh.Result(), "handed over");
    }
    ::close(keptFd);
    ::close(otherFd);
}

} // namespace
