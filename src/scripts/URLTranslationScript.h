#pragma once
#include "scripts/UserScript.h"

#include <string>

// The host of one stage of a URL translation script (its context is a
// ScriptClass): Input("GetURL") answers inURL (the runner of a later stage
// sets it to the page URL; stage 1 leaves it empty), the last Print is outS.
// Runtime errors are logged as well as compiler errors.
class URLTranslationScript : public UserScript {
public:
    URLTranslationScript() : UserScript("URLTranslationScript", true) {}

    std::string inURL;
    std::string outS;

protected:
    std::string& inputProperty() override { return inURL; }
    std::string& outputProperty() override { return outS; }
};
