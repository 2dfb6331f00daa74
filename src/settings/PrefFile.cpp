/*
 * Moves the settings between a prefa object, a text file of "Name=Value" lines and the credential
 * store. The property table drives both directions: Format and Write walk it in order, while Apply
 * looks each key of the text up in it, and std::visit picks the conversion that fits the member's
 * type. Read sets the defaults first, lays the file's values over them and then fetches the
 * secrets from the store. Write goes the other way, secrets first and file second, and undoes the
 * secrets if the file fails. The two share a per-run set of secrets the store could not give,
 * which Read fills and Write consults, so an empty value that was never really read does not erase
 * a stored one.
 */
#include "settings/PrefFile.h"

#include "runtime/SaveFile.h"
#include "runtime/Text.h"
#include "runtime/TextEncoding.h"
#include "settings/PrefProperty.h"
#include "settings/prefa.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <type_traits>

namespace {

// Joins lambdas into one object by inheriting each one's call operator, so that std::visit can
// choose among them by the type held in the variant.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Tells the two-element settings, written one line per element, from the plain ones at compile
// time, so that each branch below is compiled only for the types it can handle.
template <class T> struct IsArray : std::false_type {};
template <class T, std::size_t N> struct IsArray<std::array<T, N>> : std::true_type {};

std::string formatValue(int32_t v) {
    return std::to_string(v);
}

std::string formatValue(double v) {
    // to_chars without a precision gives the shortest text that reads back
    // to the same double, independent of the locale.
    char buf[64];
    // The result code needs no test: the longest shortest-form double, such as
    // -1.7976931348623157e+308, has 24 characters and fits in the 64.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string formatValue(const std::string& v) {
    return PrefFile::Escape(v);
}

// Goes through double so that numbers outside the 32-bit range can be clamped before the cast,
// which would be undefined for them: 3000000000 becomes 2147483647, and -2.9 becomes -2. NaN is
// tested first because it fails both range comparisons and would otherwise reach the cast.
void parseValue(std::string_view text, int32_t& out) {
    const double v = rt::Val(text);
    if (std::isnan(v))
        out = 0;
    else if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        out = std::numeric_limits<int32_t>::max();
    else if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        out = std::numeric_limits<int32_t>::min();
    else
        out = static_cast<int32_t>(v);
}

void parseValue(std::string_view text, double& out) {
    out = rt::Val(text);
}

void parseValue(std::string_view text, std::string& out) {
    out = PrefFile::Unescape(text);
}

// "Name(3)" → "Name", 3; a name without a well-formed index gives -1.
std::string_view splitIndex(std::string_view key, int& index) {
    index = -1;
    // A key that does not end in ")" is a plain name and comes back whole with index -1, as does
    // one that has no "(" at all.
    if (key.empty() || key.back() != ')')
        return key;
    const std::size_t open = key.find('(');
    if (open == std::string_view::npos)
        return key;
    const std::string_view digits = key.substr(open + 1, key.size() - open - 2);
    int v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The digits must be used up to the last one, and from_chars accepts a minus sign, so
    // "Name(1x)", "Name()" and "Name(-1)" all end here. The empty name returned matches no
    // property, which makes the caller drop the line instead of taking it for the plain setting.
    if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() || v < 0)
        return {};
    index = v;
    return key.substr(0, open);
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Sets one line's value when the key names a setting kept in the file, or a
// secret found in clear. Returns whether a secret was set.
bool applyLine(std::string_view key, std::string_view value, prefa& pref) {
    int index = -1;
    // Blanks are trimmed from the key only; those in the value belong to the setting.
    const std::string_view name = splitIndex(trimBlanks(key), index);
    const PrefProperty* p = PrefProperty::Find(name);
    // Find also returns settings that live only for the run, so a line naming one of them has to
    // be turned away here.
    if (!p || p->Kept == PrefProperty::Storage::None)
        return false;
    std::visit(
        Overloaded{
            [&]<class T>(T prefa::*member) {
                if constexpr (IsArray<T>::value) {
                    auto& cells = pref.*member;
                    // For two cells, "Name(0)" and "Name(1)" are taken; "Name" alone has index -1
                    // and "Name(2)" lies past the end, so both leave the cells as they were.
                    if (index >= 0 && static_cast<std::size_t>(index) < cells.size())
                        parseValue(value, cells[index]);
                } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, double> ||
                                     std::is_same_v<T, std::string>) {
                    // The mirror case: a plain setting written with an index is not the same key
                    // and is ignored. Members of other types match neither branch and are left
                    // alone.
                    if (index < 0)
                        parseValue(value, pref.*member);
                }
            },
        },
        p->Field);
    return p->Kept == PrefProperty::Storage::CredentialStore && index < 0;
}

rt::FolderItem settingsFile(const SettingsFolder::Resolution& folder) {
    return folder.Folder.Child(PrefFile::kFileName);
}

} // namespace

std::string PrefFile::Escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        // The backslash itself must be doubled, or a text holding a backslash followed by the
        // letter n would come back from Unescape as a line feed.
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string PrefFile::Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that is the last byte has nothing to escape and is kept; the size test also
        // keeps the switch below from reading past the end.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[i + 1]) {
        case '\\':
            out += '\\';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        default:
            out += text.substr(i, 2);
        }
        // Steps over the second character of the pair, so that an escaped backslash followed by
        // "n" gives a backslash and the letter n, not a line feed.
        ++i;
    }
    return out;
}

std::string PrefFile::Format(const prefa& pref) {
    std::string text;
    for (const PrefProperty& p : PrefProperty::All()) {
        // Secrets and run-only settings are passed over here, which is what keeps a secret out of
        // the text whatever prefa holds.
        if (p.Kept != PrefProperty::Storage::File)
            continue;
        std::visit(
            Overloaded{
                [&]<class T>(T prefa::*member) {
                    if constexpr (IsArray<T>::value) {
                        const auto& cells = pref.*member;
                        for (std::size_t i = 0; i < cells.size(); ++i) {
                            text += p.Name;
                            text += '(' + std::to_string(i) + ")=";
                            text += formatValue(cells[i]);
                            text += '\n';
                        }
                    } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, double> ||
                                         std::is_same_v<T, std::string>) {
                        text += p.Name;
                        text += '=';
                        text += formatValue(pref.*member);
                        text += '\n';
                    }
                },
            },
            p.Field);
    }
    return text;
}

bool PrefFile::Apply(std::string_view text, prefa& pref) {
    // A byte order mark left by an editor would otherwise become part of the first key, and that
    // setting would not be found.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    bool clearSecret = false;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        // Drops the line and its break, counting CR LF as one: for "A=1\r\nB=2" the break is at 3
        // and 5 bytes go. The line is a view of the original bytes, so moving the start of the
        // text does not disturb it.
        if (end == std::string_view::npos)
            text = {};
        else
            text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
        // Splits at the first "=", so a value such as a URL may hold more of them. When a key
        // occurs twice, the later line wins.
        const std::size_t eq = line.find('=');
        // The |= evaluates its right side each time, unlike ||, so lines after a secret are still
        // applied.
        if (eq != std::string_view::npos)
            clearSecret |= applyLine(line.substr(0, eq), line.substr(eq + 1), pref);
    }
    return clearSecret;
}

void PrefFile::ApplyFirstRun(prefa& pref) {
    pref.SetDefaults();
    std::error_code ec;
    // The error code overload keeps a failure from throwing; a download folder that cannot be made
    // does not stop the start-up.
    std::filesystem::create_directories(std::filesystem::path(pref.DLFolder), ec);
}

PrefFile::ReadResult PrefFile::Read(prefa& pref, std::string* problem) {
    const SettingsFolder::Resolution folder = SettingsFolder::Resolve();
    if (folder.Locked)
        return ReadResult::Locked;
    rt::CredentialStore& store = rt::CredentialStore::ForFolder(folder.Folder);
    return Read(pref, folder, store, problem);
}

namespace {

enum class FileState { Missing, Whole, Damaged };

// The file's bytes, and whether they can be taken as a whole settings file.
// `usable` is what may still be applied: every whole line of a cut file,
// nothing of a file that could not be read or is not UTF-8 text.
FileState readSettingsFile(const rt::FolderItem& file, std::string& usable, std::string& problem) {
    std::error_code ec;
    // Looks at the entry itself without following a link, so a link whose target is gone counts as
    // a damaged file and not as a first run.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file.Path(), ec)))
        return FileState::Missing;
    SettingsFolder::TightenFile(file);
    std::ifstream in(file.Path(), std::ios::binary);
    if (!in) {
        problem = std::strerror(errno);
        return FileState::Damaged;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || std::filesystem::is_directory(file.Path(), ec)) {
        problem = "it cannot be read";
        return FileState::Damaged;
    }
    // A NUL byte is valid UTF-8, so it needs its own test.
    if (bytes.find('\0') != std::string::npos || !rt::IsValidUTF8(bytes)) {
        problem = "it is not UTF-8 text";
        return FileState::Damaged;
    }
    if (bytes.empty() || (bytes.back() != '\n' && bytes.back() != '\r')) {
        problem = "it is cut short";
        // Keeps everything up to the last line break: "A=1\nB=2" gives "A=1\n". Without a break,
        // npos + 1 wraps to 0 and nothing is kept. The cut last line is dropped because its value
        // may be only the first part of the real one.
        usable = bytes.substr(0, bytes.find_last_of("\r\n") + 1);
        return FileState::Damaged;
    }
    usable = std::move(bytes);
    return FileState::Whole;
}

// Per run: the secrets (by settings folder and name) that the store could
// not give when the settings were read.
std::set<std::string>& unknownSecrets() {
    static std::set<std::string> unknown;
    return unknown;
}

std::string secretKey(const SettingsFolder::Resolution& folder, std::string_view name) {
    // By path alone: a folder's path may or may not end in "/".
    std::string key = folder.Folder.Path().lexically_normal().string();
    // Stops at one character so that the root folder stays "/". The TAB added below separates the
    // path from the setting's name.
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key + '\t' + std::string(name);
}

} // namespace

PrefFile::ReadResult PrefFile::Read(prefa& pref, const SettingsFolder::Resolution& folder,
                                    rt::CredentialStore& store, std::string* problem) {
    if (folder.Locked)
        return ReadResult::Locked;
    std::string text;
    std::string why;
    const FileState state = readSettingsFile(settingsFile(folder), text, why);
    ReadResult result = ReadResult::Read;
    if (state == FileState::Missing) {
        ApplyFirstRun(pref);
        result = ReadResult::FirstRun;
    } else {
        // Must come before Apply, which touches only the settings its text names; the rest keep
        // these values.
        pref.SetDefaults();
        const bool clearSecrets = Apply(text, pref);
        std::vector<std::string> names;
        for (const PrefProperty& p : PrefProperty::All())
            if (p.Kept == PrefProperty::Storage::CredentialStore && !clearSecrets &&
                std::holds_alternative<std::string prefa::*>(p.Field))
                names.emplace_back(p.Name);
        std::set<std::string> unknown;
        std::map<std::string, std::optional<std::string>> secrets;
        if (!names.empty())
            secrets = store.ReadMany(names, &unknown);
        for (const PrefProperty& p : PrefProperty::All()) {
            if (p.Kept != PrefProperty::Storage::CredentialStore || clearSecrets)
                continue;
            if (auto* member = std::get_if<std::string prefa::*>(&p.Field)) {
                const auto it = secrets.find(p.Name);
                pref.*(*member) = it != secrets.end() ? it->second.value_or(std::string()) : "";
                // Remembers that the empty text set above stands for an unanswered question, for
                // Write to see later in the run.
                if (unknown.count(p.Name))
                    unknownSecrets().insert(secretKey(folder, p.Name));
            }
        }
        if (state == FileState::Damaged) {
            result = ReadResult::Unreadable;
            if (problem)
                *problem = why;
        }
    }
    // Comes after Apply because this setting is also a line of the file, whose value would
    // otherwise stand.
    pref.BunkatsuMaeCheck = 1;
    return result;
}

PrefFile::WriteResult PrefFile::Write(const prefa& pref, bool openCheck) {
    // Tested here as well as in the overload, so that before start-up has finished not even the
    // folder is resolved.
    if (!openCheck)
        return WriteResult::NotOpen;
    const SettingsFolder::Resolution folder = SettingsFolder::Resolve();
    if (folder.Locked)
        return WriteResult::Locked;
    rt::CredentialStore& store = rt::CredentialStore::ForFolder(folder.Folder);
    return Write(pref, openCheck, folder, store);
}

PrefFile::WriteResult PrefFile::Write(const prefa& pref, bool openCheck,
                                      const SettingsFolder::Resolution& folder,
                                      rt::CredentialStore& store) {
    if (!openCheck)
        return WriteResult::NotOpen;
    if (folder.Locked)
        return WriteResult::Locked;
    std::vector<rt::CredentialStore::Change> changes;
    for (const PrefProperty& p : PrefProperty::All()) {
        if (p.Kept != PrefProperty::Storage::CredentialStore)
            continue;
        if (auto* member = std::get_if<std::string prefa::*>(&p.Field)) {
            const std::string& secret = pref.*(*member);
            // Leaving the secret out of the changes keeps what the store holds, and also keeps it
            // from counting as a failure at the end.
            if (secret.empty() && unknownSecrets().count(secretKey(folder, p.Name)))
                continue; // never read, so never cleared by the user
            changes.push_back(
                {p.Name, secret.empty() ? std::nullopt : std::optional<std::string>(secret)});
        }
    }
    // The secrets as stored now, so that a file that cannot be written puts
    // them back: the store then still holds what the old file goes with.
    std::vector<std::string> names;
    for (const auto& change : changes)
        names.push_back(change.key);
    std::set<std::string> unknown;
    const auto before = names.empty() ? std::map<std::string, std::optional<std::string>>()
                                      : store.ReadMany(names, &unknown);
    std::vector<rt::CredentialStore::Change> stored;
    std::vector<rt::CredentialStore::Change> restore;
    for (const auto& change : changes) {
        // Applied one at a time, so that a refused secret does not hold up the others and the list
        // of stored ones is exact.
        if (!store.Apply({change}))
            continue;
        stored.push_back(change);
        // Where the old value could not be read there is nothing to put back; a restore entry with
        // nullopt would wrongly say that none was stored.
        if (!unknown.count(change.key)) {
            const auto it = before.find(change.key);
            restore.push_back({change.key, it != before.end() ? it->second : std::nullopt});
        }
    }
    if (!rt::WriteWholeFile(settingsFile(folder), Format(pref), true)) {
        store.Apply(restore);
        return WriteResult::Failed;
    }
    // Runs only once the file is written. From now on an empty value for these settings is a real
    // one, and the next Write passes it to the store.
    for (const auto& change : stored)
        unknownSecrets().erase(secretKey(folder, change.key));
    return stored.size() == changes.size() ? WriteResult::Written : WriteResult::SecretNotStored;
}
