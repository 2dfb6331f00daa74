#include "runtime/DesktopPolicy.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using rt::DesktopPolicy;
using rt::FolderItem;

struct UrlRow {
    const char* label;
    std::string url;
    bool openable;
};

TEST(DesktopPolicy, OnlyWebPagesAreOpenedAsURLs) {
    const UrlRow rows[] = {
        {"http", "http://example.com/", true},
        {"https with port, query and fragment", "https://example.com:8443/a?b=1#c", true},
        {"ftp", "ftp://ftp.example.org/pub/file.lzh", true},
        {"scheme in capitals", "HTTP://EXAMPLE.COM/", true},
        {"user and password", "http://user:pass@example.com/", true},
        {"Japanese host and path", "http://例え.jp/日本語/", true},
        {"space inside the path", "http://example.com/my file.zip", true},
        {"IPv6 host", "http://[::1]:8080/", true},
        {"encoded newline stays encoded", "http://example.com/a%0Ab", true},
        {"javascript", "javascript:alert(1)", false},
        {"data", "data:text/html,<script>alert(1)</script>", false},
        {"file", "file:///etc/passwd", false},
        {"custom scheme", "myapp://open?x=1", false},
        {"mailto", "mailto:someone@example.com", false},
        {"ftps", "ftps://example.com/", false},
        {"no host", "http:///path", false},
        {"no slashes", "http:example.com", false},
        {"backslashes", "http:\\\\example.com\\", false},
        {"relative", "example.com/page", false},
        {"empty", "", false},
        {"newline", "http://example.com/\nrm", false},
        {"carriage return", "http://example.com/\r", false},
        {"tab", "http://exam\tple.com/", false},
        {"NUL", std::string("http://example.com/\0x", 21), false},
        {"DEL", "http://example.com/\x7f", false},
        {"C1 control", "http://example.com/\xc2\x85", false},
        {"invalid UTF-8", "http://example.com/\xff", false},
        {"leading space", " http://example.com/", false},
        {"trailing space", "http://example.com/ ", false},
        {"space in the host", "http://exa mple.com/", false},
    };
    for (const UrlRow& row : rows)
        EXPECT_EQ(DesktopPolicy::IsOpenableWebURL(row.url), row.openable) << row.label;
}

// A mail link opens the desktop's mail program with an address filled in;
// nothing else passes as one.
TEST(DesktopPolicy, MailLinksNeedAnAddress) {
    const UrlRow rows[] = {
        {"plain address", "mailto:someone@example.com", true},
        {"scheme in capitals", "MAILTO:someone@example.com", true},
        {"with a subject", "mailto:someone@example.com?subject=hello", true},
        {"Japanese name part", "mailto:名前@example.jp", true},
        {"no address", "mailto:", false},
        {"no at sign", "mailto:someone", false},
        {"a web page", "http://example.com/", false},
        {"newline", "mailto:a@example.com\nx", false},
        {"leading space", " mailto:a@example.com", false},
        {"not UTF-8", "mailto:a@example.com\xff", false},
    };
    for (const UrlRow& row : rows)
        EXPECT_EQ(DesktopPolicy::IsOpenableMailURL(row.url), row.openable) << row.label;
}

TEST(DesktopPolicy, FileURLsOpenOnlyExistingLocalFolders) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const FolderItem root(tmp.path().toStdString());
    FolderItem folder = root.Child("ダウンロード");
    ASSERT_TRUE(folder.CreateAsFolder());
    ASSERT_TRUE(root.Child("file.txt").CreateTextFile());
    const std::string base = "file://" + root.Path().string();

    const struct {
        const char* label;
        std::string url;
        FolderItem expected;
    } rows[] = {
        {"folder", base + "/ダウンロード", folder},
        {"folder with a slash", base + "/ダウンロード/", folder},
        {"percent-encoded", base + "/%E3%83%80%E3%82%A6%E3%83%B3%E3%83%AD%E3%83%BC%E3%83%89",
         folder},
        {"localhost", "file://localhost" + root.Path().string() + "/ダウンロード", folder},
        {"a file", base + "/file.txt", FolderItem()},
        {"missing", base + "/missing", FolderItem()},
        {"another host", "file://server" + root.Path().string(), FolderItem()},
        {"control character", base + "/ダウンロード\n", FolderItem()},
        {"web page", "http://example.com/", FolderItem()},
        {"plain path", root.Path().string(), FolderItem()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DesktopPolicy::LocalFolderFromURL(row.url).AbsolutePath(),
                  row.expected.AbsolutePath())
            << row.label;
}

} // namespace
