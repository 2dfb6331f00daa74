// The search bar's searches on text and a selection, press by press: the
// hit each press selects, or its message, and the state carried between
// presses.
#include "extract/TextSearch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Presses on one text, the selection following each hit as the window sets
// it. Each press gives "start+length" of its hit, or its message ("!" in
// front when it beeps).
struct Bar {
    TextSearch s;
    std::string text;
    int selStart = 0;
    int selLength = 0;

    std::string note(const TextSearch::Outcome& o) {
        if (o.hit) {
            selStart = o.start - 1;
            selLength = o.length;
            return std::to_string(o.start) + "+" + std::to_string(o.length);
        }
        return (o.beep ? "!" : "") + o.message;
    }
    std::string url() { return note(s.mesop_urlkensaku(text, selStart, selLength)); }
    std::string word(const std::string& w) {
        return note(s.mesop_mojikensaku(text, selStart, selLength, w));
    }
    std::string near(const std::string& w) {
        return note(s.mesop_urlbubunkensaku(text, selStart, selLength, w));
    }
};

const std::string NF = "見つかりませんでした";

TEST(TextSearch, URLEndsAtTheFirstCharacterThatCannotBelongToIt) {
    struct Row {
        const char* name;
        std::string text;
        int length;
    };
    const Row rows[] = {
        {"full stop kept", "http://a.jp/x. next", 14},
        {"comma, parentheses, apostrophe, tilde kept", "http://a/(b),'~c d", 16},
        {"double quote", "http://a/b\"c", 10},
        {"greater-than", "http://a/b>c", 10},
        {"space", "http://a/b c", 10},
        {"line break", "http://a/b\rc", 10},
        {"Japanese character", "http://a/bあc", 10},
        {"backslash and brace", "http://a/b\\c{", 10},
        {"end of the text", "http://a/b", 10},
        {"bare scheme", "http://", 7},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TextSearch::URLLength(TextSearch::Chars(r.text), 1), r.length) << r.name;
}

TEST(TextSearch, URLSearchPressByPress) {
    Bar b;
    b.text = "see HTTP://a/ then https://no/ and http://b/x. and http://c/";
    b.selStart = 40; // the caret further down does not matter to the first press
    EXPECT_EQ(b.url(), "5+9") << "capitals found, the first URL first";
    EXPECT_EQ(b.url(), "36+11") << "https is not a URL of this search; full stop kept";
    EXPECT_EQ(b.url(), "52+9") << "up to the end of the text";
    EXPECT_EQ(b.url(), "5+9") << "wraps without a message";
    EXPECT_EQ(b.word("then"), "15+4") << "another mode starts at the top";
    EXPECT_EQ(b.url(), "5+9") << "and so does the URL search after it";

    Bar none;
    none.text = "https://only.example/";
    EXPECT_EQ(none.url(), "!" + NF);
    EXPECT_FALSE(none.s.urlkensakucheck);
}

TEST(TextSearch, WordSearchIgnoresCaseAndWraps) {
    Bar b;
    b.text = "Foo bar foo baz";
    EXPECT_EQ(b.word("foo"), "1+3");
    EXPECT_EQ(b.word("foo"), "9+3");
    EXPECT_EQ(b.word("foo"), "1+3");
    EXPECT_EQ(b.word("qux"), "!" + NF);
    EXPECT_FALSE(b.s.kensakucheck);
    TextSearch::Outcome empty = b.s.mesop_mojikensaku(b.text, 0, 0, "");
    EXPECT_FALSE(empty.hit);
    EXPECT_TRUE(empty.message.empty());
}

TEST(TextSearch, ConditionalSearchWalksTheURLsNearEachOccurrence) {
    // One occurrence of the word; URLs 50 characters before it, 20 after
    // its end and 500 after its end; width 100.
    Bar b;
    const std::string u1 = "http://one/";
    const std::string u2 = "http://two/";
    const std::string u3 = "http://far/";
    b.text = std::string(10, 'x') + u1 + std::string(50 - u1.size(), ' ') + "WORD" +
             std::string(20, ' ') + u2 + std::string(500 - 20 - u2.size(), ' ') + u3;
    const int word = 10 + 50 + 1;
    const std::string first = std::to_string(11) + "+" + std::to_string(u1.size());
    EXPECT_EQ(b.near("word"), first);
    EXPECT_EQ(b.near("word"), std::to_string(word + 4 + 20) + "+" + std::to_string(u2.size()));
    EXPECT_EQ(b.near("word"), NF) << "nothing further: no beep";
    EXPECT_EQ(b.s.joukeniti, 0);
    EXPECT_FALSE(b.s.junkan);
    EXPECT_EQ(b.near("word"), first) << "starts again at the first occurrence";
}

TEST(TextSearch, ConditionalSearchEdgeCases) {
    Bar start;
    start.text = "word http://a/";
    EXPECT_EQ(start.near("word"), "6+9") << "a word at the very beginning is found";

    Bar missing;
    missing.text = "http://a/";
    EXPECT_EQ(missing.near("word"), "!" + NF);

    // The next occurrence beyond the window is looked at when the first has
    // no URL near it.
    Bar later;
    later.s.kensakubyte = 20;
    later.text = "word" + std::string(100, ' ') + "word http://b/";
    EXPECT_EQ(later.near("word"), "110+9");

    // A new word starts from its own first occurrence.
    Bar change;
    change.text = "aa http://1/ " + std::string(200, ' ') + "bb http://2/ http://3/";
    EXPECT_EQ(change.near("aa"), "4+9");
    change.s.ClearCondition(); // the word field's change
    EXPECT_EQ(change.near("bb"), "217+9");
}

// A width as large as the field takes (the number conversion caps it at the
// largest integer) once made the window's sums overflow, and the search
// found the same occurrence for ever on the main thread. Each press runs on
// a thread of its own so that a search that never returns fails the row
// instead of hanging the suite.
TEST(TextSearch, HugeWidthStillEndsEachPress) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> presses;
    };
    const Row rows[] = {
        {"word then URL", "word http://a/", {"6+9", NF, "6+9"}},
        {"URL then word", "http://a/ word", {"1+9", NF, "1+9"}},
        {"two occurrences, two URLs", "word http://a/ word http://b/", {"6+9", "21+9", NF, "6+9"}},
        {"word without a URL", "word word", {NF, NF}},
    };
    for (const Row& r : rows) {
        auto bar = std::make_shared<Bar>();
        bar->text = r.text;
        bar->s.WidthChanged("2147483647");
        ASSERT_EQ(bar->s.kensakubyte, INT_MAX);
        for (std::size_t i = 0; i < r.presses.size(); ++i) {
            std::packaged_task<std::string()> press([bar] { return bar->near("word"); });
            std::future<std::string> got = press.get_future();
            std::thread(std::move(press)).detach();
            if (got.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                // The thread is left spinning; the process ends with the run.
                FAIL() << r.name << ": press " << i + 1 << " never returned";
            }
            EXPECT_EQ(got.get(), r.presses[i]) << r.name << ", press " << i + 1;
        }
    }
}

TEST(TextSearch, WidthField) {
    TextSearch s;
    EXPECT_TRUE(TextSearch::WidthNeedsReset("5"));
    EXPECT_TRUE(TextSearch::WidthNeedsReset("abc"));
    EXPECT_FALSE(TextSearch::WidthNeedsReset("10"));
    s.WidthChanged("50");
    EXPECT_EQ(s.kensakubyte, 50);
    s.WidthChanged("10");
    EXPECT_EQ(s.kensakubyte, 50) << "exactly 10 is not taken";
    s.WidthChanged("100");
    EXPECT_EQ(s.kensakubyte, 100);
    s.WidthChanged("37.8");
    EXPECT_EQ(s.kensakubyte, 37);
}

} // namespace
