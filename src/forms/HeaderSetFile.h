#pragma once
#include "settings/SettingsFolder.h"

#include <string>
#include <vector>

namespace forms {

// The writer of the file "CustomHeader" (the readers are
// myglobal::MG_CustomHeaderRead and MG_CustomHeaderSet). Set 0 is always the
// built-in set "デフォルト": Save puts it in place of records[0] (in the list
// too). A user's set found there (an older file, or one edited by hand) is
// not dropped: it moves to a new last record, and `moved` tells its new
// index so that the active set's number can follow it. Each record goes on one line, its CR LF
// pairs written as Chr(2), any other CR or LF dropped so that a record never becomes two; every
// line ends with LF. The file is replaced whole (temporary file and rename) and readable by its
// owner only.
class HeaderSetFile {
public:
    // True only when the file was written; `records` changes only then. A
    // locked settings folder writes nothing and answers false, so the editor
    // never reports a save that did not happen. `moved` (when given) is the
    // new index of the set moved away from record 0, -1 when none moved.
    static bool Save(std::vector<std::string>& records, const SettingsFolder::Resolution& folder,
                     int* moved = nullptr);
    // The file's bytes for the records, records[0] taken as it is.
    static std::string Encode(const std::vector<std::string>& records);
};

} // namespace forms
