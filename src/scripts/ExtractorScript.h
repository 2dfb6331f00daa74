#pragma once
#include "scripts/UserScript.h"

#include <string>

// The host of a list-add script (its context is a ScriptClass):
// Input("GetURL") answers inURL, the last Print is outS.
class ExtractorScript : public UserScript {
public:
    ExtractorScript() : UserScript("ExtractorScript", false) {}

    std::string inURL;
    std::string outS;

protected:
    std::string& inputProperty() override { return inURL; }
    std::string& outputProperty() override { return outS; }
};
