#include "net/FileClaims.h"

#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Who holds the lock of a file while the program asks whether someone else
// writes it. A process the program starts (curl, a checksum tool) is a copy
// of it until it runs its program: between its fork and its exec it holds
// every descriptor of the program, the locks of the files its downloads
// claim among them. Such a copy writes nothing; the file is another
// process's only when that process took the lock itself.
enum class Holder {
    // This program's claim, let go while a child started a moment before
    // has not yet run its program.
    OurChildBeforeItsExec,
    // Another process, which opened and locked the file itself.
    AnotherProcess,
    // A descriptor of this program's own that is no claim's (as a test
    // stands in for another writer), while a child started a moment before
    // has not yet run its program.
    OwnDescriptorThatIsNoClaim,
};

struct LockRow {
    const char* name;
    Holder holder;
    bool elsewhere;
};

void PrintTo(const LockRow& row, std::ostream* os) {
    *os << row.name;
}

const LockRow kLockRows[] = {
    {"OurChildBeforeItsExec", Holder::OurChildBeforeItsExec, false},
    {"AnotherProcess", Holder::AnotherProcess, true},
    {"OwnDescriptorThatIsNoClaim", Holder::OwnDescriptorThatIsNoClaim, true},
};

class FileClaimsLock : public ::testing::TestWithParam<LockRow> {};

TEST_P(FileClaimsLock, IsAnothersOnlyWhereAnotherProcessTookIt) {
    const LockRow& row = GetParam();
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/segment3";
    ASSERT_TRUE(bm::test::writeFileBytes(path, "bytes"));
    const rt::FolderItem file(path);
    // The child waits until the parent writes to `release`, after telling
    // through `ready` that it holds what it holds.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    FileClaims::Claim claim;
    if (row.holder == Holder::OurChildBeforeItsExec) {
        claim = FileClaims::Take(file, "me");
        ASSERT_TRUE(claim.Held());
    }
    const int own = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(own, 0);
    if (row.holder == Holder::OwnDescriptorThatIsNoClaim)
        ASSERT_EQ(::flock(own, LOCK_EX | LOCK_NB), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only what is safe between a fork and an exec.
        if (row.holder == Holder::AnotherProcess) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
        }
        char c = 0;
        if (::write(ready[1], &c, 1) != 1)
            ::_exit(1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    claim.Release();

    const bool elsewhere = FileClaims::ClaimedByOther(file, "me");

    ASSERT_EQ(::write(release[1], &c, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const int fd : {ready[0], ready[1], release[0], release[1], own})
        ::close(fd);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(elsewhere, row.elsewhere);
}

INSTANTIATE_TEST_SUITE_P(FileClaims, FileClaimsLock, ::testing::ValuesIn(kLockRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
