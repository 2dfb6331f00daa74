#include "net/WriteAside.h"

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
        file.SetAttribute(kReplacesAttribute, "");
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
            if (!(moved == old)) {
                rt::FolderItem gone = old;
                if (gone.Exists() && !gone.Directory())
                    gone.Delete();
            }
            return moved;
        }
    }
    if (old.Directory())
        return file;
    std::error_code ec;
    std::filesystem::rename(file.Path(), old.Path(), ec);
    return ec ? file : old;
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
    if (part.IsValid() && part.Exists() && !part.Directory())
        part.Delete();
}

void Note(rt::FolderItem part, const std::string& replaces) {
    if (part.IsValid() && !replaces.empty())
        part.SetAttribute(kReplacesAttribute, replaces);
}

rt::FolderItem Begun(const rt::FolderItem& old) {
    if (!old.IsValid() || old.Name().empty())
        return {};
    const rt::FolderItem folder = old.Parent();
    if (!folder.IsValid() || !folder.Directory())
        return {};
    // In name order, so that the same part is taken each time.
    std::vector<std::filesystem::path> parts;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder.Path(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && it->path().filename() != old.Name())
            parts.push_back(it->path());
    }
    std::sort(parts.begin(), parts.end());
    for (const std::filesystem::path& path : parts) {
        const rt::FolderItem part(path);
        if (part.Attribute(kReplacesAttribute) == old.Name() && !FileClaims::Claimed(part))
            return part;
    }
    return {};
}

} // namespace WriteAside
