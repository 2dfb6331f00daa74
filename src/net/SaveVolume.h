#pragma once
#include "runtime/FolderItem.h"

#include <string>

// Whether a download may be saved into a folder now: the one answer that
// every path gives before it writes into a download folder (both windows,
// both engines, the split's segments, an item's own folder from its sheet).
//
// A folder whose volume has gone away (a share unmounted, an sshfs dropped, a
// stick pulled out) leads onto the disk beneath its mount point: what is
// written there lands on the system disk, is hidden once the share is back,
// and keeps a FUSE share from being mounted there again. Such a folder is
// Gone, and nothing is made or written in it:
//   - it lies at or below a mount point that /etc/fstab names and that is not
//     mounted now (a share the system mounts, which is away);
//   - or this run of the program saw it on a volume mounted at a folder that
//     is mounted no longer, so that the path now reaches a volume mounted
//     above that folder (a share that went away while the program ran).
// The volume a folder lies on is the longest mount point of the mount table
// (/proc/self/mountinfo) that holds it. What this run saw is kept for the
// last few hundred folders asked about, and is renewed at every ask that
// finds the folder usable (a share mounted again, elsewhere or here, is
// taken as it is then).
//
// A share away since before the program started, which no fstab line names,
// cannot be told from an empty folder of the disk beneath.
namespace SaveVolume {

enum class State {
    // There, a folder, on the volume it was seen on.
    Usable,
    // Nothing there, or no folder.
    Missing,
    // Its volume is gone: see above.
    Gone,
};

// The folder as a download would find it now; nothing is made.
State Check(const rt::FolderItem& folder);
inline bool Usable(const rt::FolderItem& folder) {
    return Check(folder) == State::Usable;
}
// As Check, but a missing folder whose volume is there is made (one level, a
// download folder the user named that does not exist yet): the window's step
// before a start.
State Prepare(const rt::FolderItem& folder);

// Tests: read these files in place of /etc/fstab and /proc/self/mountinfo
// ("" puts the system's back), and forget every folder seen.
void SetTablesForTests(const std::string& fstab, const std::string& mountinfo);
void ForgetForTests();

} // namespace SaveVolume
