/*
 * Writes a list of header records to a settings file, one per line with the built-in set first,
 * and changes the caller's list only once the write has succeeded.
 */
#include "forms/HeaderSetFile.h"

#include "common/CustomHeader.h"
#include "runtime/SaveFile.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"

namespace forms {

std::string HeaderSetFile::Encode(const std::vector<std::string>& records) {
    std::string out;
    for (const std::string& record : records) {
        // Pairs are replaced before single breaks are dropped: "A\r\nB\nC" becomes "A", Chr(2),
        // "BC".
        for (char c : rt::ReplaceAllB(record, "\r\n", "\x02"))
            if (c != '\r' && c != '\n')
                out.push_back(c);
        out.push_back('\n');
        rt::yieldToLoop();
    }
    return out;
}

bool HeaderSetFile::Save(std::vector<std::string>& records,
                         const SettingsFolder::Resolution& folder, int* moved) {
    if (moved)
        *moved = -1;
    if (folder.Locked)
        return false;
    rt::FolderItem dir = folder.Folder;
    if (!dir.Directory() && !dir.CreateAsFolder())
        return false;
    std::vector<std::string> next = records;
    int movedTo = -1;
    if (next.empty()) {
        next.emplace_back(myglobal::kCustomHeaderDefault);
    } else if (!next.front().empty() && next.front() != myglobal::kCustomHeaderDefault) {
        // A set of the user's own in the built-in set's place.
        next.push_back(next.front());
        // Records "X", "B" become the built-in set, "B", "X", so the moved index is 2. An empty
        // record 0 is overwritten without a move.
        movedTo = static_cast<int>(next.size()) - 1;
    }
    next.front() = myglobal::kCustomHeaderDefault;
    if (!rt::WriteWholeFile(dir.Child("CustomHeader"), Encode(next), true))
        return false;
    records = std::move(next);
    if (moved)
        *moved = movedTo;
    return true;
}

} // namespace forms
