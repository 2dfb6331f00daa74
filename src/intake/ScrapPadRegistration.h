#pragma once
#include "extract/Registration.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Registration of the scrap pad's list into a download window ("URL登録"
// with "マルチDLへ" or "シングルDLへ").
namespace ScrapPad {

// One row as it is handed over: its URL and its referer.
using Row = std::pair<std::string, std::string>;

// MP_DLURLTouroku's work for one kind of window. The target is chosen once:
// the start-up window of the kind (startup; nullptr when none was opened or
// it has closed) while its queue list is empty, else a new window from
// `create`. Every row goes to the target's intake by itself, in order (the
// multi-download window with noAutoStart True, both with translateNow
// False), then the target is shown and, with autoDL 1 and its queue idle,
// started once: the multi-download window's auto-start timer armed, the
// single-download window's start pushed. Returns the target. A failure of
// any step passes out (the caller shows "登録エラー"); what was handed over
// stays in the target, and a window made for this registration is shown
// with it.
TourokuWindow& Register(const std::vector<Row>& rows, TourokuWindow* startup,
                        const std::function<TourokuWindow&()>& create, int autoDL);

} // namespace ScrapPad
