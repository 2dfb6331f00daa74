#pragma once
#include "runtime/FolderItem.h"

#include <string>

// The notes the program keeps on the files and folders its downloads write:
// who began a file and for which name, the version of the server's file it
// holds, the file a part replaces once whole. They live with the item in its
// extended attributes, so that they move and go with it and outlive the
// program. Where its file system keeps none (FAT and exFAT memory sticks,
// many network shares) or refuses one, they live in the program's own store,
// the file "FileNotes" in the settings folder, readable by its owner only,
// keyed by the item as its file system sees it (NameSafety::FileKey) along
// with its length and modification time when its writer last let go of it:
// a file changed since then no longer matches, and its notes are gone.
//
// A note that no place could keep is reported (Set answers false): the
// caller never begins a file it could not prove its own later.
namespace FileNotes {

// The note `name` (an extended attribute's name, "user.brackenmoore.…") of
// `item`; "" when it has none.
std::string Get(const rt::FolderItem& item, const std::string& name);

// Sets the note; an empty `value` removes it. Only a writer of the item sets
// notes, and it writes the item until it lets go of it (LetGo). False when
// neither the item nor the store could keep the note.
bool Set(const rt::FolderItem& item, const std::string& name, const std::string& value);

// Whether the item's bytes are those its notes speak of. False only where
// the store keeps them and the file has grown since its writer last let go
// of it: the program ended while writing, and nothing tells which version
// the bytes written since are of.
bool Proven(const rt::FolderItem& item);

// A writer goes on writing `item` (its notes stay as they are): the store
// expects it to grow from here until the writer lets go.
void Writing(const rt::FolderItem& item);

// The writer of `item` has let go of it (its claim ended): the store notes
// the item as it stands now.
void LetGo(const rt::FolderItem& item);

// The program renamed or moved `from` to `to`, or deleted `item`: notes kept
// in the store go with it (extended attributes do on their own).
void Moved(const rt::FolderItem& from, const rt::FolderItem& to);
void Dropped(const rt::FolderItem& item);

// Test seams. The store's file (invalid: "FileNotes" in the settings
// folder, as the program keeps it), and whether extended attributes are
// used at all (false: as on a file system that keeps none).
void SetStoreForTests(const rt::FolderItem& file);
void SetAttributesKeptForTests(bool kept);

} // namespace FileNotes
