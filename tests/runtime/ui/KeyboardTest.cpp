/*
 * Checks that the modifier queries report the innermost live Keyboard::Hold and fall back to the
 * window system's state once the holds end; held() gathers the four queries into one Held so that
 * each step compares them together.
 */
#include "runtime/ui/Keyboard.h"

#include <gtest/gtest.h>

namespace {

using rt::Keyboard;

struct Held {
    bool shift, command, option, control;
    bool operator==(const Held&) const = default;
};

Held held() {
    return {Keyboard::AsyncShiftKey(), Keyboard::AsyncCommandKey(), Keyboard::AsyncOptionKey(),
            Keyboard::AsyncControlKey()};
}

TEST(Keyboard, HeldKeysReadAsHeldUntilReleasedAndHoldsNest) {
    // Whatever the window system last reported, before and after the holds.
    const Held real = held();
    {
        Keyboard::Hold shift(Keyboard::Shift);
        EXPECT_EQ(held(), (Held{true, false, false, false}));
        {
            // The inner hold replaces the outer one instead of adding to it, so Shift reads false
            // here.
            Keyboard::Hold inner(Keyboard::Command | Keyboard::Option);
            EXPECT_EQ(held(), (Held{false, true, true, false}));
        }
        EXPECT_EQ(held(), (Held{true, false, false, false}));
        Keyboard::Hold control(Keyboard::Control);
        EXPECT_EQ(held(), (Held{false, false, false, true}));
    }
    EXPECT_EQ(held(), real);
}

} // namespace
