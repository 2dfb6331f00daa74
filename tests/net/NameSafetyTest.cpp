/*
 * Checks how names are turned into one usable file or folder name, and how items built from them
 * are kept inside the download folder. The string rules are tables: a row gives input and expected
 * result, and a shared test body adds the conditions its results must meet, such as the byte limit
 * and whole UTF-8 characters. The folder tests work on a real temporary tree with symbolic links.
 * The two halves meet at the empty string: a name that cleans to nothing makes no folder step and
 * gives an invalid file item. The last test counts file system lookups through a hook that has to
 * be removed while its counter still exists.
 */
#include "net/NameSafety.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// Every byte sequence is a whole UTF-8 character: a cut never leaves half of
// one behind.
bool wholeUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the first byte give the length: 110 means two bytes, 1110 means three.
        // The first byte of "あ" is 0xE3, and 0xE3 >> 4 is 14, so three bytes belong to it.
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        // Keeps the reads of s[i + k] below within the string. It also catches a cut character:
        // with only 0xE3 0x81 left, i + 3 is past the end.
        if (i + len > s.size())
            return false;
        // Starts at 1 because the first byte was judged above. The mask leaves the top two bits,
        // which must be 10 in a continuation byte.
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += len;
    }
    // An empty string gets here without entering the loop and counts as whole, which the rows that
    // clean to nothing rely on.
    return true;
}

// n counts copies, not bytes: 85 copies of "あ" are 255 bytes. Zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// "あ" is three bytes: 100 of them make a 300-byte name.
const std::string kLongJapanese = repeat("あ", 100);

// The strings are std::string because one row holds a NUL byte, where a plain C string would end.
// The label becomes part of the test's name, so it must be unique in its table and use only
// letters, digits and underscores.
struct CleanRow {
    const char* label;
    std::string in;
    std::string out;
};

// The lengths follow from a limit of 255 bytes. With ".zip" kept, 251 bytes remain for the stem:
// 83 kana take 249 and an 84th would need 252. U+FFFD is also three bytes long, so the row of
// invalid bytes ends at 83 characters too. A leading "x" leaves 254 bytes, room for 84 kana. The
// literal after \x7f is split because the "b" would otherwise be read as another hex digit.
const CleanRow kCleanRows[] = {
    {"Empty", "", ""},
    {"Dot", ".", ""},
    {"DotDot", "..", ""},
    {"ThreeDotsIsAName", "...", "..."},
    {"TheFoldersNotesAreNoDownload", "dir/.brackenmoore-notes", "_.brackenmoore-notes"},
    {"ANameLikeTheNotesIsAName", ".brackenmoore-notes.txt", ".brackenmoore-notes.txt"},
    // A volume that finds a file by any case of its name (FAT, exFAT, a
    // case-folding folder) takes these for the notes too.
    {"TheFoldersNotesInCapitals", ".BRACKENMOORE-NOTES", "_.BRACKENMOORE-NOTES"},
    {"TheFoldersNotesInMixedCase", ".Brackenmoore-Notes", "_.Brackenmoore-Notes"},
    {"TheFoldersNotesWithALongS", ".brackenmoore-note\u017f", "_.brackenmoore-note\u017f"},
    {"TheFoldersNotesWithAKelvinSign", ".brac\u212aenmoore-notes", "_.brac\u212aenmoore-notes"},
    {"ParentParentName", "../../x", "x"},
    {"AbsolutePath", "/tmp/x", "x"},
    {"Slashes", "a/b/c.zip", "c.zip"},
    {"TrailingSlash", "dir/", ""},
    {"SlashDotDot", "a/..", ""},
    {"Backslashes", "..\\..\\evil.exe", "evil.exe"},
    {"ControlBytes",
     "a\x01\x1f\x7f"
     "b.txt",
     "ab.txt"},
    {"Nul", std::string("a\0b.txt", 7), "ab.txt"},
    {"ControlsAroundDotDot", "\t..\n", ""},
    {"OnlyControls", "\r\n", ""},
    {"JapaneseKept", "資料 第1版.zip", "資料 第1版.zip"},
    {"SpacesAndDotsInsideKept", "a . b..zip", "a . b..zip"},
    {"Exactly255Kept", repeat("x", 255), repeat("x", 255)},
    {"LongAsciiCut", repeat("x", 300), repeat("x", 255)},
    {"LongJapaneseEndingOnABoundary", kLongJapanese, repeat("あ", 85)},
    {"LongJapaneseCutBeforeASplitCharacter", "x" + kLongJapanese, "x" + repeat("あ", 84)},
    {"LongJapaneseKeepsExtension", kLongJapanese + ".zip", repeat("あ", 83) + ".zip"},
    {"LongExtensionIsCutLikeTheName", repeat("x", 250) + "." + repeat("y", 40),
     repeat("x", 250) + "." + repeat("y", 4)},
    // Invalid UTF-8 becomes U+FFFD, so every name is valid UTF-8.
    {"StrayContinuationByte", "a\x80.txt", "a\uFFFD.txt"},
    {"CutSequenceAtTheEnd", "a\xE3\x81", "a\uFFFD\uFFFD"},
    {"OverlongSlash", "a\xC0\xAF..", "a\uFFFD\uFFFD.."},
    {"Surrogate", "\xED\xA0\x80.txt", "\uFFFD\uFFFD\uFFFD.txt"},
    {"ShiftJisBytesAreNoSeparators", "\x83\x5C.txt", ".txt"},
    {"C1Controls", "a\u0085b\u009F.txt", "ab.txt"},
    // Bidirectional overrides make "evil\u202Etxt.exe" show as "evilexe.txt".
    {"BidiOverride", "evil\u202Etxt.exe", "eviltxt.exe"},
    {"BidiEmbeddingsAndIsolates", "\u202A\u202Ba\u202C\u202D\u2066b\u2067\u2068\u2069", "ab"},
    {"OtherFormatCharactersKept", "a\u200Eb", "a\u200Eb"},
    {"DotDotAfterDroppedOverride", ".\u202E.", ""},
    {"LongInvalidBytesCutAtACharacter", repeat("\xFF", 100) + ".zip",
     repeat("\uFFFD", 83) + ".zip"},
};

class CleanName : public testing::TestWithParam<CleanRow> {};

// Besides the expected text, each row checks rules that hold whatever the input, so a new row with
// a wrong expectation can still fail on them.
TEST_P(CleanName, GivesOneSafeName) {
    const CleanRow& row = GetParam();
    const std::string out = NameSafety::CleanName(row.in);
    EXPECT_EQ(out, row.out);
    EXPECT_LE(out.size(), NameSafety::kMaxNameBytes);
    EXPECT_TRUE(wholeUtf8(out));
    // The explicit length 2 keeps the NUL in the set of characters searched for; without it the
    // literal would end after the slash.
    EXPECT_EQ(out.find_first_of(std::string("/\0", 2)), std::string::npos);
    EXPECT_NE(out, ".");
    EXPECT_NE(out, "..");
    // Cleaning must be repeatable, since a name may pass through it more than once:
    // "_.brackenmoore-notes" must not gain a second underscore, and a shortened name must not
    // shrink further.
    EXPECT_EQ(NameSafety::CleanName(out), out) << "cleaning twice must change nothing";
}

INSTANTIATE_TEST_SUITE_P(Rows, CleanName, testing::ValuesIn(kCleanRows),
                         [](const auto& info) { return std::string(info.param.label); });

struct NumberedRow {
    const char* label;
    std::string in;
    int n;
    std::string out;
};

// The number goes before the last dot, and the stem gives up the bytes it needs. For 251 x and
// ".zip", the number 1 leaves 255 - 4 - 1 = 250 x, and 10000 leaves 246. For 84 kana and ".zip",
// 250 bytes are left, which hold 83 whole kana (249 bytes). Where the extension fills the name, as
// with "a." and 254 y, the extension is cut and the number goes at the very end.
const NumberedRow kNumberedRows[] = {
    {"BeforeTheExtension", "movie.mp4", 2, "movie2.mp4"},
    {"NoExtension", "README", 10, "README10"},
    {"LastDotCounts", "a.tar.gz", 1, "a.tar1.gz"},
    {"DotFile", ".profile", 3, "3.profile"},
    // A 255-byte name had no numbered form: each was cut back to the name
    // itself, and the download ended in error 6.
    {"FullLengthNameShortensItsStem", repeat("x", 251) + ".zip", 1, repeat("x", 250) + "1.zip"},
    {"BigNumberShortensMore", repeat("x", 251) + ".zip", 10000, repeat("x", 246) + "10000.zip"},
    {"FullLengthJapaneseCutAtACharacter", repeat("あ", 83) + "x.zip", 12,
     repeat("あ", 83) + "12.zip"},
    {"JapaneseStemNeverSplit", repeat("あ", 84) + ".zip", 1, repeat("あ", 83) + "1.zip"},
    {"ExtensionTooLongForAnyStem", "a." + repeat("y", 254), 7, "a." + repeat("y", 252) + "7"},
    // The cut would take off exactly the number it then adds back.
    {"CutNeverGivesTheNameItself", repeat("x", 254) + "1", 1, repeat("x", 253) + "1"},
    // The whole stem gave way to a number equal to it: the name itself again.
    {"StemEqualToTheNumberBeforeALongExtension", "1." + repeat("y", 253), 1,
     "1." + repeat("y", 252) + "1"},
};

class NumberedName : public testing::TestWithParam<NumberedRow> {};

TEST_P(NumberedName, FitsTheNumberIntoOneName) {
    const NumberedRow& row = GetParam();
    const std::string out = NameSafety::NumberedName(row.in, row.n);
    EXPECT_EQ(out, row.out);
    EXPECT_LE(out.size(), NameSafety::kMaxNameBytes);
    EXPECT_TRUE(wholeUtf8(out));
    // The number is added after any cutting, so this makes sure that the finished name still needs
    // no cleaning.
    EXPECT_EQ(NameSafety::CleanName(out), out);
    // A result equal to the input would offer the same name again instead of another one. 254 x
    // and "1" is such a case: cutting one byte and adding 1 would rebuild it, so one more x has to
    // go.
    EXPECT_NE(out, row.in);
}

INSTANTIATE_TEST_SUITE_P(Rows, NumberedName, testing::ValuesIn(kNumberedRows),
                         [](const auto& info) { return std::string(info.param.label); });

// A detected extension goes onto a name once.
TEST(WithExtension, GivesTheExtensionOnce) {
    // ext carries its own dot, and an empty one adds nothing. keepOwn decides whether a different
    // extension already on the name stays, as the two "a.cgi" rows show. In "show.cgi?id=3" the
    // last five characters are "?id=3", so the early dot starts no extension and ".png" is
    // appended. ".octet-stream" is longer than five characters and must still be recognised as
    // already there.
    const struct {
        const char* label;
        const char* name;
        const char* ext;
        bool keepOwn;
        const char* out;
    } rows[] = {
        {"NoDotAmongTheLastFive", "show.cgi?id=3", ".png", false, "show.cgi?id=3.png"},
        {"OtherExtensionReplaced", "a.cgi", ".png", false, "a.png"},
        {"OtherExtensionKept", "a.cgi", ".png", true, "a.cgi"},
        {"SameExtensionNotAddedAgain", "x.octet-stream", ".octet-stream", false, "x.octet-stream"},
        {"SameExtensionInOtherCase", "DOC.PDF", ".pdf", false, "DOC.PDF"},
        {"NoExtension", "get", "", false, "get"},
        {"ResultIsCleaned",
         "a\x01"
         "b",
         ".png", false, "ab.png"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(NameSafety::WithExtension(r.name, r.ext, r.keepOwn), r.out) << r.label;
}

// The segment folder of a split download: "~" and the name where that fits
// one name; otherwise a shortened name that stays apart from every other
// name's and the same at every start.
TEST(SegmentFolderName, FitsOneNameAndKeepsNamesApart) {
    EXPECT_EQ(NameSafety::SegmentFolderName("big.bin"), "~big.bin");
    // The slash is replaced, not treated as a separator as in CleanName, so the folder for
    // "a/b.bin" differs from the one for "b.bin".
    EXPECT_EQ(NameSafety::SegmentFolderName("a/b.bin"), "~a|b.bin");
    // These names are 255 bytes long, so the "~" makes them one byte too long and forces the
    // shortened form. The 254 x in the loop are the other side of the limit: with "~" they fill
    // exactly 255 bytes.
    const std::string longest = repeat("A", 251) + ".bin";
    const std::string other = repeat("A", 251) + ".iso";
    const std::string kana = repeat("あ", 85);
    for (const std::string& name : {longest, other, kana, repeat("x", 254)}) {
        SCOPED_TRACE(name);
        const std::string folder = NameSafety::SegmentFolderName(name);
        EXPECT_LE(folder.size(), NameSafety::kMaxNameBytes);
        EXPECT_TRUE(folder.starts_with("~"));
        EXPECT_TRUE(wholeUtf8(folder));
        EXPECT_EQ(NameSafety::CleanName(folder), folder);
        EXPECT_EQ(NameSafety::SegmentFolderName(name), folder);
    }
    // Both names are equal up to the dot and differ only in the last three letters, so a shortened
    // form that simply dropped the ending would put two downloads into one folder.
    EXPECT_NE(NameSafety::SegmentFolderName(longest), NameSafety::SegmentFolderName(other));
    // The same at the longest length that still fits: only the last byte differs, and it must not
    // be lost.
    EXPECT_NE(NameSafety::SegmentFolderName(repeat("x", 254)),
              NameSafety::SegmentFolderName(repeat("x", 253) + "y"));
}

// A download folder inside a sandbox, with room outside it for what a hostile
// name or link would reach.
class FolderGuard : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running. Without a valid sandbox its path
    // would be empty, and the folders would be made relative to the working directory.
    void SetUp() override {
        ASSERT_TRUE(sandbox.isValid());
        fs::create_directories(path("dl"));
        fs::create_directories(path("outside"));
        root = rt::FolderItem(path("dl"));
    }
    // rel must be a relative path: the / operator drops the left side when the right side is
    // absolute, which would lead out of the sandbox.
    fs::path path(const std::string& rel) const {
        return fs::path(sandbox.path().toStdString()) / rel;
    }
    bool outsideIsEmpty() const { return fs::is_empty(path("outside")); }

    // googletest builds a new fixture for each test, so each starts with its own empty tree, and
    // QTemporaryDir removes the tree when the fixture is destroyed.
    QTemporaryDir sandbox;
    rt::FolderItem root;
};

TEST_F(FolderGuard, EnterFolderCreatesOneLevelAndReusesIt) {
    const rt::FolderItem a = NameSafety::EnterFolder(root, root, "a");
    EXPECT_EQ(a.Path(), path("dl/a"));
    EXPECT_TRUE(fs::is_directory(path("dl/a")));
    EXPECT_EQ(NameSafety::EnterFolder(root, root, "a").Path(), path("dl/a"));
}

TEST_F(FolderGuard, EnterFolderMakesNoStepForUnusableNames) {
    // Each of these cleans to an empty string: "\x01" loses its only character, and "a/.." is
    // judged by its last part. The position therefore stays where it was.
    for (const char* name : {"", ".", "..", "\x01", "a/.."}) {
        const rt::FolderItem at = NameSafety::EnterFolder(root, root, name);
        EXPECT_EQ(at.Path(), root.Path()) << "name: " << name;
    }
    // Also shows that "a/.." does not leave a folder "a" behind.
    EXPECT_TRUE(fs::is_empty(path("dl")));
}

TEST_F(FolderGuard, EnterFolderRefusesALinkLeadingOutside) {
    fs::create_directory_symlink(path("outside"), path("dl/h"));
    // A refused step returns the folder it started from, so the walk goes on from there: the next
    // level "x" becomes dl/x and not outside/x.
    const rt::FolderItem at = NameSafety::EnterFolder(root, root, "h");
    EXPECT_EQ(at.Path(), root.Path());
    EXPECT_EQ(NameSafety::EnterFolder(root, at, "x").Path(), path("dl/x"));
    EXPECT_TRUE(outsideIsEmpty());
}

TEST_F(FolderGuard, EnterFolderFollowsALinkThatStaysInside) {
    fs::create_directories(path("dl/real"));
    fs::create_directory_symlink(path("dl/real"), path("dl/h"));
    // The link is resolved only to judge where it leads. The returned path keeps the spelling dl/h
    // and does not become dl/real.
    EXPECT_EQ(NameSafety::EnterFolder(root, root, "h").Path(), path("dl/h"));
}

TEST_F(FolderGuard, AFolderThatCannotBeMadeIsStillEntered) {
    // A file of the level's name: the rules use the item whatever it is, and
    // the download's file fails there later.
    { std::ofstream(path("dl/h")) << "x"; }
    const rt::FolderItem at = NameSafety::EnterFolder(root, root, "h");
    EXPECT_EQ(at.Path(), path("dl/h"));
    EXPECT_FALSE(NameSafety::FileInFolder(root, at, "f.zip").Exists());
}

struct SafeNameRow {
    const char* label;
    std::string name;
    std::string expected; // relative to the download folder; "" = refused
};

const SafeNameRow kFileRows[] = {
    {"Plain", "f.zip", "f.zip"},
    {"ParentParent", "../../x", "x"},
    {"Absolute", "/tmp/x", "x"},
    {"Empty", "", ""},
    {"DotDot", "..", ""},
    {"Nul", std::string("f\0.zip", 6), "f.zip"},
    {"TheFoldersNotes", ".brackenmoore-notes", "_.brackenmoore-notes"},
    {"TheFoldersNotesInCapitals", ".BRACKENMOORE-NOTES", "_.BRACKENMOORE-NOTES"},
};

// FolderGuard is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FileInFolder : public FolderGuard, public testing::WithParamInterface<SafeNameRow> {};

TEST_P(FileInFolder, NamesOneItemInsideTheFolder) {
    const SafeNameRow& row = GetParam();
    const rt::FolderItem item = NameSafety::FileInFolder(root, root, row.name);
    // A refused name shows as an invalid item, which has no path worth comparing, so the row ends
    // here.
    if (row.expected.empty()) {
        EXPECT_FALSE(item.IsValid());
        return;
    }
    ASSERT_TRUE(item.IsValid());
    EXPECT_EQ(item.Path(), path("dl/" + row.expected));
    EXPECT_FALSE(item.Exists()) << "nothing is created";
}

INSTANTIATE_TEST_SUITE_P(Rows, FileInFolder, testing::ValuesIn(kFileRows),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FolderGuard, FileInFolderRefusesLinksLeadingOutsideOrNowhere) {
    // The target does not exist, so a plain existence check, which follows links, would report the
    // name as free. Writing to it would then create outside/target, so the link itself has to be
    // noticed.
    fs::create_symlink(path("outside/target"), path("dl/dangling.zip"));
    { std::ofstream(path("outside/existing")) << "x"; }
    fs::create_symlink(path("outside/existing"), path("dl/existing.zip"));
    EXPECT_FALSE(NameSafety::FileInFolder(root, root, "dangling.zip").IsValid());
    EXPECT_FALSE(NameSafety::FileInFolder(root, root, "existing.zip").IsValid());

    // Here the file name is harmless but its folder leads outside, although the path is spelled
    // dl/sub. The folder has to be resolved as well as the last part.
    fs::create_directory_symlink(path("outside"), path("dl/sub"));
    const rt::FolderItem sub(path("dl/sub"));
    EXPECT_FALSE(NameSafety::FileInFolder(root, sub, "f.zip").IsValid());
}

TEST_F(FolderGuard, IsInsideResolvesLinksOfTheRootToo) {
    fs::create_directory_symlink(path("dl"), path("dl-link"));
    const rt::FolderItem linkedRoot(path("dl-link"));
    // Neither a nor b exists yet, and the root is given through a link. Both sides have to be
    // resolved before they are compared, or dl/a/b would not seem to lie below dl-link.
    EXPECT_TRUE(NameSafety::IsInside(linkedRoot, rt::FolderItem(path("dl/a/b"))));
    EXPECT_TRUE(NameSafety::IsInside(root, root));
    // "dl2" begins with the letters of "dl" but is its sibling, so a comparison of plain text
    // prefixes would give the wrong answer.
    EXPECT_FALSE(NameSafety::IsInside(root, rt::FolderItem(path("dl2"))));
    EXPECT_FALSE(NameSafety::IsInside(rt::FolderItem(path("missing")), root));
}

// On a share each path the program asks of the file system is a round trip
// per folder on the way, and a file's key is asked at every look at the
// folder's notes: one call makes no look twice, and the keys still name the
// real folder.
TEST_F(FolderGuard, EachCallMakesEachLookOnce) {
    fs::create_directories(path("dl/a"));
    { std::ofstream(path("dl/a/f.bin")) << "x"; }
    fs::create_directory_symlink(path("dl/a"), path("dl/link"));
    // The temporary folder may itself lie behind a link, so the expected keys are built from the
    // resolved path and not from the sandbox path.
    const std::string realA = fs::canonical(path("dl/a")).string();
    struct Call {
        const char* label;
        std::function<void()> run;
    };
    const Call calls[] = {
        {"TheKeyOfAFile",
         [&] {
             EXPECT_EQ(NameSafety::FileKey(rt::FolderItem(path("dl/link/f.bin"))),
                       realA + "/f.bin");
         }},
        {"TheKeyOfAFileNotMadeYet",
         [&] {
             // Only dl/link exists. That part is resolved to the real folder, and new/g.bin is
             // attached to it as written, so a file has its key before it is made.
             EXPECT_EQ(NameSafety::FileKey(rt::FolderItem(path("dl/link/new/g.bin"))),
                       realA + "/new/g.bin");
         }},
        {"TheCaseRuleOfAFolder",
         [&] {
             EXPECT_FALSE(NameSafety::CaseBlind(rt::FolderItem(path("dl/link"))));
         }},
        {"AnItemInsideTheRoot",
         [&] {
             EXPECT_TRUE(NameSafety::IsInside(root, rt::FolderItem(path("dl/link/f.bin"))));
         }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.label);
        std::map<std::string, int> asked;
        // The counter is new for each call, so lookups made by one call do not add to those of the
        // next.
        NameSafety::SetResolveHookForTests([&](const std::string& look) { ++asked[look]; });
        call.run();
        // The hook refers to asked, which ends with this pass of the loop. Left in place, it would
        // write to a dead map at the next lookup.
        NameSafety::SetResolveHookForTests({});
        // With an empty map the loop below would check nothing and pass, so at least one lookup
        // must have reached the hook.
        EXPECT_FALSE(asked.empty());
        for (const auto& [look, times] : asked)
            EXPECT_EQ(times, 1) << look;
    }
}

} // namespace
