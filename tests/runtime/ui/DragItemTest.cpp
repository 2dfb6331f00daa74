/*
 * Checks how a DragItem is built from dropped MIME data, read entry by entry and turned back into
 * MIME data, plus a clipboard round trip. A DragItem is an ordered list of typed entries with a
 * current position: the availability queries and getters look at the current entry, NextItem moves
 * on and Rewind goes back to the start. The conversion tests instead compare the whole list
 * through expectEntries, which does not depend on that position.
 */
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Clipboard.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <gtest/gtest.h>

namespace {

using DragKind = rt::DragItem::Kind;

struct Expected {
    DragKind kind;
    std::string text;
};

// The size check comes first because the loop indexes both lists. A failed ASSERT leaves only this
// helper, not the calling test, and needs the void return type.
void expectEntries(const rt::DragItem& drag, const std::vector<Expected>& expected) {
    const auto& entries = drag.Entries();
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].kind, expected[i].kind);
        EXPECT_EQ(entries[i].text, expected[i].text);
    }
}

TEST(DragItem, ADropGivesItsItemsInOrderWithURLsBeforeTheirText) {
    struct Row {
        const char* name;
        const char* text;    // text/plain, or nullptr
        const char* uriList; // text/uri-list as the dropping program wrote it, or nullptr
        std::vector<Expected> entries;
    };
    // File entries become decoded local paths, so dir%20x turns into "dir x", while other URLs
    // keep the spelling they arrived with. Text is used only when the list yields no entry.
    const Row rows[] = {
        {"text alone, one item with its line breaks",
         "http://example.com/a\r\nhttp://example.com/b",
         nullptr,
         {{DragKind::Text, "http://example.com/a\r\nhttp://example.com/b"}}},
        {"files",
         nullptr,
         "file:///tmp/a.txt\r\nfile:///tmp/dir%20x/%E6%97%A5%E6%9C%AC.zip\r\n",
         {{DragKind::File, "/tmp/a.txt"}, {DragKind::File, "/tmp/dir x/日本.zip"}}},
        {"URLs",
         nullptr,
         "http://example.com/a?x=1&y=2\r\nftp://example.org/pub/file.zip\r\n",
         {{DragKind::URL, "http://example.com/a?x=1&y=2"},
          {DragKind::URL, "ftp://example.org/pub/file.zip"}}},
        {"files and URLs keep the list's order",
         nullptr,
         "https://example.com/1\r\nfile:///tmp/b\r\nhttps://example.com/2\r\n",
         {{DragKind::URL, "https://example.com/1"},
          {DragKind::File, "/tmp/b"},
          {DragKind::URL, "https://example.com/2"}}},
        {"the text beside a URL list repeats it and is dropped",
         "https://example.com/1",
         "https://example.com/1\r\n",
         {{DragKind::URL, "https://example.com/1"}}},
        {"a list of comments only leaves the text",
         "selected words",
         "# nothing here\r\n",
         {{DragKind::Text, "selected words"}}},
        {"nothing usable", nullptr, nullptr, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QMimeData mime;
        // A null pointer leaves the format out of the drop altogether, which differs from offering
        // it empty.
        if (row.text)
            mime.setText(QString::fromUtf8(row.text));
        // Sets the raw bytes instead of using setUrls, so that CRLF endings, comment lines and
        // escapes reach FromMimeData exactly as written in the table.
        if (row.uriList)
            mime.setData(QStringLiteral("text/uri-list"), QByteArray(row.uriList));
        expectEntries(rt::DragItem::FromMimeData(mime), row.entries);
    }
}

TEST(DragItem, ItemsAreReadOneAtATime) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    rt::DragItem drag;
    drag.AddText("line");
    drag.AddFile(rt::FolderItem(dir.path().toStdString()));
    drag.AddURL("http://example.com/");

    EXPECT_TRUE(drag.TextAvailable());
    EXPECT_EQ(drag.Text(), "line");
    // A getter of the wrong kind gives an invalid item; it does not skip ahead to the file that
    // comes next.
    EXPECT_FALSE(drag.File().IsValid());
    ASSERT_TRUE(drag.NextItem());
    EXPECT_TRUE(drag.FolderItemAvailable());
    EXPECT_FALSE(drag.TextAvailable());
    EXPECT_TRUE(drag.File().Directory());
    EXPECT_EQ(drag.File().AbsolutePath(), dir.path().toStdString() + "/");
    ASSERT_TRUE(drag.NextItem());
    EXPECT_TRUE(drag.URLAvailable());
    EXPECT_EQ(drag.URL(), "http://example.com/");
    // On the last entry NextItem returns false, and Rewind makes the first text current again.
    EXPECT_FALSE(drag.NextItem());
    drag.Rewind();
    EXPECT_TRUE(drag.TextAvailable());

    rt::DragItem empty;
    EXPECT_FALSE(empty.TextAvailable() || empty.FolderItemAvailable() || empty.URLAvailable());
    EXPECT_FALSE(empty.NextItem());
}

TEST(DragItem, ADragOutCarriesTextsAsTextAndFilesAndURLsAsAList) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString() + "/";
    rt::DragItem drag;
    drag.AddText("http://example.com/a");
    drag.AddURL("http://example.com/%E6%97%A5?q=1");
    drag.AddFile(rt::FolderItem(dir.path().toStdString()));
    drag.AddText("second");
    // ToMimeData returns a raw pointer that the caller owns; no QDrag takes it here, so the
    // unique_ptr frees it.
    std::unique_ptr<QMimeData> mime(drag.ToMimeData());
    // The two texts are joined by a line feed even though a URL and a file were added between
    // them. The URL list likewise keeps its own entries in the order added.
    EXPECT_EQ(mime->text(), QStringLiteral("http://example.com/a\nsecond"));
    ASSERT_EQ(mime->urls().size(), 2);
    // The escapes must survive as they are: encoding them again would turn %E6 into %25E6.
    EXPECT_EQ(mime->urls()[0].toEncoded(), QByteArray("http://example.com/%E6%97%A5?q=1"));
    EXPECT_EQ(mime->urls()[1].toLocalFile().toStdString(), folder);

    // Dropped back, the list wins over the text.
    expectEntries(rt::DragItem::FromMimeData(*mime),
                  {{DragKind::URL, "http://example.com/%E6%97%A5?q=1"}, {DragKind::File, folder}});
}

TEST(Clipboard, TextGoesThroughWithItsLineBreaksUntouched) {
    rt::Clipboard c;
    // Mixes CR, CRLF and LF, so normalising line breaks on either the way in or the way out would
    // make the comparison fail.
    const std::string text = "http://a/1\rhttp://a/2\r\nhttp://a/3\n日本語";
    c.SetText(text);
    c.Close();
    // Reading through a second object shows that the text outlives the closed first one.
    rt::Clipboard again;
    EXPECT_TRUE(again.TextAvailable());
    EXPECT_EQ(again.Text(), text);
}

} // namespace
