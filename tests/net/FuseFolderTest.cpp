#include "support/FuseFolder.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

// The FUSE views the notes tests save through differ from the folder beneath
// in what they were asked to, and in nothing else: a view that refuses
// attributes refuses them, one that loses them on a rename keeps them until
// then, a coarse one reports whole multiples of its grain, and a second view
// of the folder reads what the first wrote.
struct FuseRow {
    const char* name;
    bm::test::FuseOptions options;
    // Setting an attribute answers this errno (0: set).
    int setError;
    // The attribute is still on the file after a rename.
    bool keptOnRename;
};

const FuseRow kFuseRows[] = {
    {"PassesThrough", {}, 0, true},
    {"RefusesAttributes", {.noAttributes = true}, ENOTSUP, false},
    {"LosesAttributesOnRename", {.attributesLostOnRename = true}, 0, false},
    {"OneSecondTimes", {.timeGrain = 1}, 0, true},
    {"TwoSecondTimes", {.timeGrain = 2}, 0, true},
};

class FuseFolderViews : public ::testing::TestWithParam<FuseRow> {};

TEST_P(FuseFolderViews, DifferOnlyAsAsked) {
    const FuseRow& row = GetParam();
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    bm::test::FuseFolder view(root + "/beneath", root + "/view", row.options);
    if (!view.ok())
        GTEST_SKIP() << view.why();
    bm::test::FuseFolder other(root + "/beneath", root + "/other", {});
    ASSERT_TRUE(other.ok()) << other.why();

    const std::string file = view.mountPoint() + "/f.bin";
    ASSERT_TRUE(bm::test::writeFileBytes(file, "first"));
    EXPECT_TRUE(bm::test::readFileBytes(other.mountPoint() + "/f.bin") == "first");
    ASSERT_TRUE(bm::test::writeFileBytes(other.mountPoint() + "/f.bin", "second"));
    EXPECT_TRUE(bm::test::readFileBytes(file) == "second") << "the view kept what it read before";

    const int set = ::setxattr(file.c_str(), "user.k", "v", 1, 0) == 0 ? 0 : errno;
    EXPECT_EQ(set, row.setError);
    ASSERT_EQ(::rename(file.c_str(), (view.mountPoint() + "/g.bin").c_str()), 0);
    char value[8];
    const bool kept =
        ::getxattr((view.mountPoint() + "/g.bin").c_str(), "user.k", value, sizeof value) == 1;
    EXPECT_EQ(kept, row.keptOnRename);

    struct stat seen {};
    struct stat beneath {};
    ASSERT_EQ(::stat((view.mountPoint() + "/g.bin").c_str(), &seen), 0);
    ASSERT_EQ(::stat((root + "/beneath/g.bin").c_str(), &beneath), 0);
    EXPECT_EQ(seen.st_ino, beneath.st_ino) << "a file's number is the folder's";
    if (row.options.timeGrain == 0) {
        EXPECT_EQ(seen.st_mtim.tv_sec, beneath.st_mtim.tv_sec);
        EXPECT_EQ(seen.st_mtim.tv_nsec, beneath.st_mtim.tv_nsec);
    } else {
        EXPECT_EQ(seen.st_mtim.tv_nsec, 0);
        EXPECT_EQ(seen.st_mtim.tv_sec % row.options.timeGrain, 0);
        EXPECT_EQ(seen.st_mtim.tv_sec,
                  beneath.st_mtim.tv_sec - beneath.st_mtim.tv_sec % row.options.timeGrain);
    }
}

INSTANTIATE_TEST_SUITE_P(FuseFolderTest, FuseFolderViews, ::testing::ValuesIn(kFuseRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The faults a share has on a schedule: a server away fails every call, a
// full volume only those that add bytes or names; both end when healed, or
// by themselves once their time is up; a share taken away leaves the bare
// mount point, which a new mount over anything written there refuses.
int writeError(const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return errno;
    const int error = ::write(fd, "x", 1) == 1 ? 0 : errno;
    ::close(fd);
    return error;
}

int statError(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? 0 : errno;
}

TEST(FuseFolderFaults, FailAsScheduledAndHeal) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    bm::test::FuseFolder view(root + "/beneath", root + "/view", {});
    if (!view.ok())
        GTEST_SKIP() << view.why();
    const std::string file = view.mountPoint() + "/f.bin";
    ASSERT_TRUE(bm::test::writeFileBytes(file, "first"));

    view.fail(ENOSPC, bm::test::FuseFolder::Scope::Grow);
    EXPECT_EQ(writeError(file), ENOSPC);
    EXPECT_EQ(writeError(view.mountPoint() + "/new.bin"), ENOSPC);
    EXPECT_EQ(statError(file), 0) << "a full volume still answers what it holds";
    EXPECT_TRUE(bm::test::readFileBytes(file) == "first");

    view.fail(EIO, bm::test::FuseFolder::Scope::All);
    EXPECT_EQ(statError(file), EIO);
    EXPECT_EQ(writeError(file), EIO);

    view.heal();
    EXPECT_EQ(statError(file), 0);
    EXPECT_EQ(writeError(file), 0);
    EXPECT_TRUE(bm::test::readFileBytes(root + "/beneath/f.bin") == "firstx");

    view.fail(EIO, bm::test::FuseFolder::Scope::All, std::chrono::seconds(2));
    EXPECT_EQ(statError(file), EIO);
    int error = EIO;
    for (int look = 0; look < 300 && error != 0; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        error = statError(file);
    }
    EXPECT_EQ(error, 0) << "the fault outlasted its time";
}

// A volume with a little room left takes a write's first bytes and refuses
// the rest, as a disk gives the last of its blocks; shortening a file still
// works there; each refusal is counted for the schedule that made it.
TEST(FuseFolderFaults, AFullVolumeCutsAWriteShortThenRefuses) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    bm::test::FuseFolder view(root + "/beneath", root + "/view", {});
    if (!view.ok())
        GTEST_SKIP() << view.why();
    const std::string file = view.mountPoint() + "/f.bin";
    ASSERT_TRUE(bm::test::writeFileBytes(file, "first"));

    view.fill(4);
    EXPECT_EQ(view.refused(), 0);
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "0123456789", 10), 4);
    EXPECT_EQ(::write(fd, "456789", 6), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(view.refused(), 1);
    EXPECT_EQ(::ftruncate(fd, 5), 0) << "a full volume refused a file cut shorter";
    EXPECT_EQ(::ftruncate(fd, 50), -1) << "a full volume let a file grow";
    ::close(fd);
    EXPECT_TRUE(bm::test::readFileBytes(file) == "first");
    EXPECT_EQ(writeError(view.mountPoint() + "/new.bin"), ENOSPC);
    EXPECT_EQ(view.refused(), 3);

    view.heal();
    EXPECT_EQ(view.refused(), 0);
    EXPECT_EQ(writeError(file), 0);
    EXPECT_TRUE(bm::test::readFileBytes(root + "/beneath/f.bin") == "firstx");
}

TEST(FuseFolderFaults, AShareTakenAwayLeavesItsBareMountPoint) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    bm::test::FuseFolder view(root + "/beneath", root + "/view", {});
    if (!view.ok())
        GTEST_SKIP() << view.why();
    ASSERT_TRUE(bm::test::writeFileBytes(view.mountPoint() + "/f.bin", "kept"));

    view.unmount();
    EXPECT_FALSE(view.ok());
    EXPECT_FALSE(std::filesystem::exists(view.mountPoint() + "/f.bin"));
    ASSERT_TRUE(view.mount()) << view.why();
    EXPECT_TRUE(bm::test::readFileBytes(view.mountPoint() + "/f.bin") == "kept");

    view.unmount();
    ASSERT_TRUE(bm::test::writeFileBytes(view.mountPoint() + "/stray.bin", "on the disk"));
    EXPECT_FALSE(view.mount()) << "mounted over a mount point that is not empty";
    std::filesystem::remove(view.mountPoint() + "/stray.bin");
    EXPECT_TRUE(view.mount()) << view.why();
}

} // namespace
