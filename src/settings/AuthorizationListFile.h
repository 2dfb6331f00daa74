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
class AuthorizationListFile {
public:
    static constexpr const char* kFileName = "AuthorizationList";

    enum class WriteResult {
        Written,
        Refused, // an entry holds a TAB inside a field, a CR or a LF; nothing changed
        Failed,  // the folder, the file or a password could not be written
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
    // Makes no lock test: a locked folder gives Failed.
    static WriteResult Write(const prefa& pref);
    static WriteResult Write(const std::vector<std::string>& entries, const rt::FolderItem& folder,
                             rt::CredentialStore& store);

    static std::string SecretKey(std::string_view prefix, std::string_view id, int occurrence);
};
