/*
 * Looks pictures up by file name and checks that the listed ones load, both as pixmap and as icon,
 * at the pixel size given for them. An unknown name must give a null picture instead of failing.
 * Dress is then tried on two buttons, where the caption decides whether the picture becomes the
 * backdrop or the icon.
 */
#include "runtime/ui/ProjectPictures.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using rt::ProjectPictures;

// Every picture the windows name is built into the program, at the size its
// buttons show it.
TEST(ProjectPictures, EveryNamedPictureIsBuiltIn) {
    // The side is checked as width and as height, so 32 demands 32 x 32. A picture that is not
    // listed here is not checked.
    const struct {
        const char* name;
        int side;
    } rows[] = {
        {"MainExtractor.pct", 32},
        {"MainReload.pct", 32},
        {"MainFix.pct", 32},
        {"MainDelete.pct", 32},
        {"MainLook.pct", 32},
        {"MainFile.pct", 32},
        {"MainToroku.pct", 32},
        {"Mainpref.pct", 32},
        {"MainQS.pct", 32},
        {"MainQE.pct", 32},
        {"clock.pct", 16},
        {"clockb.pct", 16},
        {"file1.pict", 16},
        {"Info.pct", 16},
        {"Spref.pct", 16},
        {"Epref.pct", 16},
        {"SF.pct", 16},
        {"IE.pct", 16},
        {"CM.pct", 16},
        {"MZ.pct", 16},
        {"OW.pct", 16},
        {"IC.pct", 16},
        {"OP.pct", 16},
        {"NN.pct", 16},
        {"FF.pct", 16},
        {"Drop1.pct", 40},
        {"Drop1over.pct", 40},
        {"Drop2.pct", 40},
        {"Drop2over.pct", 40},
        {"Drop3.pct", 40},
        {"Drop3over.pct", 40},
    };
    for (const auto& row : rows) {
        const QPixmap p = ProjectPictures::Get(row.name);
        // Stops at the first missing picture, since a null pixmap measures 0 x 0 and its size
        // checks would say nothing more.
        ASSERT_FALSE(p.isNull()) << row.name;
        EXPECT_EQ(p.width(), row.side) << row.name;
        EXPECT_EQ(p.height(), row.side) << row.name;
        EXPECT_FALSE(ProjectPictures::Icon(row.name).isNull()) << row.name;
    }
    for (const char* face : {"back.pct", "back2.pct"})
        EXPECT_EQ(ProjectPictures::Get(face).height(), 22) << face;
}

TEST(ProjectPictures, AnUnknownNameGivesNoPicture) {
    EXPECT_TRUE(ProjectPictures::Get("nothing.pct").isNull());
    EXPECT_TRUE(ProjectPictures::Icon("nothing.pct").isNull());
    // The ending is cut whatever its length, and a name without one comes back whole.
    EXPECT_EQ(ProjectPictures::Stem("file1.pict"), "file1");
    EXPECT_EQ(ProjectPictures::Stem("clock"), "clock");
}

// A captioned button wears its picture behind the caption; a button without
// a caption shows it as its icon.
TEST(ProjectPictures, DressPutsTheFaceBehindACaptionAndTheIconOnABareButton) {
    rt::Window w(200, 100);
    rt::BevelButton captioned(w, 10, 10, 40, 22, "追加");
    rt::BevelButton bare(w, 60, 10, 22, 22);
    ProjectPictures::Dress(captioned, "back.pct");
    ProjectPictures::Dress(bare, "clock.pct");
    EXPECT_FALSE(captioned.Backdrop().isNull());
    EXPECT_TRUE(captioned.Icon().isNull()) << "the caption keeps the whole button";
    EXPECT_TRUE(bare.Backdrop().isNull());
    EXPECT_FALSE(bare.Icon().isNull());
    // Dressing a second time must leave an icon in place; the check does not tell which of the two
    // it is.
    ProjectPictures::Dress(bare, "clockb.pct");
    EXPECT_FALSE(bare.Icon().isNull());
}

} // namespace
