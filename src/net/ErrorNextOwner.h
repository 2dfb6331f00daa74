#pragma once
#include <string>

// What an ErrorNextTimer reports to: the multi-download window's handling of
// a failed download (DownloadWindowM.MP_Error).
class ErrorNextOwner {
public:
    virtual ~ErrorNextOwner() = default;
    // The download in slot `index` failed with the message `text`.
    virtual void MP_Error(int index, const std::string& text) = 0;
};
