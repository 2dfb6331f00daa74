#pragma once
#include "net/FileClaims.h"
#include "runtime/FolderItem.h"

#include <string>

// Same-name policy 2 ("overwrite") over a file that is there: every engine
// writes the new file under a free numbered name beside the old one, and the
// new file takes the old one's place only once it is whole. A download that
// fails, is stopped or is cut off leaves the user's file as it was.
namespace WriteAside {

// Puts the whole `file` in the place of `old` (same folder) and returns it at
// its new place. The old file is replaced in one step, never missing
// meanwhile. When the engine has added to the name the file was written under
// (`writtenAs` followed by a tail: a detected extension), the new file takes
// old's name with that tail, and the old file goes, as an overwritten file
// that was then renamed would have gone. `file` is returned unchanged when it
// cannot be moved, and when another download writes `old` now (a claim that
// is not `callersClaim`, the caller's own hold on it): the old file then
// stays as it was.
rt::FolderItem Replace(const rt::FolderItem& old, const rt::FolderItem& file,
                       const std::string& writtenAs,
                       const FileClaims::Claim* callersClaim = nullptr);

// Removes the part named `name` in `folder` that a download wrote aside and
// then gave up: the program's own file, never the one it was to replace.
void DropPart(const rt::FolderItem& folder, const std::string& name);

// The note on a part written aside that names the file it replaces once whole
// (a name in the same folder), kept with the part (FileNotes) beside the note
// naming the item that began it (OwnFile): a part left by a stop or a crash
// of the program is found again by the item's next download, in this run or
// another, and continued or written anew rather than left behind; no other
// item takes it. No saved list of the program's has to know of it.
inline constexpr const char* kReplacesAttribute = "user.brackenmoore.replaces";

// Notes on `part` the name of the file it replaces once whole. False when the
// note could not be kept.
bool Note(const rt::FolderItem& part, const std::string& replaces);

} // namespace WriteAside
