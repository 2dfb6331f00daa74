#pragma once
#include "runtime/CredentialStore.h"
#include "runtime/FolderItem.h"

#include <string>
#include <string_view>
#include <vector>

class prefa;

// The file "AuthorizationList" of the settings folder: the saved accounts,
// one a line, "site URL prefix TAB user ID TAB password" in memory
// (Pref.AuthorizationList and the lines the readers return).
//
// The file never holds a password: its lines are "prefix TAB ID TAB" with an
// empty third field, and the password is kept in the credential store under
// SecretKey(prefix, ID, n), n counting the lines of the same prefix and ID
// from 1 in file order. A line whose third field is not empty comes from an
// older or hand-edited file and holds its password in clear: the readers take
// it as it stands, and the next Write moves it into the store. Fields after
// the third are ignored; a line with fewer fields reads as if the missing
// ones were empty. Lines may end in CR, LF or CR LF; lines of zero bytes are
// skipped and the file order is kept.
//
// A password the store could not give (a keyring that did not answer, locked
// behind an unlock prompt nobody has seen yet) is unknown, not empty: its
// entry reads as "prefix TAB ID TAB TAB ?n", n being the entry's number among
// the file's lines of its prefix and ID. Whoever takes the first three fields
// sees an empty password. Write keeps the stored secret of such an entry,
// under the entry's new number when entries before it are gone, instead of
// removing it; so an OK pressed before the keyring answered deletes nothing.
class AuthorizationListFile {
public:
    static constexpr const char* kFileName = "AuthorizationList";

    enum class WriteResult {
        Written,
        Refused, // an entry holds a TAB inside a field, a CR or a LF; nothing changed
        Failed,  // the folder, the file or a password could not be written, or an
                 // unknown password that moves could not be read; nothing changed
    };

    // The non-empty lines of the file in file order, each rebuilt as
    // "prefix TAB ID TAB password" with its password filled in. The item
    // settings sheet reads the file through this, as the start-up does.
    static std::vector<std::string> ReadLines();
    static std::vector<std::string> ReadLines(const rt::FolderItem& folder,
                                              rt::CredentialStore& store);

    // Replaces pref.AuthorizationList with ReadLines().
    static void Read(prefa& pref);
    static void Read(prefa& pref, const rt::FolderItem& folder, rt::CredentialStore& store);

    // Rewrites the file whole (atomically, owner-only) from the entries, one
    // a line in their order, empty entries as empty lines; creates the
    // settings folder when missing. The passwords go to the store first; the
    // passwords of entries no longer listed are removed from it afterwards.
    // When the store or the file fails on the way, the secrets already
    // changed are put back as they were, so that the old file and the store
    // still agree; a secret under a key about to change that the store
    // cannot give makes it change nothing. Makes no lock test: a locked
    // folder gives Failed.
    static WriteResult Write(const prefa& pref);
    static WriteResult Write(const std::vector<std::string>& entries, const rt::FolderItem& folder,
                             rt::CredentialStore& store);

    static std::string SecretKey(std::string_view prefix, std::string_view id, int occurrence);

    // The entries as the file that Write made of them reads: the mark of
    // each unknown password names its entry's place now.
    static std::vector<std::string> AsWritten(const std::vector<std::string>& entries);

    // The fourth field of an entry whose password is unknown ("?n"), or "".
    static std::string UnknownMark(std::string_view entry);
    static std::string UnknownMark(int occurrence) { return "?" + std::to_string(occurrence); }
};
