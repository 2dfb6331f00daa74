#include "net/WriteAside.h"

#include "net/FileNotes.h"

#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

// A whole part that has taken the old file's place is a part no longer, also
// under the name the engine finally gave it (an extension found from its
// bytes): a later download of a file of the old name never takes it for a
// part of its own.
TEST(WriteAside, AReplacedFileLosesItsNote) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(bm::test::writeFileBytes(root + "/dl", "the user's"));
    ASSERT_TRUE(bm::test::writeFileBytes(root + "/dl1.png", "the new file"));
    ASSERT_TRUE(WriteAside::Note(rt::FolderItem(root + "/dl1.png"), "dl"));

    const rt::FolderItem now =
        WriteAside::Replace(rt::FolderItem(root + "/dl"), rt::FolderItem(root + "/dl1.png"), "dl1");
    ASSERT_TRUE(bm::test::writeFileBytes(root + "/dl", "the user's next file"));

    EXPECT_EQ(now.Name(), "dl.png");
    EXPECT_EQ(bm::test::readFileBytes(root + "/dl.png"), "the new file");
    EXPECT_EQ(FileNotes::Get(rt::FolderItem(root + "/dl.png"), WriteAside::kReplacesAttribute), "");
}

} // namespace
