#pragma once
#include <map>
#include <string>

class MQueueRows;
struct MultiWindowState;

// What the item settings sheet shows for the selected rows of a
// multi-download window's queue: per handed-over field (#0 and #7 to #23)
// the value all contributing rows share, "---" where they differ, "" where
// nothing is to show (the sheet then shows the window's setting). Rows that
// are downloading (#4 "1") do not contribute. Values are compared byte for
// byte: two URLs or names that differ only in letter case are different
// values, and a sheet that showed one for both would write it to both.
namespace ItemHandOver {

// The marker of differing values.
inline constexpr const char* kMixed = "---";

// The window's value of field n for an item without one of its own, into
// value; false when no default is in force for n.
bool DefaultOf(const MultiWindowState& state, int n, std::string& value);

// Folds the item `index`'s field n into the value collected so far;
// selectedRows is the number of selected rows (downloading ones included).
std::string MP_ItemChofukuCheck(const std::string& collected, int n, const std::string& index,
                                const MultiWindowState& state, int selectedRows);

// The collected values of the selected rows, keyed by field number.
std::map<int, std::string> Collect(const MultiWindowState& state, const MQueueRows& rows);

} // namespace ItemHandOver
