#pragma once
#include "runtime/FolderItem.h"

#include <string>
#include <string_view>
#include <vector>

// The URL translation scripts as the script settings windows list them: one
// row per ".usc" file (any letter case) of "Script/URLTranslation", in the
// folder's listing order, from the file's header lines:
//   line 1: "'...;title;..."        the title is the text between the first
//                                   and the second ";" (all after the first
//                                   when there is no second; empty without ";")
//   line 2: "'help"                 the help is the line less its first byte
//   lines 3...: "'..." comment lines, the first beginning "'//'" holding the
//                                   option declaration from its fifth byte on;
//                                   the search ends at the first line that is
//                                   no comment line (an empty one too)
// A missing line reads as empty. The file is read as the script engine reads
// it (byte-order mark removed, Japanese encodings converted).
struct ScriptListRow {
    std::string title;
    std::string help;
    std::string declaration;
    std::string fileName;
};

class ScriptList {
public:
    // The rows of the script folder `scriptFolder` ("Script"); "Script" and
    // "URLTranslation" are created when missing. A ".usc" item that cannot be
    // read (a folder of that name, a file without permission) is left out.
    static std::vector<ScriptListRow> Read(const rt::FolderItem& scriptFolder);
    // The row of one file's text.
    static ScriptListRow FromText(std::string_view text, const std::string& fileName);
};
