// The built program with its windows worked as a user works them (the window
// driver): with the drop palette opened from the menu, a click on a download
// window and Ctrl+V in its list add the clipboard's URL to that window,
// "ペースト" is on in the Edit menu, and Close Window closes that window and
// leaves the palette open.
#include "app/DriverClient.h"
#include "app/ProgramProcess.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <string>

namespace palette_order_process_test {

using bm::test::spinUntil;

// The drop palette is the window of the drop buttons.
constexpr const char* kPalette = "#Canvas1";

class PaletteOrderProcess : public app_test::ProgramProcessTest,
                            public ::testing::WithParamInterface<app_test::DriverWindow> {};

TEST_P(PaletteOrderProcess, PasteAndCloseWindowGoToTheWindowClickedBehindThePalette) {
    const app_test::DriverWindow& w = GetParam();
    app_test::DriverClient driver;
    ASSERT_NO_FATAL_FAILURE(startDriven(driver));

    QStringList urls;
    for (int i = 0; i <= w.beforeList; ++i)
        urls << QString("http://127.0.0.1:9/queued%1.zip").arg(i);
    const Run handed = run(QStringList{w.verb} + urls);
    ASSERT_EQ(handed.exitCode, 0) << handed.errors;
    ASSERT_TRUE(driver({"wait-window", w.title}).ok) << firstErrors.toStdString();
    ASSERT_TRUE(spinUntil([&] { return driver({"rows", w.title, "ListBox1"}).text == "1"; }));

    ASSERT_TRUE(driver({"menu", w.title, "menu_DropWindow"}).ok);
    ASSERT_TRUE(driver({"wait-window", kPalette}).ok) << "no palette";
    // The user clicks the window, opens its list where it is folded away,
    // then clicks a row of it.
    ASSERT_TRUE(driver({"activate", w.title}).ok);
    ASSERT_TRUE(w.ShowList(driver));
    ASSERT_TRUE(driver({"click-row", w.title, "ListBox1", "0"}).ok);
    const std::string pasted = "http://127.0.0.1:9/pasted.zip";
    ASSERT_TRUE(driver({"clipboard", pasted}).ok);
    EXPECT_EQ(driver({"menu-enabled", w.title, "EditPaste"}).text, "1") << "ペースト is off";
    ASSERT_TRUE(driver({"key", w.title, "ListBox1", "Ctrl+V"}).ok);
    EXPECT_TRUE(spinUntil(
        [&] {
            return driver({"rows", w.title, "ListBox1"}).text == "2";
        },
        5000))
        << "Ctrl+V added nothing";
    EXPECT_EQ(driver({"row", w.title, "ListBox1", "1"}).text, pasted);

    ASSERT_TRUE(driver({"menu", w.title, "menu_WindowClose"}).ok);
    EXPECT_TRUE(driver({"wait-gone", w.title}).ok) << "Close Window left the window";
    EXPECT_TRUE(driver({"wait-window", kPalette}).ok) << "Close Window closed the palette";
}

INSTANTIATE_TEST_SUITE_P(Windows, PaletteOrderProcess,
                         ::testing::ValuesIn(app_test::kDriverWindows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace palette_order_process_test
