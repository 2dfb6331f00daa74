#include "net/myHTTPRetryTimer.h"

#include "net/myHttpSocket.h"

myHTTPRetryTimer::myHTTPRetryTimer() {
    Action = [this] {
        Event_Action();
    };
}

void myHTTPRetryTimer::Event_Action() {
    myHttpSocket* client = p_myHTTPSocket;
    if (client && (client->p_ShiyouCheck || client->Busy())) {
        SetMode(ModeSingle);
        return;
    }
    // The values are taken before the start: the start may end in a failure
    // report whose handler replaces this timer.
    const std::string url = std::move(p_URL);
    const std::string proxyName = std::move(p_ProxyName);
    const std::vector<std::string> cookies = std::move(p_Cookie);
    const int proxyPort = p_ProxyPort;
    const std::string referer = std::move(p_Referer);
    p_URL.clear();
    p_ProxyName.clear();
    p_Cookie.clear();
    p_ProxyPort = 0;
    p_Referer.clear();
    if (!client)
        return;
    client->p_ShiyouCheck = true;
    client->Referer = referer;
    client->SetCookie.insert(client->SetCookie.end(), cookies.begin(), cookies.end());
    client->meso_HttpGet(url, proxyPort, proxyName);
}
