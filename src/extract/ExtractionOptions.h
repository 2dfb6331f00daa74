#pragma once
#include "runtime/FolderItem.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class prefa;

// The link-extraction options that the web import dialog (URLwindow) and the
// first tab of the extractor's settings drawer (QuickWindow) show: which
// control shows which setting of Pref and how the control's state is coded.
// Both windows bind the same controls by the same names, except the two
// filter preset popups.
//
// There is no confirmation step: a control stores its setting the moment it
// changes, and a window loads every control from Pref when it opens, in the
// order of Bindings() (the depth popup before "リンク追跡", whose handler
// also stores the popup's row as the depth).
namespace ExtractionOptions {

enum class Coding {
    Direct,   // check box: ticked 1, unticked 0; loads ticked for 1 only
    Inverted, // check box: ticked 0, unticked 1; loads unticked for 1 only
    Row,      // popup menu: the chosen row's index
    Number,   // text field: the number its text begins with
};

struct Binding {
    const char* dialogControl; // the control of URLwindow
    const char* drawerControl; // the control of QuickWindow
    const char* setting;       // "HTTPlink", "FilterLink(0)", ...
    Coding coding;
    std::int32_t prefa::*integer = nullptr;
    std::array<std::int32_t, 2> prefa::*pair = nullptr;
    int element = 0;
};

// Every bound control, in loading order.
std::span<const Binding> Bindings();
const Binding* FindDialogControl(const std::string& name);
const Binding* FindDrawerControl(const std::string& name);

// The setting a binding names.
std::int32_t& Slot(prefa& pref, const Binding& b);
std::int32_t Value(const prefa& pref, const Binding& b);

// Check boxes: whether the stored value shows ticked, and what a tick stores.
bool Ticked(Coding coding, std::int32_t stored);
std::int32_t StoredFor(Coding coding, bool ticked);

// The number a number field's text stores: the class library's conversion of
// the number at its start (0 when it begins with none), cut to a whole
// number and kept within 32 bits.
std::int32_t NumberOf(const std::string& text);

// The rows of the depth popup: "1段" to "100段".
std::vector<std::string> DepthRows();
// The rows of the registration target popup of each window.
const std::vector<std::string>& DialogTargetRows();
const std::vector<std::string>& DrawerTargetRows();

// The filter presets of "FilterPref" in settingsFolder: every line of at
// least one byte, verbatim, in file order; none when the file is missing or
// cannot be read. The filter engine numbers its sets by the same rule, so
// a popup row means the same set there.
// `unreadable` (when given) tells a file that is there but cannot be read.
std::vector<std::string> ReadPresets(const rt::FolderItem& settingsFolder,
                                     bool* unreadable = nullptr);
// Rewrites "FilterPref" in settingsFolder (made when missing) with the
// records, one a line ending in LF, whole and readable by its owner only;
// a record's line breaks are dropped and empty records left out, so that the
// file reads back record for record. False when it could not be written (the
// old file then stays as it was).
bool WritePresets(const rt::FolderItem& settingsFolder, const std::vector<std::string>& records);
// The windows' MP_FilterListRead: the presets of the settings folder (found
// anew) appended to `sets`.
void AppendPresets(std::vector<std::string>& sets);
// The row texts of the preset popups: field 1 (split at Chr(2)) of each
// record; a record without Chr(2) gives its whole line, one that begins with
// Chr(2) an empty row.
std::vector<std::string> PresetNames(const std::vector<std::string>& records);

// A saved filter set as the drawer's filter tab loads it: fields 2 to 10 of
// the record, each only where the record names a value the control takes
// (nullopt leaves the control as it is). Texts always replace the field.
struct SavedSetLoad {
    std::optional<int> mode;          // field 2 exactly "0", "1" or "2"
    std::string extensions;           // field 3
    std::optional<bool> extractOn;    // field 4 exactly "1" or "0"
    std::string extract;              // field 5
    std::optional<bool> excludeOn;    // field 6
    std::string exclude;              // field 7
    std::optional<bool> extractRegex; // field 8: numeric 1 or 0 (empty counts 0)
    std::optional<bool> excludeRegex; // field 9
    int combination = 0;              // field 10's number: the AND/OR row
};
SavedSetLoad ReadSavedSet(const std::string& record);

} // namespace ExtractionOptions
