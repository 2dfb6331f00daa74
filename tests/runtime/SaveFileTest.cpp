/*
 * Checks that a file is rewritten whole or left as it was. SaveFile collects the new bytes in a
 * temporary file beside the target and puts them in its place only at Commit; WriteWholeFile does
 * this in one call. The tests break off that path by killing the process, dropping the object or
 * raising a fault, then look at the target's content and at the folder for leftovers. Further
 * tests cover RemoveLeftTemporaries, which clears what dead processes left, and AppendWhole, which
 * adds a record to an existing file.
 */
#include "runtime/SaveFile.h"
#include "runtime/BinaryStream.h"
#include "support/FuseFolder.h"
#include "support/SaveFault.h"
#include "support/Spin.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using rt::FolderItem;

// The child half of the killed rewrite: run only when the parent test starts
// this executable again with the target's path in this variable.
constexpr const char* kChildTargetVariable = "BM_SAVEFILE_CHILD_TARGET";
// The child prints this once its bytes are flushed, and the parent waits for it before it looks at
// the folder.
constexpr const char* kChildReady = "CHILD-WROTE-HALF";
// 64 chunks of 64 KiB make 4194304 bytes, the length the parent expects of the temporary file.
constexpr int kChildChunk = 64 * 1024;
constexpr int kChildChunks = 64;

template <typename P> bool spinUntilSaved(P done, int limitMs = 20000) {
    return bm::test::spinUntil(done, limitMs);
}

// An unreadable file gives a marker text, so that a comparison fails with it instead of looking
// like an empty file.
std::string contents(const FolderItem& f) {
    auto in = f.OpenAsBinaryFile(false);
    return in ? in->Read(std::int64_t(1) << 30) : std::string("<unreadable>");
}

std::vector<std::string> names(const FolderItem& folder) {
    std::vector<std::string> out;
    // Items are counted from 1.
    for (int i = 1; i <= folder.Count(); ++i)
        out.push_back(folder.Item(i).Name());
    return out;
}

// Answers the permission bits with the set-id and sticky bits, or 0 when the file cannot be
// examined. stat follows links, so a link answers its target's mode.
mode_t modeOf(const FolderItem& f) {
    struct stat st {};
    return ::stat(f.Path().c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

mode_t currentUmask() {
    // The mask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t m = umask(0);
    umask(m);
    return m;
}

// At least 300000 bytes, each line numbered and holding multi-byte characters, so that a lost or
// shifted piece shows in a comparison.
std::string oldContent() {
    std::string s;
    for (int i = 0; s.size() < 300000; ++i)
        s += "line " + std::to_string(i) + " 古い内容\n";
    return s;
}

// Acts only when the environment names a target; in an ordinary run of the suite it is skipped.
TEST(SaveFileChildWriter, WritesHalfAFileAndWaitsToBeKilled) {
    const QByteArray target = qgetenv(kChildTargetVariable);
    if (target.isEmpty())
        GTEST_SKIP() << "runs only as the child of SaveFile.AKilledRewriteLeavesTheOldFile";
    rt::SaveFile out(FolderItem(target.toStdString()));
    ASSERT_TRUE(out.IsOpen());
    const std::string chunk(kChildChunk, 'N');
    for (int i = 0; i < kChildChunks; ++i)
        ASSERT_TRUE(out.Write(chunk));
    // Without the flush, bytes could still sit in this process's memory when the parent measures
    // the temporary file.
    ASSERT_TRUE(out.Flush());
    // endl also flushes the stream. Its output goes to a pipe, where the line could otherwise stay
    // buffered while the child waits and the parent would never see it.
    std::cout << kChildReady << std::endl;
    // Blocks until the parent kills this process; should the parent vanish
    // first, stdin ends and the rewrite is dropped.
    std::string line;
    std::getline(std::cin, line);
}

// Plays the parent. It writes the old file, starts the child on the same target, waits until the
// child has written and flushed, kills it, and then checks the target, the leftover and the next
// rewrite in that order.
TEST(SaveFile, AKilledRewriteLeavesTheOldFile) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const FolderItem folder(tmp.path().toStdString());
    const FolderItem target = folder.Child("DownloadList");
    const std::string old = oldContent();
    ASSERT_TRUE(rt::WriteWholeFile(target, old));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildTargetVariable),
               QString::fromStdString(target.AbsolutePath()));
    child.setProcessEnvironment(env);
    // The filter keeps the child to the one writer test; without it the child would run this test
    // too and start children of its own.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SaveFileChildWriter.*")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    // The wait also ends when the child has exited, so a child that fails early is reported at
    // once and not after the 20 second limit. Output is gathered over the turns because the marker
    // may arrive in pieces.
    ASSERT_TRUE(spinUntilSaved([&] {
        output += child.readAllStandardOutput();
        return output.contains(kChildReady) || child.state() == QProcess::NotRunning;
    }));
    ASSERT_TRUE(output.contains(kChildReady)) << output.toStdString();

    // The new bytes are on disk beside the target, half way through.
    std::vector<std::string> during = names(folder);
    // Just the target and one temporary file. Their order in the listing is not relied on, so the
    // temporary one is picked as the name that is not the target's.
    ASSERT_EQ(during.size(), 2u);
    const FolderItem temp = folder.Child(during[0] == "DownloadList" ? during[1] : during[0]);
    EXPECT_EQ(temp.Length(), std::int64_t(kChildChunk) * kChildChunks);

    // On Unix this sends SIGKILL, which the child cannot handle, so no destructor runs and nothing
    // is cleaned up. Qt reports such an end as CrashExit.
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // Compared with == inside EXPECT_TRUE, which keeps some 300000 bytes out of the failure
    // message.
    EXPECT_TRUE(contents(target) == old) << "old file damaged";
    // A killed process cannot clean up: the next rewrite of the target takes
    // its temporary file away, so the folder holds only the file again.
    EXPECT_TRUE(temp.Exists());
    ASSERT_TRUE(rt::WriteWholeFile(target, "new"));
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(names(folder), std::vector<std::string>{"DownloadList"});
}

// Two rewrites of one target overlap in this process. The second must not take the first's
// temporary file for a leftover, or the first's Commit would have nothing to put in place; the
// last Commit decides the content.
TEST(SaveFile, ATemporaryFileOfAProcessStillRunningIsLeftAlone) {
    QTemporaryDir tmp;
    const FolderItem folder(tmp.path().toStdString());
    const FolderItem target = folder.Child("f");
    rt::SaveFile first(target);
    ASSERT_TRUE(first.Write("first"));
    ASSERT_TRUE(rt::WriteWholeFile(target, "second"));
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(contents(target), "first");
    EXPECT_EQ(names(folder), std::vector<std::string>{"f"});
}

TEST(SaveFile, NothingChangesUntilCommit) {
    QTemporaryDir tmp;
    const FolderItem folder(tmp.path().toStdString());
    const FolderItem target = folder.Child("settings");
    ASSERT_TRUE(rt::WriteWholeFile(target, "old"));
    const std::string big(300000, 'b');
    {
        rt::SaveFile out(target);
        ASSERT_TRUE(out.Write(big));
        ASSERT_TRUE(out.Flush());
        // A flush reaches only the temporary file; the target still reads as before.
        EXPECT_EQ(contents(target), "old");
    }
    // The object ended without a Commit, so its bytes are dropped and its temporary file is gone.
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(names(folder), std::vector<std::string>{"settings"});

    rt::SaveFile out(target);
    ASSERT_TRUE(out.Write(big));
    ASSERT_TRUE(out.Write("end"));
    EXPECT_EQ(contents(target), "old");
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(contents(target), big + "end");
    // A committed SaveFile is finished: later writes and a second Commit are refused, and the file
    // in place stays untouched.
    EXPECT_FALSE(out.Write("late"));
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(names(folder), std::vector<std::string>{"settings"});
}

TEST(SaveFile, AFileThatCannotBeWrittenFailsWithoutATrace) {
    QTemporaryDir tmp;
    const FolderItem folder(tmp.path().toStdString());
    // Three targets that cannot be opened: one in a folder that does not exist, a folder itself,
    // and an empty item.
    EXPECT_FALSE(rt::WriteWholeFile(folder.Child("missing").Child("f"), "x"));
    EXPECT_FALSE(rt::WriteWholeFile(folder, "x"));
    EXPECT_FALSE(rt::WriteWholeFile(FolderItem(), "x"));
    rt::SaveFile out(folder.Child("missing").Child("f"));
    // A failed open is not thrown but kept in the object, and each later call on it answers false.
    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(out.Write("x"));
    EXPECT_FALSE(out.Commit());
    // The missing parent folder was not created either.
    EXPECT_TRUE(names(folder).empty());
}

// The test fault fails a save as the real failures do: the old file stays,
// no temporary file is left, and other files are written as usual.
TEST(SaveFile, AFaultFailsOneFileAtTheStageItNames) {
    QTemporaryDir tmp;
    const FolderItem folder(tmp.path().toStdString());
    for (const rt::SaveFile::Stage stage :
         {rt::SaveFile::Stage::Write, rt::SaveFile::Stage::Commit}) {
        SCOPED_TRACE(stage == rt::SaveFile::Stage::Write ? "Write" : "Commit");
        ASSERT_TRUE(rt::WriteWholeFile(folder.Child("target"), "old"));
        // The fault lasts as long as this object, so it is gone at the end of each round and the
        // next round can write its old file.
        bm::test::SaveFault fault("target", stage);
        rt::SaveFile out(folder.Child("target"));
        // A fault at Write shows in the write itself. One at Commit lets the write succeed and
        // shows only in the next call, which fails in both rounds.
        EXPECT_EQ(out.Write("new"), stage != rt::SaveFile::Stage::Write);
        EXPECT_FALSE(out.Commit());
        EXPECT_EQ(contents(folder.Child("target")), "old");
        EXPECT_TRUE(rt::WriteWholeFile(folder.Child("other"), "other"));
        // `out` is still alive here, so the temporary file was removed by the failing call and not
        // by the destructor.
        EXPECT_EQ(names(folder), (std::vector<std::string>{"other", "target"}));
    }
    EXPECT_TRUE(rt::WriteWholeFile(folder.Child("target"), "new")) << "the fault is gone";
    EXPECT_EQ(contents(folder.Child("target")), "new");
}

TEST(SaveFile, ModesOfTheNewFile) {
    // What a plain creation gives: with a mask of 022 this is 0644.
    const mode_t usual = 0666 & ~currentUmask();
    struct Row {
        const char* label;
        // The rows show that an existing file's mode wins over the mask, and that `ownerOnly` wins
        // over both.
        mode_t existing; // 0: no file before
        bool ownerOnly;
        mode_t expected;
    };
    const Row rows[] = {
        {"new file", 0, false, usual},
        {"new owner-only file", 0, true, 0600},
        {"existing file keeps its mode", 0640, false, 0640},
        {"owner-only closes an open file", 0644, true, 0600},
        {"owner-only stays owner-only", 0600, true, 0600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        QTemporaryDir tmp;
        const FolderItem target = FolderItem(tmp.path().toStdString()).Child("pref");
        if (row.existing) {
            ASSERT_TRUE(rt::WriteWholeFile(target, "old"));
            // chmod is not subject to the mask, so the file has exactly the row's mode before the
            // rewrite.
            ASSERT_EQ(chmod(target.Path().c_str(), row.existing), 0);
        }
        ASSERT_TRUE(rt::WriteWholeFile(target, "secret", row.ownerOnly));
        EXPECT_EQ(modeOf(target), row.expected);
        EXPECT_EQ(contents(target), "secret");
    }
}

TEST(SaveFile, RewritingThroughALinkReplacesTheFileItPointsTo) {
    QTemporaryDir tmp;
    const FolderItem folder(tmp.path().toStdString());
    const FolderItem real = folder.Child("real");
    const FolderItem link = folder.Child("link");
    ASSERT_TRUE(rt::WriteWholeFile(real, "old"));
    // The link's text is relative and is resolved from the link's own folder.
    ASSERT_EQ(symlink("real", link.Path().c_str()), 0);
    ASSERT_TRUE(rt::WriteWholeFile(link, "new"));
    struct stat st {};
    // lstat examines the link itself. stat would follow it and could not tell whether the rewrite
    // had replaced the link by a plain file.
    ASSERT_EQ(lstat(link.Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(contents(real), "new");
}

} // namespace

namespace {

// A process that has ended: its pid names no process now.
pid_t endedProcess() {
    // The child leaves with _exit so that it runs none of the exit handlers it inherited. The
    // parent must also wait for it: until then the ended child keeps its pid as a zombie and still
    // counts as a process.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// At the program's start the temporary files its rewrites left when it was
// killed go from the folders it writes to, whatever target they were for;
// a running process's, and every file of another form, stay.
TEST(SaveFile, LeftTemporariesGoAtTheStart) {
    QTemporaryDir tmp;
    const FolderItem folder(tmp.path().toStdString());
    const std::string dead = std::to_string(endedProcess());
    // The parent process serves as a running process other than this one.
    const std::string running = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    struct Row {
        std::string name;
        bool stays;
    };
    // The form that goes is a dot, the target's name, a dot, the pid, a dot, eight characters and
    // .tmp. The name may itself hold dots, as in .a.b.c. The rows that stay each miss one point: a
    // live pid, no leading dot, seven characters, a further ending, no name, or a pid that is no
    // number.
    const std::vector<Row> rows = {
        {".MDLlist_1." + dead + ".AbCdEfGh.tmp", false},
        {".Brackenmoore_41.pref." + dead + ".a1b2c3d4.tmp", false},
        {".a.b.c." + dead + ".ZZZZZZZZ.tmp", false},
        {".MDLlist_2." + running + ".AbCdEfGh.tmp", true},
        {".MDLlist_3." + own + ".AbCdEfGh.tmp", true},
        {"MDLlist_1." + dead + ".AbCdEfGh.tmp", true},
        {".MDLlist_1." + dead + ".AbCdEfG.tmp", true},
        {".MDLlist_1." + dead + ".AbCdEfGh.tmp.keep", true},
        {"." + dead + ".AbCdEfGh.tmp", true},
        {".MDLlist_1.x" + dead + ".AbCdEfGh.tmp", true},
        {".notes.tmp", true},
        {"MDLlist_1", true},
    };
    for (const Row& row : rows)
        ASSERT_TRUE(rt::WriteWholeFile(folder.Child(row.name), "x")) << row.name;
    // The name has the right form and a dead pid, but it belongs to a folder, which must stay.
    ASSERT_TRUE(folder.Child(".SDLlist_0." + dead + ".AbCdEfGh.tmp").CreateAsFolder());

    rt::RemoveLeftTemporaries(folder);

    for (const Row& row : rows)
        EXPECT_EQ(folder.Child(row.name).Exists(), row.stays) << row.name;
    EXPECT_TRUE(folder.Child(".SDLlist_0." + dead + ".AbCdEfGh.tmp").Exists()) << "a folder";
}

} // namespace

namespace {

// A record appended to a file on a volume that fails as scheduled: whole, or
// not at all, and the next record after the volume has room again starts on
// a line of its own.
struct AppendRow {
    const char* name;
    // Applied after the first record is written and before the second.
    std::function<void(bm::test::FuseFolder&)> fault;
    bool whole;
};
void PrintTo(const AppendRow& r, std::ostream* os) {
    *os << r.name;
}

const AppendRow kAppendRows[] = {
    {"WithRoom", [](bm::test::FuseFolder&) {}, true},
    // The last few bytes of a disk take the record's head; the rest fails.
    {"CutShortByAFullVolume", [](bm::test::FuseFolder& v) { v.fill(4); }, false},
    {"RefusedByAFullVolume",
     [](bm::test::FuseFolder& v) { v.fail(ENOSPC, bm::test::FuseFolder::Scope::Grow); }, false},
    {"RefusedByAFullQuota",
     [](bm::test::FuseFolder& v) { v.fail(EDQUOT, bm::test::FuseFolder::Scope::Grow); }, false},
};

class AppendWholeRows : public ::testing::TestWithParam<AppendRow> {};

TEST_P(AppendWholeRows, ARecordIsAppendedWholeOrNotAtAll) {
    const AppendRow& row = GetParam();
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    // The volume shows at /volume what is stored in /beneath, and its faults act on calls made
    // through /volume.
    bm::test::FuseFolder volume(root + "/beneath", root + "/volume", {});
    if (!volume.ok())
        GTEST_SKIP() << volume.why();
    const FolderItem file(root + "/volume/log.txt");
    ASSERT_TRUE(rt::AppendWhole(file, "first line\n"));
    row.fault(volume);
    EXPECT_EQ(rt::AppendWhole(file, "second line\n"), row.whole);
    volume.heal();
    ASSERT_TRUE(rt::AppendWhole(file, "third line\n"));
    // Read from beneath, past the volume. Had the head of a cut record stayed, say its first four
    // bytes, the file would go on with "secothird line".
    EXPECT_EQ(contents(FolderItem(root + "/beneath/log.txt")),
              row.whole ? "first line\nsecond line\nthird line\n" : "first line\nthird line\n");
}

INSTANTIATE_TEST_SUITE_P(Volumes, AppendWholeRows, ::testing::ValuesIn(kAppendRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A record kept for its owner alone makes its file 0600 and closes one an
// older run left open to others.
TEST(AppendWhole, AnOwnersFileIsClosedToOthers) {
    QTemporaryDir tmp;
    const FolderItem made(tmp.path().toStdString() + "/made.txt");
    ASSERT_TRUE(rt::AppendWhole(made, "a\n", true));
    EXPECT_EQ(modeOf(made), 0600u);
    const FolderItem open(tmp.path().toStdString() + "/open.txt");
    ASSERT_TRUE(rt::AppendWhole(open, "a\n"));
    // Sets the open mode outright, whatever the mask gave the new file.
    ASSERT_EQ(::chmod(open.Path().c_str(), 0644), 0);
    ASSERT_TRUE(rt::AppendWhole(open, "b\n", true));
    // The existing file is narrowed to its owner, and the record it already held is kept.
    EXPECT_EQ(modeOf(open), 0600u);
    EXPECT_EQ(contents(open), "a\nb\n");
    EXPECT_FALSE(rt::AppendWhole(FolderItem(tmp.path().toStdString()), "x\n"))
        << "a folder taken for a file";
}

} // namespace
