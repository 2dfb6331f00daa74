/*
 * Drives ConfirmPrefs, the OK of the preferences form, against files in a test folder and a filled
 * prefa. The fixture writes the lists, loads the form from lists and settings together, and leaves
 * each test to edit the form and confirm. An accepted confirm changes settings and files and calls
 * the services; a refused or failed one has to leave the settings and the list files as they were.
 * TestServices records the service calls in order and can play a locked folder.
 */
#include "PrefsTestServices.h"
#include "PrefsTestValues.h"

#include "prefs/PrefsApply.h"
#include "prefs/PrefsListFile.h"
#include "settings/AuthorizationListFile.h"
#include "settings/PrefFile.h"
#include "support/ScopedPref.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

using prefs::PrefsListFile;
using prefs::PrefsMap;
using prefs_test::TestServices;

class PrefsApplyTest : public ::testing::Test {
protected:
    // The order matters: the settings are filled and the list files written before Load, because
    // ReadPrefsLists takes the lists from the folder and Load takes the rest from pref.
    void SetUp() override {
        prefs_test::FillConsistent(*pref);
        const prefs::PrefsLists lists = prefs_test::TestLists();
        PrefsListFile::Write(env.folder, "DownloadFolderList", lists.Folders);
        PrefsListFile::Write(env.folder, "ProxyList", lists.Proxies);
        PrefsListFile::Write(env.folder, "RefererList", lists.Referers);
        PrefsListFile::Write(env.folder, "FilterPref", lists.FilterSets);
        form.Apply(PrefsMap::Load(*pref, prefs::ReadPrefsLists(env), env.HistoryDefaultFolder()));
    }
    // Snapshot of the raw bytes by file name, so that comparing two of them shows a change in any
    // of the five files.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> f;
        for (const char* n : {"DownloadFolderList", "ProxyList", "RefererList", "AuthorizationList",
                              "Brackenmoore_41.pref"})
            f[n] = bm::test::readFileBytes(env.File(n));
        return f;
    }

    bm::test::ScopedPref pref;
    TestServices env;
    prefs::FormState form = prefs_test::MakeForm();
};

TEST_F(PrefsApplyTest, OKWritesEveryFileAndAppliesAtOnce) {
    // Row 0 is the fixed entry and is not stored in ProxyList, so the file gets three lines. Row
    // 2, chosen next, is "p2:2", which must end up in Proxy.
    form.Apply(prefs::RowsOp("PopupMenu4", {"ランダム", "p1:1", "p2:2", "p3:3"}));
    form.SetRow("PopupMenu4", 2);
    ASSERT_TRUE(form.Check("CheckBox6"));
    form.SetCheck("CheckBox6", false);
    const prefa before = *pref;
    const prefs::ApplyResult r = prefs::ConfirmPrefs(form, *pref, env);
    ASSERT_TRUE(r.applied);
    EXPECT_EQ(bm::test::readFileBytes(env.File("ProxyList")), "p1:1\np2:2\np3:3\n");
    EXPECT_EQ(bm::test::readFileBytes(env.File("DownloadFolderList")),
              "/srv/ダウンロード\n /spaced path/ \n");
    EXPECT_EQ(pref->ClipboardURL, 0);
    // The chosen header set is loaded for the requests.
    EXPECT_EQ(
        prefs_test::Differences(before, *pref),
        (std::vector<std::string>{"ClipboardURL", "Proxy", "CustomHeader", "CustomHeaderUse"}));
    EXPECT_EQ(pref->Proxy, "p2:2");
    // Comparing whole vectors fixes the order of the calls too. Unticking CheckBox6 is what makes
    // the first one "clipboard off".
    EXPECT_EQ(env.calls,
              (std::vector<std::string>{"clipboard off", "header set", "extractor", "filter sets",
                                        "translation options", "translation scripts"}));
    // The settings file and the account list read back what OK stored; the
    // passwords are not in the files.
    prefa reread;
    rt::CredentialStore store(env.folder, rt::CredentialStore::Backend::FileOnly);
    SettingsFolder::Resolution where{env.folder, false, false};
    ASSERT_EQ(PrefFile::Read(reread, where, store), PrefFile::ReadResult::Read);
    AuthorizationListFile::Read(reread, env.folder, store);
    EXPECT_EQ(reread.AuthorizationList, pref->AuthorizationList);
    EXPECT_EQ(reread.ExTimeOut, pref->ExTimeOut);
    EXPECT_EQ(reread.AuthorizationPass, "s3cr:et pass");
    EXPECT_EQ(bm::test::readFileBytes(env.File("Brackenmoore_41.pref")).find("s3cr:et"),
              std::string::npos);
    EXPECT_EQ(bm::test::readFileBytes(env.File("AuthorizationList")).find("pw-a"),
              std::string::npos);
}

TEST_F(PrefsApplyTest, ARefusedValueChangesNothing) {
    // The first confirm creates AuthorizationList and the settings file, which SetUp does not
    // write, and settles the stored values. What differs afterwards can then come only from the
    // second confirm.
    ASSERT_TRUE(prefs::ConfirmPrefs(form, *pref, env).applied);
    const auto before = files();
    const prefa stored = *pref;
    form.SetText("allEditfield8", "0");
    // A valid edit goes along with the refused one, to show that nothing is stored in part:
    // CheckBox6 must not reach pref although its own value is fine.
    form.SetCheck("CheckBox6", !form.Check("CheckBox6"));
    const prefs::ApplyResult r = prefs::ConfirmPrefs(form, *pref, env);
    EXPECT_FALSE(r.applied);
    ASSERT_TRUE(r.refusal);
    EXPECT_EQ(r.refusal->control, "allEditfield8");
    EXPECT_EQ(prefs_test::Differences(stored, *pref), std::vector<std::string>{});
    EXPECT_EQ(files(), before);
}

TEST_F(PrefsApplyTest, ALockedSettingsFolderIsReportedAndChangesNothing) {
    ASSERT_TRUE(prefs::ConfirmPrefs(form, *pref, env).applied);
    const auto before = files();
    const prefa stored = *pref;
    // Drops the calls of the first confirm, so that the last check speaks of the failed one alone.
    env.calls.clear();
    env.locked = true;
    form.Apply(prefs::RowsOp("PopupMenu5", {"http://new/"}));
    form.SetCheck("CheckBox1", !form.Check("CheckBox1"));
    const prefs::ApplyResult r = prefs::ConfirmPrefs(form, *pref, env);
    EXPECT_FALSE(r.applied);
    ASSERT_TRUE(r.refusal);
    EXPECT_NE(r.refusal->message.find("保存できませんでした"), std::string::npos);
    EXPECT_EQ(prefs_test::Differences(stored, *pref), std::vector<std::string>{});
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(env.calls.empty());
}

TEST_F(PrefsApplyTest, ASettingsFileThatCannotBeWrittenKeepsTheListFiles) {
    ASSERT_TRUE(prefs::ConfirmPrefs(form, *pref, env).applied);
    const auto before = files();
    const prefa stored = *pref;
    // A folder in the settings file's place makes its write fail, also for
    // root, after the list files have been written aside.
    ASSERT_TRUE(rt::FolderItem(env.File("Brackenmoore_41.pref")).Delete());
    ASSERT_TRUE(rt::FolderItem(env.File("Brackenmoore_41.pref")).CreateAsFolder());
    // This edit would change DownloadFolderList, so its unchanged bytes below prove that the list
    // written aside did not take the old file's place.
    form.Apply(prefs::RowsOp("PopupMenu3", {"/elsewhere"}));
    const prefs::ApplyResult r = prefs::ConfirmPrefs(form, *pref, env);
    EXPECT_FALSE(r.applied);
    ASSERT_TRUE(r.refusal);
    EXPECT_NE(r.refusal->message.find("Brackenmoore_41.pref"), std::string::npos);
    EXPECT_EQ(prefs_test::Differences(stored, *pref), std::vector<std::string>{});
    // The settings file is left out, since a folder now stands in its place; the other four are
    // compared one by one instead of through files().
    for (const char* n : {"DownloadFolderList", "ProxyList", "RefererList", "AuthorizationList"})
        EXPECT_EQ(bm::test::readFileBytes(env.File(n)), before.at(n)) << n;
}

} // namespace
