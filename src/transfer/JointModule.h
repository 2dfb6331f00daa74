#pragma once
#include "runtime/FolderItem.h"

#include <cstdint>
#include <functional>

// The byte copying of the segment joiner.
namespace JointModule {

// Bytes moved per step; a yield follows each.
inline constexpr std::int64_t kChunkBytes = 16 << 20;

// How the bytes move. Kernel has the kernel copy them (copy_file_range):
// they never pass through this process, and a file system that shares
// extents copies nothing at all; where the file system refuses it (another
// file system, an old kernel), the append goes on as Plain, a read and a
// write through a buffer.
enum class Copy { Kernel, Plain };

// Appends the bytes of `source` to the end of `dest`, creating `dest` as an
// empty file first when it does not exist. True when every byte of `source`
// was written. False when either item is invalid, `source` cannot be opened
// (nothing is created then) or `dest` cannot be opened or created; and when a
// read or write fails on the way ("Error<MG_Joint>" goes to the error log),
// in which case `dest` is cut back to the length it had before (a `dest` made
// by the call is removed), so that a failed append leaves both files as they
// were.
bool MG_Joint(const rt::FolderItem& source, const rt::FolderItem& dest, Copy copy = Copy::Kernel);

// The append of MG_Joint for a thread of its own: it neither yields nor logs,
// and asks `more` after each step of kChunkBytes whether to go on; an append
// that `more` stops fails as a failed write does (`dest` as it was).
bool Append(const rt::FolderItem& source, const rt::FolderItem& dest, Copy copy,
            const std::function<bool()>& more);

} // namespace JointModule
