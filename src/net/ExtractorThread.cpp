#include "net/ExtractorThread.h"

ExtractorThread::~ExtractorThread() {
    // The run reads the members above; it must not outlive them.
    Kill();
}
