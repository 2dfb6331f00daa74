#include "net/SaveVolume.h"

#include "base/myglobal.h"
#include "runtime/Text.h"
#include "support/ScopedPref.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace SaveVolume {
void PrintTo(State s, std::ostream* os) {
    *os << (s == State::Usable ? "Usable" : s == State::Missing ? "Missing" : "Gone");
}
} // namespace SaveVolume

namespace {

using VolumeState = SaveVolume::State;

// One step of a row: the mount table changed (or gone), a folder removed, or a folder
// asked about (Check or Prepare) with the answer expected and whether the
// folder is there after it.
struct Step {
    enum Kind { Mount, Unmount, Unreadable, Remove, Check, Prepare } kind;
    const char* path;
    VolumeState expected = VolumeState::Usable;
    bool thereAfter = true;
};

struct VolumeRow {
    const char* name;
    // Folders and files there at the start, below the test's folder.
    std::vector<const char*> folders;
    std::vector<const char*> files;
    // The fstab's text; "@" stands for the test's folder.
    const char* fstab;
    std::vector<Step> steps;
};
void PrintTo(const VolumeRow& r, std::ostream* os) {
    *os << r.name;
}

const VolumeRow kVolumeRows[] = {
    {"AFolderOnAMountedShare",
     {"share", "share/dl"},
     {},
     "",
     {{Step::Mount, "share"}, {Step::Check, "share/dl"}, {Step::Check, "share"}}},
    // The share seen in this run goes away: its bare mount point is no
    // folder to save into, until the share is back.
    {"AShareSeenThenTakenAwayAndBack",
     {"share"},
     {},
     "",
     {{Step::Mount, "share"},
      {Step::Check, "share"},
      {Step::Unmount, "share"},
      {Step::Check, "share", VolumeState::Gone},
      {Step::Prepare, "share", VolumeState::Gone},
      {Step::Mount, "share"},
      {Step::Check, "share"}}},
    // A folder on it is not made on the disk beneath.
    {"AFolderOnAShareTakenAwayIsNotMadeBeneath",
     {"share", "share/dl"},
     {},
     "",
     {{Step::Mount, "share"},
      {Step::Prepare, "share/dl"},
      {Step::Unmount, "share"},
      {Step::Remove, "share/dl"},
      {Step::Prepare, "share/dl", VolumeState::Gone, false},
      {Step::Mount, "share"},
      {Step::Prepare, "share/dl"}}},
    // The user removed it: made again, one level, as a new download folder.
    {"AFolderRemovedFromAMountedShareIsMadeAgain",
     {"share", "share/dl"},
     {},
     "",
     {{Step::Mount, "share"},
      {Step::Check, "share/dl"},
      {Step::Remove, "share/dl"},
      {Step::Check, "share/dl", VolumeState::Missing, false},
      {Step::Prepare, "share/dl"}}},
    // A share the system mounts, away since before the program started.
    {"AShareOfTheFstabNotMounted",
     {"share"},
     {},
     "# a comment @/other\n/dev/sdb1 @/share ext4 defaults,nofail 0 2\n",
     {{Step::Check, "share", VolumeState::Gone},
      {Step::Prepare, "share/dl", VolumeState::Gone, false},
      {Step::Mount, "share"},
      {Step::Prepare, "share/dl"}}},
    {"OtherLinesOfTheFstab",
     {"other", "swap"},
     {},
     "# @/other\n/dev/sda2 none swap sw 0 0\n",
     {{Step::Check, "other"}, {Step::Check, "swap"}}},
    // A folder of the disk that a share was mounted on while the program
    // saved there.
    {"AFolderAShareWasMountedOver",
     {"dl"},
     {},
     "",
     {{Step::Check, "dl"},
      {Step::Mount, "dl"},
      {Step::Check, "dl"},
      {Step::Unmount, "dl"},
      {Step::Check, "dl", VolumeState::Gone}}},
    {"AMountPointWithABlank",
     {"my share"},
     {},
     "",
     {{Step::Mount, "my share"},
      {Step::Check, "my share"},
      {Step::Unmount, "my share"},
      {Step::Check, "my share", VolumeState::Gone}}},
    // A download folder that is not there yet is made, one level only.
    {"ANewFolderIsMadeOneLevel",
     {},
     {},
     "",
     {{Step::Check, "new", VolumeState::Missing, false},
      {Step::Prepare, "new"},
      {Step::Prepare, "a/b", VolumeState::Missing, false}}},
    // Where the mount table cannot be read, nothing is told gone.
    {"AShareOfTheFstabWithoutAMountTable",
     {"share"},
     {},
     "/dev/sdb1 @/share ext4 defaults 0 2\n",
     {{Step::Unreadable, ""}, {Step::Check, "share"}, {Step::Prepare, "share/dl"}}},
    {"AFileIsNoFolder", {}, {"file"}, "", {{Step::Prepare, "file", VolumeState::Missing}}},
};

class SaveVolumeRows : public ::testing::TestWithParam<VolumeRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString();
        SaveVolume::ForgetForTests();
    }
    void TearDown() override {
        SaveVolume::SetTablesForTests("", "");
        SaveVolume::ForgetForTests();
    }
    // The mount table: "/" and the folders mounted now, blanks escaped as the
    // kernel writes them.
    void writeMounts() {
        std::string table = "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
        int id = 30;
        for (const std::string& m : mounted) {
            const std::string n = std::to_string(id++);
            table += n + " 21 0:" + n + " / " + rt::ReplaceAllB(root + "/" + m, " ", "\\040") +
                     " rw,nosuid - fuse.share share rw\n";
        }
        ASSERT_TRUE(bm::test::writeFileBytes(root + "/mountinfo", table));
    }

    QTemporaryDir dir;
    std::string root;
    std::set<std::string> mounted;
};

TEST_P(SaveVolumeRows, AFolderIsUsableOnlyOnItsVolume) {
    const VolumeRow& row = GetParam();
    for (const char* f : row.folders)
        std::filesystem::create_directories(root + "/" + f);
    for (const char* f : row.files)
        ASSERT_TRUE(bm::test::writeFileBytes(root + "/" + f, "x"));
    ASSERT_TRUE(bm::test::writeFileBytes(root + "/fstab", rt::ReplaceAllB(row.fstab, "@", root)));
    writeMounts();
    SaveVolume::SetTablesForTests(root + "/fstab", root + "/mountinfo");
    int n = 0;
    for (const Step& s : row.steps) {
        SCOPED_TRACE("step " + std::to_string(++n) + " (" + s.path + ")");
        const rt::FolderItem folder(root + "/" + s.path);
        switch (s.kind) {
        case Step::Mount:
            mounted.insert(s.path);
            writeMounts();
            break;
        case Step::Unmount:
            mounted.erase(s.path);
            writeMounts();
            break;
        case Step::Unreadable:
            std::filesystem::remove(root + "/mountinfo");
            break;
        case Step::Remove:
            std::filesystem::remove_all(folder.Path());
            break;
        case Step::Check:
        case Step::Prepare:
            EXPECT_EQ(s.kind == Step::Check ? SaveVolume::Check(folder)
                                            : SaveVolume::Prepare(folder),
                      s.expected);
            EXPECT_EQ(folder.Exists(), s.thereAfter);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, SaveVolumeRows, ::testing::ValuesIn(kVolumeRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A share that went away is named in the error log once, however often its
// folder is asked about, and again once it went away a second time; so is a
// share of the fstab that is away.
TEST(SaveVolume, AShareGoneIsLoggedOnceEachTime) {
    bm::test::ScopedPref pref;
    pref->ErrorLogCheck = 1;
    myglobal::g_ErrorLog.clear();
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    std::filesystem::create_directories(root + "/share");
    const std::string mounted = "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n30 21 0:40 / " + root +
                                "/share rw - fuse.share share rw\n";
    const std::string away = "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    ASSERT_TRUE(bm::test::writeFileBytes(root + "/fstab", ""));
    SaveVolume::SetTablesForTests(root + "/fstab", root + "/mountinfo");
    SaveVolume::ForgetForTests();
    const rt::FolderItem share(root + "/share");
    auto lines = [] {
        std::size_t n = 0;
        for (std::size_t at = myglobal::g_ErrorLog.find("Download folder not used");
             at != std::string::npos;
             at = myglobal::g_ErrorLog.find("Download folder not used", at + 1))
            ++n;
        return n;
    };
    for (const std::string* table : {&mounted, &away, &away, &mounted, &away}) {
        ASSERT_TRUE(bm::test::writeFileBytes(root + "/mountinfo", *table));
        SaveVolume::Check(share);
    }
    EXPECT_EQ(lines(), 2u) << myglobal::g_ErrorLog;
    ASSERT_TRUE(bm::test::writeFileBytes(root + "/fstab", "nas:/x " + root + "/share nfs 0 0\n"));
    SaveVolume::ForgetForTests();
    for (int ask = 0; ask < 3; ++ask)
        EXPECT_EQ(SaveVolume::Check(share), SaveVolume::State::Gone);
    EXPECT_EQ(lines(), 3u) << myglobal::g_ErrorLog;
    SaveVolume::SetTablesForTests("", "");
    SaveVolume::ForgetForTests();
}

} // namespace
