#pragma once
#include <functional>
#include <string>

#include "items/SheetValues.h"

class DownloadWindowM;
class DownloadWindow;

namespace items {

// Writes the sheet's values into the selected rows of a multi-download
// window. "" when written; otherwise the message the sheet shows, and
// nothing was written.
// `check`: see WriteBack::Run.
std::string MP_MwindowSet(DownloadWindowM& window, const SheetValues& values,
                          const std::function<std::string()>& check = {});

// Writes the sheet's values into the selected rows of a single-download
// window, or, when currentItem is true, into its current item, which must
// still be stageIndexAtOpen (the p_StageIndex the sheet was opened for).
// "" when written; otherwise the message the sheet shows.
std::string MP_SwindowSet(DownloadWindow& window, const SheetValues& values, bool currentItem,
                          const std::string& stageIndexAtOpen,
                          const std::function<std::string()>& check = {});

} // namespace items
