/*
 * Loads and saves small line-based text files in a folder, and keeps one process-wide set of the
 * files whose latest reading failed. Read is what adds a file to that set or takes it out, and
 * Write asks Kept before it touches the disk, so a damaged file is protected only once a Read has
 * met it. Both sides agree on the file through one key built from its path.
 */
#include "prefs/PrefsListFile.h"

#include "runtime/SaveFile.h"
#include "runtime/TextEncoding.h"
#include "runtime/TextInputStream.h"
#include "runtime/Thread.h"

#include <set>

namespace prefs {

namespace {

// Normalised so that two spellings of one path, such as "a/./b" and "a/b", share a key. This works
// on the text alone and resolves no links.
std::string keyOf(const rt::FolderItem& folder, const char* name) {
    return folder.Child(name).Path().lexically_normal().string();
}

// The files the latest Read of each found unreadable.
std::set<std::string>& keptFiles() {
    static std::set<std::string> kept;
    return kept;
}

} // namespace

std::vector<std::string> PrefsListFile::Read(const rt::FolderItem& folder, const char* name,
                                             bool* failed) {
    if (failed)
        *failed = false;
    std::vector<std::string> entries;
    const rt::FolderItem file = folder.Child(name);
    if (!file.Exists()) {
        // A missing file has nothing left to protect, so its mark goes and Write may create it
        // anew.
        keptFiles().erase(keyOf(folder, name));
        return entries;
    }
    const std::unique_ptr<rt::TextInputStream> in = file.OpenAsTextFile();
    bool readable = in != nullptr;
    while (readable && !in->EndOfFile()) {
        std::string line = in->ReadLine();
        // Text of another encoding (an older file) would not come back
        // byte for byte through the window's rows.
        if (line.find('\0') != std::string::npos || !rt::IsValidUTF8(line))
            readable = false;
        else if (!line.empty())
            entries.push_back(std::move(line));
        rt::yieldToLoop();
    }
    if (!readable) {
        keptFiles().insert(keyOf(folder, name));
        if (failed)
            *failed = true;
        // Lines taken before the bad one are dropped too, since a partial list could pass for the
        // whole.
        entries.clear();
    } else {
        keptFiles().erase(keyOf(folder, name));
    }
    return entries;
}

bool PrefsListFile::Kept(const rt::FolderItem& folder, const char* name) {
    return keptFiles().count(keyOf(folder, name)) > 0;
}

std::string PrefsListFile::Format(const std::vector<std::string>& entries) {
    std::string bytes;
    for (const std::string& entry : entries) {
        // Cleaned before the empty test, so an entry of line breaks alone vanishes, while "a\r\nb"
        // is written as "ab".
        const std::string line = OneLine(entry);
        if (line.empty())
            continue;
        bytes += line;
        bytes += '\n';
    }
    return bytes;
}

bool PrefsListFile::Write(const rt::FolderItem& folder, const char* name,
                          const std::vector<std::string>& entries) {
    // Tested before the folder is created, so a refusal leaves the disk untouched.
    if (Kept(folder, name))
        return false;
    rt::FolderItem where = folder;
    if (!where.Exists() && !where.CreateAsFolder())
        return false;
    return rt::WriteWholeFile(folder.Child(name), Format(entries), true);
}

std::string PrefsListFile::OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

std::vector<std::string> PrefsListFile::SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            // In "a\r\nb" the CR ends "a" and the LF finds nothing collected, so no empty line
            // appears.
            if (!current.empty())
                lines.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // The last line may lack a line end.
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

} // namespace prefs
