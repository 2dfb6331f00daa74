#pragma once
#include "runtime/CredentialStore.h"
#include "settings/SettingsFolder.h"

#include <string>
#include <string_view>

class prefa;

// The settings file "Brackenmoore_41.pref" of the settings folder.
//
// Format: UTF-8 text, one line per setting kept in the file, in the order of
// the property table, each "Name=Value" ("Name(i)=Value" for each element of
// a two-element array), lines ending in LF. Integers are decimal; Doubles in
// the shortest form that reads back to the same number; texts with "\" as
// "\\", CR as "\r", LF as "\n" and TAB as "\t", every other byte as it is.
//
// Reading is lenient, for files edited by hand or cut short: lines may end
// in CR, LF or CR LF; a key is matched without regard to letter case; a
// number is the number at the start of its text, else 0 (integers clamped
// to 32 bits, fractions cut off); a missing key keeps its first-run value;
// an unknown key, a line without "=", an array index out of range and a
// setting not kept in the file are ignored; an unknown escape is kept as it
// stands.
//
// A file that is there but cannot be taken as a whole — it cannot be read
// (its permissions, an I/O error), it is not UTF-8 text (a NUL byte, invalid
// UTF-8), or it is cut short (empty, or its last line has no line break,
// which every written file has) — is Unreadable: the run goes on with the
// first-run values and whatever whole lines of it could be read, and the
// caller must not write the file over in that run, since that would put the
// first-run values in place of the user's settings for good.
//
// Secrets (AuthorizationPass) never go to the file: they are kept in the
// credential store under the setting's name. A file that holds one in clear
// (an older or hand-edited file) is read, and the next Write moves it into
// the store and out of the file. A secret the store could not give at the
// read (a keyring that did not answer yet) reads as empty but is unknown,
// not empty: for the rest of the run Write keeps it stored while the setting
// is still empty, and replaces it once a value is set.
class PrefFile {
public:
    static constexpr const char* kFileName = "Brackenmoore_41.pref";

    enum class ReadResult {
        Read,       // the file was read over the first-run values
        FirstRun,   // no file: the first-run values apply
        Locked,     // the settings folder is locked; nothing was set
        Unreadable, // the file is there but unreadable or damaged; see above
    };
    enum class WriteResult {
        Written,
        NotOpen,         // start-up has not finished: nothing is written
        Locked,          // the settings folder is locked: nothing is written
        Failed,          // the file could not be written: nothing is changed, the
                         // secrets stored on the way are put back as they were
        SecretNotStored, // the file is written, but a secret could not be
                         // stored: the store keeps the one it held
    };

    // The start-up read. Sets the first-run values (prefa::SetDefaults),
    // then the values of the file; on a first run creates the first-run
    // download folder when it is missing. BunkatsuMaeCheck is 1 after every
    // read. The caller shows the start-up error and quits on Locked.
    //
    // The file loses its group and other permission bits before it is read.
    // On Unreadable, `problem` (when given) receives what is wrong with it.
    static ReadResult Read(prefa& pref, std::string* problem = nullptr);
    static ReadResult Read(prefa& pref, const SettingsFolder::Resolution& folder,
                           rt::CredentialStore& store, std::string* problem = nullptr);

    // Replaces the whole file (atomically, owner-only) with every setting
    // kept in it, and the secrets in the store; only once start-up has
    // finished (openCheck, the application's start-up flag) and silently
    // skipped when the settings folder is locked.
    static WriteResult Write(const prefa& pref, bool openCheck);
    static WriteResult Write(const prefa& pref, bool openCheck,
                             const SettingsFolder::Resolution& folder, rt::CredentialStore& store);

    // The text of the file for these settings (no secrets).
    static std::string Format(const prefa& pref);
    // Sets the settings named in the text and leaves the others. True when
    // the text held a secret in clear.
    static bool Apply(std::string_view text, prefa& pref);

    // The first-run values and the first-run download folder, created with
    // its missing parents.
    static void ApplyFirstRun(prefa& pref);

    // "\" "\r" "\n" "\t" escapes of a text value, and back.
    static std::string Escape(std::string_view value);
    static std::string Unescape(std::string_view text);
};
