#pragma once
#include "runtime/Thread.h"

#include <string>

// Carries a fetched page to the single-download window's link extraction: the
// window writes the three properties and runs the thread; its OnRun handler
// (the window's) reads them.
class ExtractorThread : public rt::Thread {
public:
    ~ExtractorThread() override;

    // The page body.
    std::string inHTMLSource;
    // The page's cookie text.
    std::string inCookie;
    // The page address.
    std::string inURL;
};
