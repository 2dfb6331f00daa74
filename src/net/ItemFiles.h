#pragma once
#include "net/FileClaims.h"
#include "net/OwnFile.h"
#include "runtime/FolderItem.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What a download window keeps of its items' files between their tries: for
// each item, the owner its downloads work for, and a hold on the files they
// began. Whose a file is lives with the file (OwnFile): a retry, a start
// after a stop or after a restart, in this window or another, asks the file
// and goes on with the item's own part, never with another item's. The
// window's hold (FileClaims) keeps the name from the item's first byte until
// it completes, fails for good or is stopped, across its retries and its
// join, so that no other item takes it between two tries, not even a file
// the item began empty. Both windows, both engines and the split download go
// through it.
class ItemFiles {
public:
    ItemFiles() = default;
    ItemFiles(const ItemFiles&) = delete;
    ItemFiles& operator=(const ItemFiles&) = delete;

    // The owner the item at `index`, whose URL is `url` as the queue holds
    // it, downloads for: its files are noted with the URL's key, and claimed
    // under a holder of this window's own for that item.
    OwnFile::Owner OwnerOf(const std::string& index, const std::string& url) const;

    // The item's download began writing `file` (a whole file, a part
    // written aside, a segment folder): the window holds it for the item.
    void Began(const std::string& index, const std::string& url, const rt::FolderItem& file);

    // A split download of the item joins its segments in place of `old`
    // (policy 2 over the user's file; invalid for none), and what the join of
    // the item's segments replaces.
    void JoinReplacing(const std::string& index, const rt::FolderItem& old);
    rt::FolderItem JoinReplaces(const std::string& index) const;

    // The item completed, or failed for good (`failed`): its holds end, and a
    // part it wrote aside to replace a file goes with a failure.
    void Ended(const std::string& index, bool failed);
    // The bytes the item's download has in its file now, read off the file:
    // the last file it began (a whole file, a part written aside), or the
    // files of the segment folder it began; nothing when it began none or
    // that is gone.
    std::optional<std::uint64_t> Holds(const std::string& index) const;

    // The user stopped the item: its holds end, its files stay; they are its
    // own by their notes, for its next start, and the window remembers them
    // so that an item the user then leaves (Ended as failed) takes its part
    // written aside with it.
    void Stopped(const std::string& index);
    // Every item was stopped (the window's run ended).
    void StoppedAll();

private:
    struct Record {
        std::string key;
        std::vector<rt::FolderItem> files;
        std::vector<FileClaims::Claim> holds;
        rt::FolderItem joinReplaces;
    };
    std::map<std::string, Record> items_;
};
