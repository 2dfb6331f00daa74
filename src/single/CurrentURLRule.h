#pragma once
#include <string>

// What becomes of the current-URL field when the single-download window
// closes: only a text that begins with "http://", "https://" or "ftp://"
// (letter case ignored) stays to be saved with the queue; anything else (an
// "mms://" address, a text without a scheme) is emptied first.
class CurrentURLRule {
public:
    static bool KeptOnClose(const std::string& text);
};
