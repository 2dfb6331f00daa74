#pragma once
#include "scripts/UserScript.h"

#include <string>

// The host of a main extractor script: Input("GetURL") answers p_URL, the
// last Print is p_OutS.
class RbScriptExtractor : public UserScript {
public:
    RbScriptExtractor() : UserScript("Extractor", false) {}

    std::string p_URL;
    std::string p_OutS;

protected:
    std::string& inputProperty() override { return p_URL; }
    std::string& outputProperty() override { return p_OutS; }
};
