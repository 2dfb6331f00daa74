#pragma once
#include "runtime/Timer.h"

#include <string>
#include <vector>

class myHttpSocket;

// Repeats a failed whole-page fetch once, with the address, proxy, referer
// and cookies of the failed request. The extractor's failure handler fills it
// while the client still holds the failed request's values, stores it in the
// client's p_RetryTimer and starts it once (5000 ms, single).
//
// When it fires it empties its values in every case. It restarts its client
// only when the client is free: a client that a crawler thread has taken
// meanwhile (p_ShiyouCheck) or that is busy with another fetch is left alone,
// and the retry waits one more period and tries again, so it never cuts into
// another fetch. It marks the client taken before it starts the fetch.
class myHTTPRetryTimer : public rt::Timer {
public:
    myHTTPRetryTimer();

    std::string p_URL;
    // Empty for a direct connection.
    std::string p_ProxyName;
    // The client's SetCookie entries of the failed fetch, in order.
    std::vector<std::string> p_Cookie;
    int p_ProxyPort = 0;
    myHttpSocket* p_myHTTPSocket = nullptr;
    std::string p_Referer;

    void Event_Action();
};
