#pragma once

namespace rt {

// The class library's Keyboard: the modifier keys held at this moment, read
// from the window system (not from the event being handled). The old
// platform's keys map as elsewhere: Command is Ctrl, Option is Alt, and its
// Control key is the Meta (Super) key.
//
// Tests hold keys with Keyboard::Hold; while one exists, the answers come from
// it alone, whatever the real keyboard does.
class Keyboard {
public:
    enum Key : unsigned { Shift = 1, Command = 2, Option = 4, Control = 8 };

    static bool AsyncShiftKey();
    static bool AsyncCommandKey();
    static bool AsyncOptionKey();
    static bool AsyncControlKey();

    // Makes `keys` (a combination of Key) read as held, and every other key as
    // released, until destroyed. Holds nest; the inner one wins.
    class Hold {
    public:
        explicit Hold(unsigned keys);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        unsigned keys_;
        Hold* previous_;
    };

private:
    static bool held(Key key);
};

} // namespace rt
