/*
 * Saves lists of strings to text files in a fresh temporary folder and reads the bytes back, to
 * pin down the file format and what happens on failure. mesog_hozon and MG_hozon take the same
 * arguments and return whether the save succeeded. The checks look at the folder as well as the
 * file, since a failed save must leave no entry in it.
 */
#include "extract/ListSave.h"

#include "runtime/FolderItem.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A file that cannot be opened also reads as an empty string, so tests about absence ask Exists()
// or Count() instead.
std::string ReadAll(const rt::FolderItem& file) {
    std::ifstream in(file.Path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ListSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = rt::FolderItem(dir.path().toStdString());
    }

    QTemporaryDir dir;
    rt::FolderItem folder;
};

TEST_F(ListSaveTest, OneLinePerRowUnchanged) {
    const rt::FolderItem file = folder.Child("名称未設定.txt");
    EXPECT_TRUE(myglobal::mesog_hozon({"a", "", "c"}, file));
    EXPECT_EQ(ReadAll(file), "a\n\nc\n");

    const std::string japanese = "http://h/\xe3\x81\x82?q=1&r=2";
    EXPECT_TRUE(myglobal::MG_hozon({japanese, " spaced "}, file));
    EXPECT_EQ(ReadAll(file), japanese + "\n spaced \n");
}

TEST_F(ListSaveTest, EmptyListWritesNothing) {
    const rt::FolderItem file = folder.Child("list.txt");
    EXPECT_TRUE(myglobal::mesog_hozon({}, file));
    EXPECT_FALSE(file.Exists());
}

TEST_F(ListSaveTest, ExistingFileIsReplacedWhole) {
    const rt::FolderItem file = folder.Child("list.txt");
    // The temporary stream is closed at the end of this statement, so the old text is written out
    // before the save. It is longer than the new text, so a save without truncation would leave a
    // tail.
    std::ofstream(file.Path(), std::ios::binary) << "old line 1\nold line 2\nold line 3\n";
    EXPECT_TRUE(myglobal::MG_hozon({"new"}, file));
    EXPECT_EQ(ReadAll(file), "new\n");
}

TEST_F(ListSaveTest, UnwritableFolderLeavesNothingBehind) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    rt::FolderItem locked = folder.Child("locked");
    ASSERT_TRUE(locked.CreateAsFolder());
    // Reading and searching stay allowed so that Count() can list the folder; only creating a file
    // in it is refused.
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(locked.Path().string()),
                                      QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_FALSE(myglobal::mesog_hozon({"a", "b"}, locked.Child("list.txt")));
    EXPECT_EQ(locked.Count(), 0);
    // Gives write access back so that the temporary folder can be removed with all it holds.
    QFile::setPermissions(QString::fromStdString(locked.Path().string()),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ListSaveTest, MissingFolderFailsWithoutAFile) {
    const rt::FolderItem file = folder.Child("gone").Child("list.txt");
    EXPECT_FALSE(myglobal::mesog_hozon({"a"}, file));
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(folder.Count(), 0);
}

TEST_F(ListSaveTest, DialogTexts) {
    EXPECT_STREQ(myglobal::kListSavePrompt, "URLリスト保存");
    EXPECT_STREQ(myglobal::kListSaveSuggestedName, "名称未設定.txt");
}

} // namespace
