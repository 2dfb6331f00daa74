#pragma once
#include "common/URLPassword.h"
#include "runtime/CredentialStore.h"
#include "runtime/Dictionary.h"
#include "runtime/FolderItem.h"

#include <string>
#include <vector>

// "URLlist.txt", the URL extractor's saved list, and the list confirmation.
// One line per row, in list order, ending in LF: the row's text, and when
// the link dictionary holds the row, NUL TAB NUL and the page the link was
// found on. The cookie text that follows that page in the dictionary is not
// written: the reader never used it, and session cookies do not belong in a
// plain file. Nor does a password written in a row's URL or its page's
// ("ftp://user:pass@host/"): the file holds the URL without it and the
// credential store keeps it under the file's name (URLPassword), by the URL
// as the file holds it. The file is written aside and renamed over the old
// one, owner only, so a crash or a kill never leaves it half written.
namespace URLListFile {

inline constexpr const char* kFileName = "URLlist.txt";

// The file's bytes for rows and dict.
std::string Compose(const std::vector<std::string>& rows, const rt::URLDictionary& dict);
// The passwords Compose leaves out, by the URL as the file holds it.
URLPassword::Named Passwords(const std::vector<std::string>& rows, const rt::URLDictionary& dict);
// Writes Compose(rows, dict) to file and the passwords to the store; false
// when the file could not be written (the old file then stays as it was).
bool Save(const rt::FolderItem& file, const std::vector<std::string>& rows,
          const rt::URLDictionary& dict, rt::CredentialStore& store);
// The passwords the store keeps for the file.
URLPassword::Named StoredPasswords(rt::CredentialStore& store);

// Reads the bytes of a saved list (line ends CR, LF or CR LF): one row per
// line (an empty line an empty row; a last line without an end counts, an
// end at the very end adds nothing), and dict[row] = the text between the
// first and the second NUL TAB NUL (empty without one); a later line with
// the same row replaces the earlier value. dict keeps its other entries.
// The passwords are put back into the rows and pages that await them.
std::vector<std::string> Parse(const std::string& bytes, rt::URLDictionary& dict,
                               const URLPassword::Named& passwords = {});

// The list confirmation (MP_URLlistkakutei): dict keeps exactly the entries
// whose key is the text of at least one row, values unchanged.
void Confirm(const std::vector<std::string>& rows, rt::URLDictionary& dict);

} // namespace URLListFile
