#include "intake/ScrapPadTextPage.h"

#include "extract/URLIntake.h"
#include "runtime/SaveFile.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"

namespace ScrapPad {

bool IsURLTerminator(unsigned char byte) {
    switch (byte) {
    case ' ':
    case '\r':
    case '\n':
    case '\t':
    case 11:
    case 23:
    case '"':
    case '<':
    case '>':
    case '(':
    case ')':
    case ',':
        return true;
    default:
        return byte > 127;
    }
}

std::vector<std::string> ListUpURLs(const std::string& text) {
    static const std::string kStart = "http://";
    std::vector<std::string> urls;
    std::size_t from = 0;
    for (;;) {
        const std::size_t start = text.find(kStart, from);
        if (start == std::string::npos)
            break;
        std::size_t end = start + kStart.size();
        while (end < text.size() && !IsURLTerminator(static_cast<unsigned char>(text[end]))) {
            ++end;
            rt::yieldToLoop();
        }
        urls.push_back(text.substr(start, end - start));
        from = end;
        rt::yieldToLoop();
    }
    return urls;
}

bool SaveText(const std::string& text, const rt::FolderItem& file) {
    // The text area joins its lines with CR, the program's line break; a
    // text file on Linux ends its lines in LF.
    const std::string bytes = rt::ReplaceAllB(URLIntake::ToProgramLineBreaks(text), "\r", "\n");
    rt::SaveFile out(file);
    return out.IsOpen() && out.Write(bytes) && out.Commit();
}

} // namespace ScrapPad
