#pragma once
#include "scripts/UserScript.h"

#include <cstdint>
#include <string>

// The host of a download-folder script: Input("GetURL") answers inURL,
// Input("GetDate") today's local date as eight digits (YYYYMMDD, from the
// clock LogModule::Now reads), and the last Print, with every ":" made "_",
// is DFolder.
class DLFolderScript : public UserScript {
public:
    DLFolderScript() : UserScript("DLFolder", false) {}

    std::string inURL;
    std::string DFolder;

    // Empties inURL and DFolder; the runner calls it once it has read DFolder.
    void MP_Initialize() {
        inURL.clear();
        DFolder.clear();
    }
    static std::string MP_Date();
    // n's decimal text, with "0" in front when it is one character long.
    static std::string MP_zeroset(std::int32_t n);

protected:
    std::string& inputProperty() override { return inURL; }
    std::string& outputProperty() override { return DFolder; }
    std::string answerInput(const std::string& prompt) override;
    void takePrint(const std::string& text) override;
};
