// The custom header sets: the file "CustomHeader" as the editor writes it and
// the readers read it, and what the active set puts into a real request.
#include "forms/HeaderSet.h"
#include "common/CustomHeader.h"
#include "forms/HeaderSetFile.h"
#include "net/CookieSocket.h"
#include "runtime/FolderItem.h"
#include "runtime/TextInputStream.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Reads the file with Qt directly, so the checks on its bytes do not depend on the reader under
// test. A file that cannot be opened gives a text of its own, since an empty string is a valid
// result for an empty file.
std::string readBytes(const rt::FolderItem& f) {
    QFile file(QString::fromStdString(f.AbsolutePath()));
    if (!file.open(QIODevice::ReadOnly))
        return "(unreadable)";
    const QByteArray b = file.readAll();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Each test has a temporary folder of its own, so no header set passes from one test to the next.
class HeaderSetFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The "settings" folder inside the temporary one is not made here; the code under test has to
    // create it. With locked set, the same path is given but marked as not to be written.
    SettingsFolder::Resolution folder(bool locked = false) const {
        return {rt::FolderItem(dir.path().toStdString() + "/settings"), locked, false};
    }
    rt::FolderItem file() const { return folder().Folder.Child("CustomHeader"); }

    QTemporaryDir dir;
};

TEST_F(HeaderSetFileTest, MissingFileReadsAsTheBuiltInRecordByteForByte) {
    // The old entry shows that reading replaces the list instead of adding to it.
    Strings sets{"stale"};
    ASSERT_TRUE(myglobal::MG_CustomHeaderRead(sets, folder()));
    // A record is a name followed by eight pairs of switch and text, separated by \x01. The last
    // pair is the free text, empty here. The literals break before a digit or a letter from A to
    // F, which the hex escape would otherwise swallow.
    const std::string builtIn = "デフォルト\x01"
                                "1\x01User-Agent: [ User Setting ]\x01"
                                "1\x01Referer: [ User Setting ]\x01"
                                "1\x01"
                                "Accept: */*\x01"
                                "1\x01"
                                "Accept-Language: ja,en-us\x01"
                                "0\x01"
                                "Accept-Encoding: gzip,deflate\x01"
                                "0\x01"
                                "Accept-Charset: ISO-8859-1,utf-8\x01"
                                "0\x01Pragma: no-cache\x01"
                                "0\x01";
    // Guards the literal itself: an escape that swallowed a character would change the length.
    ASSERT_EQ(builtIn.size(), 205u);
    EXPECT_EQ(sets, Strings{builtIn});
    // The file is made, empty; the first save writes the built-in set as line 1.
    EXPECT_EQ(readBytes(file()), "");
    ASSERT_TRUE(forms::HeaderSetFile::Save(sets, folder()));
    EXPECT_EQ(readBytes(file()), builtIn + "\n");
}

TEST_F(HeaderSetFileTest, SetsRoundTripWithTheirFreeTextAndEmptyNames) {
    forms::HeaderSet two;
    two.name = "二行";
    two.on[7] = true;
    // Slot 7 is the one slot that may hold several header lines, so its line break has to survive
    // the file.
    two.text[7] = "X-One: 1\rX-Two: 2";
    forms::HeaderSet unnamed;
    unnamed.on[0] = true;
    Strings sets{"user set on line 1", two.ToRecord(), unnamed.ToRecord(), two.ToRecord()};
    int moved = 0;
    ASSERT_TRUE(forms::HeaderSetFile::Save(sets, folder(), &moved));
    // The first record always becomes the built-in set; the user's set that
    // was there moves to a new last record.
    EXPECT_EQ(sets[0], std::string(myglobal::kCustomHeaderDefault));
    ASSERT_EQ(sets.size(), 5u);
    EXPECT_EQ(sets[4], "user set on line 1");
    EXPECT_EQ(moved, 4);

    // Five records give five line ends. The set with two header lines is stored twice, and in each
    // the break inside slot 7 is written as \x02, so it cannot be taken for the end of a record.
    const std::string bytes = readBytes(file());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 5);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\x02'), 2);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);

    Strings read;
    ASSERT_TRUE(myglobal::MG_CustomHeaderRead(read, folder()));
    EXPECT_EQ(read, sets);
    const forms::HeaderSet back = forms::HeaderSet::FromRecord(read[1]);
    // The \x02 comes back as "\r\n", so a break put in as "\r" returns in the form a request
    // needs.
    EXPECT_EQ(back.text[7], "X-One: 1\r\nX-Two: 2");
    EXPECT_EQ(back.name, "二行");
    EXPECT_EQ(forms::HeaderSet::FromRecord(read[2]).name, "");
    EXPECT_TRUE(forms::HeaderSet::FromRecord(read[2]).on[0]);
}

// The result has to be false and no file may appear, so a caller can tell the user that nothing
// was stored.
TEST_F(HeaderSetFileTest, ALockedFolderIsAFailedSave) {
    Strings sets{"", "a\x01"
                     "1"};
    EXPECT_FALSE(forms::HeaderSetFile::Save(sets, folder(true)));
    EXPECT_FALSE(file().Exists());
}

// Only a set of the user's own is moved: the built-in set, an empty first
// line (read as the built-in set) and a second save move nothing.
TEST_F(HeaderSetFileTest, OnlyAUsersFirstSetMovesAndOnlyOnce) {
    const std::string builtIn(myglobal::kCustomHeaderDefault);
    // The last column is the index at which the user's set ends up, or -1 if none moved. Two
    // records before the save give index 2, the first free place at the end.
    static const struct {
        const char* name;
        Strings before;
        int moved;
    } cases[] = {
        {"BuiltIn", {builtIn, "b\x01"}, -1},
        {"EmptyFirst", {"", "b\x01"}, -1},
        {"UsersSet", {"mine\x01", "b\x01"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Strings sets = c.before;
        // Starts at 0 so that the -1 expected for the first two rows must have been written by
        // Save.
        int moved = 0;
        ASSERT_TRUE(forms::HeaderSetFile::Save(sets, folder(), &moved));
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(sets.size(), c.before.size() + (c.moved >= 0 ? 1 : 0));
        // The first record is now the built-in set, so this save finds nothing of the user's in
        // its place.
        ASSERT_TRUE(forms::HeaderSetFile::Save(sets, folder(), &moved));
        EXPECT_EQ(moved, -1) << "a second save moves nothing";
    }
    // A save that fails leaves the list as it was, the user's set included.
    Strings sets{"mine\x01"};
    int moved = 0;
    EXPECT_FALSE(forms::HeaderSetFile::Save(sets, folder(true), &moved));
    EXPECT_EQ(sets, Strings{"mine\x01"});
    EXPECT_EQ(moved, -1);
}

// Every slot but the last holds a single header line, so its line breaks are removed, not
// converted.
TEST(HeaderSetRecord, SeparatorsAndLineBreaksNeverShiftOrSplitTheRecord) {
    forms::HeaderSet s;
    s.name = "a\x01"
             "b\rc";
    s.on[2] = true;
    s.text[2] = "Accept: */*\r\nX-Evil: 1";
    s.text[3] = "Accept-Language: ja\x02x";
    s.text[7] = "\r\nX-A: 1\n\n\x01X-B: 2\r";
    const std::string r = s.ToRecord();
    // A name and eight pairs are 17 fields, hence 16 separators. One more would push each later
    // switch and text out of its slot.
    EXPECT_EQ(std::count(r.begin(), r.end(), '\x01'), 16);
    const forms::HeaderSet back = forms::HeaderSet::FromRecord(r);
    EXPECT_EQ(back.name, "abc");
    EXPECT_EQ(back.text[2], "Accept: */*X-Evil: 1");
    EXPECT_EQ(back.text[3], "Accept-Language: jax");
    // In the free text \x01 is removed, and the empty lines at the start, in the middle and at the
    // end are dropped. What is left is two lines joined by a single "\r\n".
    EXPECT_EQ(back.text[7], "X-A: 1\r\nX-B: 2");
    // A short record: the missing switches are off, the missing texts empty.
    const forms::HeaderSet shortSet = forms::HeaderSet::FromRecord("n\x01"
                                                                   "1");
    EXPECT_TRUE(shortSet.on[0]);
    EXPECT_FALSE(shortSet.on[1]);
    EXPECT_EQ(shortSet.text[2], "");
}

// --- the active set in a request --------------------------------------------------

class HeaderSetRequestTest : public HeaderSetFileTest {
protected:
    // The server is shared by the tests of this class, which is why SetUp clears it and
    // requestWith counts the requests already there.
    static void SetUpTestSuite() { server_ = new bm::test::ScriptedServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // This override replaces the base one, so the check of the temporary folder has to be
        // called by hand.
        HeaderSetFileTest::SetUp();
        ASSERT_NE(server_->port(), 0);
        server_->clear();
        bm::test::ServerCase page;
        page.name = "page";
        page.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
        server_->setDefaultCase(page);
        pref_->URLEncodeCheck = 0;
    }

    // The header lines of one request made with the set at `select`.
    Strings requestWith(int select) {
        // The index counts the records of the file from 0, where the built-in set stands.
        pref_->CustomHeaderSelect = select;
        pref_->CustomHeaderCheck = 1;
        // Reads the chosen set from the file into pref, from which the loop below hands it to the
        // socket slot by slot.
        EXPECT_TRUE(myglobal::MG_CustomHeaderSet(folder()));
        CookieSocket sock;
        sock.UserAgent = "Brackenmoore/1";
        sock.CustomHeaderCheck = true;
        for (std::size_t k = 0; k < 8; ++k) {
            sock.CustomHeader[k] = pref_->CustomHeader[k];
            sock.CustomHeaderUse[k] = pref_->CustomHeaderUse[k] == 1;
        }
        const std::size_t before = server_->requests().size();
        sock.MP_DownloadStart("http://127.0.0.1:" + std::to_string(server_->port()) + "/p", "", 0,
                              "http://ref.example/");
        // The request arrives through the event loop, so the test waits until the count has grown;
        // the entry at the old count is then this request.
        EXPECT_TRUE(bm::test::spinUntil([&] { return server_->requests().size() > before; }));
        const std::string request = server_->requests().at(before);
        Strings lines;
        // Skips the request line. The loop then takes one line at a time and ends at the empty
        // line that closes the header.
        std::size_t start = request.find("\r\n") + 2;
        while (true) {
            const std::size_t end = request.find("\r\n", start);
            if (end == std::string::npos || end == start)
                break;
            lines.push_back(request.substr(start, end - start));
            start = end + 2;
        }
        // The order of the lines is not under test, so both sides are sorted before they are
        // compared.
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    std::string host() const { return "Host: 127.0.0.1:" + std::to_string(server_->port()); }

    static bm::test::ScriptedServer* server_;
    bm::test::ScopedPref pref_;
};

bm::test::ScriptedServer* HeaderSetRequestTest::server_ = nullptr;

// No file has been written, so index 0 is the built-in set. Its four switched-on slots are sent,
// with the two "[ User Setting ]" places filled by the socket's user agent and the referrer of the
// call. Host and Connection are not in the set and come from the socket.
TEST_F(HeaderSetRequestTest, TheBuiltInSetCarriesExactlyItsHeaders) {
    Strings expected{"Accept-Language: ja,en-us",
                     "Accept: */*",
                     "Connection: close",
                     host(),
                     "Referer: http://ref.example/",
                     "User-Agent: Brackenmoore/1"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(requestWith(0), expected);
}

TEST_F(HeaderSetRequestTest, ALineBreakInASlotAddsNoHeaderLine) {
    forms::HeaderSet s;
    s.name = "injected";
    // Slots 1, 2 and 7 are on. Slot 1 has no text, yet the Referer line is still expected, with
    // the address given to the call.
    s.on = {false, true, true, false, false, false, false, true};
    s.text[2] = "Accept: text/html\rX-Evil: 1";
    s.text[7] = "X-Free: 1\rX-Free: 2";
    // The empty first record is saved as the built-in set, so the set made here stands at index 1.
    Strings sets{"", s.ToRecord()};
    ASSERT_TRUE(forms::HeaderSetFile::Save(sets, folder()));
    // The break in slot 2 is removed and its two parts form one Accept line, whereas slot 7 gives
    // two lines of its own.
    Strings expected{"Accept: text/htmlX-Evil: 1",   "Connection: close", host(),
                     "Referer: http://ref.example/", "X-Free: 1",         "X-Free: 2"};
    std::sort(expected.begin(), expected.end());
    // Slot 0 off: no User-Agent line whatever the user agent holds.
    EXPECT_EQ(requestWith(1), expected);
}

} // namespace
