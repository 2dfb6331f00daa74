// The program started on a smaller screen than its settings were saved on,
// on a display with a window manager: its windows come wholly onto the
// screen, frame and all, and stay where they came, start after start.
#include "app/ProgramOnDisplay.h"
#include "settings/PrefFile.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <string>

namespace {

using bm::test::spinUntil;

class SmallerScreen : public app_test::ProgramOnDisplayTest {
protected:
    // A value of the settings file as the last quit wrote it.
    int saved(const std::string& key) const {
        std::ifstream in(home.SettingsFolder().Child(PrefFile::kFileName).Path());
        const std::string text(std::istreambuf_iterator<char>(in), {});
        std::smatch m;
        const std::regex line("(^|\n)" + key + "=(-?[0-9]+)\n");
        return std::regex_search(text, m, line) ? std::stoi(m[2]) : -1;
    }
    void quit() {
        ASSERT_EQ(::kill(static_cast<pid_t>(pid()), SIGTERM), 0);
        ASSERT_TRUE(first->waitForFinished(bm::test::kDisplayWaitMs));
    }
    // The program's window named `name` (or of area `size` when the name
    // is empty), waited for until the window system has it whole on the
    // screen; the last frame it had otherwise.
    QRect frameOnceSettled(const std::string& name, QSize size = {}) {
        const QRect screen(QPoint(0, 0), x11().screen());
        QRect frame;
        spinUntil(
            [&] {
                for (unsigned long w : windows(name.empty() ? ".*" : "^" + name + "$")) {
                    if (!size.isEmpty() && client(w).size() != size)
                        continue;
                    frame = x11().frameOf(w).value_or(QRect());
                    return screen.contains(frame);
                }
                return false;
            },
            bm::test::kDisplayWaitMs);
        return frame;
    }
};

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// Bounds saved on a 1600 x 1000 screen, low on it, for the extractor (whose
// left edge fits the smaller screen too), the multi-download window and the
// palette (near its bottom-right corner), all opened at the start; the
// program starts on the session's 1024 x 768.
TEST_F(SmallerScreen, WindowsComeWhollyOntoItAndStayWhereTheyCame) {
    writeSettings(home.root + "/downloads",
                  "Kidou_MainWindow=0\nMainWindowLeft=300\nMainWindowTop=700\n"
                  "MainWindowWidth=480\nMainWindowHeight=260\n"
                  "Kidou_DownloadWindow=1\nDownloadWindowMLeft=1000\nDownloadWindowMTop=720\n"
                  "DownloadWindowMWidth=560\nDownloadWindowMHeight=250\n"
                  "kidou_DropWindow=1\nDropWindowForm=0\nDropWindowLeft=1550\n"
                  "DropWindowTop=950\nDropWindowWidth=40\nDropWindowHeight=40\n"
                  "SDLwindowListSave=0\nMDLwindowListSave=0\n");
    const QRect screen(QPoint(0, 0), x11().screen());
    int left = -1;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        startFirst();
        for (const char* name : {"URL Extractor", "RevevUzovavuduz"}) {
            const QRect frame = frameOnceSettled(name);
            EXPECT_TRUE(screen.contains(frame)) << name << " " << text(frame);
        }
        const QRect palette = frameOnceSettled("", {40, 40});
        EXPECT_TRUE(screen.contains(palette)) << "palette " << text(palette);
        ASSERT_NO_FATAL_FAILURE(quit());
        if (start > 1) {
            EXPECT_EQ(saved("MainWindowLeft"), left) << "the extractor moved since the last start";
        }
        left = saved("MainWindowLeft");
    }
}

} // namespace
