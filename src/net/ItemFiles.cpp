/*
 * Keeps one record per item index in a map. Began fills it with the item's key, its files and its
 * claims; Stopped drops the claims but leaves the key and files; Ended takes the whole record out
 * and, after a failure, may remove a part from disk. The lookups use find, so asking about an
 * unknown index creates no record.
 */
#include "net/ItemFiles.h"

#include "net/FileNotes.h"
#include "net/WriteAside.h"

#include <algorithm>
#include <cstdint>

OwnFile::Owner ItemFiles::OwnerOf(const std::string& index, const std::string& url) const {
    OwnFile::Owner owner;
    owner.key = OwnFile::KeyOf(url);
    // The object's address separates windows that exist at the same time, and the index separates
    // items within one, so the same URL queued twice gets one key but two holders.
    owner.holder = "window:" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ":" + index;
    return owner;
}

void ItemFiles::Began(const std::string& index, const std::string& url,
                      const rt::FolderItem& file) {
    if (!file.IsValid())
        return;
    Record& record = items_[index];
    const OwnFile::Owner owner = OwnerOf(index, url);
    record.key = owner.key;
    for (const FileClaims::Claim& hold : record.holds)
        if (hold.Holds(file))
            return;
    // A claim that is refused leaves the file out of the record, so Holds does not measure it and
    // Ended does not drop it.
    FileClaims::Claim hold = FileClaims::Take(file, owner.holder);
    if (!hold.Held())
        return;
    // After a stop the file is still listed while its claim is gone; a new start then adds only
    // the claim.
    if (std::find(record.files.begin(), record.files.end(), file) == record.files.end())
        record.files.push_back(file);
    record.holds.push_back(std::move(hold));
}

void ItemFiles::JoinReplacing(const std::string& index, const rt::FolderItem& old) {
    items_[index].joinReplaces = old;
}

rt::FolderItem ItemFiles::JoinReplaces(const std::string& index) const {
    const auto it = items_.find(index);
    return it == items_.end() ? rt::FolderItem() : it->second.joinReplaces;
}

std::optional<std::uint64_t> ItemFiles::Holds(const std::string& index) const {
    const auto it = items_.find(index);
    if (it == items_.end() || it->second.files.empty())
        return std::nullopt;
    const rt::FolderItem& file = it->second.files.back();
    if (!file.Exists())
        return std::nullopt;
    if (!file.Directory())
        return static_cast<std::uint64_t>(file.Length());
    // Items count from 1 and subfolders are skipped: segment files of 100, 100 and 40 bytes give
    // 240.
    std::uint64_t bytes = 0;
    for (int i = 1; i <= file.Count(); ++i)
        if (const rt::FolderItem segment = file.Item(i); !segment.Directory())
            bytes += static_cast<std::uint64_t>(segment.Length());
    return bytes;
}

void ItemFiles::Stopped(const std::string& index) {
    const auto it = items_.find(index);
    if (it == items_.end())
        return;
    for (FileClaims::Claim& hold : it->second.holds)
        hold.Release();
    it->second.holds.clear();
}

void ItemFiles::StoppedAll() {
    for (auto& [index, record] : items_) {
        for (FileClaims::Claim& hold : record.holds)
            hold.Release();
        record.holds.clear();
    }
}

void ItemFiles::Ended(const std::string& index, bool failed) {
    const auto it = items_.find(index);
    if (it == items_.end())
        return;
    // The record leaves the map first, so a later start at this index begins with an empty one.
    Record record = std::move(it->second);
    items_.erase(it);
    for (FileClaims::Claim& hold : record.holds)
        hold.Release();
    if (!failed)
        return;
    // A part written aside that will never be whole leaves the user's file
    // as it was. Only while it is still the item's own: after a stop the
    // window held it no more.
    for (const rt::FolderItem& file : record.files)
        if (file.Exists() && !file.Directory() && OwnFile::Read(file).owner == record.key &&
            !FileNotes::Get(file, WriteAside::kReplacesAttribute).empty())
            WriteAside::DropPart(file.Parent(), file.Name());
}
