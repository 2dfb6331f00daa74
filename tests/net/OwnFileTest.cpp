#include "net/OwnFile.h"

#include "net/BegunVersion.h"
#include "net/FileClaims.h"
#include "net/FileNotes.h"
#include "net/ItemFiles.h"
#include "net/NameSafety.h"
#include "net/WriteAside.h"
#include "support/DecidedSegments.h"
#include "support/HalfWayServer.h"
#include "support/TestFiles.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Kind = OwnFile::Choice::Kind;
using bm::test::writeFileBytes;

const std::string kMe = OwnFile::KeyOf("http://h/a/f.bin");
const std::string kOther = OwnFile::KeyOf("http://h/b/f.bin");
const std::string kMyHolder = "me";
const std::string kOtherHolder = "other";

// Where the notes are kept: on the files themselves, or in the program's
// store as on a file system without extended attributes.
class NotesPlace : public ::testing::TestWithParam<bool /*store*/> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root = dir_.path().toStdString();
        std::filesystem::create_directories(root + "/dl");
        folder = rt::FolderItem(root + "/dl");
        FileNotes::SetStoreForTests(rt::FolderItem(root + "/FileNotes"));
        FileNotes::SetAttributesKeptForTests(!GetParam());
    }
    void TearDown() override {
        FileNotes::SetAttributesKeptForTests(true);
        FileNotes::SetStoreForTests({});
    }
    rt::FolderItem file(const std::string& name) const { return folder.Child(name); }
    // A file of the folder, noted as `owner`'s ("" for none) begun for
    // `forName`, whole or not, replacing `replaces` once whole.
    void place(const std::string& name, const std::string& owner, bool whole,
               const std::string& forName, const std::string& replaces = {}) {
        ASSERT_TRUE(writeFileBytes(root + "/dl/" + name, "bytes of " + name));
        if (!owner.empty()) {
            ASSERT_TRUE(OwnFile::Begin(file(name), owner, forName));
            if (whole)
                OwnFile::Finished(file(name), owner);
        }
        if (!replaces.empty())
            ASSERT_TRUE(WriteAside::Note(file(name), replaces));
        FileNotes::LetGo(file(name));
    }

    QTemporaryDir dir_;
    std::string root;
    rt::FolderItem folder;
};

// ---------------------------------------------------------------- the choice

// What is at "f.bin" and beside it when the item "a/f.bin" starts.
enum class Scene {
    Absent,
    UsersFile,
    MinePending,
    MineWhole,
    AnothersPending,
    AnothersWhole,
    ClaimedByAnother,
    MyPartWrittenAside,
    AnothersPartWrittenAside,
    MyNumberedPart,
    MyNumberedPartPastAGap,
    MyPartClaimedByAnotherOfTheSameURL,
    PartOfAnOlderProgram,
};

struct Expect {
    Kind kind;
    const char* file;
    const char* replaces;
    bool own;
};

struct ChoiceRow {
    const char* name;
    Scene scene;
    // Policies 0 to 3; any other value replaces as 2 does.
    Expect byPolicy[4];
};

// The policies tried: the four of the settings, and values outside them as a
// hand-edited setting or saved item may hold.
constexpr int kEveryPolicy[] = {0, 1, 2, 3, 4, -1};

void PrintTo(const ChoiceRow& row, std::ostream* os) {
    *os << row.name;
}

constexpr Expect kNew{Kind::New, "f.bin", "", false};
constexpr Expect kSkip{Kind::Skip, "", "", false};
constexpr Expect kNumbered{Kind::New, "f1.bin", "", false};
constexpr Expect kAside{Kind::New, "f1.bin", "f.bin", false};
constexpr Expect kResume{Kind::GoOn, "f.bin", "", false};
constexpr Expect kOwnFile{Kind::GoOn, "f.bin", "", true};

const ChoiceRow kChoices[] = {
    {"Absent", Scene::Absent, {kNew, kNew, kNew, kNew}},
    {"UsersFile", Scene::UsersFile, {kResume, kSkip, kAside, kNumbered}},
    {"MinePending", Scene::MinePending, {kOwnFile, kOwnFile, kOwnFile, kOwnFile}},
    // The item's own finished file is a file that is there, as the user's.
    {"MineWhole", Scene::MineWhole, {kResume, kSkip, kAside, kNumbered}},
    // Another item's file is never resumed.
    {"AnothersPending", Scene::AnothersPending, {kNumbered, kSkip, kAside, kNumbered}},
    {"AnothersWhole", Scene::AnothersWhole, {kNumbered, kSkip, kAside, kNumbered}},
    // Written now: neither continued nor replaced.
    {"ClaimedByAnother", Scene::ClaimedByAnother, {kNumbered, kSkip, kNumbered, kNumbered}},
    {"MyPartWrittenAside",
     Scene::MyPartWrittenAside,
     {{Kind::GoOn, "f1.bin", "f.bin", true},
      {Kind::GoOn, "f1.bin", "f.bin", true},
      {Kind::GoOn, "f1.bin", "f.bin", true},
      {Kind::GoOn, "f1.bin", "f.bin", true}}},
    {"AnothersPartWrittenAside",
     Scene::AnothersPartWrittenAside,
     {kResume, kSkip, {Kind::New, "f2.bin", "f.bin", false}, {Kind::New, "f2.bin", "", false}}},
    {"MyNumberedPart",
     Scene::MyNumberedPart,
     {{Kind::GoOn, "f1.bin", "", true},
      {Kind::GoOn, "f1.bin", "", true},
      {Kind::GoOn, "f1.bin", "", true},
      {Kind::GoOn, "f1.bin", "", true}}},
    // A name before the part came free since (a part written aside took
    // its file's place): the part is found past it.
    {"MyNumberedPartPastAGap",
     Scene::MyNumberedPartPastAGap,
     {{Kind::GoOn, "f3.bin", "", true},
      {Kind::GoOn, "f3.bin", "", true},
      {Kind::GoOn, "f3.bin", "", true},
      {Kind::GoOn, "f3.bin", "", true}}},
    // Two items of one URL: the part another of them writes now is not this
    // one's.
    {"MyPartClaimedByAnotherOfTheSameURL",
     Scene::MyPartClaimedByAnotherOfTheSameURL,
     {kNumbered, kSkip, kNumbered, kNumbered}},
    // A part an older program wrote aside names no item: it is nobody's.
    {"PartOfAnOlderProgram",
     Scene::PartOfAnOlderProgram,
     {kResume, kSkip, {Kind::New, "f2.bin", "f.bin", false}, {Kind::New, "f2.bin", "", false}}},
};

class OwnFileChoice : public NotesPlace {};

TEST_P(OwnFileChoice, GoesOnOnlyWithTheItemsOwnFile) {
    for (const ChoiceRow& row : kChoices) {
        for (const int policy : kEveryPolicy) {
            SCOPED_TRACE(std::string(row.name) + " policy " + std::to_string(policy));
            std::filesystem::remove_all(root + "/dl");
            std::filesystem::create_directories(root + "/dl");
            FileClaims::Claim held;
            switch (row.scene) {
            case Scene::Absent:
                break;
            case Scene::UsersFile:
                place("f.bin", "", false, "");
                break;
            case Scene::MinePending:
                place("f.bin", kMe, false, "f.bin");
                break;
            case Scene::MineWhole:
                place("f.bin", kMe, true, "f.bin");
                break;
            case Scene::AnothersPending:
                place("f.bin", kOther, false, "f.bin");
                break;
            case Scene::AnothersWhole:
                place("f.bin", kOther, true, "f.bin");
                break;
            case Scene::ClaimedByAnother:
                place("f.bin", "", false, "");
                held = FileClaims::Take(file("f.bin"), kOtherHolder);
                ASSERT_TRUE(held.Held());
                break;
            case Scene::MyPartWrittenAside:
                place("f.bin", "", false, "");
                place("f1.bin", kMe, false, "f.bin", "f.bin");
                break;
            case Scene::AnothersPartWrittenAside:
                place("f.bin", "", false, "");
                place("f1.bin", kOther, false, "f.bin", "f.bin");
                break;
            case Scene::MyNumberedPart:
                place("f.bin", "", false, "");
                place("f1.bin", kMe, false, "f.bin");
                break;
            case Scene::MyNumberedPartPastAGap:
                place("f.bin", "", false, "");
                place("f2.bin", kOther, true, "f.bin");
                place("f3.bin", kMe, false, "f.bin");
                break;
            case Scene::MyPartClaimedByAnotherOfTheSameURL:
                place("f.bin", kMe, false, "f.bin");
                held = FileClaims::Take(file("f.bin"), kOtherHolder);
                ASSERT_TRUE(held.Held());
                break;
            case Scene::PartOfAnOlderProgram:
                place("f.bin", "", false, "");
                place("f1.bin", "", false, "", "f.bin");
                break;
            }
            const Expect& want = row.byPolicy[policy >= 0 && policy <= 3 ? policy : 2];

            // The same choice whether it walks the names itself or goes by
            // what a look off the window's thread found there.
            const OwnFile::Look look = OwnFile::LookAt(folder, folder, "f.bin", kMe);
            for (const OwnFile::Look* looked :
                 {static_cast<const OwnFile::Look*>(nullptr), &look}) {
                SCOPED_TRACE(looked ? "after a look" : "walking");
                const OwnFile::Choice c =
                    OwnFile::Choose(folder, folder, "f.bin", kMe, kMyHolder, policy, looked);

                EXPECT_EQ(c.kind, want.kind);
                EXPECT_EQ(c.file.IsValid() ? c.file.Name() : std::string(), want.file);
                EXPECT_EQ(c.replaces, want.replaces);
                EXPECT_EQ(c.own, want.own);
                EXPECT_EQ(c.forName, "f.bin");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OwnFile, OwnFileChoice, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Store" : "Attributes"; });

// A start is decided once: the choice the owner's probe handed on stands for
// the name and folder it was made for while it still holds; one for another
// name, or one a file that appeared since overtook, is made anew; either way
// it is used up.
TEST_P(OwnFileChoice, AHandedChoiceIsTakenOnceWhileItHolds) {
    place("f.bin", "", false, "");
    const OwnFile::Choice probe = OwnFile::Choose(folder, folder, "f.bin", kMe, kMyHolder, 3);
    ASSERT_EQ(probe.file.Name(), "f1.bin");

    std::optional<OwnFile::Choice> handed = probe;
    OwnFile::Choice c = OwnFile::ChooseOnce(handed, folder, folder, "f.bin", kMe, kMyHolder, 3);
    EXPECT_EQ(c.file.Name(), "f1.bin");
    EXPECT_FALSE(handed.has_value());

    handed = probe;
    c = OwnFile::ChooseOnce(handed, folder, folder, "g.bin", kMe, kMyHolder, 3);
    EXPECT_EQ(c.file.Name(), "g.bin") << "the engine saves under another name";
    EXPECT_FALSE(handed.has_value());

    // Another file of that name appears between the probe and the engine.
    place("f1.bin", "", false, "");
    handed = probe;
    c = OwnFile::ChooseOnce(handed, folder, folder, "f.bin", kMe, kMyHolder, 3);
    EXPECT_EQ(c.file.Name(), "f2.bin") << "a file that appeared since is written over";
    EXPECT_FALSE(handed.has_value());
}

// A file another process has locked (another copy of the program writing
// it) is never continued: the item takes a free numbered name.
TEST(OwnFileChoice, AFileAnotherProcessLocksIsNotContinued) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(writeFileBytes(root + "/f.bin", "another copy writes this"));
    QProcess locker;
    locker.start("flock", {"-x", QString::fromStdString(root + "/f.bin"), "sleep", "60"});
    ASSERT_TRUE(locker.waitForStarted());
    const rt::FolderItem folder(root);
    for (int i = 0; i < 500 && !FileClaims::ClaimedByOther(folder.Child("f.bin"), kMyHolder); ++i)
        QProcess::execute("sleep", {"0.01"});
    ASSERT_TRUE(FileClaims::ClaimedByOther(folder.Child("f.bin"), kMyHolder));

    const OwnFile::Choice c = OwnFile::Choose(folder, folder, "f.bin", kMe, kMyHolder, 0);

    EXPECT_EQ(c.kind, Kind::New);
    EXPECT_EQ(c.file.Name(), "f1.bin");
    locker.kill();
    locker.waitForFinished();
}

// ------------------------------------------------------------- the notes

class FileNotesPlace : public NotesPlace {};

// The notes outlive the writer's letting go and a restart of the program
// (a fresh look at the store), follow a rename, and are gone with a file
// changed since.
TEST_P(FileNotesPlace, NotesStayWithTheFileAsItWasLeft) {
    place("f.bin", kMe, false, "f.bin");
    ASSERT_TRUE(BegunVersion::Mark(file("f.bin"), "\"v1\""));
    FileNotes::LetGo(file("f.bin"));
    FileNotes::SetStoreForTests(rt::FolderItem(root + "/FileNotes"));

    EXPECT_EQ(OwnFile::Read(file("f.bin")).owner, kMe);
    EXPECT_EQ(BegunVersion::NotedOn(file("f.bin")).version, "\"v1\"");
    EXPECT_TRUE(FileNotes::Proven(file("f.bin")));
    // Only the store keeps them where the file system keeps no attributes.
    EXPECT_EQ(file("f.bin").Attribute(OwnFile::kItemNote).empty(), GetParam());
    EXPECT_EQ(FileNotes::StoreFileOf(file("f.bin")).Exists(), GetParam());

    const FileNotes::Carried notes = FileNotes::Take(file("f.bin"));
    std::filesystem::rename(root + "/dl/f.bin", root + "/dl/g.bin");
    FileNotes::Moved(file("f.bin"), file("g.bin"), notes);
    EXPECT_EQ(OwnFile::Read(file("g.bin")).owner, kMe);

    std::ofstream(root + "/dl/g.bin", std::ios::app) << "the user's own edit";
    if (GetParam()) {
        EXPECT_EQ(OwnFile::Read(file("g.bin")).owner, "") << "a changed file keeps its notes";
        EXPECT_EQ(BegunVersion::NotedOn(file("g.bin")).version, "");
    }
}

// The program ended while writing a file whose notes only the store keeps:
// the file is still the item's, but its bytes past the last note are of no
// known version and are never continued for one.
TEST_P(FileNotesPlace, AFileGrownAfterItsLastNoteIsTheItemsButUnproven) {
    place("f.bin", kMe, false, "f.bin");
    ASSERT_TRUE(BegunVersion::Mark(file("f.bin"), "\"v1\""));
    std::ofstream(root + "/dl/f.bin", std::ios::app) << "bytes written before the crash";
    FileNotes::SetStoreForTests(rt::FolderItem(root + "/FileNotes"));

    EXPECT_EQ(OwnFile::Read(file("f.bin")).owner, kMe);
    EXPECT_EQ(FileNotes::Proven(file("f.bin")), !GetParam());
    EXPECT_EQ(BegunVersion::ContinuedFor(file("f.bin"), "", "\"v2\"").has_value(), false);
    EXPECT_EQ(BegunVersion::ContinuedFor(file("f.bin"), "", "\"v1\"").has_value(), !GetParam());
}

// The segment folder a split of "f.bin" began and did not finish is the one
// the split's decision takes again, as the single window decides it,
// whatever numbered name it took and whatever was numbered past since went
// away (the other item's segment folder, the file it was named after never
// made), so that a start after a stop goes on in it; and the item's
// completion clears it. Only the item's own unfinished folder, under a name
// a split of the file can have, is that: where there is none, a folder is
// begun under the first free name.
struct SegmentsAt {
    const char* name;
    const std::string* owner;
    bool whole;
    const char* forName;
    bool claimedByOther;
};

struct OwnSegmentsRow {
    const char* name;
    std::vector<SegmentsAt> folders;
    // Other items' files.
    std::vector<const char*> files;
    // The folder found, "" for none.
    const char* found;
    // Where none is found, the folder the decision begins.
    const char* begun = "";
};

const std::vector<OwnSegmentsRow>& ownSegmentsRows() {
    static const std::vector<OwnSegmentsRow> rows = {
        {"TheNamesOwnFolder", {{"~f.bin", &kMe, false, "~f.bin", false}}, {}, "~f.bin"},
        {"NumberedPastAFolderGoneSince",
         {{"~f41.bin", &kMe, false, "~f4.bin", false}},
         {"f.bin", "f1.bin", "f2.bin", "f3.bin", "f4.bin"},
         "~f41.bin"},
        {"UnderANameNoFileTook", {{"~f13.bin", &kMe, false, "~f13.bin", false}}, {}, "~f13.bin"},
        {"AnotherItemsFolder", {{"~f.bin", &kOther, false, "~f.bin", false}}, {}, "", "~f1.bin"},
        {"AFolderOfTheItemsFinishedFile",
         {{"~f.bin", &kMe, true, "~f.bin", false}},
         {},
         "",
         "~f1.bin"},
        {"HeldByAnotherDownloadOfTheItem",
         {{"~f.bin", &kMe, false, "~f.bin", true}},
         {},
         "",
         "~f1.bin"},
        {"NotANameTheFileCanHave", {{"~g.bin", &kMe, false, "~g.bin", false}}, {}, "", "~f.bin"},
    };
    return rows;
}

TEST_P(FileNotesPlace, TheItemsSegmentFolderIsFoundUnderAnyNameItTook) {
    for (const OwnSegmentsRow& row : ownSegmentsRows()) {
        SCOPED_TRACE(row.name);
        const std::string at = root + "/" + row.name;
        ASSERT_TRUE(std::filesystem::create_directories(at));
        const rt::FolderItem here(at);
        std::vector<FileClaims::Claim> claims;
        for (const SegmentsAt& f : row.folders) {
            rt::FolderItem segments = here.Child(f.name);
            ASSERT_TRUE(segments.CreateAsFolder());
            ASSERT_TRUE(OwnFile::Begin(segments, *f.owner, f.forName));
            if (f.whole)
                OwnFile::Finished(segments, *f.owner);
            FileNotes::LetGo(segments);
            if (f.claimedByOther)
                claims.push_back(FileClaims::Take(segments, kOtherHolder));
        }
        for (const char* name : row.files) {
            ASSERT_TRUE(writeFileBytes(at + "/" + name, "another's"));
            ASSERT_TRUE(OwnFile::Begin(here.Child(name), kOther, "f.bin"));
            OwnFile::Finished(here.Child(name), kOther);
        }

        const rt::FolderItem decided =
            bm::test::DecidedSegmentFolder(here, "f.bin", {kMe, kMyHolder});
        const std::string found = *row.found ? row.found : row.begun;
        EXPECT_EQ(decided.IsValid() ? decided.Name() : "", found);
        EXPECT_EQ(std::any_of(row.folders.begin(), row.folders.end(),
                              [&](const SegmentsAt& f) { return f.name == found; }),
                  *row.found != 0)
            << "found among the folders there, not begun";

        OwnFile::Settle(here, kMe, kMyHolder, here.Child("f9.bin"), "f.bin");
        for (const SegmentsAt& f : row.folders)
            EXPECT_EQ(std::filesystem::exists(at + "/" + f.name), f.name != found) << f.name;
        EXPECT_FALSE(std::filesystem::exists(at + "/" + found)) << "the completion clears it";
    }
}

INSTANTIATE_TEST_SUITE_P(FileNotes, FileNotesPlace, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Store" : "Attributes"; });

// A note no place can keep is reported, so that no file is begun that could
// not be proven the item's later: here the folder's store cannot be made.
TEST(FileNotes, ANoteNoPlaceKeepsIsReported) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(writeFileBytes(root + "/f.bin", "x"));
    FileNotes::SetAttributesKeptForTests(false);
    FileNotes::SetStoreForTests(rt::FolderItem(root + "/missing/folder/FileNotes"));
    std::filesystem::create_directories(
        FileNotes::StoreFileOf(rt::FolderItem(root + "/f.bin")).Path().string() + "/in-the-way");
    EXPECT_FALSE(OwnFile::Begin(rt::FolderItem(root + "/f.bin"), kMe, "f.bin"));
    FileNotes::SetAttributesKeptForTests(true);
    FileNotes::SetStoreForTests({});
}

// -------------------------------------------------------- claims and holds

// On a case-blind file system two spellings are one file: one claim.
TEST(FileClaimsKey, TwoSpellingsOfOneFileAreOneClaimWhereTheFolderFoldsCase) {
    QTemporaryDir dir;
    const rt::FolderItem folder(dir.path().toStdString());
    for (const bool blind : {false, true}) {
        SCOPED_TRACE(blind);
        NameSafety::SetCaseBlindForTests(folder, blind);
        FileClaims::Claim upper = FileClaims::Take(folder.Child("A.bin"), "one");
        ASSERT_TRUE(upper.Held());
        FileClaims::Claim lower = FileClaims::Take(folder.Child("a.bin"), "two");
        EXPECT_EQ(lower.Held(), !blind);
        EXPECT_EQ(FileClaims::ClaimedByOther(folder.Child("a.bin"), "three"), true);
        EXPECT_EQ(NameSafety::FileKey(folder.Child("A.bin")) ==
                      NameSafety::FileKey(folder.Child("a.bin")),
                  blind);
    }
    NameSafety::SetCaseBlindForTests(folder, std::nullopt);
}

// The window's hold keeps an item's file from the other items between two
// tries of the item, and ends with the item; a part written aside goes with
// an item that fails for good, never the user's file nor a part another
// item noted as its own since.
TEST(ItemFiles, HoldTheItemsFileUntilItEnds) {
    struct Case {
        const char* name;
        const char* replaces;
        bool failed;
        bool anotherItemsSince;
        bool partKept;
    };
    const Case cases[] = {
        {"FailedAside", "f.bin", true, false, false},
        {"CompletedAside", "f.bin", false, false, true},
        {"FailedOwnName", "", true, false, true},
        {"FailedAsideAnotherItemsSince", "f.bin", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        ASSERT_TRUE(writeFileBytes(root + "/f.bin", "the user's"));
        ASSERT_TRUE(writeFileBytes(root + "/f1.bin", "part"));
        const rt::FolderItem part(root + "/f1.bin");
        ASSERT_TRUE(WriteAside::Note(part, c.replaces));
        ItemFiles files;
        const OwnFile::Owner owner = files.OwnerOf("1", "http://h/f.bin");
        ASSERT_TRUE(OwnFile::Begin(part, owner.key, *c.replaces ? c.replaces : "f1.bin"));
        {
            // The engine's claim, as during a try.
            FileClaims::Claim engine = FileClaims::Take(part, owner.holder);
            ASSERT_TRUE(engine.Held());
            files.Began("1", "http://h/f.bin", part);
        }
        EXPECT_TRUE(FileClaims::ClaimedByOther(part, "another item"));
        EXPECT_FALSE(FileClaims::ClaimedByOther(part, owner.holder));
        EXPECT_FALSE(FileClaims::Take(part, "another item").Held());
        if (c.anotherItemsSince) {
            files.Stopped("1");
            ASSERT_TRUE(OwnFile::Begin(part, OwnFile::KeyOf("http://h/other/f.bin"), c.replaces));
        }
        files.Ended("1", c.failed);
        EXPECT_FALSE(FileClaims::Claimed(part));
        EXPECT_EQ(std::filesystem::exists(root + "/f1.bin"), c.partKept);
        EXPECT_TRUE(std::filesystem::exists(root + "/f.bin"));
    }
}

// A completed item takes its left-overs in the folder along: an older part,
// a segment folder; never another item's file, nor the user's, nor a part
// another item of the same URL writes now.
TEST_P(FileNotesPlace, ACompletedItemLeavesNothingOfItsOwnBehind) {
    place("f.bin", kMe, true, "f.bin");
    place("f1.bin", kMe, false, "f.bin");
    place("f2.bin", kOther, false, "f.bin");
    place("f3.bin", "", false, "");
    place("f4.bin", kMe, false, "f.bin");
    // Past a name that came free.
    place("f6.bin", kMe, false, "f.bin");
    // Not a name the item's file can have.
    place("f0001.bin", kMe, false, "f.bin");
    const rt::FolderItem mine =
        OwnFile::SegmentFolder(folder, folder, "f.bin", kMe, kMyHolder, true);
    ASSERT_TRUE(mine.Directory());
    ASSERT_TRUE(writeFileBytes(mine.Path().string() + "/segment0", "segment"));
    const rt::FolderItem anothers =
        OwnFile::SegmentFolder(folder, folder, "f.bin", kOther, kOtherHolder, true);
    ASSERT_EQ(anothers.Name(), "~f1.bin");
    FileClaims::Claim sameURL = FileClaims::Take(file("f4.bin"), kOtherHolder);

    OwnFile::Settle(folder, kMe, kMyHolder, file("f.bin"), "f.bin");

    EXPECT_EQ(bm::test::FileNamesIn(root + "/dl"),
              (std::vector<std::string>{"f.bin", "f0001.bin", "f2.bin", "f3.bin", "f4.bin"}));
    EXPECT_FALSE(std::filesystem::exists(root + "/dl/~f.bin"));
    EXPECT_TRUE(std::filesystem::exists(root + "/dl/~f1.bin"));
}

// The end of an item asks the folder for each name once, and for no more
// segment folders than two for each file name it passes (the name's own and
// one numbered past it): nearly every name it asks is not there, and a name
// not there costs a search of the folder's entries that no cache saves on a
// disk, and a round trip to the server on a share, at every completion.
TEST_P(FileNotesPlace, AnEndAsksTheFolderForEachNameOnce) {
    place("f.bin", kMe, true, "f.bin");
    std::map<std::string, int> asked;
    OwnFile::SetLookHookForTests([&](const std::string& name) { ++asked[name]; });
    struct Unhook {
        ~Unhook() { OwnFile::SetLookHookForTests(nullptr); }
    } unhook;

    OwnFile::Settle(folder, kMe, kMyHolder, file("f.bin"), "f.bin");

    const std::string segmentsOfF = NameSafety::SegmentFolderName("f.bin");
    const std::string segmentsMark = segmentsOfF.substr(0, segmentsOfF.find("f.bin"));
    ASSERT_FALSE(segmentsMark.empty());
    int files = 0, segmentFolders = 0;
    for (const auto& [name, times] : asked) {
        EXPECT_EQ(times, 1) << name;
        (name.starts_with(segmentsMark) ? segmentFolders : files) += 1;
    }
    EXPECT_GT(files, 1) << "the numbered names were not looked at";
    EXPECT_LE(segmentFolders, 2 * files);
}

// The split download's segment folder is the item's own: one another item
// began, or an older program left with no note, is passed over.
TEST_P(FileNotesPlace, ASegmentFolderIsTheItemsOwn) {
    std::filesystem::create_directories(root + "/dl/~f.bin");
    const rt::FolderItem first =
        OwnFile::SegmentFolder(folder, folder, "f.bin", kMe, kMyHolder, true);
    EXPECT_EQ(first.Name(), "~f1.bin");
    const rt::FolderItem again =
        OwnFile::SegmentFolder(folder, folder, "f.bin", kMe, kMyHolder, false);
    EXPECT_EQ(again, first);
    const rt::FolderItem anothers =
        OwnFile::SegmentFolder(folder, folder, "f.bin", kOther, kOtherHolder, true);
    EXPECT_EQ(anothers.Name(), "~f2.bin");
}

} // namespace
