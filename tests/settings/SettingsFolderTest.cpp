/*
 * Checks how the settings folder is chosen and created, and how file permissions are narrowed.
 * Each row of the folder table arranges app and config folders under a temporary root, then
 * Resolve's answer is compared on path, Beside and Locked. A pref folder next to the program wins
 * over the config folder, and a chosen folder that cannot be written is reported as locked rather
 * than swapped for the other. The remaining tests read modes back through Mode, so they depend on
 * POSIX permission bits.
 */
#include "SettingsFixture.h"

#include "settings/SettingsFolder.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using settings_test::Mode;
using settings_test::ReadText;
using settings_test::SettingsFixture;
using settings_test::WriteText;

// The places the rule looks at, inside a temporary root: "app" stands for
// the folder of the executable, "config" for $XDG_CONFIG_HOME.
struct Places {
    rt::FolderItem app, config;
    rt::FolderItem Beside() const { return app.Child("pref"); }
    rt::FolderItem InConfig() const { return config.Child("Brackenmoore"); }
};

enum class Expect { Beside, InConfig };

struct FolderCase {
    const char* name;
    std::function<void(const Places&)> arrange;
    Expect folder;
    bool locked;
    // Permission bits do not stop root; such rows run only for other users.
    bool needsNonRoot = false;
};

// Makes missing parents as well and accepts a folder that already exists, so
// makeFolder(p.InConfig()) also creates config.
void makeFolder(const rt::FolderItem& f) {
    std::filesystem::create_directories(f.Path());
}
// The parent must exist already: an ofstream creates no folders, and its failure to open goes
// unnoticed here.
void makeFile(const rt::FolderItem& f) {
    settings_test::WriteText(f, "x");
}

const FolderCase kFolderCases[] = {
    {"PrefFolderBesideTheProgramIsUsed",
     [](const Places& p) {
         makeFolder(p.Beside());
         makeFolder(p.InConfig());
     },
     Expect::Beside, false},
    {"PrefFileBesideTheProgramIsPassedOver", [](const Places& p) { makeFile(p.Beside()); },
     Expect::InConfig, false},
    {"MissingConfigFoldersAreCreated", [](const Places&) {}, Expect::InConfig, false},
    {"ExistingConfigFolderIsUsed", [](const Places& p) { makeFolder(p.InConfig()); },
     Expect::InConfig, false},
    {"FileInPlaceOfTheFolderLocks",
     [](const Places& p) {
         // config has to come first, or the file inside it could not be written and the row would
         // test a missing folder instead.
         makeFolder(p.config);
         makeFile(p.InConfig());
     },
     Expect::InConfig, true},
    {"FileInPlaceOfTheConfigFolderLocks", [](const Places& p) { makeFile(p.config); },
     Expect::InConfig, true},
    {"ReadOnlyConfigFolderLocks",
     [](const Places& p) {
         makeFolder(p.InConfig());
         chmod(p.InConfig().Path().c_str(), 0555);
     },
     Expect::InConfig, true, true},
    {"ReadOnlyConfigParentLocksWhenTheFolderIsMissing",
     [](const Places& p) {
         makeFolder(p.config);
         // Only the parent exists and it is read-only, so Resolve cannot create Brackenmoore in
         // it.
         chmod(p.config.Path().c_str(), 0555);
     },
     Expect::InConfig, true, true},
    {"ReadOnlyPrefFolderBesideTheProgramLocks",
     [](const Places& p) {
         // Being read-only does not hand the choice to the config folder: the row still expects
         // Beside, now locked.
         makeFolder(p.Beside());
         chmod(p.Beside().Path().c_str(), 0555);
     },
     Expect::Beside, true, true},
};

class SettingsFolderTest : public SettingsFixture,
                           public ::testing::WithParamInterface<FolderCase> {
protected:
    void TearDown() override {
        // Give write permission back so that the temporary root can go.
        for (const rt::FolderItem& f : {places.Beside(), places.config, places.InConfig()}) {
            if (f.Directory())
                chmod(f.Path().c_str(), 0755);
        }
    }
    Places places;
};

TEST_P(SettingsFolderTest, ResolvesByTheRule) {
    const FolderCase& c = GetParam();
    if (c.needsNonRoot && geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    // SetUp's own Brackenmoore lies directly in root, while the rule looks in
    // root/config/Brackenmoore, so the two do not meet.
    places = {root.Child("app"), root.Child("config")};
    // Made before arrange runs because a row may put a plain file in app; config is left for the
    // rows to create.
    makeFolder(places.app);
    c.arrange(places);

    const SettingsFolder::Resolution r = SettingsFolder::Resolve(places.app, places.config);
    const rt::FolderItem expected =
        c.folder == Expect::Beside ? places.Beside() : places.InConfig();
    EXPECT_EQ(r.Folder.Path(), expected.Path());
    EXPECT_EQ(r.Beside, c.folder == Expect::Beside);
    EXPECT_EQ(r.Locked, c.locked);
    // A locked row may have a plain file or nothing at the path, so only unlocked rows must end
    // with a real folder.
    if (!c.locked) {
        EXPECT_TRUE(r.Folder.Directory());
    }
}

INSTANTIATE_TEST_SUITE_P(Rule, SettingsFolderTest, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFolderBesideTest, PreferencesFolderIsNotCreatedWhenPrefApplies) {
    QTemporaryDir tmp;
    const rt::FolderItem root(tmp.path().toStdString());
    makeFolder(root.Child("app").Child("pref"));
    const SettingsFolder::Resolution r =
        SettingsFolder::Resolve(root.Child("app"), root.Child("config"));
    EXPECT_TRUE(r.Beside);
    EXPECT_FALSE(root.Child("config").Exists());
}

class SettingsFileLinkTest : public SettingsFixture {};

TEST(SettingsFolderModeTest, TheFolderIsMadeForItsOwnerOnlyItsParentsAsUsual) {
    QTemporaryDir tmp;
    const rt::FolderItem root(tmp.path().toStdString());
    // A fixed umask makes the parent's expected mode certain: 0777 without 022 is 0755. The old
    // mask returns before the first assertion, which could leave the test early.
    const mode_t old = ::umask(022);
    const SettingsFolder::Resolution r =
        SettingsFolder::Resolve(root.Child("app"), root.Child("config"));
    ::umask(old);
    ASSERT_FALSE(r.Locked);
    EXPECT_EQ(Mode(r.Folder), 0700u);
    EXPECT_EQ(Mode(root.Child("config")), 0755u);
}

// after equals before & 0700: 0755 gives 0700, 0660 gives 0600 and 0044 gives 0000.
struct TightenCase {
    const char* name;
    unsigned before;
    unsigned after;
};

const TightenCase kTightenCases[] = {
    {"ReadableByAll", 0644, 0600},  {"WritableByTheGroup", 0660, 0600},
    {"ExecutableBits", 0755, 0700}, {"AlreadyTheOwnersAlone", 0600, 0600},
    {"NoBitIsAdded", 0044, 0000},
};

class TightenFileTest : public SettingsFixture,
                        public ::testing::WithParamInterface<TightenCase> {};

TEST_P(TightenFileTest, TakesOffTheGroupAndOtherBits) {
    const TightenCase& c = GetParam();
    const rt::FolderItem file = folder.Folder.Child("AuthorizationList");
    WriteText(file, "x");
    // chmod sets the starting mode exactly, whereas the mode a new file gets depends on the umask.
    ASSERT_EQ(::chmod(file.Path().c_str(), c.before), 0);
    EXPECT_TRUE(SettingsFolder::TightenFile(file));
    EXPECT_EQ(Mode(file), c.after);
}

INSTANTIATE_TEST_SUITE_P(Modes, TightenFileTest, ::testing::ValuesIn(kTightenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileLinkTest, ALinkAndWhatItPointsToAreLeftAlone) {
    const rt::FolderItem target = root.Child("shared.txt");
    WriteText(target, "x");
    ASSERT_EQ(::chmod(target.Path().c_str(), 0644), 0);
    const rt::FolderItem link = folder.Folder.Child("AuthorizationList");
    ASSERT_EQ(::symlink(target.Path().c_str(), link.Path().c_str()), 0);
    // chmod follows links, so tightening through the link would turn the target's 0644 into 0600.
    // Leaving a link alone still counts as success.
    EXPECT_TRUE(SettingsFolder::TightenFile(link));
    EXPECT_EQ(Mode(target), 0644u);
}

} // namespace
