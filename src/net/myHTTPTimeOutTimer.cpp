/*
 * Checks on each timer firing how long the bound client has been silent, and ends an overdue fetch
 * through MP_Error.
 */
#include "net/myHTTPTimeOutTimer.h"

#include "base/myglobal.h"
#include "net/DownloadErrors.h"
#include "net/myHttpSocket.h"
#include "settings/prefa.h"

myHTTPTimeOutTimer::myHTTPTimeOutTimer() {
    SetPeriod(1000);
    Action = [this] {
        Event_Action();
    };
}

void myHTTPTimeOutTimer::Event_Action() {
    myHttpSocket* client = p_myHttpSocket;
    if (!client || !client->Busy() || !myglobal::Pref)
        return;
    // Sixty ticks make a second: 1830 ticks are 30.5, beyond a limit of 30.
    const double idle = static_cast<double>(myHttpSocket::Ticks() -
                                            static_cast<std::int64_t>(client->TimeOutTicks)) /
                        60.0;
    if (static_cast<double>(myglobal::Pref->ExTimeOut) < idle)
        client->MP_Error(DownloadErrors::TimeOut, "TimeOut");
}
