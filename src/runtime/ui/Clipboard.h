#pragma once
#include <string>

namespace rt {

// The class library's Clipboard, over the system clipboard. Text is handed
// over as it is: line breaks are not converted here (every intake of outside
// text normalises CR, LF and CRLF itself), so a copy out keeps what the
// program holds and a paste in keeps what the other program wrote.
class Clipboard {
public:
    Clipboard() = default;

    std::string Text() const;
    bool TextAvailable() const;
    void SetText(const std::string& text);
    // The class library released its hold on the scrap here; the system
    // clipboard needs nothing, so this does nothing.
    void Close() {}
};

} // namespace rt
