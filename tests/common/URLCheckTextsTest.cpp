#include "common/URLCheckTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(URLCheckTexts, SizeInWholeKilobytesGroupedByThrees) {
    struct Row {
        double size;
        const char* text;
    };
    for (const Row& r :
         {Row{10000000, "9,766 KB"}, Row{1023, "1 KB"}, Row{511, "0 KB"},
          Row{1024.0 * 1234567, "1,234,567 KB"}, Row{0, " サイズ不明"}, Row{-1, " サイズ不明"}}) {
        SCOPED_TRACE(r.size);
        EXPECT_EQ(URLCheckTexts::SizeText(r.size), r.text);
    }
}

TEST(URLCheckTexts, StatusTextByCode) {
    EXPECT_EQ(URLCheckTexts::StatusText(200), "ダウンロード可能です");
    EXPECT_EQ(URLCheckTexts::StatusText(0), "Content-Length不明");
    EXPECT_EQ(URLCheckTexts::StatusText(9), "<404> Error");
    EXPECT_EQ(URLCheckTexts::StatusText(13), "リダイレクト制限 Error");
    EXPECT_EQ(URLCheckTexts::StatusText(14), "<14> 不明 Error");
    EXPECT_EQ(URLCheckTexts::StatusText(17), "<17> 不明 Error");
}

} // namespace
