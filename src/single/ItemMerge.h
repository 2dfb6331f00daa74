#pragma once
#include "runtime/Dictionary.h"

#include <optional>
#include <string>

// The common value of one record field over the items whose settings the
// item settings sheet edits together: "" before the first item, the value
// all gathered items share, or "---" where they differ. An item without the
// field counts as holding the field's default from Pref, where the field has
// one (Default).
//
// Values are compared byte for byte: two URLs (or file names, POST bodies)
// that differ only in letter case are different values, so confirming the
// sheet never writes one over the other.
class ItemMerge {
public:
    static constexpr const char* kDiffer = "---";

    // The default of field n from the settings, when the field has one.
    static std::optional<std::string> Default(int field);

    // Folds the value of field n of item id into the common value.
    // `severalSelected`: more than one row of the queue list is selected.
    static std::string Fold(const std::string& common, int field, const std::string& id,
                            const rt::Dictionary& records, bool severalSelected);
};
