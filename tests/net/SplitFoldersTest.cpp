#include "net/SplitFolders.h"

#include "net/FileClaims.h"
#include "net/FileNotes.h"
#include "net/NameSafety.h"
#include "net/OwnFile.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace {

using bm::test::spinUntil;
using Point = SplitFolders::Point;

const std::string kMe = OwnFile::KeyOf("http://h/b/f.bin");
const std::string kOther = OwnFile::KeyOf("http://h/a/f.bin");
const OwnFile::Owner kOwner{kMe, "me"};

// A download folder where the notes live on the files, or in the program's
// store as on a file system without extended attributes.
class SplitFolderPlace {
public:
    explicit SplitFolderPlace(bool store) {
        root = dir_.path().toStdString();
        std::filesystem::create_directories(root + "/dl");
        folder = rt::FolderItem(root + "/dl");
        FileNotes::SetStoreForTests(rt::FolderItem(root + "/FileNotes"));
        FileNotes::SetAttributesKeptForTests(!store);
    }
    ~SplitFolderPlace() {
        SplitFolders::SetPointHook(nullptr);
        FileNotes::SetAttributesKeptForTests(true);
        FileNotes::SetStoreForTests({});
    }
    // A segment folder begun by `owner` for a split of "f.bin".
    rt::FolderItem segments(const std::string& name, const std::string& owner) const {
        rt::FolderItem made = folder.Child(name);
        made.CreateAsFolder();
        EXPECT_TRUE(OwnFile::Begin(made, owner, NameSafety::SegmentFolderName("f.bin")));
        return made;
    }
    // A file noted as `owner`'s, unfinished or whole.
    void file(const std::string& name, const std::string& owner, bool whole) const {
        ASSERT_TRUE(bm::test::writeFileBytes(root + "/dl/" + name, "bytes of " + name));
        ASSERT_TRUE(OwnFile::Begin(folder.Child(name), owner, "f.bin"));
        if (whole)
            OwnFile::Finished(folder.Child(name), owner);
        FileNotes::LetGo(folder.Child(name));
    }
    bool there(const std::string& name) const {
        return std::filesystem::exists(root + "/dl/" + name);
    }

    QTemporaryDir dir_;
    std::string root;
    rt::FolderItem folder;
};

struct Decided {
    rt::FolderItem folder;
    // Passed on within the call, with no look off the window's thread.
    bool withinTheCall = false;
};

Decided decide(SplitFolders& folders, const SplitFolderPlace& place) {
    std::optional<Decided> got;
    bool returned = false;
    folders.Decide({"1", kOwner, place.folder, "f.bin", "f.bin"}, [&](const rt::FolderItem& f) {
        got = Decided{f, !returned};
    });
    returned = true;
    EXPECT_TRUE(spinUntil([&] { return got.has_value(); })) << "never decided";
    return got.value_or(Decided{});
}

// What is in the download folder when the item's split starts, and what it
// decides: the folder (made and noted as the item's where it was not
// there), and whether the folder's note alone confirmed it at once or a look
// through the names off the window's thread found it. Each row twice: the
// notes on the files, and in the folder's store.
struct DecideRow {
    const char* name;
    std::function<void(SplitFolderPlace&)> before;
    // At the point the look has answered: what changes meanwhile.
    std::function<void(SplitFolderPlace&)> whileLooking;
    const char* decided;
    bool withinTheCall;
};

void PrintTo(const DecideRow& row, std::ostream* os) {
    *os << row.name;
}

FileClaims::Claim heldByAnother;

const DecideRow kDecideRows[] = {
    {"NothingThere", {}, {}, "~f.bin", false},
    {"TheNamesFolderIsAnothers",
     [](SplitFolderPlace& p) { p.segments("~f.bin", kOther); },
     {},
     "~f1.bin",
     false},
    // After a restart of the program the folder's note is all that is kept.
    {"TheNamesFolderIsTheItemsOwn",
     [](SplitFolderPlace& p) { p.segments("~f.bin", kMe); },
     {},
     "~f.bin",
     true},
    {"TheItemsOwnIsUnderANumberedName",
     [](SplitFolderPlace& p) {
         p.segments("~f.bin", kOther);
         p.segments("~f3.bin", kMe);
     },
     {},
     "~f3.bin",
     false},
    // Two items of one URL: what another of them writes is not this one's.
    {"TheItemsOwnIsWrittenByAnotherHolder",
     [](SplitFolderPlace& p) {
         heldByAnother = FileClaims::Take(p.segments("~f.bin", kMe), "another");
         ASSERT_TRUE(heldByAnother.Held());
     },
     {},
     "~f1.bin",
     false},
    // A name the look found free is taken meanwhile.
    {"TheFreeNameIsTakenWhileLooking",
     {},
     [](SplitFolderPlace& p) { p.segments("~f.bin", kOther); },
     "~f1.bin",
     false},
    // The folder the look found is taken up by another holder meanwhile.
    {"TheFoundFolderIsTakenUpWhileLooking",
     [](SplitFolderPlace& p) {
         p.segments("~f.bin", kOther);
         p.segments("~f2.bin", kMe);
     },
     [](SplitFolderPlace& p) {
         heldByAnother = FileClaims::Take(p.folder.Child("~f2.bin"), "another");
         ASSERT_TRUE(heldByAnother.Held());
     },
     "~f1.bin", false},
};

class SplitFolderDecision : public ::testing::TestWithParam<std::tuple<bool, DecideRow>> {};

TEST_P(SplitFolderDecision, TakesTheItemsOwnFolderElseMakesOne) {
    const DecideRow& row = std::get<1>(GetParam());
    SplitFolderPlace place(std::get<0>(GetParam()));
    if (row.before)
        row.before(place);
    if (row.whileLooking)
        SplitFolders::SetPointHook([&](Point point, int) {
            if (point == Point::Looked)
                row.whileLooking(place);
        });
    SplitFolders folders;

    const Decided d = decide(folders, place);

    heldByAnother.Release();
    ASSERT_TRUE(d.folder.IsValid());
    EXPECT_EQ(d.folder.Name(), row.decided);
    EXPECT_EQ(d.withinTheCall, row.withinTheCall);
    EXPECT_TRUE(d.folder.Directory());
    EXPECT_TRUE(OwnFile::Pending(d.folder, kMe, kOwner.holder)) << "not noted as the item's";
}

INSTANTIATE_TEST_SUITE_P(SplitFolders, SplitFolderDecision,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kDecideRows)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Store" : "Attributes") +
                                    std::get<1>(info.param).name;
                         });

class SplitFolderKept : public ::testing::TestWithParam<bool> {};

// The item's choice is kept and asked first at its next start (a stop and a
// start, a retry), believed only while the folder's note still names the
// item.
TEST_P(SplitFolderKept, IsBelievedOnlyWhileItsNoteNamesTheItem) {
    SplitFolderPlace place(GetParam());
    place.segments("~f.bin", kOther);
    SplitFolders folders;
    const Decided first = decide(folders, place);
    ASSERT_EQ(first.folder.Name(), "~f1.bin");

    // The name's folder came free meanwhile (its item joined): the kept one
    // stays the item's.
    OwnFile::RemoveFolder(place.folder.Child("~f.bin"));
    const Decided again = decide(folders, place);
    EXPECT_EQ(again.folder.Name(), "~f1.bin");
    EXPECT_TRUE(again.withinTheCall);

    // Its note names another item now: it is not the item's.
    ASSERT_TRUE(OwnFile::Begin(first.folder, kOther, NameSafety::SegmentFolderName("f.bin")));
    const Decided other = decide(folders, place);
    EXPECT_EQ(other.folder.Name(), "~f.bin");
    EXPECT_FALSE(other.withinTheCall);
}

// An item that ended while its look ran is never decided for.
TEST_P(SplitFolderKept, AnItemForgottenWhileItsLookRunsIsNeverDecided) {
    SplitFolderPlace place(GetParam());
    SplitFolders folders;
    bool decided = false;
    folders.Decide({"1", kOwner, place.folder, "f.bin", "f.bin"},
                   [&](const rt::FolderItem&) { decided = true; });
    folders.Forget("1");
    ASSERT_TRUE(spinUntil([&] { return folders.Looking() == 0; }));
    EXPECT_FALSE(decided);
    EXPECT_FALSE(place.there("~f.bin"));
}

INSTANTIATE_TEST_SUITE_P(SplitFolders, SplitFolderKept, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Store" : "Attributes"; });

class SplitFolderSettle : public ::testing::TestWithParam<bool> {};

// The completion's clean-up, its look off the window's thread: what the item
// left under its name goes, another item's stays, and so does what another
// holder of the item's URL took up while the look ran.
TEST_P(SplitFolderSettle, TakesAwayOnlyTheItemsOwnLeftovers) {
    SplitFolderPlace place(GetParam());
    place.file("f.bin", kMe, true);
    place.file("f1.bin", kMe, false);
    place.file("f2.bin", kOther, false);
    place.segments("~f.bin", kMe);
    place.segments("~f1.bin", kOther);
    place.segments("~f2.bin", kMe);
    place.segments("~f4.bin", kMe);
    FileClaims::Claim taken;
    SplitFolders::SetPointHook([&](Point point, int) {
        if (point == Point::Settling)
            taken = FileClaims::Take(place.folder.Child("~f4.bin"), "another");
    });
    SplitFolders folders;
    bool settled = false;

    folders.Settle(place.folder, kOwner, place.folder.Child("f.bin"), "f.bin",
                   [&] { settled = true; });
    EXPECT_FALSE(settled) << "settled within the call";
    ASSERT_TRUE(spinUntil([&] { return settled; }));

    ASSERT_TRUE(taken.Held());
    EXPECT_TRUE(place.there("f.bin"));
    EXPECT_FALSE(place.there("f1.bin"));
    EXPECT_TRUE(place.there("f2.bin"));
    EXPECT_FALSE(place.there("~f.bin"));
    EXPECT_TRUE(place.there("~f1.bin"));
    EXPECT_FALSE(place.there("~f2.bin"));
    EXPECT_TRUE(place.there("~f4.bin"));
}

INSTANTIATE_TEST_SUITE_P(SplitFolders, SplitFolderSettle, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Store" : "Attributes"; });

} // namespace
