#pragma once
#include <optional>
#include <string>

// The same-name policy of a download: what becomes of a file of the same name
// already in the save folder. 0 continues it, 1 does not download, 2 replaces
// it once the new file is whole (net/WriteAside), 3 saves under the first
// free numbered name; any other value replaces as 2 does.
namespace SameNamePolicy {

// The policy an item is downloaded under, decided here for both windows and
// every path of the item (the probe, the connection, the segments, the join,
// an ending as chosen): the item's own (field 22) whenever the item has the
// field, over `fallback`, the multi window's own setting or the settings'.
// The field is read as every stored number is: blank as 0, a number past the
// range of int as its nearest end.
int Effective(const std::optional<std::string>& own, int fallback);

} // namespace SameNamePolicy
