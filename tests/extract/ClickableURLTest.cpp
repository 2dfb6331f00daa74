// The URL under the caret of the extractor's text area.
#include "extract/ClickableURL.h"

#include <QtCore/QString>
#include <gtest/gtest.h>

#include <string>

namespace {

// The URL found with the caret before the character at `caret`, or "".
std::string at(const std::string& text, int caret) {
    // The caret counts characters, so the text is searched as UTF-32. In the row that starts with
    // あ, caret 5 is before the colon; counted in UTF-8 bytes it would fall inside "http".
    const std::u32string t = QString::fromStdString(text).toStdU32String();
    const auto hit = ClickableURL::Find(t, caret);
    return hit ? QString::fromStdU32String(t.substr(hit->start, hit->length)).toStdString() : "";
}

TEST(ClickableURL, FindsTheURLUnderTheCaret) {
    struct Row {
        const char* name;
        std::string text;
        int caret;
        std::string url;
    };
    const Row rows[] = {
        {"inside the host", "see http://example.com/a here", 10, "http://example.com/a"},
        {"right after the URL", "see http://example.com/a here", 24, ""},
        {"right before the URL", "see http://example.com/a here", 4, ""},
        {"scheme in capitals", "x HTTP://EXAMPLE.com/ y", 6, "HTTP://EXAMPLE.com/"},
        {"https", "x https://h/p y", 5, "https://h/p"},
        {"ideographic space ends it", "x http://h/a.zip\u3000次 y", 6, "http://h/a.zip"},
        {"ftp", "x ftp://h/p y", 5, "ftp://h/p"},
        {"mailto", "x mailto:a@b.jp y", 5, "mailto:a@b.jp"},
        {"mailto in capitals", "x MAILTO:A@B.JP y", 9, "MAILTO:A@B.JP"},
        {"mailto glued to a word", "xmailto:a@b y", 5, ""},
        {"glued to a word", "xhttp://h/p y", 5, ""},
        {"after an opening parenthesis", "(http://h/p) y", 5, ""},
        {"after an apostrophe", "'http://h/p' y", 5, ""},
        {"after a double quote", "\"http://h/p\" y", 5, "http://h/p"},
        {"after a less-than sign", "<http://h/p> y", 5, "http://h/p"},
        {"after a square bracket", "[http://h/p] y", 5, "http://h/p"},
        {"after a line break", "a\nhttp://h/p\n", 5, "http://h/p"},
        {"Japanese before and after", "あhttp://h/pい", 5, "http://h/p"},
        {"full stop and comma belong to it", "x http://h/p., y", 5, "http://h/p.,"},
        {"closing parenthesis belongs to it", "x http://h/p) y", 5, "http://h/p)"},
        {"scheme alone", "x http://<y", 4, "http://"},
        {"at the start of the text", "http://h/p y", 3, "http://h/p"},
        {"ends the text, caret before its last character", "x http://h/pq", 12, ""},
        {"ends the text, caret one further left", "x http://h/pq", 11, "http://h/pq"},
        {"caret at the very end", "x http://h/p", 12, ""},
        {"caret at the very start", "http://h/p", 0, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(at(row.text, row.caret), row.url) << row.name;
}

TEST(ClickableURL, ForbiddenCharacters) {
    // A true result means the character ends a URL. The quote, less-than sign and square bracket
    // that may stand before a URL in the table above are among them.
    for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'"', U'<', U'>', U'[', U'\\', U']', U'^', U'`',
                       U'{', U'|', U'}', U'\x7f', U'あ', U'\0'})
        EXPECT_TRUE(ClickableURL::MP_URLkinsimojicheck(c)) << static_cast<int>(c);
    // These may be part of a URL, which is why a trailing full stop, comma or closing parenthesis
    // stays in the match above. The code number is printed because some characters would not show.
    for (char32_t c : {U'!', U'#', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.',
                       U'/', U'0', U':', U';', U'=',  U'?', U'@', U'A', U'_', U'a', U'~'})
        EXPECT_FALSE(ClickableURL::MP_URLkinsimojicheck(c)) << static_cast<int>(c);
}

} // namespace
