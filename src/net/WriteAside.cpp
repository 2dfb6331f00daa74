#include "net/WriteAside.h"

#include "net/FileNotes.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace WriteAside {

namespace {

// The part at its new place no longer replaces anything: its note goes, so
// that no later download takes the whole file for a part of its own.
rt::FolderItem settled(rt::FolderItem file) {
    if (file.IsValid() && file.Exists())
        FileNotes::Set(file, kReplacesAttribute, "");
    return file;
}

rt::FolderItem replaced(const rt::FolderItem& old, const rt::FolderItem& file,
                        const std::string& writtenAs, const FileClaims::Claim* callersClaim) {
    if (!old.IsValid() || !file.IsValid() || old == file || !file.Exists())
        return file;
    // Replacing a file another download writes would leave that download
    // writing a file no longer there and counting the new one as its own.
    if (FileClaims::Claimed(old) && !(callersClaim && callersClaim->Holds(old)))
        return file;
    const std::string now = file.Name();
    const FileNotes::Carried notes = FileNotes::Take(file);
    if (!writtenAs.empty() && now != writtenAs) {
        // The engine renamed the file as it finished it: the numbered name
        // with a tail gives old's name with that tail; a name made from the
        // save-as name is the one a plain overwrite would have ended with.
        const std::string name =
            now.starts_with(writtenAs) ? old.Name() + now.substr(writtenAs.size()) : now;
        rt::FolderItem moved = file;
        // A renaming never replaces an item of the new name; the file then
        // takes the old one's own name below.
        const rt::FolderItem named = old.Parent().Child(name);
        if (name == now || (named.IsValid() && !named.Exists() && moved.SetName(name))) {
            if (!(moved == file))
                FileNotes::Moved(file, moved, notes);
            if (!(moved == old)) {
                rt::FolderItem gone = old;
                if (gone.Exists() && !gone.Directory() && gone.Delete())
                    FileNotes::Dropped(old);
            }
            return moved;
        }
    }
    if (old.Directory())
        return file;
    std::error_code ec;
    std::filesystem::rename(file.Path(), old.Path(), ec);
    if (ec)
        return file;
    FileNotes::Moved(file, old, notes);
    return old;
}

} // namespace

rt::FolderItem Replace(const rt::FolderItem& old, const rt::FolderItem& file,
                       const std::string& writtenAs, const FileClaims::Claim* callersClaim) {
    const rt::FolderItem now = replaced(old, file, writtenAs, callersClaim);
    // The old file could not be replaced: the part stays one, still found by
    // its note.
    const bool stillAPart = now == file && old.IsValid() && old.Exists() && !(old == file);
    return stillAPart ? now : settled(now);
}

void DropPart(const rt::FolderItem& folder, const std::string& name) {
    if (!folder.IsValid() || name.empty())
        return;
    rt::FolderItem part = folder.Child(name);
    if (part.IsValid() && part.Exists() && !part.Directory() && part.Delete())
        FileNotes::Dropped(folder.Child(name));
}

bool Note(const rt::FolderItem& part, const std::string& replaces) {
    return !part.IsValid() || replaces.empty() ||
           FileNotes::Set(part, kReplacesAttribute, replaces);
}

} // namespace WriteAside
