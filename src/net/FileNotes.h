#pragma once
#include "net/NotesStoreName.h"
#include "runtime/FolderItem.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>

// The notes the program keeps on the files and folders its downloads write:
// who began a file and for which name, the version of the server's file it
// holds, the file a part replaces once whole. They live with the item in its
// extended attributes, so that they move and go with it and outlive the
// program. Where its file system keeps none (FAT and exFAT memory sticks,
// many network shares) or refuses one, they live in the program's own store
// beside the item, in the item's folder (a segment file's in the folder of
// its segment folder), readable by its owner only, so that the notes travel
// with the volume and nothing that happens to another volume touches them:
// a log for each copy of the program that saves there, in the folder
// kStoreFolderName, each appended to by its copy alone (two machines saving
// into one share, whom no lock reaches and whose share may know no shared
// append, never write over each other's records) and read by all. An item's
// entry there is keyed by its name as its file system sees it
// (NameSafety::FileKey) and holds what the file showed of itself when its
// writer last noted it: its number on its volume (so that it follows a file
// renamed), its birth time where the volume keeps one, its length and
// modification time (compared as precisely as the coarser of the view that
// noted it and the one that sees it, each as its volume's kind keeps them),
// and the digests of its first and last bytes. An entry is believed of a
// file only where the file shows all that (a part only grows: the bytes a
// note was taken over never change while it is the file noted): another
// file put in its place, with a number given anew, a copy of its length and
// time, is nobody's. An entry goes only once its file is known gone (its
// folder there, the file not). The single store of the versions before
// (kStoreFileName in the folder) and their store in the settings folder,
// "FileNotes", are still read, never written; what they noted proves no
// file, only a folder by its place.
//
// A note that no place could keep is reported (Set answers false): the
// caller never begins a file it could not prove its own later. A log with
// damage in it is moved aside and begun anew with what still reads; a store
// that cannot be read at all (the volume does not answer, a log is no
// regular file or another version's) is logged, never written over, and
// keeps no note while it cannot: no file is begun in its folder as if the
// files there had no notes. It is read again at the next look, and what
// this run's writers let go of meanwhile is noted then.
namespace FileNotes {

// The note `name` (an extended attribute's name, "user.brackenmoore.…") of
// `item`; "" when it has none.
std::string Get(const rt::FolderItem& item, const std::string& name);

// Sets the note; an empty `value` removes it. Only a writer of the item sets
// notes, and it writes the item until it lets go of it (LetGo). Where the
// store keeps them and the item has grown since a writer that ended noted
// it, the note changes and what the item showed then stays: its bytes past
// that note stay unproven (Proven). False when neither the item nor the
// store could keep the note.
bool Set(const rt::FolderItem& item, const std::string& name, const std::string& value);

// Whether the item's bytes are those its notes speak of. False where the
// store keeps them and the file has grown since its writer last let go of
// it, unless the writer is one of this run (it noted the file and goes on
// writing it, between the tries of one item too) and the file is still the
// one it writes: the program ended while writing, or another file took its
// place, and nothing tells which version the bytes written since are of.
// False too where the store cannot be read.
bool Proven(const rt::FolderItem& item);

// A writer goes on writing `item` (its notes stay as they are): the store
// expects it to grow from here until the writer lets go.
void Writing(const rt::FolderItem& item);

// The writer of `item` has let go of it (its claim ended): the store notes
// the item as it stands now.
void LetGo(const rt::FolderItem& item);

// A writer of `item` has stopped while this run still holds the file (a
// window keeps an item's part across its tries): the store notes the part as
// it stands, still held, so that the next try proves it by what the file
// shows, through whichever view of its folder it looks.
void Paused(const rt::FolderItem& item);

// The notes an item has in its extended attributes, taken just before the
// program renames or moves it.
struct Carried {
    std::map<std::string, std::string> notes;
};
Carried Take(const rt::FolderItem& item);

// The program renamed or moved `from` to `to` (with `carried`, taken before
// the move), or deleted `item`: notes kept in the store go with it, and the
// attributes the move lost on the way (a FUSE file system that drops user.*
// attributes on a rename, a copy to another volume) are written again on
// the moved item.
void Moved(const rt::FolderItem& from, const rt::FolderItem& to, const Carried& carried);
void Dropped(const rt::FolderItem& item);

// This copy's log of the store that keeps the notes of `item` where its
// file system keeps no attributes.
rt::FolderItem StoreFileOf(const rt::FolderItem& item);

// Test seams. The older version's store (invalid: "FileNotes" in the
// settings folder, as the program has it); setting it also forgets what
// was read of every store, as a new run of the program would. And whether
// extended attributes are used at all (false: as on a file system that
// keeps none).
void SetStoreForTests(const rt::FolderItem& file);
// This copy of the program, as the name of its own log in each folder (16
// hex digits; "" for the name its machine, user and settings folder give
// it): another copy, as another machine saving into the same folder. Also
// forgets what was read of every store.
void SetCopyForTests(const std::string& copy);
void SetAttributesKeptForTests(bool kept);
// How many items this run's writers noted that the store looks at again
// now and then (parts too short yet for a note to be taken over).
std::size_t WatchedForTests();
// Runs just before this copy's records are appended to its log: what a
// writer on another machine does meanwhile. It must not call into the
// notes. An empty function removes it.
void SetBeforeAppendForTests(std::function<void(const std::string& store)> hook);
// Counts from now on how often a note of `item` is read (Get), for the rows
// that count what a start asks of its file's notes; an invalid item counts
// nothing. ReadsForTests answers the count.
void CountReadsForTests(const rt::FolderItem& item);
std::size_t ReadsForTests();

} // namespace FileNotes
