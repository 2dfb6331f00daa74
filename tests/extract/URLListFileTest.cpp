// "URLlist.txt": what a list and its link dictionary become on disk and come
// back as, and the list confirmation.
#include "extract/URLListFile.h"
#include "extract/LinkStore.h"
#include "runtime/CredentialStore.h"
#include "runtime/FolderItem.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Rows = std::vector<std::string>;
// Sits between a row and its origin page, and inside a dictionary value between the page and its
// cookie text. Expected strings are built with it, so they follow the constant if it changes.
const std::string SEP(URLALL::kOriginSeparator);

// Reads in binary so line ends reach the comparison exactly as stored. A file that cannot be
// opened yields "", the same as an empty one, which is why callers assert that the save succeeded
// first.
std::string readAll(const rt::FolderItem& file) {
    std::ifstream in(file.Path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(URLListFile, RoundTripTable) {
    // One list as it goes in, the exact bytes it must become, and the dictionary a read must
    // rebuild. The dictionary in and the one back differ on purpose: cookie text is lost, and a
    // row without an origin gains a key with an empty value.
    struct Row {
        const char* name;
        Rows rows;
        std::vector<std::pair<std::string, std::string>> dict;
        std::string file;
        // What the dictionary holds for each row after the read.
        std::vector<std::pair<std::string, std::string>> back;
    };
    const Row table[] = {
        {"bare row", {"http://a/1"}, {}, "http://a/1\n", {{"http://a/1", ""}}},
        {"row with a value, its cookie text not written",
         {"http://a/2"},
         {{"http://a/2", "http://a/page" + SEP + "sid=secret; "}},
         "http://a/2" + SEP + "http://a/page\n",
         {{"http://a/2", "http://a/page"}}},
        {"duplicates",
         {"http://a/3", "http://a/3", "http://a/3"},
         {{"http://a/3", "http://a/p"}},
         "http://a/3" + SEP + "http://a/p\nhttp://a/3" + SEP + "http://a/p\nhttp://a/3" + SEP +
             "http://a/p\n",
         {{"http://a/3", "http://a/p"}}},
        {"empty line",
         {"http://a/4", "", "http://a/5"},
         {},
         "http://a/4\n\nhttp://a/5\n",
         {{"", ""}, {"http://a/4", ""}, {"http://a/5", ""}}},
        {"empty list", {}, {}, "", {}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const rt::FolderItem file = rt::FolderItem(dir.path().toStdString()).Child("URLlist.txt");
    rt::CredentialStore store(rt::FolderItem(dir.path().toStdString()),
                              rt::CredentialStore::Backend::FileOnly);
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        rt::URLDictionary dict;
        for (const auto& [k, v] : row.dict)
            dict[k] = v;
        // Every row saves over the same path, so each pass also shows that nothing of the
        // previous, possibly longer, list is left in the file.
        ASSERT_TRUE(URLListFile::Save(file, row.rows, dict, store));
        EXPECT_EQ(readAll(file), row.file);
        struct stat st {};
        ASSERT_EQ(::stat(file.Path().c_str(), &st), 0);
        // The mask drops the file type bits from st_mode. What remains must be read and write for
        // the owner and nothing for group or others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        rt::URLDictionary back;
        // The returned rows keep order, duplicates and empty lines, while the dictionary folds
        // equal rows into one key. "duplicates" gives three rows back but a single entry.
        EXPECT_EQ(URLListFile::Parse(readAll(file), back), row.rows);
        for (const auto& [k, v] : row.back) {
            EXPECT_TRUE(back.HasKey(k)) << k;
            EXPECT_EQ(back.Value(k), v) << k;
        }
        // The count catches keys the loop above does not name. "empty line" must give three
        // entries, because the empty row becomes a key too.
        if (!row.rows.empty()) {
            EXPECT_EQ(back.Count(), static_cast<std::int64_t>(row.back.size()));
        }
    }
}

// A password written in a listed URL, or in the page it was found on, is
// not written into the list file: the credential store keeps it, and the
// list reads back whole.
TEST(URLListFile, PasswordsOfURLsStayOutOfTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const rt::FolderItem file = rt::FolderItem(dir.path().toStdString()).Child("URLlist.txt");
    rt::CredentialStore store(rt::FolderItem(dir.path().toStdString()),
                              rt::CredentialStore::Backend::FileOnly);
    // Three kinds of row: a user with a password, no user at all, and a user without a password.
    // The last has the same user and host as the origin page below, so a password handed to the
    // wrong URL would show up in it.
    const Rows rows = {"ftp://me:row-pw@h/a.zip", "http://h/b.zip", "http://me@h/c.zip"};
    rt::URLDictionary dict;
    dict["ftp://me:row-pw@h/a.zip"] = "http://me:page-pw@h/index.html" + SEP + "c=1";
    ASSERT_TRUE(URLListFile::Save(file, rows, dict, store));
    const std::string bytes = readAll(file);
    // Only the password is cut: the user name stays in both the row and its origin, and the cookie
    // text "c=1" is dropped as in any other save.
    EXPECT_EQ(bytes, "ftp://me@h/a.zip" + SEP +
                         "http://me@h/index.html\nhttp://h/b.zip\nhttp://me@h/c.zip\n");
    EXPECT_TRUE(store.Read(URLListFile::kFileName).has_value());

    rt::URLDictionary back;
    EXPECT_EQ(URLListFile::Parse(bytes, back, URLListFile::StoredPasswords(store)), rows);
    EXPECT_EQ(back.Value("ftp://me:row-pw@h/a.zip"), "http://me:page-pw@h/index.html");

    // A list without passwords leaves nothing in the store.
    ASSERT_TRUE(URLListFile::Save(file, {"http://h/b.zip"}, back, store));
    // The dictionary passed to this save still holds the ftp entry and its passwords. Only listed
    // rows count, so the entry stored by the first save must be gone.
    EXPECT_FALSE(store.Read(URLListFile::kFileName).has_value());
}

// CR, LF and CRLF each end a line. A final line end adds no empty row, and a last line without one
// is still read.
TEST(URLListFile, ReadsEveryLineEnd) {
    for (const char* bytes : {"a\rb\r", "a\nb\n", "a\r\nb\r\n", "a\r\nb"}) {
        rt::URLDictionary dict;
        EXPECT_EQ(URLListFile::Parse(bytes, dict), (Rows{"a", "b"})) << bytes;
    }
    rt::URLDictionary dict;
    // The bytes after "a" are LF, then CRLF: two line ends with one empty row between them.
    // Counting the CR and its LF separately would give two empty rows.
    EXPECT_EQ(URLListFile::Parse("a\n\r\nb\n", dict), (Rows{"a", "", "b"}));
}

TEST(URLListFile, ALaterLineReplacesTheValue) {
    rt::URLDictionary dict;
    dict["http://kept/"] = "v";
    URLListFile::Parse("http://x/" + SEP + "one\nhttp://x/" + SEP + "two\n", dict);
    EXPECT_EQ(dict.Value("http://x/"), "two");
    EXPECT_EQ(dict.Value("http://kept/"), "v") << "the reader adds to the dictionary";
}

TEST(URLListFile, ConfirmKeepsOnlyListedKeys) {
    rt::URLDictionary dict;
    for (const char* k : {"http://h/1", "http://h/2", "http://h/3", "http://h/4", "http://h/5"})
        dict[k] = std::string("origin of ") + k;
    // The list names one known key twice and one unknown key. Repeats do no harm, and an unlisted
    // URL must not be added as a new entry, so exactly one of the five is left.
    URLListFile::Confirm({"http://h/2", "http://h/none", "http://h/2"}, dict);
    ASSERT_EQ(dict.Count(), 1);
    EXPECT_EQ(dict.Key(0), "http://h/2");
    EXPECT_EQ(dict.Value("http://h/2"), "origin of http://h/2");

    // An empty list confirms nothing, so it empties the dictionary rather than leaving it
    // untouched.
    URLListFile::Confirm({}, dict);
    EXPECT_EQ(dict.Count(), 0);
}

TEST(URLListFile, ConfirmComparesPathsByteForByte) {
    rt::URLDictionary dict;
    dict["http://h/A.jpg"] = "1";
    dict["http://h/a.jpg"] = "2";
    URLListFile::Confirm({"HTTP://H/a.jpg"}, dict);
    ASSERT_EQ(dict.Count(), 1);
    EXPECT_EQ(dict.Value("http://h/a.jpg"), "2");
}

} // namespace
