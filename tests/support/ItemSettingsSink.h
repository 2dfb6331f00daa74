#pragma once
#include <array>
#include <string>
#include <vector>

namespace bm::test {

// What one item's start hands to an engine (DownloadWindowItem::ApplyCommon
// writes these members), kept for the rows and benches to read.
struct ItemSettingsSink {
    int RedirectKinsi = 0;
    std::string UserAgent;
    std::string AuthorizationID;
    std::string AuthorizationPass;
    int AuthorizationOption = 0;
    bool SavedAccounts = false;
    std::vector<std::string> SetCookie;
    bool CustomHeaderCheck = false;
    std::array<bool, 8> CustomHeaderUse{};
    std::array<std::string, 8> CustomHeader{};
};

} // namespace bm::test
