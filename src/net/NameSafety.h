#pragma once
#include "net/NameCleaning.h"
#include "runtime/FolderItem.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Names from outside never lead out of the download folder. File names sent by
// servers (Content-Disposition), file names computed by site scripts, folder
// names taken from the parts of a URL's path and folder paths printed by
// download-folder scripts are all text of someone else's choosing: "../../x",
// "/etc/x", "a/../../b", a NUL or a symbolic link planted in the download
// folder would otherwise let a download write anywhere the user may write.
//
// Every download engine (the single-stream socket, the segment socket, the
// probe's file name, the curl downloader) makes its names and folders through
// these functions and nothing else:
//   - CleanName for every name before it becomes part of a path, and
//     NumberedName for the numbered names of a same-name policy
//     (net/NameCleaning.h);
//   - EnterFolder for every folder level below the download folder;
//   - FileInFolder for the item a file is written to, including every name
//     derived later (a numbered name, a corrected extension, the "~" folder of
//     a split download).
//
// The checks look at the file system as it is at the moment of the call; the
// download folder is the user's own, so no one else is expected to swap
// items in it between the check and the write.
namespace NameSafety {

// True when `item` is `root` or lies inside it once every symbolic link on
// the way is resolved: an existing item by its real path, a missing one by
// the real path of its nearest existing parent. A symbolic link whose target
// does not exist is never inside (opening it would create its target,
// wherever that is). False when `root` does not exist.
bool IsInside(const rt::FolderItem& root, const rt::FolderItem& item);

// One folder step of the save-folder rules. `name` is cleaned with CleanName;
// then the item of that name inside `folder` is taken, created as a folder
// when nothing of that name exists, and returned. An item that exists is used
// whatever it is (a file of that name shows later, when the download's file
// cannot be made in it), and a creation that fails is not reported here: the
// missing item is returned all the same and the file's creation fails there.
//
// The step is refused, and `folder` returned unchanged, when:
//   - the cleaned name is empty (an empty level, ".", "..", only control
//     bytes) -- so "a/../b" walks into a and then b, and "//" adds no level;
//   - the item is a symbolic link, or lies under one, that resolves outside
//     `root` or to nothing.
// A refused step is no step: the next step of the same rule goes on from the
// folder reached so far, which always lies inside `root`.
rt::FolderItem EnterFolder(const rt::FolderItem& root, const rt::FolderItem& folder,
                           std::string_view name);

// The item for a file named `fileName` inside `folder`, or an invalid item
// (callers raise their file error, 4) when the cleaned name is empty or the
// item would not lie inside `root` (see IsInside; a symbolic link of that name
// pointing elsewhere is refused). Nothing is created. The item's name is
// CleanName(fileName), which may differ from `fileName`.
rt::FolderItem FileInFolder(const rt::FolderItem& root, const rt::FolderItem& folder,
                            std::string_view fileName);

// How many numbered names ("f1.bin" to "f10000.bin") a same-name policy or a
// join tries before it gives up: every engine and the join search the same
// names, and all of them taken is a failure of the item, never a file
// written over.
int NumberedNameLimit();

// Lowers the limit so that a test can take every numbered name with a few
// files; 0 sets it back.
void SetNumberedNameLimitForTests(int limit);

// Whether the file system of `folder` finds an item by any case of its name
// (FAT and exFAT memory sticks, many network shares): "A.bin" and "a.bin"
// are then one file. Found by looking up another case of a name the folder
// holds; a folder that holds no name with a letter yet tells nothing and is
// taken as case-sensitive until it does.
bool CaseBlind(const rt::FolderItem& folder);

// The one key of a file as its file system sees it: the real path of its
// folder and its name, case-folded where the folder is case-blind, so that
// two spellings of one file give one key. Empty for an invalid item.
std::string FileKey(const rt::FolderItem& file);

// Makes `folder` case-blind (or not) for FileKey and CaseBlind, as a folder
// on such a file system is, whatever the test machine's file system does;
// nullopt takes the seam off again.
void SetCaseBlindForTests(const rt::FolderItem& folder, std::optional<bool> blind);

// Calls `hook` with each look that finding a real path makes at the file
// system (a share answers each with a round trip), as the call's name, a
// space and the path; an empty hook takes the seam off again.
void SetResolveHookForTests(std::function<void(const std::string& look)> hook);

} // namespace NameSafety
