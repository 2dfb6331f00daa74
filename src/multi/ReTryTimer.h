#pragma once
#include "runtime/Timer.h"

// The one-shot timer that restarts an item waiting for a retry, armed by a
// slot's dispatcher of the multi-download window with the item's retry
// interval. The window binds its Action. p_Run is the window's run number
// when the timer was armed: a timer of an earlier run restarts nothing.
class ReTryTimer : public rt::Timer {
public:
    // The slot that armed the timer and the item's INDEX.
    int p_Index = 0;
    double p_Label = 0;
    unsigned p_Run = 0;
};
