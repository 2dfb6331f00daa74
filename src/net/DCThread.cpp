#include "net/DCThread.h"

// The body uses this object's members, which are gone by the time ~Thread
// would kill it.
DCThread::~DCThread() {
    Kill();
}
