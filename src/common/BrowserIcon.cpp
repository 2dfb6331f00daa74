/*
 * Looks up a picture name by the setting's number, so the table's order must follow that
 * numbering.
 */
#include "common/BrowserIcon.h"

#include <array>

std::string BrowserIcon::PictureFor(int defaultBrowser) {
    static const std::array<const char*, 9> pictures = {
        "SF.pct", "IE.pct", "CM.pct", "MZ.pct", "OW.pct", "IC.pct", "OP.pct", "NN.pct", "FF.pct"};
    if (defaultBrowser < 0 || defaultBrowser >= static_cast<int>(pictures.size()))
        return {};
    return pictures[static_cast<std::size_t>(defaultBrowser)];
}
