// The first thing a user of a download manager does, in the program itself
// on a display with a window manager: a URL copied elsewhere, pasted into the
// multi-download window's URL field with Ctrl+V, and Return: it is queued.
#include "app/ProgramOnDisplay.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bm::test::spinUntil;

class PasteIntoTheProgram : public app_test::ProgramOnDisplayTest {
protected:
    app_test::DriverClient driver;
};

TEST_F(PasteIntoTheProgram, AURLPastedIntoTheMultiWindowsFieldIsQueuedByReturn) {
    ASSERT_NO_FATAL_FAILURE(startDriven(driver, "Kidou_DownloadWindow=1\n"));
    const char* const window = "RevevUzovavuduz";
    ASSERT_TRUE(driver({"wait-window", window}).ok) << firstErrors.toStdString();
    const std::string url = "http://127.0.0.1:9/pasted/file.zip";
    ASSERT_TRUE(driver({"clipboard", url}).ok);
    ASSERT_EQ(driver({"rows", window, "ListBox1"}).text, "0");

    // The field given the keyboard by a click on it. The window manager may
    // still move the window it has just framed, so a click that came before
    // the move and missed the field is made again where the field is now.
    const auto focused = [&] { return driver({"focused", window, "EditField2"}).text == "1"; };
    ASSERT_TRUE(spinUntil(
        [&] {
            const app_test::DriverClient::Answer where = driver({"where", window, "EditField2"});
            if (!where.ok)
                return false;
            const std::size_t blank = where.text.find(' ');
            pointerTo(
                QPoint(std::stoi(where.text.substr(0, blank)), std::stoi(where.text.substr(blank))));
            xdo({"click", "1"});
            return spinUntil(focused, 2000);
        },
        bm::test::kDisplayWaitMs))
        << "the URL field never had the keyboard";

    xdo({"key", "ctrl+v"});
    ASSERT_TRUE(spinUntil(
        [&] {
            return driver({"text", window, "EditField2"}).text == url;
        },
        bm::test::kDisplayWaitMs))
        << "the field holds \"" << driver({"text", window, "EditField2"}).text << "\"";
    xdo({"key", "Return"});
    ASSERT_TRUE(spinUntil(
        [&] {
            return driver({"rows", window, "ListBox1"}).text == "1";
        },
        bm::test::kDisplayWaitMs))
        << "nothing queued";
    EXPECT_EQ(driver({"row", window, "ListBox1", "0"}).text, url);
}

} // namespace
