#include "intake/ScrapPadTextPage.h"

#include "extract/URLIntake.h"
#include "net/URLListup.h"
#include "runtime/SaveFile.h"
#include "runtime/Text.h"

namespace ScrapPad {

bool IsURLTerminator(unsigned char byte) {
    return URLListup::EndsListedAddress(byte);
}

std::vector<std::string> ListUpURLs(const std::string& text) {
    return URLListup::Every(text);
}

bool SaveText(const std::string& text, const rt::FolderItem& file) {
    // The text area joins its lines with CR, the program's line break; a
    // text file on Linux ends its lines in LF.
    const std::string bytes = rt::ReplaceAllB(URLIntake::ToProgramLineBreaks(text), "\r", "\n");
    rt::SaveFile out(file);
    return out.IsOpen() && out.Write(bytes) && out.Commit();
}

} // namespace ScrapPad
