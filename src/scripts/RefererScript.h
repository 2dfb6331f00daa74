#pragma once
#include "scripts/UserScript.h"

#include <string>

// The host of a referer script: Input("GetURL") answers inURL, the last
// Print is outURL.
class RefererScript : public UserScript {
public:
    RefererScript() : UserScript("RefererScript", false) {}

    std::string inURL;
    std::string outURL;

    // Empties inURL and outURL; the runner calls it once it has read outURL.
    void MP_Initialize() {
        inURL.clear();
        outURL.clear();
    }

protected:
    std::string& inputProperty() override { return inURL; }
    std::string& outputProperty() override { return outURL; }
};
