#pragma once
#include "runtime/Dictionary.h"
#include "runtime/FolderItem.h"

#include <string>
#include <vector>

// "URLlist.txt", the URL extractor's saved list, and the list confirmation.
// One line per row, in list order, ending in LF: the row's text, and when
// the link dictionary holds the row, NUL TAB NUL and the page the link was
// found on. The cookie text that follows that page in the dictionary is not
// written: the reader never used it, and session cookies do not belong in a
// plain file. The file is written aside and renamed over the old one, owner
// only, so a crash or a kill never leaves it half written.
namespace URLListFile {

inline constexpr const char* kFileName = "URLlist.txt";

// The file's bytes for rows and dict.
std::string Compose(const std::vector<std::string>& rows, const rt::URLDictionary& dict);
// Writes Compose(rows, dict) to file; false when it could not be written
// (the old file then stays as it was).
bool Save(const rt::FolderItem& file, const std::vector<std::string>& rows,
          const rt::URLDictionary& dict);

// Reads the bytes of a saved list (line ends CR, LF or CR LF): one row per
// line (an empty line an empty row; a last line without an end counts, an
// end at the very end adds nothing), and dict[row] = the text between the
// first and the second NUL TAB NUL (empty without one); a later line with
// the same row replaces the earlier value. dict keeps its other entries.
std::vector<std::string> Parse(const std::string& bytes, rt::URLDictionary& dict);

// The list confirmation (MP_URLlistkakutei): dict keeps exactly the entries
// whose key is the text of at least one row, values unchanged.
void Confirm(const std::vector<std::string>& rows, rt::URLDictionary& dict);

} // namespace URLListFile
