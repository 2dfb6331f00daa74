#include "net/WriteAside.h"

#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

// Which file beside the user's "f.bin" a download under the overwriting
// policy goes on with after a stop or a crash: only a part noted for that
// file, never one another download of the program writes now, never a file
// of the user's that merely looks numbered.
struct BegunCase {
    const char* name;
    // The file beside f.bin and the note on it ("" for none).
    const char* file;
    const char* replaces;
    bool writtenNow;
    // The part handed out: "" for none.
    const char* found;
};

void PrintTo(const BegunCase& c, std::ostream* os) {
    *os << c.name;
}

const BegunCase kBegun[] = {
    {"NotedPart", "f1.bin", "f.bin", false, "f1.bin"},
    {"UsersNumberedFile", "f1.bin", "", false, ""},
    {"PartOfAnotherFile", "g1.bin", "g.bin", false, ""},
    {"PartWrittenNow", "f1.bin", "f.bin", true, ""},
};

class WriteAsideBegun : public ::testing::TestWithParam<BegunCase> {};

TEST_P(WriteAsideBegun, FindsOnlyALeftPartOfItsFile) {
    const BegunCase& c = GetParam();
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(bm::test::writeFileBytes(root + "/f.bin", "the user's"));
    ASSERT_TRUE(bm::test::writeFileBytes(root + "/" + c.file, "part"));
    const rt::FolderItem file(root + "/" + c.file);
    WriteAside::Note(file, c.replaces);
    if (*c.replaces && file.Attribute(WriteAside::kReplacesAttribute) != c.replaces)
        GTEST_SKIP() << "the file system keeps no extended attributes";
    FileClaims::Claim writing;
    if (c.writtenNow) {
        writing = FileClaims::Take(file);
        ASSERT_TRUE(writing.Held());
    }

    const rt::FolderItem found = WriteAside::Begun(rt::FolderItem(root + "/f.bin"));

    EXPECT_EQ(found.IsValid() ? found.Name() : std::string(), c.found);
}

INSTANTIATE_TEST_SUITE_P(WriteAside, WriteAsideBegun, ::testing::ValuesIn(kBegun),
                         [](const auto& info) { return std::string(info.param.name); });

// A claim ends with the download that took it: the part is found again.
TEST(WriteAside, APartIsFoundAgainOnceItsWriterLetsGo) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(bm::test::writeFileBytes(root + "/f.bin", "the user's"));
    ASSERT_TRUE(bm::test::writeFileBytes(root + "/f1.bin", "part"));
    const rt::FolderItem part(root + "/f1.bin");
    WriteAside::Note(part, "f.bin");
    if (part.Attribute(WriteAside::kReplacesAttribute) != "f.bin")
        GTEST_SKIP() << "the file system keeps no extended attributes";
    {
        FileClaims::Claim first = FileClaims::Take(part);
        ASSERT_TRUE(first.Held());
        FileClaims::Claim second = std::move(first);
        EXPECT_FALSE(WriteAside::Begun(rt::FolderItem(root + "/f.bin")).IsValid());
    }
    EXPECT_EQ(WriteAside::Begun(rt::FolderItem(root + "/f.bin")).Name(), "f1.bin");
}

// A whole part that has taken the old file's place is a part no longer, also
// under the name the engine finally gave it (an extension found from its
// bytes): a later download of a file of the old name never takes it for a
// part of its own.
TEST(WriteAside, AReplacedFileLosesItsNote) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(bm::test::writeFileBytes(root + "/dl", "the user's"));
    ASSERT_TRUE(bm::test::writeFileBytes(root + "/dl1.png", "the new file"));
    WriteAside::Note(rt::FolderItem(root + "/dl1.png"), "dl");
    if (rt::FolderItem(root + "/dl1.png").Attribute(WriteAside::kReplacesAttribute) != "dl")
        GTEST_SKIP() << "the file system keeps no extended attributes";

    const rt::FolderItem now =
        WriteAside::Replace(rt::FolderItem(root + "/dl"), rt::FolderItem(root + "/dl1.png"), "dl1");
    ASSERT_TRUE(bm::test::writeFileBytes(root + "/dl", "the user's next file"));

    EXPECT_EQ(now.Name(), "dl.png");
    EXPECT_EQ(bm::test::readFileBytes(root + "/dl.png"), "the new file");
    EXPECT_FALSE(WriteAside::Begun(rt::FolderItem(root + "/dl")).IsValid());
}

} // namespace
