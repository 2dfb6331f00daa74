#include "single/CurrentURLRule.h"
#include "single/DownloadWindowTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(CurrentURLRule, OnlyHttpHttpsAndFtpStayOnClose) {
    const std::pair<const char*, bool> cases[] = {
        {"http://h/a", true}, {"HTTPS://h/a", true}, {"ftp://h/a", true}, {"mms://h/a", false},
        {"h/a", false},       {"", false},           {"http:/h", false},  {"ttp://h/a", false}};
    for (auto [text, kept] : cases)
        EXPECT_EQ(CurrentURLRule::KeptOnClose(text), kept) << text;
}

TEST(DownloadWindowTexts, SixteenTextsWithTheirEnglishDefaults) {
    const auto& rows = DownloadWindowTexts::Rows();
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_STREQ(rows.front().control, "PushButton1");
    EXPECT_EQ(rows.front().property, DownloadWindowTexts::Caption);
    EXPECT_STREQ(rows.back().control, "BevelButton3");
    EXPECT_EQ(rows.back().property, DownloadWindowTexts::HelpTag);
}

} // namespace
