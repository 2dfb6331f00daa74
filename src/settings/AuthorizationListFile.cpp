#include "settings/AuthorizationListFile.h"

#include "runtime/SaveFile.h"
#include "runtime/TextInputStream.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"

#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace {

struct Entry {
    std::string Prefix;
    std::string ID;
    std::string Password; // as the file line holds it: empty unless in clear
};

// At most three fields: a TAB after the second one starts an ignored rest.
Entry splitFields(std::string_view line) {
    Entry e;
    std::string* fields[] = {&e.Prefix, &e.ID, &e.Password};
    for (int i = 0; i < 3; ++i) {
        const std::size_t tab = line.find('\t');
        *fields[i] = std::string(line.substr(0, tab));
        if (tab == std::string_view::npos)
            break;
        line.remove_prefix(tab + 1);
    }
    return e;
}

std::vector<std::string> fileLines(const rt::FolderItem& file) {
    std::vector<std::string> lines;
    auto in = file.Exists() ? file.OpenAsTextFile() : nullptr;
    if (!in)
        return lines;
    const std::string all = in->ReadAll();
    std::string_view text = all;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (!line.empty())
            lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    return lines;
}

// Numbers the lines of one prefix and ID from 1, in order.
class OccurrenceCounter {
public:
    int Next(const Entry& e) { return ++seen_[{e.Prefix, e.ID}]; }

private:
    std::map<std::pair<std::string, std::string>, int> seen_;
};

std::string joined(const Entry& e) {
    return e.Prefix + '\t' + e.ID + '\t' + e.Password;
}

// The number of an unknown password's mark "?n", else 0.
int markNumber(std::string_view mark) {
    if (mark.size() < 2 || mark.size() > 10 || mark[0] != '?')
        return 0;
    int n = 0;
    for (const char c : mark.substr(1)) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool acceptable(const std::string& entry) {
    int tabs = 0;
    for (const char c : entry) {
        if (c == '\r' || c == '\n')
            return false;
        tabs += c == '\t';
    }
    return tabs <= 2 || (tabs == 3 && !AuthorizationListFile::UnknownMark(entry).empty());
}

rt::FolderItem listFile(const rt::FolderItem& folder) {
    return folder.Child(AuthorizationListFile::kFileName);
}

} // namespace

std::string AuthorizationListFile::SecretKey(std::string_view prefix, std::string_view id,
                                             int occurrence) {
    std::string key = std::string(kFileName) + '\t' + std::string(prefix) + '\t' + std::string(id);
    if (occurrence > 1)
        key += '\t' + std::to_string(occurrence);
    return key;
}

std::string AuthorizationListFile::UnknownMark(std::string_view entry) {
    // The fourth field, behind an empty third one.
    std::size_t at = 0;
    for (int tab = 0; tab < 3; ++tab) {
        at = entry.find('\t', at);
        if (at == std::string_view::npos)
            return {};
        ++at;
        if (tab == 2 && entry[at - 2] != '\t')
            return {};
    }
    const std::string_view mark = entry.substr(at);
    return markNumber(mark) > 0 ? std::string(mark) : std::string();
}

std::vector<std::string> AuthorizationListFile::AsWritten(const std::vector<std::string>& entries) {
    std::vector<std::string> result;
    OccurrenceCounter counter;
    for (const std::string& entry : entries) {
        if (entry.empty()) {
            result.push_back(entry);
            continue;
        }
        const Entry e = splitFields(entry);
        const int n = counter.Next(e);
        result.push_back(UnknownMark(entry).empty() ? entry : joined(e) + '\t' + UnknownMark(n));
    }
    return result;
}

std::vector<std::string> AuthorizationListFile::ReadLines() {
    const rt::FolderItem folder = SettingsFolder::Resolve().Folder;
    return ReadLines(folder, rt::CredentialStore::ForFolder(folder));
}

std::vector<std::string> AuthorizationListFile::ReadLines(const rt::FolderItem& folder,
                                                          rt::CredentialStore& store) {
    std::vector<Entry> entries;
    std::vector<std::string> keys; // per entry; empty where the line holds its password
    std::vector<int> numbers;
    OccurrenceCounter counter;
    for (const std::string& line : fileLines(listFile(folder))) {
        Entry e = splitFields(line);
        const int n = counter.Next(e);
        keys.push_back(e.Password.empty() ? SecretKey(e.Prefix, e.ID, n) : std::string());
        numbers.push_back(n);
        entries.push_back(std::move(e));
    }
    std::vector<std::string> wanted;
    for (const std::string& key : keys) {
        if (!key.empty())
            wanted.push_back(key);
    }
    // One round for the whole list: a keyring that does not answer costs one
    // wait, not one per account.
    std::set<std::string> unknown;
    const auto secrets = store.ReadMany(wanted, &unknown);
    std::vector<std::string> result;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!keys[i].empty()) {
            const auto it = secrets.find(keys[i]);
            if (it != secrets.end() && it->second)
                entries[i].Password = *it->second;
        }
        std::string entry = joined(entries[i]);
        if (!keys[i].empty() && unknown.count(keys[i]))
            entry += '\t' + UnknownMark(numbers[i]);
        result.push_back(std::move(entry));
    }
    return result;
}

void AuthorizationListFile::Read(prefa& pref) {
    pref.AuthorizationList = ReadLines();
}

void AuthorizationListFile::Read(prefa& pref, const rt::FolderItem& folder,
                                 rt::CredentialStore& store) {
    pref.AuthorizationList = ReadLines(folder, store);
}

AuthorizationListFile::WriteResult AuthorizationListFile::Write(const prefa& pref) {
    const rt::FolderItem folder = SettingsFolder::Resolve().Folder;
    return Write(pref.AuthorizationList, folder, rt::CredentialStore::ForFolder(folder));
}

AuthorizationListFile::WriteResult
AuthorizationListFile::Write(const std::vector<std::string>& entries, const rt::FolderItem& folder,
                             rt::CredentialStore& store) {
    for (const std::string& entry : entries) {
        if (!acceptable(entry))
            return WriteResult::Refused;
    }
    if (!folder.Directory()) {
        std::error_code ec;
        std::filesystem::create_directories(folder.Path(), ec);
    }

    std::set<std::string> oldKeys;
    {
        OccurrenceCounter counter;
        for (const std::string& line : fileLines(listFile(folder))) {
            const Entry e = splitFields(line);
            oldKeys.insert(SecretKey(e.Prefix, e.ID, counter.Next(e)));
        }
    }

    std::vector<rt::CredentialStore::Change> changes;
    // Unknown passwords whose entry's number changed: new key, old key.
    std::vector<std::pair<std::string, std::string>> moves;
    std::set<std::string> newKeys;
    std::string text;
    OccurrenceCounter counter;
    for (const std::string& entry : entries) {
        // An empty entry stays an empty line, which readers skip.
        if (entry.empty()) {
            text += '\n';
            continue;
        }
        Entry e = splitFields(entry);
        const std::string key = SecretKey(e.Prefix, e.ID, counter.Next(e));
        newKeys.insert(key);
        const int unknownAt = e.Password.empty() ? markNumber(UnknownMark(entry)) : 0;
        if (unknownAt > 0) {
            // Kept as stored: unchanged in place, or carried to the new key.
            const std::string old = SecretKey(e.Prefix, e.ID, unknownAt);
            if (old != key)
                moves.emplace_back(key, old);
        } else if (e.Password.empty()) {
            changes.push_back({key, std::nullopt});
        } else {
            changes.push_back({key, e.Password});
        }
        e.Password.clear();
        text += joined(e) + '\n';
    }
    // Read before anything changes: a moved secret's old key may be the new
    // key of another entry. What every key about to change holds now is read
    // too, so that a failure on the way puts it back: the store then still
    // holds what the old file names, and no password of an entry that stays
    // listed is lost.
    std::vector<std::string> wanted;
    for (const auto& move : moves)
        wanted.push_back(move.second);
    for (const auto& change : changes)
        wanted.push_back(change.key);
    for (const auto& move : moves)
        wanted.push_back(move.first);
    std::set<std::string> unknown;
    const auto secrets = wanted.empty() ? std::map<std::string, std::optional<std::string>>()
                                        : store.ReadMany(wanted, &unknown);
    const auto stored = [&secrets](const std::string& key) {
        const auto it = secrets.find(key);
        return it != secrets.end() ? it->second : std::nullopt;
    };
    for (const auto& [key, old] : moves)
        changes.push_back({key, stored(old)});
    std::vector<rt::CredentialStore::Change> restore;
    for (const auto& change : changes) {
        if (unknown.count(change.key))
            return WriteResult::Failed; // it could not be put back: change nothing
        restore.push_back({change.key, stored(change.key)});
    }
    for (const auto& move : moves)
        if (unknown.count(move.second))
            return WriteResult::Failed; // still unknown: nothing is lost
    // One round each, as for reading.
    if (!store.Apply(changes) || !rt::WriteWholeFile(listFile(folder), text, true)) {
        store.Apply(restore);
        return WriteResult::Failed;
    }
    std::vector<rt::CredentialStore::Change> removals;
    for (const std::string& key : oldKeys) {
        if (!newKeys.count(key))
            removals.push_back({key, std::nullopt});
    }
    store.Apply(removals);
    return WriteResult::Written;
}
