#include "support/FuseFolder.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>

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

} // namespace
