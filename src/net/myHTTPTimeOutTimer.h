#pragma once
#include "runtime/Timer.h"

class myHttpSocket;

// Ends a whole-page fetch that has gone quiet: when the client it watches has
// been busy with a fetch and shown no sign of life (start, connection, data)
// for longer than Pref->ExTimeOut seconds, the client's fetch ends with
// MP_Error(11, "TimeOut"). The comparison is strict: a fetch quiet for
// exactly that long goes on.
//
// Every myHttpSocket carries one of its own (myHttpSocket::TimeOutTimer),
// bound to it, which the client runs once a second while a fetch is under
// way and switches off when the fetch ends; so every page client has a
// time-out, whoever owns it. A timer made apart from a client has a period of
// one second and stays off until its owner sets its Mode; it checks only a
// bound client that is busy, so an idle client is never timed out.
class myHTTPTimeOutTimer : public rt::Timer {
public:
    myHTTPTimeOutTimer();

    // The client watched; nullptr until bound.
    myHttpSocket* p_myHttpSocket = nullptr;

    void Event_Action();
};
