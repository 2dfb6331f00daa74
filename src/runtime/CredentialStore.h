#pragma once
#include "runtime/FolderItem.h"

#include <optional>
#include <string>

namespace rt {

// The one store of the program's passwords (server and proxy passwords, the
// authorisation list, saved queue items), keyed by a name, under the service
// "Brackenmoore".
//
// Secrets go to the system keyring through QtKeychain when a Secret Service
// answers on the session D-Bus. Without one (no session bus, as in CI, or no
// keyring daemon) they go to the file "credentials" in the folder given to
// the store (the settings folder), readable by its owner only (mode 0600) and
// rewritten whole through SaveFile. The file is not encrypted: its
// permissions are its protection, as for the other files of that folder.
// Reading falls back to the file, so a secret saved while no keyring answered
// stays readable; a secret written to the keyring leaves the file.
//
// Keyring calls wait for QtKeychain's asynchronous jobs in a local event loop
// bounded by a time-out. The store is used at start-up and when the user
// confirms settings, where a wait of a few seconds is what any synchronous
// settings read costs; user input is held back meanwhile, timers and sockets
// go on. Call it from the main stack, not from a cooperative thread.
//
// Secrets never appear in a log line or an error text.
class CredentialStore {
public:
    enum class Backend {
        Automatic, // the keyring when one answers, else the file
        FileOnly,
    };
    static constexpr const char* kService = "Brackenmoore";
    static constexpr int kKeyringTimeoutMs = 5000;

    explicit CredentialStore(FolderItem settingsFolder, Backend backend = Backend::Automatic);

    std::optional<std::string> Read(const std::string& key);
    // An empty key is refused.
    bool Write(const std::string& key, const std::string& secret);
    // True when the key is absent afterwards, whether or not it was there.
    bool Remove(const std::string& key);

    // Asks the session bus on the first call; the answer is kept.
    bool UsesKeyring();
    FolderItem File() const { return folder_.Child("credentials"); }

private:
    enum class KeyringState { Unknown, Available, Unavailable };

    FolderItem folder_;
    KeyringState keyring_;
};

} // namespace rt
