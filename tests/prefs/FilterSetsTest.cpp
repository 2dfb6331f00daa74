/*
 * Pins the bytes of a filter set record and what becomes of stored set indexes when a set is
 * deleted. Build closes each of ten fields with chr 2, and Field takes one back out by a number
 * that starts at 1. IndexAfterDelete is the arithmetic for one index, and RenumberAfterDelete is
 * held to the same results across the settings. Save then puts finished records on disk, one a
 * line.
 */
#include "prefs/FilterSets.h"
#include "settings/prefa.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using prefs::FilterSetFields;
using prefs::FilterSets;

TEST(FilterSetsTest, TheImageExampleIsTenFieldsEachFollowedByChr2) {
    FilterSetFields f;
    f.name = "画像";
    f.mode = 0;
    f.extensions = FilterSets::Presets()[2].extensions;
    EXPECT_EQ(FilterSets::Build(f), "画像\x02"
                                    "0\x02"
                                    "jpg,jpeg,gif,png,pic,pict,bmp,tif,tiff\x02"
                                    "0\x02"
                                    "\x02"
                                    "0\x02"
                                    "\x02"
                                    "0\x02"
                                    "0\x02"
                                    "0\x02");
}

TEST(FilterSetsTest, EveryControlReachesItsFieldAndTypedTextsLoseWhatWouldSplitTheRecord) {
    FilterSetFields f;
    // The literal is split because a hex escape takes in all hex digits after it: "\x02d" would be
    // the one character 0x2d, a hyphen.
    f.name = "a\rb\nc\x02"
             "d ";
    f.mode = 2;
    f.extensions = "mp3,\r\nwav";
    f.extractOn = true;
    f.extract = "x;y,z";
    f.excludeOn = false;
    f.exclude = "\x02q";
    f.extractRegex = true;
    f.excludeRegex = true;
    f.combine = 1;
    const std::string record = FilterSets::Build(f);
    const char* const expected[] = {"abcd ", "2", "mp3,wav", "1", "x;y,z", "0", "q", "1", "1", "1"};
    for (int k = 1; k <= FilterSets::kFieldCount; ++k)
        EXPECT_EQ(FilterSets::Field(record, k), expected[k - 1]) << "field " << k;
    // Ten separators for ten fields: the chr 2 typed into the name and into the exclude text were
    // dropped, or the later fields would have shifted.
    EXPECT_EQ(std::count(record.begin(), record.end(), '\x02'), 10);
    EXPECT_EQ(FilterSets::Field(record, 11), "");
    f.combine = -1; // no row chosen
    EXPECT_EQ(FilterSets::Field(FilterSets::Build(f), 10), "-1");
}

TEST(FilterSetsTest, ADeletedSetsIndexBecomesNoneAndLaterOnesMoveUp) {
    struct Row {
        const char* name;
        int stored, deleted, after;
    } const rows[] = {
        {"BeforeTheDeletedStays", 0, 1, 0}, {"TheDeletedBecomesNone", 1, 1, -1},
        {"AfterMovesUp", 2, 1, 1},          {"NoneStaysNone", -1, 0, -1},
        {"FarPastTheEndMovesUp", 7, 0, 6},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FilterSets::IndexAfterDelete(r.stored, r.deleted), r.after) << r.name;

    prefa pref;
    // Element 1 of the pair is the set index, element 0 is not: with set 1 deleted, {1, 2} becomes
    // {1, 1} and the leading 1 stays.
    pref.FilterLink = {1, 2};
    pref.FilterPickUp = {1, 0};
    pref.ClipboardFilterIndex = 1;
    pref.QBLKFilterIndex = 3;
    FilterSets::RenumberAfterDelete(pref, 1);
    EXPECT_EQ(pref.FilterLink, (std::array<std::int32_t, 2>{1, 1}));
    EXPECT_EQ(pref.FilterPickUp, (std::array<std::int32_t, 2>{1, 0}));
    EXPECT_EQ(pref.ClipboardFilterIndex, -1);
    EXPECT_EQ(pref.QBLKFilterIndex, 2) << "the chat link's choice, shown nowhere here, follows too";
}

TEST(FilterSetsTest, SavingWritesOneRecordALineOwnerOnlyAndAnEmptyListAsZeroBytes) {
    QTemporaryDir tmp;
    const rt::FolderItem folder(tmp.path().toStdString());
    const std::string file = folder.Child("FilterPref").Path().string();
    // The second record ends in a space, so a Save that trimmed its records would fail here.
    ASSERT_TRUE(FilterSets::Save(folder, {"a\x02", "b\x02 "}));
    EXPECT_EQ(bm::test::readFileBytes(file), "a\x02\nb\x02 \n");
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(FilterSets::Save(folder, {}));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(bm::test::readFileBytes(file), "");
}

} // namespace
