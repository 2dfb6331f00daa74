#pragma once
#include "runtime/Timer.h"

// The single-download window's timer for the wait between two queue items:
// a Timer that carries one flag from the code that arms it to its Action.
class TimerInterval : public rt::Timer {
public:
    bool FirstCheck = false;
};
