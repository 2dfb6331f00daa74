#pragma once
#include "runtime/FolderItem.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
// on the main stack; a call from a cooperative thread is handed there
// (runOnMainStack), since a fiber never turns a loop of its own. The store is
// used at start-up and when the user confirms settings, where a wait of a few
// seconds is what any synchronous settings read costs; user input is held
// back meanwhile, timers and sockets go on. Several secrets are read or
// written in one round (ReadMany, Apply): the jobs run one after another and
// the round ends at the first that shows the keyring will not serve (no
// answer in time, access refused, no backend), so a locked or absent keyring
// costs one wait per round, not one per secret. A job that got no answer in
// time still holds QtKeychain's queue; until it ends, the store asks the
// keyring nothing more: reads come from the file, writes fail at once.
//
// The program keeps one store for the run (ForFolder), so the keyring is
// probed once and what the store learnt of it holds for every caller.
//
class CredentialStore {
public:
    enum class Backend {
        Automatic, // the keyring when one answers, else the file
        FileOnly,
    };
    static constexpr const char* kService = "Brackenmoore";
    static constexpr int kKeyringTimeoutMs = 5000;

    // A change of one secret for Apply: nullopt removes it.
    struct Change {
        std::string key;
        std::optional<std::string> secret;
    };

    explicit CredentialStore(FolderItem settingsFolder, Backend backend = Backend::Automatic);
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    // The store of the run for a settings folder: made at the first call and
    // kept until the program ends.
    static CredentialStore& ForFolder(const FolderItem& settingsFolder);

    std::optional<std::string> Read(const std::string& key);
    // The secrets of `keys` in one round; a key without a secret maps to
    // nullopt. `unknown` (when given) receives the keys whose secret could
    // not be learnt (the keyring did not answer or refused, and the file has
    // none): nullopt for them means "not known", not "none stored".
    std::map<std::string, std::optional<std::string>>
    ReadMany(const std::vector<std::string>& keys, std::set<std::string>* unknown = nullptr);
    // An empty key is refused.
    bool Write(const std::string& key, const std::string& secret);
    // True when the key is absent afterwards, whether or not it was there.
    bool Remove(const std::string& key);
    // The changes in one round, in their order; true when every one of them
    // took effect as Write and Remove would report it.
    bool Apply(const std::vector<Change>& changes);

    // Asks the session bus on the first call; the answer is kept.
    bool UsesKeyring();
    FolderItem File() const { return folder_.Child("credentials"); }

private:
    enum class KeyringState { Unknown, Available, Unavailable };

    struct Answer;
    // Runs one keyring round; an entry per change, in order.
    std::vector<Answer> keyringRound(const std::vector<Change>& steps, bool reading);
    std::map<std::string, std::optional<std::string>>
    readManyHere(const std::vector<std::string>& keys, std::set<std::string>* unknown);
    bool applyHere(const std::vector<Change>& changes);

    FolderItem folder_;
    KeyringState keyring_;
    // Jobs that outlived their wait and have not ended yet.
    std::shared_ptr<int> stalledJobs_ = std::make_shared<int>(0);
};

} // namespace rt
