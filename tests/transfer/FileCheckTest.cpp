#include "transfer/FileCheck.h"
#include "net/EngineHooks.h"
#include "runtime/FolderItem.h"
#include "runtime/Shell.h"
#include "runtime/Text.h"
#include "support/Spin.h"
#include "transfer/CRCThread.h"
#include "transfer/FileCheckHooks.h"
#include "transfer/FileJointThread.h"

#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

using bm::test::spinUntil;
using Verdict = FileCheck::Verdict;

// Runs the event loop until a fixed guard timer fires, so that anything
// already queued (a late report) has had its turn.
void drainLoop() {
    bool done = false;
    QTimer::singleShot(100, [&] { done = true; });
    spinUntil([&] { return done; });
}

std::string bytesOfSize(std::size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string runTool(const std::string& program, const std::vector<std::string>& args) {
    rt::Shell shell;
    shell.Execute(program, args);
    EXPECT_EQ(shell.ExitCode(), 0) << program << ": " << shell.Result();
    return shell.Result();
}

bool installed(const char* program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The checksums of a file as the system's own tools compute them, in the
// letter case the tools print (lower case).
std::string toolCrc32(const std::string& path) {
    if (installed("crc32"))
        return runTool("crc32", {path}).substr(0, 8);
    if (installed("python3"))
        return runTool("python3", {"-c",
                                   "import sys, zlib\n"
                                   "data = open(sys.argv[1], 'rb').read()\n"
                                   "print('%08x' % (zlib.crc32(data) & 0xffffffff))",
                                   path})
            .substr(0, 8);
    // Neither tool: zlib over the whole file in one call.
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char text[9];
    std::snprintf(
        text, sizeof text, "%08lx",
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    return text;
}

std::string toolDigest(const char* program, const std::string& path, std::size_t digits) {
    return runTool(program, {path}).substr(0, digits);
}

class FileCheckTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    rt::FolderItem file(const std::string& name, const std::string& bytes) const {
        writeFile(path(name), bytes);
        return rt::FolderItem(path(name));
    }

    // Runs one check to its report; with `drain`, reports are counted on until
    // the loop has had time for a late one.
    struct Outcome {
        std::vector<Verdict> verdicts;
        bool reportedWithinStart = false;
    };
    Outcome check(const rt::FolderItem& f, const std::string& expected, bool drain = true) {
        Outcome out;
        FileCheck fc;
        bool started = false;
        fc.Checked = [&](Verdict v) {
            out.verdicts.push_back(v);
            out.reportedWithinStart = !started;
        };
        fc.MP_CheckStart(f, expected);
        started = true;
        EXPECT_TRUE(spinUntil([&] { return !out.verdicts.empty(); }, 30000));
        if (drain)
            drainLoop();
        return out;
    }

    QTemporaryDir dir_;
};

struct SizeCase {
    const char* name;
    std::size_t size;
};

// Around the 10240-byte chunk the thread reads, and a file of many chunks.
const SizeCase kSizes[] = {
    {"empty", 0},
    {"one byte", 1},
    {"one chunk", 10240},
    {"chunk + 1", 10241},
    {"ten megabytes", 10 * 1024 * 1024},
};

TEST_F(FileCheckTest, ChecksumsMatchTheSystemTools) {
    for (const auto& c : kSizes) {
        SCOPED_TRACE(c.name);
        const rt::FolderItem f = file(c.name, bytesOfSize(c.size));
        const struct {
            int kind;
            std::string expected;
        } kinds[] = {
            {CRCThread::kCRC32, toolCrc32(f.Path())},
            {CRCThread::kMD5, toolDigest("md5sum", f.Path(), 32)},
            {CRCThread::kSHA1, toolDigest("sha1sum", f.Path(), 40)},
        };
        for (const auto& k : kinds) {
            SCOPED_TRACE(k.expected);
            // The text is always upper case, at its full width.
            EXPECT_EQ(CRCThread::Checksum(f, k.kind), rt::Uppercase(k.expected));
            // The tools' lower case matches; one digit off does not.
            EXPECT_EQ(check(f, k.expected, false).verdicts, std::vector<Verdict>{Verdict::Match});
            std::string wrong = k.expected;
            wrong[3] = wrong[3] == '0' ? '1' : '0';
            EXPECT_EQ(check(f, wrong, false).verdicts, std::vector<Verdict>{Verdict::Mismatch});
        }
    }
}

TEST_F(FileCheckTest, ChecksumTextsKeepLeadingZerosAndAreUnsigned) {
    const struct {
        const char* name;
        std::string content;
        int kind;
        std::string text;
    } cases[] = {
        {"CRC-32 of nothing", "", CRCThread::kCRC32, "00000000"},
        {"CRC-32 below 2^24", "ae", CRCThread::kCRC32, "00E7DDCE"},
        {"CRC-32 with the top bit set", "a", CRCThread::kCRC32, "E8B7BE43"},
        {"MD5 of nothing", "", CRCThread::kMD5, "D41D8CD98F00B204E9800998ECF8427E"},
        {"MD5 whose first byte is below 16", "a", CRCThread::kMD5,
         "0CC175B9C0F1B6A831C399E269772661"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CRCThread::Checksum(file("known", c.content), c.kind), c.text);
    }
}

TEST_F(FileCheckTest, TheLengthOfTheExpectedTextNamesTheCheck) {
    const rt::FolderItem f = file("abc", "abc");
    const struct {
        const char* name;
        std::string expected;
        Verdict verdict;
        bool withinStart;
    } cases[] = {
        {"CRC-32", "352441c2", Verdict::Match, false},
        {"MD5", "900150983CD24FB0D6963F7D28E17F72", Verdict::Match, false},
        {"SHA-1", "a9993e364706816aba3e25717850c26c9cd0d89d", Verdict::Match, false},
        {"eight characters that are no number", "352441XY", Verdict::Mismatch, false},
        {"a 16-bit CRC", "ABCD", Verdict::CannotCheck, true},
        {"CRC-32 and a blank", "352441C2 ", Verdict::CannotCheck, true},
        {"MD5 and a blank", "900150983CD24FB0D6963F7D28E17F72 ", Verdict::CannotCheck, true},
        {"empty", "", Verdict::CannotCheck, true},
        {"SHA-256", std::string(64, 'a'), Verdict::CannotCheck, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = check(f, c.expected);
        EXPECT_EQ(out.verdicts, std::vector<Verdict>{c.verdict});
        EXPECT_EQ(out.reportedWithinStart, c.withinStart);
    }
}

TEST_F(FileCheckTest, AFileThatCannotBeReadIsReportedOnceAsNotCheckable) {
    QTemporaryDir sub;
    const struct {
        const char* name;
        rt::FolderItem item;
    } cases[] = {
        {"missing file", rt::FolderItem(path("missing"))},
        {"folder", rt::FolderItem(sub.path().toStdString())},
        {"no item", rt::FolderItem()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(c.item, "352441C2").verdicts, std::vector<Verdict>{Verdict::CannotCheck});
    }
}

TEST_F(FileCheckTest, AnAbandonedCheckReachesNobody) {
    const rt::FolderItem big = file("big", bytesOfSize(10 * 1024 * 1024));
    const rt::FolderItem small = file("small", "abc");
    int reports = 0;
    auto counting = [&](FileCheck& fc) {
        fc.Checked = [&](Verdict) {
            ++reports;
        };
    };

    // Reset, and destroyed, while the thread hashes: the calls queued after
    // the threads' first turns find them busy with the large file.
    FileCheck reset;
    counting(reset);
    reset.MP_CheckStart(big, std::string(32, '0'));
    auto dropped = std::make_unique<FileCheck>();
    counting(*dropped);
    dropped->MP_CheckStart(big, std::string(40, '0'));
    bool abandoned = false;
    QTimer::singleShot(0, [&] {
        reset.MP_Initialize();
        dropped.reset();
        abandoned = true;
    });
    ASSERT_TRUE(spinUntil([&] { return abandoned; }));
    EXPECT_TRUE(reset.p_CheckStr.empty());
    EXPECT_FALSE(reset.p_F.IsValid());

    // Reset after the checksum is computed, before its report arrives: the
    // InfoCheckData event comes first, on the hashing thread.
    FileCheck late;
    counting(late);
    bool computed = false;
    late.InfoCheckData = [&](const std::string& text) {
        computed = true;
        EXPECT_EQ(text, "352441C2");
        late.MP_Initialize();
    };
    late.MP_CheckStart(small, "352441C2");

    // Restarted: only the second check reports.
    FileCheck restarted;
    std::vector<Verdict> verdicts;
    restarted.Checked = [&](Verdict v) {
        verdicts.push_back(v);
    };
    restarted.MP_CheckStart(big, std::string(8, '0'));
    restarted.MP_CheckStart(small, "352441C2");

    ASSERT_TRUE(spinUntil([&] { return computed && !verdicts.empty(); }, 30000));
    drainLoop();
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(verdicts, std::vector<Verdict>{Verdict::Match});
}

TEST_F(FileCheckTest, TheOwnerMayDropTheCheckWhileItHearsTheResult) {
    auto fc = std::make_unique<FileCheck>();
    int reports = 0;
    fc->Checked = [&](Verdict) {
        ++reports;
        fc.reset();
    };
    fc->MP_CheckStart(file("abc", "abc"), "352441C2");
    ASSERT_TRUE(spinUntil([&] { return reports == 1; }));
    drainLoop();
    EXPECT_EQ(reports, 1);
}

TEST_F(FileCheckTest, TheJoinerReadsTheAnswerFromItsCheckField) {
    const rt::FolderItem f = file("abc", "abc");
    const struct {
        const char* name;
        std::string expected;
        int answer;
    } cases[] = {
        {"match", "352441C2", FileJointThread::kCRCMatch},
        {"mismatch", "00000000", FileJointThread::kCRCMismatch},
        {"cannot check", "ABCD", FileJointThread::kCRCUnchecked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileJointThread joiner;
        FileCheck fc;
        fc.p_FileJointThread = &joiner;
        fc.MP_CheckStart(f, c.expected);
        ASSERT_TRUE(spinUntil([&] { return joiner.p_CRCCheck != FileJointThread::kCRCPending; }));
        EXPECT_EQ(joiner.p_CRCCheck, c.answer);
    }
}

class EngineHooksInstalled : public FileCheckTest {
protected:
    EngineHooksInstalled() { transfer::InstallEngineHooks(); }
    ~EngineHooksInstalled() override {
        EngineHooks::SetChecksumChecker(nullptr);
        EngineHooks::SetFileTypeDetector(nullptr);
    }
};

TEST_F(EngineHooksInstalled, TheEnginesReachTheChecksAndTheTypeDetection) {
    const rt::FolderItem f = file("abc", "abc");
    std::vector<Verdict> verdicts;
    const auto record = [&](Verdict v) {
        verdicts.push_back(v);
    };

    EngineHooks::StartChecksumCheck(f, "352441c2", record);
    ASSERT_TRUE(spinUntil([&] { return verdicts.size() == 1; }));
    EXPECT_EQ(verdicts.back(), Verdict::Match);

    // Reported before the call returns; the cancel function is then harmless.
    const auto cancelAfter = EngineHooks::StartChecksumCheck(f, "ABCD", record);
    EXPECT_EQ(verdicts.size(), 2u);
    EXPECT_EQ(verdicts.back(), Verdict::CannotCheck);
    if (cancelAfter)
        cancelAfter();

    // Cancelled before its report: never reported.
    const auto cancel = EngineHooks::StartChecksumCheck(f, "352441C2", record);
    ASSERT_TRUE(cancel);
    cancel();

    // An engine that resets itself as it hears the result cancels a check
    // that has already reported.
    EngineHooks::ChecksumCancel own;
    own = EngineHooks::StartChecksumCheck(f, "00000000", [&](Verdict v) {
        record(v);
        own();
    });
    ASSERT_TRUE(spinUntil([&] { return verdicts.size() == 3; }));
    drainLoop();
    EXPECT_EQ(verdicts,
              (std::vector<Verdict>{Verdict::Match, Verdict::CannotCheck, Verdict::Mismatch}));

    EXPECT_EQ(EngineHooks::DetectFileType("\x89PNG\r\n\x1A\n"), "png");
}

} // namespace
