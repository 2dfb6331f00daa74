#include "prefs/PrefsListFile.h"

#include "runtime/SaveFile.h"
#include "runtime/TextInputStream.h"
#include "runtime/Thread.h"

namespace prefs {

std::vector<std::string> PrefsListFile::Read(const rt::FolderItem& folder, const char* name,
                                             bool* failed) {
    if (failed)
        *failed = false;
    std::vector<std::string> entries;
    const rt::FolderItem file = folder.Child(name);
    if (!file.Exists())
        return entries;
    const std::unique_ptr<rt::TextInputStream> in = file.OpenAsTextFile();
    if (!in) {
        if (failed)
            *failed = true;
        return entries;
    }
    while (!in->EndOfFile()) {
        std::string line = in->ReadLine();
        if (!line.empty())
            entries.push_back(std::move(line));
        rt::yieldToLoop();
    }
    return entries;
}

std::string PrefsListFile::Format(const std::vector<std::string>& entries) {
    std::string bytes;
    for (const std::string& entry : entries) {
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
            if (!current.empty())
                lines.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

} // namespace prefs
