#pragma once
#include "runtime/Event.h"
#include "runtime/Timer.h"

#include <string>

// The count-down timer of a multi-download window (its Timer3): the timer
// drawer arms it; each tick it reports the time left as text (TimeDisplay)
// and at zero it raises TimeUp.
class CountDownTimer : public rt::Timer {
public:
    rt::Event<void()> TimeUp;
    rt::Event<void(const std::string& text)> TimeDisplay;
};
