/*
 * Saves a window's queue and settings as one text and rebuilds them from it, keeping row passwords
 * apart. Compose builds the text and a password map, and Save puts the first in the file and the
 * second in the credential store; Read fetches both and Apply merges them into the window state.
 * Two static maps from file number to window record which files open windows hold: MarkRestored,
 * AfterSave and Forget keep them current and HeldByOpenWindow asks them. AfterSave must follow a
 * successful Save, because it deletes the files the window was restored from.
 */
#include "multi/MultiListFile.h"

#include "common/URLPassword.h"
#include "multi/ListInfoRecord.h"
#include "multi/MultiSettingsBlock.h"
#include "multi/MultiWindowState.h"
#include "runtime/CredentialStore.h"
#include "runtime/SaveFile.h"
#include "runtime/Text.h"
#include "runtime/TextInputStream.h"

namespace MultiListFile {

namespace {

// The length is given because a plain literal would end at its first NUL and leave this empty.
// Escape rewrites every NUL in a value, so the pair cannot occur inside a field.
const std::string kFieldEnd("\0\x01", 2);
const std::string kPassSep = "\x02";

// Files restored into a window and not yet written again, number to window. The pointer is only
// compared, never followed.
std::map<std::string, const void*>& restoredFiles() {
    static std::map<std::string, const void*> files;
    return files;
}

// The file each open window last wrote as its own state.
std::map<std::string, const void*>& ownFiles() {
    static std::map<std::string, const void*> files;
    return files;
}

// Field #9 without its password part, which goes to `password`.
std::string withoutPassword(const std::string& value, std::string& password) {
    std::vector<std::string> parts = rt::SplitFieldsB(value, kPassSep);
    if (parts.size() < 2)
        return value;
    password = parts[1];
    // The part is emptied but its separators stay, so that withPassword finds the place again: a
    // \x02 b \x02 c yields the password b and leaves a \x02 \x02 c.
    parts[1].clear();
    std::string out = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        out += kPassSep + parts[i];
    return out;
}

// Fills the second part only when it is empty: a value that still carries its own password keeps
// it, and one without a separator comes back unchanged.
std::string withPassword(const std::string& value, const std::string& password) {
    std::vector<std::string> parts = rt::SplitFieldsB(value, kPassSep);
    if (parts.size() < 2 || !parts[1].empty())
        return value;
    parts[1] = password;
    std::string out = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        out += kPassSep + parts[i];
    return out;
}

// Only code 5 prefers the text stored in the record; a code not listed here gives an empty text.
std::string statusTextFor(const std::string& code, ListInfoRecord& rec) {
    if (code == ListInfoRecord::kWaiting)
        return "待機";
    if (code == "3")
        return "エラー";
    if (code == "4")
        return "中止";
    if (code == "5")
        return rec.Has(ListInfoRecord::StatusText) ? rec.Get(ListInfoRecord::StatusText) : "完了";
    return {};
}

// A run stopped with the save: what was downloading or converting waits
// again, what waited for a retry has failed.
void settleStatus(ListInfoRecord& rec) {
    if (!rec.Has(ListInfoRecord::Status)) {
        // Apply reads the status right after this call, so a record without one gets it here.
        rec.Set(ListInfoRecord::Status, std::string(ListInfoRecord::kWaiting));
        return;
    }
    const std::string code = rec.Get(ListInfoRecord::Status);
    if (code != "1" && code != "2" && code != "6")
        return;
    rec.Set(ListInfoRecord::Status,
            code == "2" ? std::string("3") : std::string(ListInfoRecord::kWaiting));
    // Code 6 keeps its retry fields. Codes 1 and 2 go on to reset them, so a record with status 2
    // and retry count 3 ends with status 3 and count 0.
    if (code == "6")
        return;
    if (rec.Has(ListInfoRecord::RetryCount))
        rec.Set(ListInfoRecord::RetryCount, std::string("0"));
    if (rec.Has(ListInfoRecord::RetryTimerMark))
        rec.Set(ListInfoRecord::RetryTimerMark, std::string("0"));
}

int integer(const std::string& line) {
    return static_cast<int>(rt::Val(line));
}

} // namespace

// The same name keys the credential entry, so changing it would part saved files from their
// passwords as well.
std::string FileName(const std::string& number) {
    return "MDLlist_" + number;
}

Composed Compose(const MultiWindowState& state, const Header& header,
                 const std::vector<std::string>& indexes) {
    Composed out;
    const std::vector<std::string> block = MultiSettingsBlock::Compose(state);
    std::vector<std::string> lines = {std::to_string(header.top), std::to_string(header.left),
                                      std::to_string(header.width), std::to_string(header.height)};
    lines.insert(lines.end(), block.begin(), block.begin() + 30);
    lines.push_back(MultiSettingsBlock::Escape(state.p_DLprefNo));
    lines.insert(lines.end(), block.begin() + 30, block.begin() + 35);
    lines.push_back(MultiSettingsBlock::Escape(header.presetName));
    lines.insert(lines.end(), block.begin() + 35, block.end());
    lines.resize(kHeaderLines);
    for (const std::string& line : lines)
        out.text += line + "\n";

    for (const std::string& index : indexes) {
        std::string line;
        for (int n = 0; n < kFields; ++n) {
            const std::string key = ListInfoRecord::Key(index, n);
            if (state.p_ListInfo.HasKey(key)) {
                std::string value = state.p_ListInfo.Value(key);
                if (n == ListInfoRecord::Authorization) {
                    std::string password;
                    value = withoutPassword(value, password);
                    if (!password.empty())
                        out.passwords[index] = password;
                } else if (URLPassword::IsURLField(n)) {
                    URLPassword::Parts parts = URLPassword::Take(value);
                    value = std::move(parts.url);
                    if (!parts.password.empty())
                        out.passwords[key] = std::move(parts.password);
                }
                line += MultiSettingsBlock::Escape(value);
            }
            // Written for an absent field too, since a field is known only by its position in the
            // line.
            line += kFieldEnd;
        }
        out.text += line + "\n";
    }
    return out;
}

bool Save(const MultiWindowState& state, const Header& header,
          const std::vector<std::string>& indexes, const std::string& number,
          const SettingsFolder::Resolution& folder, rt::CredentialStore& store) {
    if (folder.Locked)
        return false;
    if (indexes.empty()) {
        Delete(number, folder, store);
        return true;
    }
    const Composed composed = Compose(state, header, indexes);
    // The file goes first: if it cannot be written, the credential entry still holds the passwords
    // of the earlier save.
    if (!rt::WriteWholeFile(folder.Folder.Child(FileName(number)), composed.text, true))
        return false;
    // With no password left in any row, the entry of an earlier save must go too.
    if (composed.passwords.empty())
        store.Remove(FileName(number));
    else
        store.Write(FileName(number), URLPassword::SecretText(composed.passwords));
    return true;
}

Restored Apply(MultiWindowState& state, const std::string& text,
               const std::map<std::string, std::string>& passwords) {
    using MultiSettingsBlock::LineAt;
    using MultiSettingsBlock::Unescape;
    const std::vector<std::string> lines = MultiSettingsBlock::Lines(text);
    Restored out;
    out.header.top = integer(LineAt(lines, 0));
    out.header.left = integer(LineAt(lines, 1));
    out.header.width = integer(LineAt(lines, 2));
    out.header.height = integer(LineAt(lines, 3));
    std::vector<std::string> block;
    for (std::size_t n = 4; n < 34; ++n)
        block.push_back(LineAt(lines, n));
    for (std::size_t n = 35; n < 40; ++n)
        block.push_back(LineAt(lines, n));
    for (std::size_t n = 41; n < 45; ++n)
        block.push_back(LineAt(lines, n));
    out.cookies = MultiSettingsBlock::Apply(state, block, 0);
    state.p_DLprefNo = Unescape(LineAt(lines, 34));
    out.header.presetName = Unescape(LineAt(lines, 40));

    for (std::size_t n = kHeaderLines; n < lines.size(); ++n) {
        const std::vector<std::string> fields = rt::SplitFieldsB(lines[n], kFieldEnd);
        // Field #3 holds the row's INDEX, under which all its fields are stored; a line without
        // one is skipped.
        const std::string index = fields.size() > 3 ? Unescape(fields[3]) : std::string();
        if (index.empty())
            continue;
        ListInfoRecord rec(state.p_ListInfo, index);
        // The limit of 24 ignores whatever follows the last separator. An empty field is not
        // stored, so a value already in the state under that key stays.
        for (int k = 0; k < kFields && k < static_cast<int>(fields.size()); ++k) {
            if (!fields[static_cast<std::size_t>(k)].empty())
                rec.Set(k, Unescape(fields[static_cast<std::size_t>(k)]));
        }
        // The passwords go back before the row is built, so row.url below is the URL with its
        // password. A password whose field is absent from the line is dropped.
        const auto password = passwords.find(index);
        if (password != passwords.end() && rec.Has(ListInfoRecord::Authorization))
            rec.Set(ListInfoRecord::Authorization,
                    withPassword(rec.Get(ListInfoRecord::Authorization), password->second));
        for (const int n : URLPassword::kURLFields) {
            const auto urlPassword = passwords.find(ListInfoRecord::Key(index, n));
            if (urlPassword != passwords.end() && rec.Has(n))
                rec.Set(n, URLPassword::PutBack(rec.Get(n), urlPassword->second));
        }
        // The fields stored above remain in p_ListInfo, but the window gets no row for them.
        if (!rec.Has(ListInfoRecord::URL))
            continue;
        settleStatus(rec);
        Row row;
        row.index = index;
        row.url = rec.Get(ListInfoRecord::URL);
        if (rec.Has(ListInfoRecord::SizeText))
            row.size = rec.Get(ListInfoRecord::SizeText);
        row.statusText = statusTextFor(rec.Get(ListInfoRecord::Status), rec);
        out.rows.push_back(std::move(row));
    }
    return out;
}

bool Read(const std::string& number, const SettingsFolder::Resolution& folder,
          rt::CredentialStore& store, std::string& text,
          std::map<std::string, std::string>& passwords) {
    const rt::FolderItem file = folder.Folder.Child(FileName(number));
    if (!file.Exists() || file.Directory())
        return false;
    SettingsFolder::TightenFile(file);
    std::unique_ptr<rt::TextInputStream> in = file.OpenAsTextFile();
    if (!in)
        return false;
    text = in->ReadAll();
    in->Close();
    // Without a credential entry `passwords` stays as the caller passed it, and the read still
    // succeeds.
    if (const std::optional<std::string> secret = store.Read(FileName(number)))
        passwords = URLPassword::FromSecretText(*secret);
    return true;
}

void Delete(const std::string& number, const SettingsFolder::Resolution& folder,
            rt::CredentialStore& store) {
    rt::FolderItem file = folder.Folder.Child(FileName(number));
    if (file.Exists())
        file.Delete();
    // Done even when the file is already gone.
    store.Remove(FileName(number));
}

void MarkRestored(const std::string& number, const void* owner) {
    restoredFiles()[number] = owner;
}

void AfterSave(const std::string& written, const void* owner,
               const SettingsFolder::Resolution& folder, rt::CredentialStore& store) {
    // A window that saves under a second number goes on holding the first until Forget.
    ownFiles()[written] = owner;
    std::map<std::string, const void*>& files = restoredFiles();
    // Taken out before the loop, whichever window it was restored into, so the file just written
    // is not deleted, now or at a later save of that other window. A window restored from 2 that
    // saves as 5 deletes 2; one that saves as 2 again deletes nothing.
    files.erase(written);
    for (auto it = files.begin(); it != files.end();) {
        if (it->second == owner) {
            Delete(it->first, folder, store);
            it = files.erase(it);
        } else {
            ++it;
        }
    }
}

// Drops only the map entries, after which HeldByOpenWindow lets another window take these files.
void Forget(const void* owner) {
    std::map<std::string, const void*>& files = restoredFiles();
    std::erase_if(files, [owner](const auto& entry) { return entry.second == owner; });
    std::erase_if(ownFiles(), [owner](const auto& entry) { return entry.second == owner; });
}

bool HeldByOpenWindow(const std::string& number) {
    return restoredFiles().contains(number) || ownFiles().contains(number);
}

} // namespace MultiListFile
