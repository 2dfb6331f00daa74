#include "items/ui/ItemWriteBack.h"

namespace items {

std::string MP_MwindowSet(DownloadWindowM&, const SheetValues&) { return {}; }

std::string MP_SwindowSet(DownloadWindow&, const SheetValues&, bool, const std::string&) {
    return {};
}

} // namespace items
