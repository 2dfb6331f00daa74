/*
 * Checks the text form of a saved queue, mostly by encoding content, decoding it and comparing.
 * The file has one line per value, then reserved lines, the current item and one line per waiting
 * row; within an item line the bytes 0 and 1 together separate the fields. The password is cut out
 * of field 9 on writing, and PasswordOf and WithPassword read it from such a value and put it
 * back.
 */
#include "single/SavedQueueFile.h"

#include <gtest/gtest.h>

namespace {

// Field 0 holds the URL and field 3 the id; the others stay empty.
SavedQueueFile::Item item(const std::string& url, const std::string& id) {
    SavedQueueFile::Item i;
    i[0] = url;
    i[3] = id;
    return i;
}

TEST(SavedQueueFile, RoundTripKeepsBoundsBoxesAndItems) {
    SavedQueueFile::Content c;
    c.top = 40;
    c.left = -5;
    c.width = 555;
    c.height = 339;
    c.split = 1;
    c.curl = 0;
    c.current = item("http://h/1", "1");
    c.current[20] = "name.bin";
    c.rows = {item("http://h/2", "2"), item("https://h/3", "3")};
    const std::string text = SavedQueueFile::Encode(c);
    const SavedQueueFile::Content back = SavedQueueFile::Decode(text);
    EXPECT_EQ(back.top, 40);
    EXPECT_EQ(back.left, -5);
    EXPECT_EQ(back.width, 555);
    EXPECT_EQ(back.height, 339);
    EXPECT_EQ(back.split, 1);
    EXPECT_EQ(back.curl, 0);
    EXPECT_EQ(back.current, c.current);
    EXPECT_EQ(back.rows, c.rows);
}

TEST(SavedQueueFile, ItemLinesHoldTwentyFourSeparators) {
    const std::string line = SavedQueueFile::EncodeItem(SavedQueueFile::Item{});
    EXPECT_EQ(line, [] {
        std::string s;
        // The length 2 in the loop is required: without it the string would end at the leading NUL
        // and be empty.
        for (int i = 0; i < 24; ++i)
            s += std::string("\0\1", 2);
        return s;
    }());
    SavedQueueFile::Content c;
    c.rows = {item("http://h/2", "2")};
    const std::string text = SavedQueueFile::Encode(c);
    // Six values, twenty reserved lines, the current item, one row.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6 + 20 + 1 + 1);
}

TEST(SavedQueueFile, NoPasswordIsWrittenInClear) {
    SavedQueueFile::Item i = item("http://h/1", "1");
    // The 1 is added separately because "\21" would be read as one octal escape.
    i[9] = std::string("user\2secret\2") + "1";
    const std::string line = SavedQueueFile::EncodeItem(i);
    EXPECT_EQ(line.find("secret"), std::string::npos);
    EXPECT_EQ(SavedQueueFile::DecodeItem(line)[9], "user\2\2"
                                                   "1");
}

TEST(SavedQueueFile, AShortFileReadsAsEmptyLines) {
    // A CR LF pair and a lone CR each end a line; the values after them are missing and read as 0
    // or empty.
    const SavedQueueFile::Content c = SavedQueueFile::Decode("10\r\n20\r");
    EXPECT_EQ(c.top, 10);
    EXPECT_EQ(c.left, 20);
    EXPECT_EQ(c.width, 0);
    EXPECT_EQ(c.split, 0);
    EXPECT_EQ(c.curl, 0);
    EXPECT_TRUE(c.current[0].empty());
    EXPECT_TRUE(c.rows.empty());
    // A check box line other than 0 and 1 leaves the box alone.
    EXPECT_EQ(SavedQueueFile::Decode("0\n0\n0\n0\n2\nx\n").split, -1);
}

} // namespace

namespace {

TEST(SavedQueueFile, LineBreaksAndNulInValuesSurvive) {
    SavedQueueFile::Content c;
    c.current = item("http://h/1", "1");
    // 11 counts the embedded NUL and the c after it, which a plain literal would lose.
    c.current[23] = std::string("a=1\r\nb=2\n\0c", 11);
    c.current[15] = "k=v\2\r";
    c.rows = {item("http://h/2", "2")};
    const SavedQueueFile::Content back = SavedQueueFile::Decode(SavedQueueFile::Encode(c));
    EXPECT_EQ(back.current, c.current);
    EXPECT_EQ(back.rows, c.rows);
}

TEST(SavedQueueFile, PasswordPartOfTheAuthorisationField) {
    const std::string v = std::string("id\2pw\2") + "1";
    EXPECT_EQ(SavedQueueFile::PasswordOf(v), "pw");
    EXPECT_EQ(SavedQueueFile::WithPassword(std::string("id\2\2") + "1", "pw"), v);
    EXPECT_EQ(SavedQueueFile::PasswordOf("no separators"), "");
    EXPECT_EQ(SavedQueueFile::CredentialKey("SDLlist_3", "12"), "SDLlist_3#12");
}

} // namespace
