#include "runtime/FolderItem.h"
#include "runtime/BinaryStream.h"
#include "runtime/StandardFolders.h"
#include "runtime/TextInputStream.h"
#include "runtime/TextOutputStream.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace rt {
// Failures name the path rather than dumping the object's bytes.
void PrintTo(const FolderItem& item, std::ostream* os) {
    *os << (item.IsValid() ? item.Path().string() : "<invalid item>");
}
} // namespace rt

namespace {

using rt::FolderItem;

class FolderItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root = FolderItem(tmp_.path().toStdString());
    }

    FolderItem makeFile(const std::string& name, const std::string& bytes) {
        FolderItem f = root.Child(name);
        auto out = f.CreateBinaryFile();
        EXPECT_TRUE(out && out->Write(bytes) && out->Close()) << name;
        return f;
    }
    FolderItem makeFolder(const std::string& name) {
        FolderItem f = root.Child(name);
        EXPECT_TRUE(f.CreateAsFolder()) << name;
        return f;
    }
    static std::string contents(const FolderItem& f) {
        auto in = f.OpenAsBinaryFile(false);
        return in ? in->Read(1 << 20) : std::string("<unreadable>");
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int i = 1; i <= root.Count(); ++i)
            out.push_back(root.Item(i).Name());
        return out;
    }

    QTemporaryDir tmp_;
    FolderItem root;
};

// A name that is not one path component must never reach beyond its folder,
// whatever is then done with the item.
TEST_F(FolderItemTest, ChildOfANameThatIsNotOneComponentIsInvalidAndInert) {
    makeFolder("sub");
    const std::string names[] = {
        "", ".", "..", "a/b", "/", "../escape", "sub/", "x/..", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        SCOPED_TRACE("name \"" + name + "\"");
        FolderItem bad = root.Child(name);
        EXPECT_FALSE(bad.IsValid());
        EXPECT_FALSE(bad.Exists());
        EXPECT_EQ(bad.AbsolutePath(), "");
        EXPECT_FALSE(bad.CreateAsFolder());
        EXPECT_EQ(bad.CreateTextFile(), nullptr);
        EXPECT_EQ(bad.CreateBinaryFile(), nullptr);
        EXPECT_EQ(bad.AppendToTextFile(), nullptr);
        EXPECT_FALSE(bad.Delete());
        EXPECT_FALSE(bad.Child("x").IsValid());
        EXPECT_FALSE(bad.Parent().IsValid());
        FolderItem file = makeFile("victim", "v");
        EXPECT_FALSE(file.SetName(name));
        EXPECT_FALSE(file.MoveFileTo(bad));
        EXPECT_FALSE(file.CopyFileTo(bad));
        EXPECT_TRUE(file.Delete());
    }
    EXPECT_EQ(this->names(), std::vector<std::string>{"sub"});
    EXPECT_EQ(root.Child("sub").Count(), 0);
}

TEST_F(FolderItemTest, PathsNamesAndParents) {
    FolderItem folder = makeFolder("フォルダ");
    FolderItem file = folder.Child("名前.txt");
    EXPECT_EQ(folder.AbsolutePath(), tmp_.path().toStdString() + "/フォルダ/");
    EXPECT_EQ(file.AbsolutePath(), tmp_.path().toStdString() + "/フォルダ/名前.txt");
    EXPECT_EQ(file.Name(), "名前.txt");
    EXPECT_EQ(file.Parent(), folder);
    EXPECT_EQ(FolderItem("/").AbsolutePath(), "/");
    EXPECT_FALSE(FolderItem("/").Parent().IsValid());
    EXPECT_EQ(FolderItem("/a/./b/../c/"), FolderItem("/a/c"));
    EXPECT_FALSE(FolderItem("relative/path").IsValid());
}

TEST_F(FolderItemTest, GetFolderItemResolvesRelativePathsAgainstTheApplicationFolder) {
    const FolderItem app = rt::SpecialFolder::ApplicationFolder();
    ASSERT_TRUE(app.Directory());
    EXPECT_EQ(rt::GetFolderItem("pref"), app.Child("pref"));
    EXPECT_EQ(rt::GetFolderItem("Script/DL"), app.Child("Script").Child("DL"));
    EXPECT_EQ(rt::GetFolderItem(""), app);
    EXPECT_EQ(rt::GetFolderItem(root.AbsolutePath()), root);
}

TEST_F(FolderItemTest, DeleteIsNeverRecursive) {
    FolderItem full = makeFolder("full");
    EXPECT_TRUE(full.Child("inner").CreateAsFolder());
    FolderItem leaf = full.Child("inner").Child("leaf");
    ASSERT_TRUE(leaf.CreateTextFile());
    EXPECT_FALSE(full.Delete());
    EXPECT_FALSE(full.Child("inner").Delete());
    EXPECT_TRUE(leaf.Exists());

    EXPECT_TRUE(leaf.Delete());
    EXPECT_FALSE(leaf.Exists());
    EXPECT_FALSE(leaf.Delete());
    EXPECT_TRUE(full.Child("inner").Delete());
    EXPECT_TRUE(full.Delete());

    // A dangling link exists as an item of its own and is deleted, not its
    // target.
    FolderItem link = root.Child("dangling");
    ASSERT_EQ(symlink("/nonexistent/target", link.Path().c_str()), 0);
    EXPECT_TRUE(link.Exists());
    EXPECT_FALSE(link.Directory());
    EXPECT_TRUE(link.Delete());
    EXPECT_TRUE(names().empty());
}

TEST_F(FolderItemTest, CreateAsFolderMakesOneLevel) {
    EXPECT_FALSE(root.Child("a").Child("b").CreateAsFolder());
    FolderItem a = root.Child("a");
    EXPECT_TRUE(a.CreateAsFolder());
    EXPECT_TRUE(a.Directory());
    EXPECT_FALSE(a.CreateAsFolder());
    EXPECT_TRUE(a.Child("b").CreateAsFolder());
}

TEST_F(FolderItemTest, SetNameNeverReplacesAnExistingItem) {
    struct Row {
        const char* label;
        const char* newName;
        bool ok;
    };
    const Row rows[] = {
        {"free name", "renamed.txt", true},    {"Japanese name", "新しい名前.txt", true},
        {"other case", "FILE.TXT", true},      {"same name", "file.txt", true},
        {"existing file", "other.txt", false}, {"existing folder", "folder", false},
        {"path", "folder/file.txt", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        QTemporaryDir dir;
        root = FolderItem(dir.path().toStdString());
        FolderItem file = makeFile("file.txt", "mine");
        makeFile("other.txt", "theirs");
        makeFolder("folder");
        EXPECT_EQ(file.SetName(row.newName), row.ok);
        EXPECT_EQ(contents(root.Child("other.txt")), "theirs");
        EXPECT_EQ(root.Child("folder").Count(), 0);
        if (row.ok) {
            EXPECT_EQ(file, root.Child(row.newName));
            EXPECT_EQ(contents(file), "mine");
            EXPECT_EQ(root.Count(), 3);
        } else {
            EXPECT_EQ(file, root.Child("file.txt"));
            EXPECT_EQ(contents(file), "mine");
        }
    }
}

TEST_F(FolderItemTest, CountAndItemListChildrenInByteOrderOfTheirNames) {
    for (const char* name : {"b", "日本", "B", "10", "a", ".hidden", "9"})
        makeFile(name, "");
    makeFolder("m");
    const std::vector<std::string> expected = {".hidden", "10", "9", "B", "a", "b", "m", "日本"};
    EXPECT_EQ(names(), expected);
    EXPECT_FALSE(root.Item(0).IsValid());
    EXPECT_FALSE(root.Item(root.Count() + 1).IsValid());
    EXPECT_EQ(root.Child("a").Count(), 0);
    EXPECT_FALSE(root.Child("a").Item(1).IsValid());
    EXPECT_EQ(root.Child("missing").Count(), 0);

    // The class library's idiom for emptying a folder.
    for (int i = root.Count(); i >= 1; --i)
        EXPECT_TRUE(root.Item(i).Delete()) << i;
    EXPECT_EQ(root.Count(), 0);
}

// Sets the folder's modification time, as if it had last changed then.
void stampFolder(const FolderItem& folder, const timespec& when) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path().c_str(), times, 0), 0);
}

// Item(i) in a loop up to Count() must not list the folder at every call (a
// loop over a folder of thousands would list it thousands of times), yet must
// see a change the folder's modification time shows.
TEST_F(FolderItemTest, ALoopOfItemCallsUsesTheListingCountTookUntilTheFolderChanges) {
    for (const char* name : {"b", "a", "c"})
        makeFile(name, "");
    const timespec anHourAgo{::time(nullptr) - 3600, 0};
    stampFolder(root, anHourAgo);
    ASSERT_EQ(root.Count(), 3);

    // A change the modification time does not show: a listing taken again
    // would see it, the one Count() took does not.
    makeFile("0", "");
    stampFolder(root, anHourAgo);
    std::vector<std::string> seen;
    for (int i = 1; i <= 4; ++i)
        seen.push_back(root.Item(i).IsValid() ? root.Item(i).Name() : "<none>");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "<none>"}))
        << "Item(i) listed the folder again";

    // A change it does show is seen without a new Count().
    makeFile("d", "");
    EXPECT_EQ(root.Item(1).Name(), "0");
    EXPECT_EQ(root.Item(5).Name(), "d");
    EXPECT_EQ(root.Count(), 5);
}

TEST_F(FolderItemTest, MoveAndCopyIntoAFolderOrToAPathButNeverOverAnItem) {
    FolderItem dest = makeFolder("dest");
    FolderItem file = makeFile("a.bin", "payload");

    EXPECT_TRUE(file.CopyFileTo(dest));
    EXPECT_EQ(contents(dest.Child("a.bin")), "payload");
    EXPECT_FALSE(file.CopyFileTo(dest));
    EXPECT_TRUE(file.CopyFileTo(dest.Child("copy.bin")));
    EXPECT_EQ(contents(dest.Child("copy.bin")), "payload");
    EXPECT_FALSE(dest.CopyFileTo(root.Child("folder copy")));

    makeFile("b.bin", "other");
    FolderItem b = root.Child("b.bin");
    EXPECT_FALSE(b.MoveFileTo(dest.Child("a.bin")));
    EXPECT_EQ(contents(dest.Child("a.bin")), "payload");
    EXPECT_EQ(b, root.Child("b.bin"));

    EXPECT_TRUE(b.MoveFileTo(dest.Child("moved.bin")));
    EXPECT_EQ(b, dest.Child("moved.bin"));
    EXPECT_FALSE(root.Child("b.bin").Exists());
    EXPECT_EQ(contents(b), "other");

    EXPECT_TRUE(file.MoveFileTo(makeFolder("other")));
    EXPECT_EQ(file, root.Child("other").Child("a.bin"));
    EXPECT_EQ(contents(file), "payload");
    EXPECT_FALSE(root.Child("missing").MoveFileTo(dest));
}

TEST_F(FolderItemTest, LengthAndDates) {
    FolderItem file = makeFile("f", std::string(1000, 'x'));
    EXPECT_EQ(file.Length(), 1000);
    EXPECT_EQ(root.Length(), 0);
    EXPECT_EQ(root.Child("missing").Length(), 0);
    EXPECT_EQ(root.Child("missing").ModificationDate(), FolderItem::Date());

    const auto when =
        std::chrono::system_clock::from_time_t(1234567890) + std::chrono::microseconds(250);
    EXPECT_TRUE(file.SetModificationDate(when));
    EXPECT_EQ(file.ModificationDate(), when);
    EXPECT_FALSE(root.Child("missing").SetModificationDate(when));

    const auto created = file.CreationDate();
    EXPECT_GT(created, FolderItem::Date());
    EXPECT_LE(created, std::chrono::system_clock::now());
}

TEST_F(FolderItemTest, LockedAndWriteable) {
    FolderItem file = makeFile("f", "x");
    FolderItem folder = makeFolder("d");
    EXPECT_FALSE(file.Locked());
    EXPECT_TRUE(file.IsWriteable());
    EXPECT_TRUE(folder.IsWriteable());
    EXPECT_FALSE(root.Child("missing").IsWriteable());
    EXPECT_FALSE(root.Child("missing").Locked());

    EXPECT_TRUE(file.SetLocked(true));
    EXPECT_TRUE(folder.SetLocked(true));
    EXPECT_TRUE(file.Locked());
    EXPECT_TRUE(folder.Locked());
    // Permissions do not bind root, as in CI.
    if (geteuid() != 0) {
        EXPECT_FALSE(file.IsWriteable());
        EXPECT_FALSE(folder.IsWriteable());
        EXPECT_EQ(file.OpenAsBinaryFile(true), nullptr);
        EXPECT_EQ(folder.Child("new").CreateTextFile(), nullptr);
    }
    EXPECT_TRUE(file.SetLocked(false));
    EXPECT_TRUE(folder.SetLocked(false));
    EXPECT_FALSE(file.Locked());
    EXPECT_TRUE(file.IsWriteable());
    EXPECT_TRUE(folder.Child("new").CreateTextFile() != nullptr);
}

TEST_F(FolderItemTest, CommentRoundTripsThroughTheExtendedAttribute) {
    FolderItem file = makeFile("f", "x");
    if (setxattr(file.Path().c_str(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    EXPECT_EQ(file.Comment(), "");
    const std::string comment = "取得元 http://example.com/a.zip";
    EXPECT_TRUE(file.SetComment(comment));
    EXPECT_EQ(file.Comment(), comment);
    char raw[256] = {};
    const ssize_t n = getxattr(file.Path().c_str(), "user.xdg.comment", raw, sizeof raw);
    EXPECT_EQ(std::string(raw, n > 0 ? n : 0), comment);
    EXPECT_TRUE(file.SetComment(""));
    EXPECT_EQ(file.Comment(), "");
    EXPECT_TRUE(file.SetComment(""));
    EXPECT_FALSE(root.Child("missing").SetComment(comment));
}

TEST_F(FolderItemTest, ReadLineAcceptsCRLFAndCRLFMixed) {
    struct Row {
        const char* label;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"empty lines", "a\n\n\r\r\nb", {"a", "", "", "", "b"}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"CR at the very end", "a\r", {"a"}},
        {"no line end", "last", {"last"}},
        {"empty file", "", {}},
        {"only a line end", "\r\n", {""}},
        {"UTF-8", "日本\r語\n", {"日本", "語"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        FolderItem f = makeFile("t.txt", row.bytes);
        auto in = f.OpenAsTextFile();
        ASSERT_TRUE(in);
        std::vector<std::string> got;
        while (!in->EndOfFile() && got.size() < 10)
            got.push_back(in->ReadLine());
        EXPECT_EQ(got, row.lines);
        EXPECT_EQ(in->ReadLine(), "");
    }
}

TEST_F(FolderItemTest, ReadAllReturnsTheRestUnchanged) {
    FolderItem f = makeFile("t.txt", "first\r\nsecond\rthird\n");
    auto in = f.OpenAsTextFile();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->ReadLine(), "first");
    EXPECT_EQ(in->ReadAll(), "second\rthird\n");
    EXPECT_TRUE(in->EndOfFile());
    in->Close();
    EXPECT_EQ(in->ReadLine(), "");
    EXPECT_EQ(root.Child("missing").OpenAsTextFile(), nullptr);
    EXPECT_EQ(root.OpenAsTextFile(), nullptr);
}

TEST_F(FolderItemTest, TextOutputCreatesTruncatesAndAppends) {
    FolderItem f = root.Child("out.txt");
    {
        auto out = f.AppendToTextFile();
        ASSERT_TRUE(out);
        EXPECT_TRUE(out->WriteLine("一"));
        EXPECT_TRUE(out->Close());
    }
    {
        auto out = f.AppendToTextFile();
        ASSERT_TRUE(out);
        out->SetDelimiter("\r");
        EXPECT_TRUE(out->Write("二"));
        EXPECT_TRUE(out->WriteLine(""));
    }
    EXPECT_EQ(contents(f), "一\n二\r");
    {
        auto out = f.CreateTextFile();
        ASSERT_TRUE(out);
        EXPECT_TRUE(out->WriteLine("new"));
        EXPECT_TRUE(out->Close());
        EXPECT_FALSE(out->Write("after close"));
    }
    EXPECT_EQ(contents(f), "new\n");
}

// Each case runs on a stream that writes at once and on one that writes
// behind: a caller must not be able to tell them apart.
TEST_F(FolderItemTest, BinaryStreamCountsTheBytesAlreadyOnDisk) {
    for (const bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "written behind" : "written at once");
        FolderItem f = makeFile("b.bin", "0123456789");
        auto s = f.OpenAsBinaryFile(true);
        ASSERT_TRUE(s);
        if (behind)
            s->WriteBehind();
        EXPECT_EQ(s->Length(), 10);
        EXPECT_EQ(s->Position(), 0);
        EXPECT_FALSE(s->EndOfFile());

        ASSERT_TRUE(s->SetPosition(8));
        EXPECT_TRUE(s->Write("ABCD"));
        EXPECT_EQ(s->Position(), 12);
        EXPECT_EQ(s->Length(), 12);
        EXPECT_TRUE(s->EndOfFile());

        ASSERT_TRUE(s->SetPosition(0));
        EXPECT_EQ(s->Read(3), "012");
        // Writing right after reading, and reading right after writing, at
        // the position each left.
        EXPECT_TRUE(s->Write(std::string("xy")));
        EXPECT_EQ(s->Read(2), "56");
        EXPECT_EQ(s->Read(1000), "7ABCD");
        EXPECT_EQ(s->Read(1), "");
        EXPECT_TRUE(s->EndOfFile());
        EXPECT_FALSE(s->SetPosition(-1));
        // Written last, then only closed: the bytes are there all the same.
        EXPECT_TRUE(s->Write("!"));
        EXPECT_TRUE(s->Close());
        EXPECT_EQ(contents(f), "012xy567ABCD!");
        EXPECT_EQ(f.Length(), 13);
    }
}

// Far more than may wait at once, in blocks of many sizes: every byte lands
// in its place, and the length counts them all.
TEST_F(FolderItemTest, BinaryStreamWrittenBehindKeepsTheOrderOfItsWrites) {
    FolderItem f = root.Child("big.bin");
    auto s = f.CreateBinaryFile();
    ASSERT_TRUE(s);
    s->WriteBehind();
    std::string expected;
    for (int i = 0; expected.size() < 3 * rt::BinaryStream::kBehindBytes; ++i) {
        std::string block(static_cast<std::size_t>(1 + (i * 7919) % (300 * 1024)),
                          static_cast<char>('a' + i % 26));
        expected += block;
        ASSERT_TRUE(i % 2 ? s->Write(std::move(block)) : s->Write(std::string_view(block)));
    }
    EXPECT_EQ(s->Length(), static_cast<std::int64_t>(expected.size()));
    EXPECT_TRUE(s->Close());
    EXPECT_EQ(f.Length(), static_cast<std::int64_t>(expected.size()));
    auto in = f.OpenAsBinaryFile(false);
    ASSERT_TRUE(in);
    EXPECT_TRUE(in->Read(static_cast<std::int64_t>(expected.size())) == expected);
}

// A write that fails on the writing thread is reported by the next call, and
// by every call after it.
TEST_F(FolderItemTest, BinaryStreamWrittenBehindReportsAFailedWriteLater) {
    auto full = FolderItem("/dev/full").OpenAsBinaryFile(true);
    ASSERT_TRUE(full);
    full->WriteBehind();
    EXPECT_TRUE(full->Write(std::string(64 * 1024, 'x'))) << "handed over, not yet written";
    EXPECT_FALSE(full->Flush());
    EXPECT_FALSE(full->Write("y"));
    EXPECT_FALSE(full->Close());
}

TEST_F(FolderItemTest, BinaryStreamOpenModes) {
    FolderItem f = makeFile("b.bin", "old content");
    {
        auto readOnly = f.OpenAsBinaryFile(false);
        ASSERT_TRUE(readOnly);
        EXPECT_FALSE(readOnly->IsWriteable());
        EXPECT_FALSE(readOnly->Write("x"));
        EXPECT_EQ(readOnly->Read(3), "old");
    }
    {
        auto created = f.CreateBinaryFile();
        ASSERT_TRUE(created);
        EXPECT_EQ(created->Length(), 0);
        EXPECT_TRUE(created->Write("new"));
        EXPECT_TRUE(created->SetPosition(0));
        EXPECT_EQ(created->Read(10), "new");
    }
    EXPECT_EQ(contents(f), "new");
    EXPECT_EQ(root.Child("missing").OpenAsBinaryFile(true), nullptr);
    EXPECT_FALSE(root.Child("missing").Exists());
    EXPECT_EQ(root.OpenAsBinaryFile(false), nullptr);
    EXPECT_EQ(root.CreateBinaryFile(), nullptr);
}

// A download's file is made (and locked) by its claim before it is opened for
// writing: an empty file is opened as it is, since a truncation makes ext4
// write the file out at its close, and a close at the end of a big download
// then blocks the windows. A file with bytes in it is still emptied; either
// way the file stays the one the claim holds.
TEST_F(FolderItemTest, CreateBinaryFileCutsOnlyAFileThatHoldsBytes) {
    struct Row {
        const char* name;
        const char* before; // nullptr: no file there
        bool truncated;
    };
    const Row rows[] = {
        {"missing", nullptr, false},
        {"empty", "", false},
        {"with bytes", "old content", true},
    };
    std::vector<bool> seen;
    FolderItem::SetCreateHook(
        [&](const std::filesystem::path&, bool truncated) { seen.push_back(truncated); });
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        seen.clear();
        FolderItem f = root.Child(std::string(r.name) + ".bin");
        struct stat before {};
        if (r.before) {
            makeFile(f.Name(), r.before);
            ASSERT_EQ(::stat(f.Path().c_str(), &before), 0);
        }
        seen.clear();
        {
            auto out = f.CreateBinaryFile();
            ASSERT_TRUE(out);
            EXPECT_EQ(out->Length(), 0);
            EXPECT_TRUE(out->Write("new") && out->Close());
        }
        EXPECT_EQ(seen, std::vector<bool>{r.truncated});
        EXPECT_EQ(contents(f), "new");
        struct stat after {};
        ASSERT_EQ(::stat(f.Path().c_str(), &after), 0);
        if (r.before) {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
    }
    FolderItem::SetCreateHook({});
}

class SpecialFolderTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = qgetenv("XDG_CONFIG_HOME"); }
    void TearDown() override {
        if (saved_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved_);
    }
    QByteArray saved_;
};

TEST_F(SpecialFolderTest, PreferencesFollowsXdgConfigHomeWhenItIsAbsolute) {
    const FolderItem fallback = FolderItem(qgetenv("HOME").toStdString()).Child(".config");
    qputenv("XDG_CONFIG_HOME", "/srv/設定");
    EXPECT_EQ(rt::SpecialFolder::Preferences(), FolderItem("/srv/設定"));
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(rt::SpecialFolder::Preferences(), fallback);
    qputenv("XDG_CONFIG_HOME", "");
    EXPECT_EQ(rt::SpecialFolder::Preferences(), fallback);
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(rt::SpecialFolder::Preferences(), fallback);
}

TEST_F(SpecialFolderTest, ApplicationAndTemporaryFoldersExist) {
    EXPECT_TRUE(rt::SpecialFolder::ApplicationFolder().Directory());
    EXPECT_TRUE(rt::SpecialFolder::Temporary().Directory());
    EXPECT_TRUE(rt::SpecialFolder::Documents().IsValid());
}

} // namespace
