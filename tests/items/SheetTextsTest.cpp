#include "items/SheetTexts.h"

#include "settings/prefa.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;
namespace texts = items::SheetTexts;

struct RefererRow {
    const char* name;
    std::string rule;
    std::string url;
    std::string referer;
};

const RefererRow kRefererRows[] = {
    {"empty rule gives none", "", "http://host/dir/file.jpg", ""},
    {"Server gives the folder", "Server", "http://host/dir/file.jpg", "http://host/dir/"},
    {"index.html after the folder", "index.html", "http://host/dir/file.jpg",
     "http://host/dir/index.html"},
    {"Server of a bare host is its root", "Server", "http://host", "http://host/"},
    {"index.html of a bare host", "index.html", "http://host", "http://host/index.html"},
    {"the last slash of the query counts", "Server", "http://host/dir/page?next=/a/b",
     "http://host/dir/page?next=/a/"},
    {"no slash at all", "Server", "nothing", ""},
    {"mixed marker passed on", "---", "http://host/a", "---"},
    {"append form passed on", "*http://x/", "http://host/a", "*http://x/"},
    {"a fixed referer passed on", "http://ref/page.html", "http://host/a", "http://ref/page.html"},
    {"credentials are no part of a referer", "Server", "http://u:secret@host/d/f",
     "http://host/d/"},
};

TEST(SheetTextsTest, RefererRuleTable) {
    bm::test::ScopedPref pref;
    for (const RefererRow& row : kRefererRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(texts::MP_RefererSet(row.rule, row.url), row.referer);
    }
}

TEST(SheetTextsTest, ResultLineAndSizeText) {
    EXPECT_EQ(texts::InfoLine(200, "1,234 KB", "a.zip"), "ダウンロード可能  /  a.zip  /  1,234 KB");
    EXPECT_EQ(texts::InfoLine(9, "None", "None"), "<404> Error  /  None  /  None");
    EXPECT_EQ(texts::InfoLine(11, "None", "None"), "タイムアウト  /  None  /  None");
    EXPECT_EQ(texts::StatusText(15), "<15> 不明 Error");
    EXPECT_EQ(texts::StatusText(-1), "<-1> 不明 Error");
    EXPECT_EQ(texts::StatusText(14), "<14> 不明 Error");
    EXPECT_EQ(texts::SizeText(1572864), "1,536 KB");
    EXPECT_EQ(texts::SizeText(1536), "2 KB");
    EXPECT_EQ(texts::SizeText(1024.0 * 1024 * 1024 * 3), "3,145,728 KB");
    EXPECT_EQ(texts::SizeText(0), " サイズ不明");
    EXPECT_EQ(texts::SizeText(-1), " サイズ不明");
}

struct ListupRow {
    const char* name;
    std::string text;
    Rows links;
};

const ListupRow kListupRows[] = {
    {"no link", "HTTP/1.1 200 OK\r\n\r\n<p>none</p>", {}},
    {"https, capitals and relative links are not listed",
     "https://s/a HTTP://C/b <a href=\"/rel\">",
     {}},
    {"double quotes end a link", "<a href=\"http://h/a.zip\">x</a>", {"http://h/a.zip"}},
    {"a single quote belongs to it", "<a href='http://h/a'>x", {"http://h/a'"}},
    {"duplicates kept", "http://h/a http://h/a", {"http://h/a", "http://h/a"}},
    {"a byte above 127 ends it", "http://h/a\xE3\x81\x82", {"http://h/a"}},
    {"the end of the text ends it", "see http://h/end", {"http://h/end"}},
    {"scheme alone is no link", "http://\"", {}},
    {"Japanese text around an IDN host",
     "サイトはhttp://日本語.jp/a.zipです",
     {"http://日本語.jp/a.zip"}},
    {"inside a word", "xhttp://h/w", {"http://h/w"}},
    {"header lines are scanned too",
     "Location: http://h/loc\r\n\r\nbody (http://h/p),x",
     {"http://h/loc", "http://h/p"}},
    {"every terminator",
     "http://a\thttp://b\x0Bhttp://c\x17http://d<http://e>http://f\n",
     {"http://a", "http://b", "http://c", "http://d", "http://e", "http://f"}},
};

TEST(SheetTextsTest, LinkListupTable) {
    for (const ListupRow& row : kListupRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(texts::MP_URLFormListup(row.text), row.links);
    }
}

TEST(SheetTextsTest, CookieRowsKeepNameAndValue) {
    EXPECT_EQ(texts::CookieRowText("a=1; path=/; HttpOnly"), "a=1");
    EXPECT_EQ(texts::CookieRowText("b=2"), "b=2");
    EXPECT_EQ(texts::CookieRowText("; c=3"), "");
    EXPECT_EQ(texts::CookieRowText(""), "");
}

struct CommentRow {
    const char* name;
    std::string in;
    std::string out;
};

const CommentRow kCommentRows[] = {
    {"one comment", "<form a<!-- x -->b", "<form ab"},
    {"two comments", "<form a<!--1-->b<!--2-->c", "<form abc"},
    {"nothing after the close stays", "<form a<!-- x -->", "<form a<!-- x -->"},
    {"unclosed stays", "<form a<!-- x", "<form a<!-- x"},
    {"adjacent comments both go", "<form a<!--1--><!--2-->b", "<form ab"},
    {"a comment at the start stays and so do later ones", "<!--1-->a<!--2-->b",
     "<!--1-->a<!--2-->b"},
    {"no comment", "<form x>", "<form x>"},
};

TEST(SheetTextsTest, CommentRemovalTable) {
    for (const CommentRow& row : kCommentRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(texts::RemoveComments(row.in), row.out);
    }
}

// Cookies kept under an origin without a host would be sent to every host.
TEST(SheetTextsTest, CookieOriginNeedsAHost) {
    EXPECT_EQ(texts::CookieOrigin("http://host/dir/page.cgi?a=/b"), "http://host/dir/");
    EXPECT_EQ(texts::CookieOrigin("http://host"), "http://host/");
    EXPECT_EQ(texts::CookieOrigin("https://host:8443/x"), "https://host:8443/");
    EXPECT_EQ(texts::CookieOrigin("http://user:pw@host/d/f"), "http://host/d/");
    EXPECT_EQ(texts::CookieOrigin("http://"), "");
    EXPECT_EQ(texts::CookieOrigin("no slash"), "");
    EXPECT_EQ(texts::CookieOrigin(""), "");
}

struct NumberRow {
    const char* name;
    void (*set)(items::SheetValues&);
    bool retries;
    std::string message;
};

const NumberRow kNumberRows[] = {
    {"layout values pass", [](items::SheetValues&) {}, true, ""},
    {"empty and mixed pass",
     [](items::SheetValues& v) {
         v.timeOut = "";
         v.sizeLimit = "---";
         v.bufferSize = "---";
         v.retryInterval = "";
     },
     true, ""},
    {"time-out of letters", [](items::SheetValues& v) { v.timeOut = "abc"; }, true,
     "タイムアウトには数値を入力してください"},
    {"size limit with a sign", [](items::SheetValues& v) { v.sizeLimit = "-5"; }, true,
     "ダウンロードサイズ制限には数値を入力してください"},
    {"buffer of letters", [](items::SheetValues& v) { v.bufferSize = "64k"; }, true,
     "バッファサイズには数値を入力してください"},
    {"retry interval with a fraction", [](items::SheetValues& v) { v.retryInterval = "2.5"; }, true,
     ""},
    {"retry interval with two points", [](items::SheetValues& v) { v.retryInterval = "2.5.1"; },
     true, "リトライ間隔には数値を入力してください"},
    {"retry interval of letters", [](items::SheetValues& v) { v.retryInterval = "x"; }, true,
     "リトライ間隔には数値を入力してください"},
    {"retry count with a space", [](items::SheetValues& v) { v.retryLimit = " 3"; }, true,
     "リトライ回数には数値を入力してください"},
    {"retries not written are not checked",
     [](items::SheetValues& v) {
         v.retryLimit = "x";
         v.retryInterval = "y";
     },
     false, ""},
};

TEST(SheetTextsTest, NumericFieldTable) {
    for (const NumberRow& row : kNumberRows) {
        SCOPED_TRACE(row.name);
        items::SheetValues v;
        v.sizeLimit = "0";
        v.timeOut = "5";
        v.bufferSize = "64";
        v.retryLimit = "5";
        v.retryInterval = "5";
        row.set(v);
        EXPECT_EQ(texts::NumberProblem(v, row.retries), row.message);
    }
}

} // namespace
