#include "net/BegunVersion.h"
#include "net/FileClaims.h"
#include "net/FileNotes.h"
#include "net/ItemFiles.h"
#include "net/NameSafety.h"
#include "net/NotesLog.h"
#include "net/OwnFile.h"
#include "runtime/TimerTestClock.h"
#include "support/FatImage.h"
#include "support/FuseFolder.h"
#include "support/HalfWayServer.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The program's own store of notes, where the file system keeps no extended
// attributes: what it keeps through what happens to the volume, to the
// store itself, and to the item between its tries.
namespace {

namespace fs = std::filesystem;
using Kind = OwnFile::Choice::Kind;
using bm::test::readFileBytes;
using bm::test::writeFileBytes;

const std::string kItemA = OwnFile::KeyOf("http://h/a/f.bin");
const std::string kItemB = OwnFile::KeyOf("http://h/b/f.bin");

class NotesStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root = dir_.path().toStdString();
        fs::create_directories(root + "/settings");
        fs::create_directories(root + "/stick/dl");
        fs::create_directories(root + "/other");
        folder = rt::FolderItem(root + "/stick/dl");
        FileNotes::SetAttributesKeptForTests(false);
        restart();
    }
    void TearDown() override {
        FileNotes::SetAttributesKeptForTests(true);
        FileNotes::SetCopyForTests("");
        FileNotes::SetStoreForTests({});
    }
    // What a new run of the program finds: nothing but what is on disk.
    void restart() { FileNotes::SetStoreForTests(rt::FolderItem(root + "/settings/FileNotes")); }
    // An item of the stick's download folder, or one inside a folder of it
    // ("~f.bin/segment0").
    rt::FolderItem file(const std::string& name) const {
        return rt::FolderItem(folder.Path() / name);
    }
    // The store that keeps the notes of the stick's download folder.
    std::string storeOfFolder() const {
        return FileNotes::StoreFileOf(file("f.bin")).Path().string();
    }
    // A file of the folder begun by `owner` for "f.bin" and left by its
    // writer, whole or not.
    void place(const std::string& name, const std::string& owner, bool whole) {
        ASSERT_TRUE(writeFileBytes(root + "/stick/dl/" + name, "bytes of " + name));
        ASSERT_TRUE(OwnFile::Begin(file(name), owner, "f.bin"));
        ASSERT_TRUE(BegunVersion::Mark(file(name), "\"v1\""));
        if (whole)
            OwnFile::Finished(file(name), owner);
        FileNotes::LetGo(file(name));
    }

    // An empty part of `part`'s name begun by kItemA for "f.bin", marked
    // "v1", alone in its folder, in a run begun anew.
    void beginPart(const rt::FolderItem& part) {
        const std::string dl = part.Parent().Path().string();
        fs::remove_all(dl);
        fs::create_directories(dl);
        restart();
        ASSERT_TRUE(writeFileBytes(part.Path().string(), ""));
        ASSERT_TRUE(OwnFile::Begin(part, kItemA, "f.bin"));
        ASSERT_TRUE(BegunVersion::Mark(part, "\"v1\""));
    }

    QTemporaryDir dir_;
    std::string root;
    rt::FolderItem folder;
};

// The volume a file's notes speak of is taken away (a memory stick pulled
// out) while the program notes another file elsewhere, and comes back: the
// notes are there as they were, for a finished file and for a part stopped
// half way.
TEST_F(NotesStore, KeepsAVolumesNotesWhileTheVolumeIsAway) {
    struct Case {
        const char* name;
        bool whole;
    };
    for (const Case c : {Case{"Finished", true}, Case{"StoppedHalfWay", false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root + "/stick/dl");
        fs::create_directories(root + "/stick/dl");
        place("f.bin", kItemA, c.whole);

        fs::rename(root + "/stick", root + "/away");
        const rt::FolderItem elsewhere(root + "/other/g.bin");
        ASSERT_TRUE(writeFileBytes(elsewhere.Path().string(), "g"));
        ASSERT_TRUE(OwnFile::Begin(elsewhere, kItemB, "g.bin"));
        FileNotes::LetGo(elsewhere);
        restart();
        ASSERT_TRUE(OwnFile::Begin(elsewhere, kItemB, "g2.bin"));
        fs::rename(root + "/away", root + "/stick");
        restart();

        const OwnFile::Note note = OwnFile::Read(file("f.bin"));
        EXPECT_EQ(note.owner, kItemA);
        EXPECT_EQ(note.whole, c.whole);
        EXPECT_EQ(BegunVersion::NotedOn(file("f.bin")).version, "\"v1\"");
        // Another item of that name never resumes it.
        const OwnFile::Choice other = OwnFile::Choose(folder, folder, "f.bin", kItemB, "b", 0);
        EXPECT_EQ(other.kind, Kind::New);
        EXPECT_EQ(other.file.Name(), "f1.bin");
        // The item's own part goes on.
        if (!c.whole) {
            const OwnFile::Choice own = OwnFile::Choose(folder, folder, "f.bin", kItemA, "a", 3);
            EXPECT_EQ(own.kind, Kind::GoOn);
            EXPECT_TRUE(own.own);
        }
    }
}

// A file removed while its folder is there is known gone: its notes go, and
// a new file of that name is the user's.
TEST_F(NotesStore, ForgetsAFileKnownGone) {
    place("f.bin", kItemA, true);
    fs::remove(root + "/stick/dl/f.bin");
    ASSERT_TRUE(writeFileBytes(root + "/stick/dl/f.bin", "bytes of f.bin"));
    restart();
    EXPECT_EQ(OwnFile::Read(file("f.bin")).owner, "");
}

// Many items come and go in one folder: the store stays bounded by what is
// there now, whether the program removed the files (their notes dropped)
// or something else did (a segment folder emptied, the user), and what is
// still there keeps its notes.
TEST_F(NotesStore, StaysBoundedByWhatTheFolderHolds) {
    place("kept.bin", kItemA, true);
    std::uintmax_t largest = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        if (i % 4 == 3) {
            // A split item's segment folder: the user empties it, and the
            // program then removes the folder it finds empty.
            const std::string segments = "~" + name;
            fs::create_directories(root + "/stick/dl/" + segments);
            ASSERT_TRUE(OwnFile::Begin(file(segments), kItemB, segments));
            for (int k = 0; k <= 4; ++k)
                place(segments + "/segment" + std::to_string(k), kItemB, false);
            for (int k = 0; k <= 4; ++k)
                fs::remove(root + "/stick/dl/" + segments + "/segment" + std::to_string(k));
            OwnFile::RemoveFolder(file(segments));
        } else {
            place(name, kItemB, i % 2 == 0);
            if (i % 3 == 0) {
                rt::FolderItem(file(name)).Delete();
                FileNotes::Dropped(file(name));
            } else {
                fs::remove(root + "/stick/dl/" + name);
            }
        }
        if (fs::exists(storeOfFolder()))
            largest = std::max(largest, fs::file_size(storeOfFolder()));
    }
    // The folder never holds the notes of more than seven items at once
    // (kept.bin, a segment folder and its five segments); a store is written
    // anew once its records outnumber twice its entries by 256: some 270
    // records of under 240 bytes (the digests of a file's bytes among them).
    // What the folder no longer holds, kept on, pushes it past that.
    EXPECT_LT(largest, 64u * 1024);
    restart();
    EXPECT_EQ(OwnFile::Read(file("kept.bin")).owner, kItemA);
    EXPECT_TRUE(OwnFile::Read(file("kept.bin")).whole);
    EXPECT_EQ(bm::test::FileNamesIn(root + "/stick/dl"), std::vector<std::string>{"kept.bin"});
}

// The parts this run writes are looked at now and then until they hold
// enough bytes for a note to be taken over; a folder holds no bytes: the
// segment folders a run begins (kept for a resume, or another item's) cost
// the window's thread no look at each tick for as long as they stand.
TEST_F(NotesStore, WatchesOnlyThePartsItsWritersWrite) {
    for (int i = 0; i < 50; ++i) {
        const std::string segments = "~f" + std::to_string(i) + ".bin";
        fs::create_directories(root + "/stick/dl/" + segments);
        ASSERT_TRUE(OwnFile::Begin(file(segments), kItemB, segments));
    }
    EXPECT_EQ(FileNotes::WatchedForTests(), 0u) << "segment folders are looked at each tick";
    ASSERT_TRUE(writeFileBytes(root + "/stick/dl/~f0.bin/segment0", "short"));
    ASSERT_TRUE(OwnFile::Begin(file("~f0.bin/segment0"), kItemB, "~f0.bin"));
    ASSERT_TRUE(writeFileBytes(root + "/stick/dl/part.bin", "short"));
    ASSERT_TRUE(OwnFile::Begin(file("part.bin"), kItemA, "part.bin"));
    EXPECT_EQ(FileNotes::WatchedForTests(), 2u);
    FileNotes::LetGo(file("part.bin"));
    FileNotes::LetGo(file("~f0.bin/segment0"));
    EXPECT_EQ(FileNotes::WatchedForTests(), 0u);
}

// A folder whose notes are all gone keeps no store: its files removed, or a
// split item's segment folder emptied by the user and then removed. One
// whose file system keeps attributes never gets one, not even where the
// program moves a file onto a name an older version's store noted.
TEST_F(NotesStore, AFolderWithoutNotesKeepsNoStore) {
    place("f.bin", kItemA, false);
    ASSERT_TRUE(fs::exists(storeOfFolder()));
    rt::FolderItem(file("f.bin")).Delete();
    FileNotes::Dropped(file("f.bin"));
    EXPECT_FALSE(fs::exists(storeOfFolder())) << "the files removed";

    fs::create_directories(root + "/stick/dl/~s.bin");
    ASSERT_TRUE(OwnFile::Begin(file("~s.bin"), kItemA, "~s.bin"));
    for (int k = 0; k <= 4; ++k)
        place("~s.bin/segment" + std::to_string(k), kItemA, false);
    ASSERT_TRUE(fs::exists(storeOfFolder()));
    for (int k = 0; k <= 4; ++k)
        fs::remove(root + "/stick/dl/~s.bin/segment" + std::to_string(k));
    OwnFile::RemoveFolder(file("~s.bin"));
    EXPECT_FALSE(fs::exists(storeOfFolder())) << "the segment folder emptied, then removed";

    FileNotes::SetAttributesKeptForTests(true);
    ASSERT_TRUE(writeFileBytes(root + "/stick/dl/g.bin", "g"));
    ASSERT_TRUE(OwnFile::Begin(file("g.bin"), kItemA, "g.bin"));
    FileNotes::LetGo(file("g.bin"));
    rt::FolderItem(file("g.bin")).Delete();
    FileNotes::Dropped(file("g.bin"));
    EXPECT_FALSE(fs::exists(storeOfFolder())) << "attributes kept";

    // The older version noted h.bin; the program's own f.bin takes its name.
    ASSERT_TRUE(writeFileBytes(root + "/stick/dl/h.bin", "h"));
    const std::string key = NameSafety::FileKey(file("h.bin"));
    ASSERT_TRUE(writeFileBytes(root + "/settings/FileNotes", key + '\t' + key + "\t1\t1\t0\t" +
                                                                 OwnFile::kItemNote + '\t' +
                                                                 kItemB + " whole\n"));
    restart();
    ASSERT_TRUE(writeFileBytes(root + "/stick/dl/f.bin", "bytes of f.bin"));
    ASSERT_TRUE(OwnFile::Begin(file("f.bin"), kItemA, "f.bin"));
    FileNotes::LetGo(file("f.bin"));
    const FileNotes::Carried notes = FileNotes::Take(file("f.bin"));
    fs::rename(root + "/stick/dl/f.bin", root + "/stick/dl/h.bin");
    FileNotes::Moved(file("f.bin"), file("h.bin"), notes);
    EXPECT_EQ(OwnFile::Read(file("h.bin")).owner, kItemA);
    EXPECT_FALSE(fs::exists(storeOfFolder())) << "a move onto a name the older version noted";
}

// The notes an older version kept in its store in the settings folder, and
// the single store of the folder the versions before this one wrote, are
// still read, never written: a folder whose files they noted takes new
// notes. What they say of a file is not believed, since they noted nothing
// the file shows of itself (a file put in its place since would be taken
// for the noted one); what they say of a folder (a split's segment folder,
// known by its place) is.
TEST_F(NotesStore, ReadsTheOlderVersionsStores) {
    ASSERT_TRUE(writeFileBytes(root + "/stick/dl/f.bin", "bytes of f.bin"));
    fs::create_directories(root + "/stick/dl/~g.bin");
    struct stat st {};
    ASSERT_EQ(::stat((root + "/stick/dl/f.bin").c_str(), &st), 0);
    const std::string length = std::to_string(st.st_size);
    const std::string time = std::to_string(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec);
    const std::string fileKey = NameSafety::FileKey(file("f.bin"));
    const std::string folderKey = NameSafety::FileKey(file("~g.bin"));
    const std::string settingsStore = fileKey + '\t' + fileKey + '\t' + length + '\t' + time +
                                      "\t0\t" + OwnFile::kItemNote + '\t' + kItemA + " whole\t" +
                                      BegunVersion::kAttribute + "\t\"v1\"\n" + folderKey + '\t' +
                                      folderKey + "\t0\t0\t1\t" + OwnFile::kItemNote + '\t' +
                                      kItemB + "\t" + OwnFile::kForNote + "\t~g.bin\n";
    // The folder's single store as the version before wrote it: its header,
    // then records of an FNV-1a checksum of their bodies.
    const auto record = [](const std::string& body) {
        std::uint32_t h = 2166136261u;
        for (const char c : body) {
            h ^= static_cast<unsigned char>(c);
            h *= 16777619u;
        }
        char sum[9];
        std::snprintf(sum, sizeof sum, "%08x", h);
        return std::string(sum) + '\t' + body + '\n';
    };
    const std::string singleStore =
        "brackenmoore notes 1\n" +
        record("f.bin\t+\t" + length + '\t' + time + "\t0\t=file\t" + std::to_string(st.st_dev) +
               ':' + std::to_string(st.st_ino) + '\t' + OwnFile::kItemNote + '\t' + kItemA +
               " whole\t" + BegunVersion::kAttribute + "\t\"v1\"") +
        record("~h.bin\t+\t0\t0\t1\t" + std::string(OwnFile::kItemNote) + '\t' + kItemB);
    const std::string single = root + "/stick/dl/" + FileNotes::kStoreFileName;
    fs::create_directories(root + "/stick/dl/~h.bin");
    struct Case {
        const char* name;
        bool inTheSettingsFolder;
    };
    for (const Case c : {Case{"InTheSettingsFolder", true}, Case{"InTheFolder", false}}) {
        SCOPED_TRACE(c.name);
        fs::remove(root + "/settings/FileNotes");
        fs::remove(single);
        fs::remove_all(root + "/stick/dl/" + FileNotes::kStoreFolderName);
        if (c.inTheSettingsFolder)
            ASSERT_TRUE(writeFileBytes(root + "/settings/FileNotes", settingsStore));
        else
            ASSERT_TRUE(writeFileBytes(single, singleStore));
        restart();

        EXPECT_EQ(OwnFile::Read(file("f.bin")).owner, "");
        EXPECT_EQ(BegunVersion::NotedOn(file("f.bin")).version, "");
        const rt::FolderItem segments = file(c.inTheSettingsFolder ? "~g.bin" : "~h.bin");
        EXPECT_EQ(OwnFile::Read(segments).owner, kItemB);
        ASSERT_TRUE(FileNotes::Set(file("f.bin"), "user.brackenmoore.test", "x"));
        FileNotes::LetGo(file("f.bin"));
        EXPECT_TRUE(readFileBytes(root + "/settings/FileNotes") ==
                    (c.inTheSettingsFolder ? settingsStore : std::string()))
            << "the settings folder's old store was written";
        EXPECT_TRUE(readFileBytes(single) == (c.inTheSettingsFolder ? std::string() : singleStore))
            << "the folder's old store was written";
        restart();
        EXPECT_EQ(FileNotes::Get(file("f.bin"), "user.brackenmoore.test"), "x");
    }
}

// The window holds an item's file across its tries: the engine's claim of
// one try ends without the file's last hold ending. The item's next try in
// this run goes on with the bytes its own writer wrote, for their version;
// after a crash (a new run) the bytes past the last note are unproven.
TEST_F(NotesStore, ARetryInTheSameRunProvesItsOwnWriting) {
    ItemFiles files;
    const OwnFile::Owner owner = files.OwnerOf("1", "http://h/a/f.bin");
    const rt::FolderItem part = file("f.bin");
    {
        FileClaims::Claim engine = FileClaims::Take(part, owner.holder);
        ASSERT_TRUE(engine.Held());
        files.Began("1", "http://h/a/f.bin", part);
        ASSERT_TRUE(OwnFile::Begin(part, owner.key, "f.bin"));
        ASSERT_TRUE(BegunVersion::Mark(part, "\"v1\""));
        std::ofstream(part.Path(), std::ios::app) << std::string(300000, 'x');
    }
    ASSERT_TRUE(FileClaims::Claimed(part)) << "the window's hold";
    // The retry.
    FileClaims::Claim engine = FileClaims::Take(part, owner.holder);
    ASSERT_TRUE(engine.Held());
    EXPECT_TRUE(OwnFile::Pending(part, owner.key, owner.holder));
    ASSERT_TRUE(OwnFile::Begin(part, owner.key, "f.bin"));
    EXPECT_TRUE(FileNotes::Proven(part));
    EXPECT_EQ(BegunVersion::ContinuedFor(part, "", "\"v1\""), std::optional<std::string>("\"v1\""));
    std::ofstream(part.Path(), std::ios::app) << std::string(1000, 'y');
    EXPECT_TRUE(FileNotes::Proven(part));

    // The program ends here without letting go.
    restart();
    EXPECT_EQ(OwnFile::Read(part).owner, owner.key);
    EXPECT_FALSE(FileNotes::Proven(part));
    engine.Release();
    files.StoppedAll();
}

// A part written on a share that keeps no attributes and numbers its files
// anew (so its files are told by their bytes): another program, or the user,
// puts another file in its place while its writer writes it, the bytes the
// writer's note was taken over copied and others after them, of the length
// the writer had written or longer. That file is not the writer's: its bytes
// past the note are never proven, neither while the writer holds the name,
// nor once it lets go (nothing is noted of the file then), nor in the next
// run; the notes still speak of it, unproven, so that a resume compares it.
TEST_F(NotesStore, AFilePutInAWritersPlaceIsNeverProvenByTheWriter) {
    bm::test::FuseFolder share(root + "/beneath", root + "/share", {.noAttributes = true});
    if (!share.ok())
        GTEST_SKIP() << share.why();
    struct Case {
        const char* name;
        // What the file put there holds past the bytes the writer wrote.
        std::size_t beyond;
        // The writer's next try takes the name on again before it lets go.
        bool takenOn;
    };
    const Case cases[] = {{"OfTheWrittenLength", 0, false},
                          {"Longer", 5000, false},
                          {"OfTheWrittenLengthTakenOnAgain", 0, true}};
    // The parts' look waits for the test: nothing is noted behind its back.
    rt::TimerTestClock clock([](int) { return rt::TimerTestClock::kHeld; });
    const std::string dl = share.mountPoint() + "/dl";
    const rt::FolderItem part(dl + "/f.bin");
    const std::string path = part.Path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(beginPart(part));
        const std::string noted = bm::test::testBytes(300000, 11);
        std::ofstream(path, std::ios::app | std::ios::binary) << noted;
        // Noted as it stands, still held (the window keeps it across tries).
        FileNotes::Paused(part);
        std::ofstream(path, std::ios::app | std::ios::binary) << bm::test::testBytes(20000, 12);
        EXPECT_TRUE(FileNotes::Proven(part)) << "the writer's own bytes";

        ASSERT_TRUE(
            writeFileBytes(dl + "/put.tmp", noted + bm::test::testBytes(20000 + c.beyond, 13)));
        fs::rename(dl + "/put.tmp", path);
        EXPECT_FALSE(FileNotes::Proven(part)) << "while the writer holds the name";
        if (c.takenOn) {
            FileNotes::Writing(part);
            EXPECT_FALSE(FileNotes::Proven(part)) << "taken on again";
        }
        FileNotes::LetGo(part);
        EXPECT_FALSE(FileNotes::Proven(part)) << "once the writer let go";
        restart();
        EXPECT_FALSE(FileNotes::Proven(part)) << "in the next run";
        EXPECT_EQ(OwnFile::Read(part).owner, kItemA);
    }
}

// A part whose writer ended (the program was killed) after it wrote past
// its last note: the next run's writer takes it on, and a note of it changes
// (its version marked again, the name it is begun for), or the look at the
// parts written now comes by (a part noted short of 64 KiB). The notes change,
// and the bytes past the last note stay unproven, now and in the run after,
// for a resume to compare (a file finished from them stays its item's, whole);
// a part this run's own writer grew, or one its writer cut and writes anew
// (before the note or after it), is proven by what it wrote.
TEST_F(NotesStore, ANoteOfAPartGrownByAWriterThatEndedLeavesItUnproven) {
    enum class Note { VersionMarkedAgain, BegunForAnotherName, PartsLook };
    struct Case {
        const char* name;
        Note note;
        // The bytes noted, and those written past the note.
        std::size_t noted;
        std::size_t past;
        // The program ends after the bytes past the note.
        bool killed;
        // The next writer cuts the part and writes it anew before the note,
        // or after it (and longer than it was).
        enum class Anew { No, BeforeTheNote, AfterTheNote } anew;
        // The next writer finishes the file before it lets go.
        bool finished;
    };
    using A = Case::Anew;
    const Case cases[] = {
        {"VersionMarkedAgainAfterAKill", Note::VersionMarkedAgain, 300000, 5000, true, A::No,
         false},
        {"BegunForAnotherNameAfterAKill", Note::BegunForAnotherName, 300000, 5000, true, A::No,
         false},
        {"VersionMarkedAgainInTheSameRun", Note::VersionMarkedAgain, 300000, 5000, false, A::No,
         false},
        {"WrittenAnewAfterAKill", Note::VersionMarkedAgain, 300000, 5000, true, A::BeforeTheNote,
         false},
        {"WrittenAnewAfterTheNoteAfterAKill", Note::VersionMarkedAgain, 300000, 5000, true,
         A::AfterTheNote, false},
        {"WrittenAnewAfterTheNoteAndFinishedAfterAKill", Note::VersionMarkedAgain, 300000, 5000,
         true, A::AfterTheNote, true},
        // Its bytes compared and continued: whole and the item's, its bytes
        // past the note still unproven.
        {"ContinuedAndFinishedAfterAKill", Note::VersionMarkedAgain, 300000, 5000, true, A::No,
         true},
        {"PartsLookAfterAKill", Note::PartsLook, 5000, 70000, true, A::No, false},
        {"PartsLookInTheSameRun", Note::PartsLook, 5000, 70000, false, A::No, false},
    };
    rt::TimerTestClock clock([](int) { return rt::TimerTestClock::kHeld; });
    const rt::FolderItem part = file("f.bin");
    const std::string path = part.Path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(beginPart(part));
        std::ofstream(path, std::ios::app | std::ios::binary) << bm::test::testBytes(c.noted, 11);
        FileNotes::Paused(part);
        std::ofstream(path, std::ios::app | std::ios::binary) << bm::test::testBytes(c.past, 12);
        if (c.killed)
            restart();

        const std::string forName = c.note == Note::BegunForAnotherName ? "g.bin" : "f.bin";
        ASSERT_TRUE(OwnFile::Begin(part, kItemA, forName));
        const auto writeAnew = [&](std::size_t length) {
            fs::resize_file(path, 0);
            std::ofstream(path, std::ios::app | std::ios::binary)
                << bm::test::testBytes(length, 13);
        };
        if (c.anew == A::BeforeTheNote)
            writeAnew(1000);
        if (c.note == Note::VersionMarkedAgain)
            ASSERT_TRUE(BegunVersion::Mark(part, "\"v1\""));
        if (c.anew == A::AfterTheNote)
            writeAnew(c.noted + c.past + 1000);
        if (c.note == Note::PartsLook) {
            ASSERT_EQ(FileNotes::WatchedForTests(), 1u);
            clock.Advance(1000);
        }
        const bool proven = !c.killed || c.anew != A::No;
        EXPECT_EQ(FileNotes::Proven(part), proven);
        EXPECT_EQ(OwnFile::Read(part).forName, forName);
        if (c.finished)
            OwnFile::Finished(part, kItemA);
        FileNotes::LetGo(part);
        restart();
        EXPECT_EQ(FileNotes::Proven(part), proven) << "in the next run";
        EXPECT_EQ(OwnFile::Read(part).owner, kItemA);
        EXPECT_EQ(OwnFile::Read(part).whole, c.finished);
        EXPECT_EQ(OwnFile::Read(part).forName, c.finished ? "" : forName);
        EXPECT_EQ(BegunVersion::NotedOn(part).version, "\"v1\"");
    }
}

// A part its writer that ended grew past its note, taken on by the next
// run's writer, on a share that then fails: its bytes refused while their
// looks still answer, or every call. A part whose bytes cannot be read is
// never proven for that (only a part its writer cut short of the note, or
// wrote other bytes over, holds no bytes of the note), neither then nor once
// the share answers again. (The share gone away refuses the store's own
// logs too, so that row holds through the damaged store, before any byte of
// the part is asked; only the refused bytes reach the part's check.)
TEST_F(NotesStore, APartWhoseBytesCannotBeReadIsNeverProven) {
    using Scope = bm::test::FuseFolder::Scope;
    bm::test::FuseFolder share(root + "/beneath", root + "/share", {.noAttributes = true});
    if (!share.ok())
        GTEST_SKIP() << share.why();
    struct Case {
        const char* name;
        Scope scope;
    };
    const Case cases[] = {{"ItsBytesRefused", Scope::Bytes}, {"TheShareGoneAway", Scope::All}};
    rt::TimerTestClock clock([](int) { return rt::TimerTestClock::kHeld; });
    const std::string dl = share.mountPoint() + "/dl";
    const rt::FolderItem part(dl + "/f.bin");
    const std::string path = part.Path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        share.heal();
        ASSERT_NO_FATAL_FAILURE(beginPart(part));
        std::ofstream(path, std::ios::app | std::ios::binary) << bm::test::testBytes(300000, 11);
        FileNotes::Paused(part);
        std::ofstream(path, std::ios::app | std::ios::binary) << bm::test::testBytes(5000, 12);
        // The program ends; the next run's writer takes the part on.
        restart();
        ASSERT_TRUE(OwnFile::Begin(part, kItemA, "f.bin"));
        ASSERT_FALSE(FileNotes::Proven(part));
        // It writes on, and the share fails before anything looks again.
        std::ofstream(path, std::ios::app | std::ios::binary) << bm::test::testBytes(1000, 13);
        share.fail(EIO, c.scope);
        EXPECT_FALSE(FileNotes::Proven(part)) << "while the share fails";
        share.heal();
        EXPECT_FALSE(FileNotes::Proven(part)) << "once it answers again";
        FileNotes::LetGo(part);
        restart();
        EXPECT_FALSE(FileNotes::Proven(part)) << "in the next run";
        EXPECT_EQ(OwnFile::Read(part).owner, kItemA);
    }
}

// The same, where the next try looks through another view of the share (the
// download folder set to a second mount of it between the tries) before the
// window lets go of the file: the engine's claim ended with the part noted as
// it stands, so the part is proven by what the file shows there, though no
// writer of this run holds it by that path.
TEST_F(NotesStore, ARetryThroughAnotherViewOfTheShareProvesThePartItsWriterLeft) {
    bm::test::FuseFolder view0(root + "/stick", root + "/view0", {.noAttributes = true});
    if (!view0.ok())
        GTEST_SKIP() << view0.why();
    bm::test::FuseFolder view1(root + "/stick", root + "/view1",
                               {.noAttributes = true, .timeGrain = 1});
    ASSERT_TRUE(view1.ok()) << view1.why();
    ItemFiles files;
    const OwnFile::Owner owner = files.OwnerOf("1", "http://h/a/f.bin");
    const rt::FolderItem part(view0.mountPoint() + "/dl/f.bin");
    {
        FileClaims::Claim engine = FileClaims::Take(part, owner.holder);
        ASSERT_TRUE(engine.Held());
        files.Began("1", "http://h/a/f.bin", part);
        ASSERT_TRUE(OwnFile::Begin(part, owner.key, "f.bin"));
        ASSERT_TRUE(BegunVersion::Mark(part, "\"v1\""));
        // Cut before the parts' look noted it: past the first 4 KiB, short
        // of 64 KiB.
        std::ofstream(part.Path(), std::ios::app) << std::string(11459, 'x');
    }
    ASSERT_TRUE(FileClaims::Claimed(part)) << "the window's hold";
    const rt::FolderItem seen(view1.mountPoint() + "/dl/f.bin");
    EXPECT_EQ(OwnFile::Read(seen).owner, owner.key);
    EXPECT_EQ(BegunVersion::NotedOn(seen).version, "\"v1\"");
    files.StoppedAll();
}

// The store that cannot be read, or is no file: it is neither taken for
// empty nor written over, and nothing is begun as if the folder's files had
// no notes; what is not a file is never opened as one (a FIFO would hold the
// program for good). (A store that reads but holds damage is moved aside:
// ADamagedStoreIsMovedAsideWithWhatStillReads.)
TEST_F(NotesStore, ADamagedStoreIsNeverTakenForEmptyNorWrittenOver) {
    enum class Damage { Unopenable, NoRight, Fifo, Folder };
    struct Case {
        const char* name;
        Damage damage;
    };
    const Case cases[] = {
        {"Unopenable", Damage::Unopenable},
        {"NoRight", Damage::NoRight},
        {"Fifo", Damage::Fifo},
        {"Folder", Damage::Folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.damage == Damage::NoRight && ::geteuid() == 0)
            continue; // passes over permissions; Unopenable reads no better
        fs::remove_all(root + "/stick/dl");
        fs::create_directories(root + "/stick/dl");
        place("f.bin", kItemA, false);
        const std::string store = storeOfFolder();
        ASSERT_TRUE(fs::exists(store));
        switch (c.damage) {
        case Damage::Unopenable:
            fs::remove(store);
            fs::create_symlink(fs::path(store).filename(), store); // a loop
            break;
        case Damage::NoRight:
            fs::permissions(store, fs::perms::none);
            break;
        case Damage::Fifo:
            fs::remove(store);
            ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
            break;
        case Damage::Folder:
            fs::remove(store);
            fs::create_directory(store);
            break;
        }
        const auto kind = fs::symlink_status(store).type();
        restart();

        // Asked off this thread, so that a FIFO opened for reading cannot
        // hold the test: the answer comes at once or never.
        auto asked = std::async(std::launch::async, [&] {
            const OwnFile::Choice choice = OwnFile::Choose(folder, folder, "f.bin", kItemA, "a", 3);
            if (choice.kind != Kind::New && choice.kind != Kind::GoOn)
                return false;
            // As an engine does: its claim makes the file, then it is noted.
            const FileClaims::Claim claim = FileClaims::Take(choice.file, "a");
            const bool begun = claim.Held() && OwnFile::Begin(choice.file, kItemA, "f.bin");
            return begun;
        });
        if (asked.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the store held the program";
            const int unblock = ::open(store.c_str(), O_WRONLY | O_NONBLOCK);
            asked.wait();
            if (unblock >= 0)
                ::close(unblock);
        }
        EXPECT_FALSE(asked.get()) << "a file was begun as if the store were empty";
        EXPECT_EQ(fs::symlink_status(store).type(), kind) << "the store was written over";
        EXPECT_EQ(bm::test::FileNamesIn(root + "/stick/dl"), std::vector<std::string>{"f.bin"});
        if (c.damage == Damage::NoRight)
            fs::permissions(store, fs::perms::owner_all);
        fs::remove_all(store);
        restart();
    }
}

// The share that holds the store goes away for a moment (its server gone:
// every call fails, or all but a look at a file's attributes, which a client
// answers from what it knows) while a part is written there, and comes
// back. Meanwhile the folder keeps no note and a writer's let-go cannot be
// noted; once the share answers, the store is read again: the part is the
// item's own, its bytes of the version it was noted for (its writer let go
// of it in this run), and the folder takes new notes.
TEST_F(NotesStore, AStoreThatCouldNotBeReadIsReadAgainOnceItsShareAnswers) {
    using Scope = bm::test::FuseFolder::Scope;
    for (const Scope scope : {Scope::All, Scope::Bytes}) {
        SCOPED_TRACE(scope == Scope::All ? "EveryCallFails" : "AttributesStillAnswer");
        bm::test::FuseFolder share(root + "/beneath", root + "/share", {.noAttributes = true});
        if (!share.ok())
            GTEST_SKIP() << share.why();
        const std::string dl = share.mountPoint() + "/dl";
        fs::remove_all(root + "/beneath/dl");
        fs::create_directories(dl);
        restart();
        const rt::FolderItem part(dl + "/f.bin");
        ASSERT_TRUE(writeFileBytes(part.Path().string(), ""));
        ASSERT_TRUE(OwnFile::Begin(part, kItemA, "f.bin"));
        ASSERT_TRUE(BegunVersion::Mark(part, "\"v1\""));
        ASSERT_TRUE(writeFileBytes(part.Path().string(), bm::test::testBytes(300000, 5)));

        share.fail(EIO, scope);
        EXPECT_EQ(OwnFile::Read(part).owner, "");
        EXPECT_FALSE(FileNotes::Proven(part));
        FileNotes::LetGo(part);
        const rt::FolderItem other(dl + "/g.bin");
        EXPECT_FALSE(FileNotes::Set(other, "user.brackenmoore.test", "x"));
        share.heal();

        EXPECT_EQ(OwnFile::Read(part).owner, kItemA);
        EXPECT_EQ(BegunVersion::NotedOn(part).version, "\"v1\"");
        EXPECT_TRUE(FileNotes::Proven(part));
        ASSERT_TRUE(writeFileBytes(other.Path().string(), "g"));
        EXPECT_TRUE(OwnFile::Begin(other, kItemB, "g.bin")) << "the folder takes no new notes";
        FileNotes::LetGo(other);
        // A new run finds the part as its writer let go of it.
        restart();
        EXPECT_EQ(OwnFile::Read(part).owner, kItemA);
        EXPECT_TRUE(FileNotes::Proven(part));
        EXPECT_EQ(OwnFile::Read(other).owner, kItemB);
    }
}

// A store cut short inside a note (the program or the machine ended while
// it was written): every note reads as it was once set, whole, or not at
// all; never a cut key that some item might be taken for.
TEST_F(NotesStore, AStoreCutInsideANoteKeepsNoCutNote) {
    const std::string version = "\"a-validator-long-enough-to-be-cut-inside\"";
    ASSERT_TRUE(writeFileBytes(root + "/stick/dl/f.bin", "bytes"));
    ASSERT_TRUE(OwnFile::Begin(file("f.bin"), kItemA, "f.bin"));
    ASSERT_TRUE(BegunVersion::Mark(file("f.bin"), version));
    FileNotes::LetGo(file("f.bin"));
    const std::string store = storeOfFolder();
    const std::string whole = readFileBytes(store);
    ASSERT_FALSE(whole.empty());
    const std::size_t lastLine = whole.rfind('\n', whole.size() - 2) + 1;
    for (std::size_t cut = lastLine; cut + 1 < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(writeFileBytes(store, whole.substr(0, cut)));
        restart();
        const std::string owner = OwnFile::Read(file("f.bin")).owner;
        EXPECT_TRUE(owner == kItemA || owner.empty()) << owner;
        const std::string noted = BegunVersion::NotedOn(file("f.bin")).version;
        EXPECT_TRUE(noted == version || noted.empty()) << noted;
        if (HasFailure())
            break;
    }
}

// The time a file was noted at, as another view of its folder shows it:
// written through one (a local disk, to the nanosecond) and seen through
// another (a share that shows whole seconds, or two: sshfs, FAT), or the
// other way round. Each view keeps times as its volume's kind says (a share
// whose kind does not say, to 2 s): the file is the same file to the
// coarser of the two views, whatever the time's value, and another one once
// its time moved further.
TEST_F(NotesStore, ATimeSeenThroughACoarserViewIsTheSameTime) {
    // Odd: a view of 2 s shows it a second early.
    constexpr time_t kSecond = 1700000001;
    enum class View { Disk, WholeSeconds, TwoSeconds };
    struct Case {
        const char* name;
        View notedThrough;
        timespec noted;
        View seenThrough;
        timespec seen;
        bool same;
    };
    const timespec fine{kSecond, 123456789};
    const Case cases[] = {
        {"NanosecondsSeenThroughAWholeSecondShare", View::Disk, fine, View::WholeSeconds, fine,
         true},
        {"NanosecondsSeenThroughATwoSecondShare", View::Disk, fine, View::TwoSeconds, fine, true},
        {"NotedThroughAWholeSecondShareSeenOnTheDisk", View::WholeSeconds, fine, View::Disk, fine,
         true},
        {"NanosecondsSeenOnTheDiskAsTheyWere", View::Disk, fine, View::Disk, fine, true},
        {"ANanosecondLaterOnTheDiskIsAnotherTime",
         View::Disk,
         fine,
         View::Disk,
         {kSecond, 123456790},
         false},
        {"WholeSecondsOnTheDiskAreNanosecondsToo",
         View::Disk,
         {kSecond + 1, 0},
         View::Disk,
         {kSecond + 2, 500000000},
         false},
        {"ThreeSecondsLaterThroughAShareIsAnotherTime",
         View::Disk,
         fine,
         View::WholeSeconds,
         {kSecond + 3, 0},
         false},
    };
    bm::test::FuseFolder wholeSeconds(root + "/stick", root + "/share1s",
                                      {.noAttributes = true, .timeGrain = 1});
    bm::test::FuseFolder twoSeconds(root + "/stick", root + "/share2s",
                                    {.noAttributes = true, .timeGrain = 2});
    // The rows on the disk alone run where no share can be mounted.
    const auto mounted = [&](View v) {
        return v == View::Disk || (v == View::WholeSeconds ? wholeSeconds : twoSeconds).ok();
    };
    std::string skipped;
    const auto through = [&](View v) {
        const std::string folder = v == View::Disk           ? root + "/stick/dl"
                                   : v == View::WholeSeconds ? wholeSeconds.mountPoint() + "/dl"
                                                             : twoSeconds.mountPoint() + "/dl";
        return rt::FolderItem(folder + "/f.bin");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!mounted(c.notedThrough) || !mounted(c.seenThrough)) {
            skipped = wholeSeconds.ok() ? twoSeconds.why() : wholeSeconds.why();
            continue;
        }
        fs::remove_all(root + "/stick/dl");
        fs::create_directories(root + "/stick/dl");
        restart();
        const std::string path = root + "/stick/dl/f.bin";
        ASSERT_TRUE(writeFileBytes(path, "bytes of f.bin"));
        const timespec noted[2] = {c.noted, c.noted};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), noted, 0), 0);
        const rt::FolderItem f = through(c.notedThrough);
        ASSERT_TRUE(OwnFile::Begin(f, kItemA, "f.bin"));
        ASSERT_TRUE(BegunVersion::Mark(f, "\"v1\""));
        OwnFile::Finished(f, kItemA);
        FileNotes::LetGo(f);
        const timespec seen[2] = {c.seen, c.seen};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), seen, 0), 0);
        restart();

        const rt::FolderItem g = through(c.seenThrough);
        const OwnFile::Note note = OwnFile::Read(g);
        EXPECT_EQ(note.owner, c.same ? kItemA : "");
        EXPECT_EQ(note.whole, c.same);
        EXPECT_EQ(BegunVersion::NotedOn(g).version, c.same ? "\"v1\"" : "");
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the rows through a share: " << skipped;
}

// The user renames a stopped part, or a finished file, where the folder
// keeps no attributes: its notes go with it, in this run and the next, as
// attributes would. Another item of the new name never continues it, and a
// new file at the old name is nobody's.
TEST_F(NotesStore, ARenamedFileKeepsItsNotes) {
    struct Case {
        const char* name;
        bool whole;
        bool newRun;
    };
    const Case cases[] = {
        {"StoppedPartInThisRun", false, false},
        {"StoppedPartInANewRun", false, true},
        {"FinishedFileInANewRun", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root + "/stick/dl");
        fs::create_directories(root + "/stick/dl");
        restart();
        place("f.bin", kItemA, c.whole);
        fs::rename(root + "/stick/dl/f.bin", root + "/stick/dl/g.bin");
        if (c.newRun)
            restart();

        const OwnFile::Note note = OwnFile::Read(file("g.bin"));
        EXPECT_EQ(note.owner, kItemA);
        EXPECT_EQ(note.whole, c.whole);
        EXPECT_EQ(BegunVersion::NotedOn(file("g.bin")).version, "\"v1\"");
        const OwnFile::Choice other = OwnFile::Choose(folder, folder, "g.bin", kItemB, "b", 0);
        EXPECT_EQ(other.kind, Kind::New);
        EXPECT_EQ(other.file.Name(), "g1.bin");

        ASSERT_TRUE(writeFileBytes(root + "/stick/dl/f.bin", "bytes of f.bin"));
        EXPECT_EQ(OwnFile::Read(file("f.bin")).owner, "");
        restart();
        EXPECT_EQ(OwnFile::Read(file("g.bin")).owner, kItemA);
        EXPECT_EQ(OwnFile::Read(file("f.bin")).owner, "");
    }
}

// A name whose last writer ended without letting go (its try failed, the
// program was killed) and whose file went without the notes hearing of it,
// then takes another file: the user renames a stopped part of another item
// to it. The renamed file keeps its own notes; the entry left at the name,
// of another file, is never taken for them, though the new file is longer
// and later than the one it spoke of, in this run and the next.
TEST_F(NotesStore, ANameLeftByAWriterThatEndedIsNotTheRenamedFilesNotes) {
    for (const bool newRun : {false, true}) {
        SCOPED_TRACE(newRun ? "InANewRun" : "InThisRun");
        fs::remove_all(root + "/stick/dl");
        fs::create_directories(root + "/stick/dl");
        restart();
        ASSERT_TRUE(writeFileBytes(root + "/stick/dl/g.bin", ""));
        ASSERT_TRUE(OwnFile::Begin(file("g.bin"), kItemB, "g.bin"));
        place("f.bin", kItemA, false);
        fs::remove(root + "/stick/dl/g.bin");
        fs::rename(root + "/stick/dl/f.bin", root + "/stick/dl/g.bin");
        if (newRun)
            restart();

        EXPECT_EQ(OwnFile::Read(file("g.bin")).owner, kItemA);
        EXPECT_EQ(BegunVersion::NotedOn(file("g.bin")).version, "\"v1\"");
        EXPECT_TRUE(FileNotes::Proven(file("g.bin")));
    }
}

// Two machines save into one folder. The user renames a stopped part the
// first noted (f.bin to g.bin); the second begins a file of its own at the
// freed name, which the user renames too (to h.bin) before either store hears
// of it. Each renamed file keeps the notes of its own: the second machine's
// later note of the old name is never taken for the first file's, and the
// first file's notes going with it leave the second's where they were, to
// follow its own file. On the disk, and on a share without attributes whose
// files are told by their bytes rather than their numbers.
TEST_F(NotesStore, TwoFilesRenamedFromOneNameKeepTheirOwnNotes) {
    const std::string mine = "1111111111111111";
    const std::string theirs = "2222222222222222";
    struct Case {
        const char* name;
        bool share;
        // The copy that looks at the renamed files: the first one, or a
        // third that saves there too.
        const char* looker;
    };
    const Case cases[] = {
        {"OnTheDiskLookedAtByTheFirstCopy", false, "1111111111111111"},
        {"OnTheDiskLookedAtByTheSecondCopy", false, "2222222222222222"},
        {"OnTheDiskLookedAtByAThirdCopy", false, "3333333333333333"},
        {"OnAShareLookedAtByTheFirstCopy", true, "1111111111111111"},
    };
    std::unique_ptr<bm::test::FuseFolder> share;
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dl = root + "/stick/dl";
        if (c.share) {
            share = std::make_unique<bm::test::FuseFolder>(
                root + "/beneath", root + "/share", bm::test::FuseOptions{.noAttributes = true});
            if (!share->ok()) {
                skipped = share->why();
                continue;
            }
            dl = share->mountPoint() + "/dl";
        }
        fs::remove_all(dl);
        fs::create_directories(dl);
        const auto at = [&](const std::string& name) {
            return rt::FolderItem(dl + "/" + name);
        };
        FileNotes::SetCopyForTests(mine);
        ASSERT_TRUE(writeFileBytes(dl + "/f.bin", "bytes of the first machine's f.bin"));
        ASSERT_TRUE(OwnFile::Begin(at("f.bin"), kItemA, "f.bin"));
        ASSERT_TRUE(BegunVersion::Mark(at("f.bin"), "\"v1\""));
        FileNotes::LetGo(at("f.bin"));
        fs::rename(dl + "/f.bin", dl + "/g.bin");

        FileNotes::SetCopyForTests(theirs);
        ASSERT_TRUE(writeFileBytes(dl + "/f.bin", "the second machine's f.bin"));
        ASSERT_TRUE(OwnFile::Begin(at("f.bin"), kItemB, "f.bin"));
        ASSERT_TRUE(BegunVersion::Mark(at("f.bin"), "\"v2\""));
        FileNotes::LetGo(at("f.bin"));
        fs::rename(dl + "/f.bin", dl + "/h.bin");

        FileNotes::SetCopyForTests(c.looker);
        EXPECT_EQ(OwnFile::Read(at("g.bin")).owner, kItemA);
        EXPECT_EQ(BegunVersion::NotedOn(at("g.bin")).version, "\"v1\"");
        // A new run between the two looks: the end g.bin's look wrote is
        // read back from the log with the later note of the name it leaves.
        FileNotes::SetCopyForTests(c.looker);
        EXPECT_EQ(OwnFile::Read(at("h.bin")).owner, kItemB);
        EXPECT_EQ(BegunVersion::NotedOn(at("h.bin")).version, "\"v2\"");
        // And in the next run of either copy.
        for (const std::string& copy : {mine, theirs}) {
            SCOPED_TRACE(copy);
            FileNotes::SetCopyForTests(copy);
            EXPECT_EQ(OwnFile::Read(at("g.bin")).owner, kItemA);
            EXPECT_EQ(OwnFile::Read(at("h.bin")).owner, kItemB);
        }
        share.reset();
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the rows through a share: " << skipped;
}

// A file two copies noted, one on the disk and one through a view of it
// that numbers its files otherwise (so that it told the file by its bytes),
// the second later: the user renames it, the first copy follows it and notes
// it again, and the user gives it its old name back. Its notes are the ones
// noted since the rename, for either copy and a third: no note of the file
// is left at its old name to be taken for it there.
TEST_F(NotesStore, AFileRenamedFromANameTwoCopiesNotedLeavesNoNoteOfItThere) {
    bm::test::FuseFolder view(root + "/stick", root + "/view", {.noAttributes = true});
    if (!view.ok())
        GTEST_SKIP() << view.why();
    const std::string mine = "1111111111111111";
    const std::string theirs = "2222222222222222";
    FileNotes::SetCopyForTests(mine);
    place("f.bin", kItemA, false);
    FileNotes::SetCopyForTests(theirs);
    const rt::FolderItem seen(view.mountPoint() + "/dl/f.bin");
    ASSERT_EQ(OwnFile::Read(seen).owner, kItemA);
    ASSERT_TRUE(BegunVersion::Mark(seen, "\"v1\""));
    FileNotes::LetGo(seen);

    FileNotes::SetCopyForTests(mine);
    fs::rename(root + "/stick/dl/f.bin", root + "/stick/dl/g.bin");
    ASSERT_EQ(OwnFile::Read(file("g.bin")).owner, kItemA);
    ASSERT_TRUE(BegunVersion::Mark(file("g.bin"), "\"v2\""));
    FileNotes::LetGo(file("g.bin"));
    fs::rename(root + "/stick/dl/g.bin", root + "/stick/dl/f.bin");
    for (const std::string copy : {mine, theirs, std::string("3333333333333333")}) {
        SCOPED_TRACE(copy);
        FileNotes::SetCopyForTests(copy);
        EXPECT_EQ(BegunVersion::NotedOn(file("f.bin")).version, "\"v2\"");
        EXPECT_EQ(OwnFile::Read(file("f.bin")).owner, kItemA);
    }
}

// A copy follows a file another copy noted to its new name, which ends that
// note at the old name, and later writes its own log anew (most of its
// records ended). The end stays with the log's entries: once the file has
// its old name back, its notes are the ones noted since, for every copy.
TEST_F(NotesStore, AnEndOfAnotherCopysNoteOutlivesALogWrittenAnew) {
    const std::string logs = root + "/stick/dl/" + FileNotes::kStoreFolderName;
    const std::string mine = "1111111111111111";
    const std::string theirs = "2222222222222222";
    const std::string dl = root + "/stick/dl";
    FileNotes::SetCopyForTests(theirs);
    place("f.bin", kItemA, false);

    FileNotes::SetCopyForTests(mine);
    fs::rename(dl + "/f.bin", dl + "/g.bin");
    ASSERT_EQ(OwnFile::Read(file("g.bin")).owner, kItemA);
    ASSERT_TRUE(BegunVersion::Mark(file("g.bin"), "\"v2\""));
    FileNotes::LetGo(file("g.bin"));
    for (int i = 0; i < 300; ++i) {
        const std::string name = "t" + std::to_string(i) + ".bin";
        place(name, kItemB, false);
        rt::FolderItem(file(name)).Delete();
        FileNotes::Dropped(file(name));
    }
    // Written anew: fewer records than the cycles alone appended.
    const std::string own = readFileBytes(logs + "/" + mine);
    ASSERT_LT(std::count(own.begin(), own.end(), '\n'), 600);

    fs::rename(dl + "/g.bin", dl + "/f.bin");
    for (const std::string& copy : {mine, theirs, std::string("3333333333333333")}) {
        SCOPED_TRACE(copy);
        FileNotes::SetCopyForTests(copy);
        restart();
        EXPECT_EQ(BegunVersion::NotedOn(file("f.bin")).version, "\"v2\"");
        EXPECT_EQ(OwnFile::Read(file("f.bin")).owner, kItemA);
    }
}

// The program renames a file of its own (an extension added, a file set
// aside or into another folder) whose name holds a later note of another
// copy's: a file that copy put there while the user had this one away from
// it, gone since. The renamed file takes the notes it confirms, its own, in
// this run and the next.
TEST_F(NotesStore, AFileTheProgramRenamesTakesTheNotesItConfirms) {
    const std::string mine = "1111111111111111";
    const std::string theirs = "2222222222222222";
    struct Case {
        const char* name;
        const char* to;
    };
    const Case cases[] = {{"WithinItsFolder", "/stick/dl/g.bin"},
                          {"IntoAnotherFolder", "/other/f.bin"}};
    const std::string dl = root + "/stick/dl";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dl);
        fs::create_directories(dl);
        fs::remove_all(root + "/other");
        fs::create_directories(root + "/other");
        FileNotes::SetCopyForTests(mine);
        place("f.bin", kItemA, false);
        fs::rename(dl + "/f.bin", dl + "/away.bin");
        FileNotes::SetCopyForTests(theirs);
        ASSERT_TRUE(writeFileBytes(dl + "/f.bin", "the second machine's f.bin"));
        ASSERT_TRUE(OwnFile::Begin(file("f.bin"), kItemB, "f.bin"));
        FileNotes::LetGo(file("f.bin"));
        fs::remove(dl + "/f.bin");
        fs::rename(dl + "/away.bin", dl + "/f.bin");

        FileNotes::SetCopyForTests(mine);
        ASSERT_EQ(OwnFile::Read(file("f.bin")).owner, kItemA);
        const rt::FolderItem to(root + c.to);
        const FileNotes::Carried carried = FileNotes::Take(file("f.bin"));
        fs::rename(dl + "/f.bin", to.Path());
        FileNotes::Moved(file("f.bin"), to, carried);
        EXPECT_EQ(OwnFile::Read(to).owner, kItemA);
        EXPECT_EQ(BegunVersion::NotedOn(to).version, "\"v1\"");
        FileNotes::SetCopyForTests(mine);
        EXPECT_EQ(OwnFile::Read(to).owner, kItemA) << "in the next run";
        EXPECT_EQ(BegunVersion::NotedOn(to).version, "\"v1\"") << "in the next run";
    }
}

// A file the user puts where the folder's store noted one of the item's own
// (a part the program was killed writing, or a file it finished): the
// store's entry is never taken for the new file's, whatever of it looks the
// same (the number the volume gives it, its length, its time); only the
// file the entry was noted for keeps its notes. On the test's own disk (times
// to the nanosecond) and on shares without attributes, one numbering new
// files with the numbers of files removed (as ext4 does), one with times of
// whole seconds.
class StaleEntries : public NotesStore {
protected:
    enum class Where { Disk, Share, WholeSecondShare };
    enum class Event {
        // Nothing happens to the file: it is still the item's own.
        Nothing,
        // The user removes the part and writes a file of the same name,
        // longer, which the volume numbers as the part was numbered.
        ReusedNumber,
        // The user writes other, longer bytes over the part in place.
        RewrittenInPlace,
        // The folder is mounted again (another device number), and the user
        // puts a longer file of the same name in the part's place.
        NewNumberAfterRemount,
        // A copy of another file, of the finished file's length and time
        // (cp -p), takes its place.
        CopyOfEqualLengthAndTime,
        // The finished file is written over with other bytes of its length,
        // and its time set 1.5 s later.
        OneAndAHalfSecondsLater,
    };
    struct Row {
        const char* name;
        Where where;
        bool killedPart; // else a finished file
        Event event;
    };

    std::string folderOf(Where where) {
        if (where == Where::Disk)
            return root + "/stick/dl";
        std::unique_ptr<bm::test::FuseFolder>& view =
            where == Where::Share ? share_ : wholeSeconds_;
        if (!view) {
            bm::test::FuseOptions o{.noAttributes = true, .reuseNumbers = true};
            if (where == Where::WholeSecondShare)
                o.timeGrain = 1;
            view = std::make_unique<bm::test::FuseFolder>(
                root + (where == Where::Share ? "/beneath" : "/beneath1s"),
                root + (where == Where::Share ? "/share" : "/share1s"), o);
        }
        if (!view->ok())
            return {};
        return view->mountPoint() + "/dl";
    }
    bm::test::FuseFolder* viewOf(Where where) {
        return where == Where::Share ? share_.get() : wholeSeconds_.get();
    }

    std::unique_ptr<bm::test::FuseFolder> share_;
    std::unique_ptr<bm::test::FuseFolder> wholeSeconds_;
};

TEST_F(StaleEntries, AFilePutInTheItemsPlaceIsNeverTheItems) {
    using W = Where;
    using E = Event;
    const Row rows[] = {
        {"KilledPartOnTheShareIsStillTheItems", W::Share, true, E::Nothing},
        {"FinishedFileOnTheDiskIsStillTheItems", W::Disk, false, E::Nothing},
        {"FinishedFileOnAWholeSecondShareIsStillTheItems", W::WholeSecondShare, false, E::Nothing},
        {"ReusedNumberAfterAKill", W::Share, true, E::ReusedNumber},
        {"RewrittenInPlaceAfterAKill", W::Disk, true, E::RewrittenInPlace},
        {"NewNumberAfterARemount", W::Share, true, E::NewNumberAfterRemount},
        {"CopyOfEqualLengthAndTimeOnTheDisk", W::Disk, false, E::CopyOfEqualLengthAndTime},
        {"CopyOfEqualLengthAndTimeOnTheShare", W::Share, false, E::CopyOfEqualLengthAndTime},
        {"OneAndAHalfSecondsLaterOnTheDisk", W::Disk, false, E::OneAndAHalfSecondsLater},
        {"OneAndAHalfSecondsLaterOnAWholeSecondShare", W::WholeSecondShare, false,
         E::OneAndAHalfSecondsLater},
    };
    // The time a finished file takes from the server's Last-Modified.
    constexpr time_t kServerTime = 1780000000;
    // Timers wait for the test: what a writer's notes keep meanwhile is
    // noted when the test moves the clock on.
    rt::TimerTestClock clock([](int) { return rt::TimerTestClock::kHeld; });
    std::string skipped;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string dl = folderOf(r.where);
        if (dl.empty()) {
            skipped = viewOf(r.where)->why();
            continue;
        }
        const rt::FolderItem f(dl + "/f.bin");
        const std::string path = f.Path().string();
        // The item's own bytes.
        ASSERT_NO_FATAL_FAILURE(beginPart(f));
        const std::size_t length = r.killedPart ? 409600 : 300000;
        std::ofstream(path, std::ios::app | std::ios::binary) << bm::test::testBytes(length, 11);
        clock.Advance(1000);
        if (!r.killedPart) {
            const rt::FolderItem::Date served = std::chrono::system_clock::from_time_t(kServerTime);
            OwnFile::Finished(f, kItemA, served);
        }
        // The program ends here (killed while it wrote the part).
        restart();

        const std::string users = bm::test::testBytes(r.killedPart ? 2000000 : length, 12);
        const auto writeOver = [&](const std::string& at, const std::string& bytes) {
            std::ofstream out(at, std::ios::binary | std::ios::trunc);
            out << bytes;
        };
        switch (r.event) {
        case E::Nothing:
            break;
        case E::ReusedNumber: {
            struct stat before {};
            ASSERT_EQ(::stat(path.c_str(), &before), 0);
            fs::remove(path);
            writeOver(path, users);
            struct stat after {};
            ASSERT_EQ(::stat(path.c_str(), &after), 0);
            ASSERT_EQ(after.st_ino, before.st_ino) << "the volume gave the number anew";
            break;
        }
        case E::RewrittenInPlace:
            writeOver(path, users);
            break;
        case E::NewNumberAfterRemount: {
            struct stat before {};
            ASSERT_EQ(::stat(dl.c_str(), &before), 0);
            // Other mounts take the device number the folder had: as many
            // as it takes, since other programs' mounts come and go at the
            // same time and the system gives the lowest number free.
            std::vector<std::unique_ptr<bm::test::FuseFolder>> between;
            struct stat after {};
            for (int tries = 0;; ++tries) {
                viewOf(r.where)->unmount();
                between.push_back(std::make_unique<bm::test::FuseFolder>(
                    root + "/between", root + "/betweenView" + std::to_string(tries),
                    bm::test::FuseOptions{}));
                ASSERT_TRUE(between.back()->ok()) << between.back()->why();
                ASSERT_TRUE(viewOf(r.where)->mount()) << viewOf(r.where)->why();
                ASSERT_EQ(::stat(dl.c_str(), &after), 0);
                if (after.st_dev != before.st_dev)
                    break;
                ASSERT_LT(tries, 16) << "mounted again with the same device number";
            }
            writeOver(dl + "/g.tmp", users);
            fs::rename(dl + "/g.tmp", path);
            break;
        }
        case E::CopyOfEqualLengthAndTime: {
            writeOver(dl + "/copy.tmp", users);
            const timespec same[2] = {{kServerTime, 0}, {kServerTime, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (dl + "/copy.tmp").c_str(), same, 0), 0);
            fs::rename(dl + "/copy.tmp", path);
            break;
        }
        case E::OneAndAHalfSecondsLater: {
            writeOver(path, users);
            const timespec later[2] = {{kServerTime + 1, 500000000}, {kServerTime + 1, 500000000}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
            break;
        }
        }
        restart();

        const bool own = r.event == E::Nothing;
        const OwnFile::Note note = OwnFile::Read(f);
        EXPECT_EQ(note.owner, own ? kItemA : "");
        EXPECT_EQ(note.whole, own && !r.killedPart);
        EXPECT_EQ(BegunVersion::NotedOn(f).version, own ? "\"v1\"" : "");
        // The item's start: its own part goes on (written anew, its bytes of
        // no known version); another file is the user's.
        const rt::FolderItem there(dl);
        const OwnFile::Choice start = OwnFile::Choose(there, there, "f.bin", kItemA, "a", 0);
        EXPECT_EQ(start.own, own && r.killedPart);
        if (!own)
            EXPECT_TRUE(readFileBytes(path) == users);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the rows through a share: " << skipped;
}

// The store goes while a part is written (the user, a cleaner, another
// machine removes the hidden file, or leaves an empty one): the program
// still holds the facts, and writes them again, at the latest when the
// writer lets go as the program quits, so that the next run knows the part
// for the version it was begun for.
TEST_F(NotesStore, AStoreLostWhileAPartIsWrittenIsWrittenAgain) {
    enum class Loss { Deleted, LeftEmpty };
    enum class Next { WriterLetsGo, AnotherFileNoted };
    struct Case {
        const char* name;
        Loss loss;
        Next next;
    };
    const Case cases[] = {
        {"DeletedThenTheProgramQuits", Loss::Deleted, Next::WriterLetsGo},
        {"DeletedThenAnotherFileBegun", Loss::Deleted, Next::AnotherFileNoted},
        {"LeftEmptyThenTheProgramQuits", Loss::LeftEmpty, Next::WriterLetsGo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root + "/stick/dl");
        fs::create_directories(root + "/stick/dl");
        restart();
        const std::string path = root + "/stick/dl/f.bin";
        ASSERT_TRUE(writeFileBytes(path, "bytes of f.bin"));
        ASSERT_TRUE(OwnFile::Begin(file("f.bin"), kItemA, "f.bin"));
        ASSERT_TRUE(BegunVersion::Mark(file("f.bin"), "\"v1\""));
        std::ofstream(path, std::ios::app) << std::string(1000, 'x');
        const std::string store = storeOfFolder();
        ASSERT_TRUE(fs::exists(store));
        if (c.loss == Loss::Deleted)
            fs::remove(store);
        else
            ASSERT_TRUE(writeFileBytes(store, ""));
        std::ofstream(path, std::ios::app) << std::string(1000, 'y');
        if (c.next == Next::WriterLetsGo) {
            FileNotes::LetGo(file("f.bin"));
        } else {
            ASSERT_TRUE(writeFileBytes(root + "/stick/dl/g.bin", "g"));
            ASSERT_TRUE(OwnFile::Begin(file("g.bin"), kItemB, "g.bin"));
            FileNotes::LetGo(file("g.bin"));
            FileNotes::LetGo(file("f.bin"));
        }
        restart();

        EXPECT_EQ(OwnFile::Read(file("f.bin")).owner, kItemA);
        EXPECT_EQ(BegunVersion::NotedOn(file("f.bin")).version, "\"v1\"");
        EXPECT_TRUE(FileNotes::Proven(file("f.bin")));
        if (c.next == Next::AnotherFileNoted) {
            EXPECT_EQ(OwnFile::Read(file("g.bin")).owner, kItemB);
        }
    }
}

// The last line of the store of `folder`: a record as the program writes it.
std::string lastRecordOf(const std::string& store) {
    const std::string text = readFileBytes(store);
    const std::size_t from = text.rfind('\n', text.size() - 2) + 1;
    return text.substr(from);
}

// Two machines save into the same shared folder, which no lock of either
// reaches and whose share may know no shared append: each copy of the
// program writes a log of its own there, named the same run after run, and
// reads every copy's. A copy sees the notes of a copy that began saving
// there after it had looked, never writes another's log, and its own
// goes once it keeps nothing; a third copy reads them all.
TEST_F(NotesStore, EachCopyWritesALogOfItsOwnAndReadsAll) {
    const std::string one = "1111111111111111";
    const std::string two = "2222222222222222";
    const std::string logs = root + "/stick/dl/" + FileNotes::kStoreFolderName;
    // The second machine notes g.bin before this one looks; its log is
    // taken away until this one has looked.
    FileNotes::SetCopyForTests(two);
    place("g.bin", kItemB, true);
    const std::string theirs = storeOfFolder();
    ASSERT_EQ(theirs, logs + "/" + two);
    const std::string theirBytes = readFileBytes(theirs);
    fs::remove(theirs);

    FileNotes::SetCopyForTests(one);
    place("f.bin", kItemA, false);
    EXPECT_EQ(storeOfFolder(), logs + "/" + one);
    EXPECT_EQ(OwnFile::Read(file("g.bin")).owner, "");
    ASSERT_TRUE(writeFileBytes(theirs, theirBytes));
    EXPECT_EQ(OwnFile::Read(file("g.bin")).owner, kItemB) << "a log begun since was not read";
    EXPECT_TRUE(OwnFile::Read(file("g.bin")).whole);
    place("h.bin", kItemA, true);
    // Another's file, once gone, is noted gone in this copy's own log.
    rt::FolderItem(file("g.bin")).Delete();
    FileNotes::Dropped(file("g.bin"));
    EXPECT_TRUE(readFileBytes(theirs) == theirBytes) << "another copy's log was written";

    FileNotes::SetCopyForTests("3333333333333333");
    EXPECT_EQ(OwnFile::Read(file("f.bin")).owner, kItemA);
    EXPECT_EQ(OwnFile::Read(file("h.bin")).owner, kItemA);
    EXPECT_TRUE(OwnFile::Read(file("h.bin")).whole);
    ASSERT_TRUE(writeFileBytes(root + "/stick/dl/g.bin", "another g.bin"));
    EXPECT_EQ(OwnFile::Read(file("g.bin")).owner, "");
    EXPECT_EQ(bm::test::FileNamesIn(logs), (std::vector<std::string>{one, two}));

    // The first copy again, after a restart: its files go, and so does its
    // log.
    FileNotes::SetCopyForTests(one);
    for (const char* name : {"f.bin", "h.bin"}) {
        rt::FolderItem(file(name)).Delete();
        FileNotes::Dropped(file(name));
    }
    EXPECT_EQ(bm::test::FileNamesIn(logs), std::vector<std::string>{two});
}

// The logs of a folder stay as many as the copies that save there now: a
// log of another copy whose entries all speak of files gone, unwritten for
// a day, goes when this copy writes its own anew; one that still speaks of
// a file there stays, however old, and so does one written lately.
TEST_F(NotesStore, AnotherCopysLogGoesOnceItSpeaksOfNothingThere) {
    const std::string logs = root + "/stick/dl/" + FileNotes::kStoreFolderName;
    const std::string gone = "1111111111111111";
    const std::string lately = "2222222222222222";
    const std::string kept = "3333333333333333";
    for (const std::string& copy : {gone, lately, kept}) {
        FileNotes::SetCopyForTests(copy);
        place("by" + copy + ".bin", kItemB, true);
    }
    fs::remove(root + "/stick/dl/by" + gone + ".bin");
    fs::remove(root + "/stick/dl/by" + lately + ".bin");
    // Two days old, as the share's clock goes.
    const timespec old[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
    for (const std::string& copy : {gone, kept})
        ASSERT_EQ(::utimensat(AT_FDCWD, (logs + "/" + copy).c_str(), old, 0), 0);

    // This copy's own log is written anew once most of its records are
    // ended: files begun and removed.
    FileNotes::SetCopyForTests("4444444444444444");
    place("mine.bin", kItemA, true);
    for (int i = 0; i < 300; ++i) {
        const std::string name = "t" + std::to_string(i) + ".bin";
        place(name, kItemA, false);
        rt::FolderItem(file(name)).Delete();
        FileNotes::Dropped(file(name));
    }
    EXPECT_EQ(bm::test::FileNamesIn(logs),
              (std::vector<std::string>{lately, kept, "4444444444444444"}));
    EXPECT_EQ(OwnFile::Read(file("by" + kept + ".bin")).owner, kItemB);
    EXPECT_EQ(OwnFile::Read(file("mine.bin")).owner, kItemA);
}

// A record cut by a writer that ended (the program, the machine, the other
// machine's link) is followed by the next writer's on a line of its own:
// the store reads on, nothing is taken for damage.
TEST_F(NotesStore, AWriterAfterACutRecordBeginsALineOfItsOwn) {
    place("f.bin", kItemA, false);
    const std::string store = storeOfFolder();
    const std::string whole = readFileBytes(store);
    const std::string record = lastRecordOf(store);
    for (const std::size_t keep : {std::size_t{1}, std::size_t{9}, record.size() - 2}) {
        SCOPED_TRACE(keep);
        ASSERT_TRUE(writeFileBytes(store, whole + record.substr(0, keep)));
        restart();
        ASSERT_TRUE(writeFileBytes(root + "/stick/dl/g.bin", "g"));
        ASSERT_TRUE(OwnFile::Begin(file("g.bin"), kItemB, "g.bin"));
        FileNotes::LetGo(file("g.bin"));
        restart();
        EXPECT_EQ(OwnFile::Read(file("f.bin")).owner, kItemA);
        EXPECT_EQ(OwnFile::Read(file("g.bin")).owner, kItemB);
        EXPECT_FALSE(fs::exists(store + ".damaged"));
        fs::remove(root + "/stick/dl/g.bin");
        FileNotes::Dropped(file("g.bin"));
    }
}

// A store damaged otherwise (cut and written over by two writers, noise) is
// moved aside under a name that says so, and a new one begun with every
// record that still reads: the folder's later downloads are noted again
// rather than failing for good, and what could be kept is kept.
TEST_F(NotesStore, ADamagedStoreIsMovedAsideWithWhatStillReads) {
    struct Case {
        const char* name;
        // What the damage leaves: noise alone, or the records around it.
        bool recordsAround;
        // Before the noise, an end of f.bin of a turn before its last note
        // (another file's there, ended after this one was noted).
        bool earlierEnd;
    };
    for (const Case c : {Case{"Noise", false, false}, Case{"NoiseAmongTheRecords", true, false},
                         Case{"NoiseAfterAnEarlierEnd", true, true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root + "/stick/dl");
        fs::create_directories(root + "/stick/dl");
        restart();
        place("f.bin", kItemA, true);
        const std::string store = storeOfFolder();
        const std::string header =
            readFileBytes(store).substr(0, readFileBytes(store).find('\n') + 1);
        const std::string records = readFileBytes(store).substr(header.size());
        place("g.bin", kItemA, false);
        const std::string end =
            c.earlierEnd ? FileNotes::detail::RecordOf("f.bin", nullptr, 1) + "\n" : "";
        const std::string noise = "this is no record of the notes\n";
        const std::string damaged =
            c.recordsAround ? header + records + end + noise +
                                  readFileBytes(store).substr(header.size() + records.size())
                            : bm::test::testBytes(4096, 7);
        ASSERT_TRUE(writeFileBytes(store, damaged));
        restart();

        EXPECT_EQ(OwnFile::Read(file("f.bin")).owner, c.recordsAround ? kItemA : "");
        EXPECT_EQ(OwnFile::Read(file("g.bin")).owner, c.recordsAround ? kItemA : "");
        EXPECT_TRUE(readFileBytes(store + ".damaged") == damaged) << "kept aside as it was";
        ASSERT_TRUE(writeFileBytes(root + "/stick/dl/h.bin", "h"));
        EXPECT_TRUE(OwnFile::Begin(file("h.bin"), kItemB, "h.bin")) << "the folder notes again";
        FileNotes::LetGo(file("h.bin"));
        restart();
        EXPECT_EQ(OwnFile::Read(file("h.bin")).owner, kItemB);
        EXPECT_EQ(OwnFile::Read(file("f.bin")).owner, c.recordsAround ? kItemA : "");
        EXPECT_FALSE(fs::exists(store + ".damaged-2")) << "moved aside once";
    }
}

// The same on an exFAT memory stick, which keeps no attributes, times to
// 10 ms and finds a file by any case of its name: a part stopped there and
// renamed by the user, in this run or after the stick was plugged in again
// (its driver numbering its files anew); the store deleted while a part is
// written; a download named as the store in capitals. The part's notes are
// its own after each, and another item of its new name never continues it.
TEST_F(NotesStore, OnAnExFatStickTheNotesFollowTheirFiles) {
    enum class Event { Rename, RenameWhileAway, StoreDeleted, DownloadNamedAsTheStore };
    struct Case {
        const char* name;
        Event event;
    };
    const Case cases[] = {
        {"RenamedInThisRun", Event::Rename},
        {"RenamedWhileTheStickWasAway", Event::RenameWhileAway},
        {"StoreDeletedWhileThePartIsWritten", Event::StoreDeleted},
        {"ADownloadNamedAsTheStoreInCapitals", Event::DownloadNamedAsTheStore},
    };
    bm::test::FatImage stick(root + "/fat");
    if (!stick.ok())
        GTEST_SKIP() << "no exFAT stick: " << stick.why();
    const std::string dl = stick.mountPoint() + "/dl";
    const rt::FolderItem there(dl);
    const auto on = [&](const std::string& name) {
        return rt::FolderItem(dl + "/" + name);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dl);
        fs::create_directories(dl);
        restart();
        ASSERT_TRUE(writeFileBytes(dl + "/f.bin", "bytes of f.bin"));
        ASSERT_TRUE(OwnFile::Begin(on("f.bin"), kItemA, "f.bin"));
        ASSERT_TRUE(BegunVersion::Mark(on("f.bin"), "\"v1\""));
        std::string name = "f.bin";
        switch (c.event) {
        case Event::Rename:
            FileNotes::LetGo(on("f.bin"));
            fs::rename(dl + "/f.bin", dl + "/g.bin");
            name = "g.bin";
            break;
        case Event::RenameWhileAway:
            FileNotes::LetGo(on("f.bin"));
            ASSERT_TRUE(stick.Unmount());
            ASSERT_TRUE(stick.Mount());
            fs::rename(dl + "/f.bin", dl + "/g.bin");
            ASSERT_TRUE(stick.Unmount());
            ASSERT_TRUE(stick.Mount());
            name = "g.bin";
            break;
        case Event::StoreDeleted:
            fs::remove(FileNotes::StoreFileOf(on("f.bin")).Path());
            std::ofstream(dl + "/f.bin", std::ios::app) << "more bytes";
            FileNotes::LetGo(on("f.bin"));
            break;
        case Event::DownloadNamedAsTheStore: {
            FileNotes::LetGo(on("f.bin"));
            const rt::FolderItem download =
                NameSafety::FileInFolder(there, there, ".BRACKENMOORE-NOTES");
            ASSERT_TRUE(download.IsValid());
            ASSERT_TRUE(writeFileBytes(download.Path().string(), "the server's bytes"));
            break;
        }
        }
        restart();
        EXPECT_EQ(OwnFile::Read(on(name)).owner, kItemA);
        EXPECT_EQ(BegunVersion::NotedOn(on(name)).version, "\"v1\"");
        const OwnFile::Choice other = OwnFile::Choose(there, there, name, kItemB, "b", 0);
        EXPECT_EQ(other.kind, Kind::New);
        EXPECT_NE(other.file.Name(), name);
    }
}

} // namespace
