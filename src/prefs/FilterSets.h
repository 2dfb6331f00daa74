#pragma once
#include "runtime/FolderItem.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class prefa;

namespace prefs {

// The filter sets of "FilterPref" as the preferences window's filter page
// edits them. A record is ten fields, each followed by Chr(2):
//   1 name, 2 extension mode ("0" extract, "1" exclude, "2" none),
//   3 extensions, 4 extract strings on ("1"/"0"), 5 extract strings,
//   6 exclude strings on, 7 exclude strings, 8 extract strings are a regular
//   expression, 9 exclude strings are one, 10 the row of the AND/OR choice.
// A set is named by its position among the non-empty lines of the file (its
// set index); Pref keeps such indexes for the link filter, the list-up
// filter, the clipboard and the chat link.
struct FilterSetFields {
    std::string name;
    int mode = 0; // 0 extract, 1 exclude, 2 none
    std::string extensions;
    bool extractOn = false;
    std::string extract;
    bool excludeOn = false;
    std::string exclude;
    bool extractRegex = false;
    bool excludeRegex = false;
    int combine = 0; // the chosen row of the AND/OR popup, -1 for none
};

class FilterSets {
public:
    static constexpr int kFieldCount = 10;

    // The record of the page's fields. The typed texts lose CR, LF and
    // Chr(2): a line break would split the record over two lines of the
    // file, and a Chr(2) would shift every later field.
    static std::string Build(const FilterSetFields& fields);
    // Field k (from 1) of a record; empty past its last field.
    static std::string Field(std::string_view record, int k);
    // A typed text as a record holds it.
    static std::string Clean(std::string_view text);

    // The extension-type presets: row texts (row 0 chooses nothing) and the
    // extension list each one puts into the field ("" for row 0).
    struct Preset {
        const char* row;
        const char* extensions;
    };
    static const std::vector<Preset>& Presets();
    // The two rows of the AND/OR choice.
    static const std::vector<std::string>& CombineRows();

    // A stored set index once set `deleted` is gone: the deleted set's index
    // becomes -1 (no set), later ones move up by one, earlier ones and -1
    // stay.
    static std::int32_t IndexAfterDelete(std::int32_t stored, int deleted);
    // Every set index Pref keeps, renumbered so.
    static void RenumberAfterDelete(prefa& pref, int deleted);

    // Rewrites "FilterPref" in `folder` with one record a line, whole and
    // atomically (a failure keeps the old file). False when it could not be
    // written.
    static bool Save(const rt::FolderItem& folder, const std::vector<std::string>& sets);
};

} // namespace prefs
