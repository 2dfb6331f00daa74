/*
 * Checks that WireWindowEvents ties a window's event slots to the handler methods its class
 * declares and leaves the other slots unhandled. Probe wires itself when it is built, its handlers
 * note their calls in one list, and the test raises the events through the slots and compares that
 * list.
 */
#include "runtime/ui/WindowEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A window class with handlers for some of the events only.
class Probe : public rt::Window {
public:
    Probe() : rt::Window(200, 100) { rt::WireWindowEvents(*this); }
    std::vector<std::string> seen;

    void Event_Open() { seen.push_back("Open"); }
    bool Event_CancelClose(bool appQuitting) {
        seen.push_back(appQuitting ? "CancelClose quitting" : "CancelClose");
        return true;
    }
    void Event_Close() { seen.push_back("Close"); }
    bool Event_MouseDown(int x, int y) {
        seen.push_back("MouseDown " + std::to_string(x) + "," + std::to_string(y));
        // The answer depends on the place so that both can be seen to come back: 5,2 gives true,
        // 1,2 gives false.
        return x > y;
    }
};

TEST(WindowEvents, EachHandlerTheClassHasIsWiredAndNoOther) {
    Probe w;
    EXPECT_TRUE(w.Open.Handled());
    EXPECT_TRUE(w.CancelClose.Handled());
    EXPECT_TRUE(w.OnClose.Handled());
    EXPECT_TRUE(w.MouseDown.Handled());
    EXPECT_FALSE(w.Activate.Handled());
    EXPECT_FALSE(w.Moved.Handled());
    EXPECT_FALSE(w.Resized.Handled());
    EXPECT_FALSE(w.EnableMenuItems.Handled());
    EXPECT_FALSE(w.DropObject.Handled());

    w.Open();
    EXPECT_TRUE(w.CancelClose(true));
    w.OnClose();
    EXPECT_TRUE(w.MouseDown(5, 2)) << "the handler's answer is the event's";
    EXPECT_FALSE(w.MouseDown(1, 2));
    EXPECT_EQ(w.seen, (std::vector<std::string>{"Open", "CancelClose quitting", "Close",
                                                "MouseDown 5,2", "MouseDown 1,2"}));
}

} // namespace
