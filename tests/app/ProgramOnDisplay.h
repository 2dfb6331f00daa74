#pragma once
#include "app/ProgramProcess.h"
#include "support/Spin.h"
#include "support/X11Session.h"

#include <QtCore/QRect>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app_test {

// The built program on a display of its own with a window manager (one for
// the suite), as a user runs it, and driven as a user drives it: the window
// system's own pointer and keys (xdotool). Skips, saying why, where the
// display cannot start.
class ProgramOnDisplayTest : public ProgramProcessTest {
protected:
    static void SetUpTestSuite() { session() = std::make_unique<bm::test::X11Session>(); }
    static void TearDownTestSuite() { session().reset(); }
    void SetUp() override {
        ProgramProcessTest::SetUp();
        if (!x11().ok())
            GTEST_SKIP() << "no display of its own: " << x11().error();
        display = &x11();
    }

    static bm::test::X11Session& x11() { return *session(); }
    qint64 pid() const { return first->processId(); }
    // The program's visible windows whose title matches `name`.
    std::vector<unsigned long> windows(const std::string& name = ".*") const {
        return x11().windowsOf(pid(), name);
    }
    // The program's first visible window whose area is `size`, waited for.
    std::optional<unsigned long> windowSized(QSize size) const {
        std::optional<unsigned long> found;
        bm::test::spinUntil(
            [&] {
                for (unsigned long w : windows())
                    if (x11().clientOf(w).value_or(QRect()).size() == size)
                        found = w;
                return found.has_value();
            },
            bm::test::kDisplayWaitMs);
        return found;
    }
    // A window of the program that was not among `known`, waited for.
    std::optional<unsigned long> newWindow(const std::vector<unsigned long>& known) const {
        std::optional<unsigned long> found;
        bm::test::spinUntil(
            [&] {
                for (unsigned long w : windows())
                    if (std::find(known.begin(), known.end(), w) == known.end())
                        found = w;
                return found.has_value();
            },
            bm::test::kDisplayWaitMs);
        return found;
    }
    QRect client(unsigned long window) const { return x11().clientOf(window).value_or(QRect()); }

    void xdo(const QStringList& args) const { EXPECT_TRUE(x11().xdotool(args)) << "xdotool"; }
    void pointerTo(QPoint p) const {
        xdo({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
    }

private:
    static std::unique_ptr<bm::test::X11Session>& session() {
        static std::unique_ptr<bm::test::X11Session> s;
        return s;
    }
};

} // namespace app_test
