#pragma once
#include "runtime/FolderItem.h"

#include <array>
#include <cstdint>
#include <string>

// How far the join of a split download's segment files has gone, as the
// files themselves show it. The join appends segments 1 to 4, in order, to
// segment 0, and removes each once it is appended, so that it never needs
// room for more than the file and one segment. A join cut off anywhere (a
// stop, the program's end, a kill, a failing volume) leaves segment 0 holding
// the file's first bytes and the segments not yet appended beside it: a
// segment that is gone was appended only when every segment before it is
// gone too and segment 0 reaches the end of its range. Both engines ask this
// (through BegunVersion::SegmentHeld) before they fetch a segment, and the
// join before it appends: no segment's bytes are fetched again or appended
// twice, and none is taken for appended while segment 0 lacks its bytes.
namespace JoinedSegments {

inline constexpr int kSegments = 5;

// The number (0 to 4) of a segment file by its name, "segment" and the
// number; -1 for any other name.
int IndexOf(const rt::FolderItem& file);

// Whether a segment file counts as gone: not there, or empty, as a claim
// on its name leaves it while a whole segment is taken as such.
bool Gone(const rt::FolderItem& file);

// How many of segments 1 to 4 (`segments[1]` to `segments[4]`) segment 0
// (`segments[0]`) holds, the five being `lengths` bytes long: the most k
// whose segments 1 to k are all gone while segment 0 is at least as long as
// segments 0 to k together. 0 when a length is unknown (below 0).
int Through(const std::array<rt::FolderItem, kSegments>& segments,
            const std::array<std::int64_t, kSegments>& lengths);

// Whether segment 0 beside `segment` vouches for the bytes the join appended
// to it: it is the item `key`'s own and unfinished, written by no one else
// than `holder`, and its notes name the strong version `validator` and
// vouch for its bytes (OverlapProof::Proven). Bytes that no strong version
// vouches for would need their last ones compared with the server's: the
// segments they came from are fetched again instead.
bool ZeroVouches(const rt::FolderItem& segment, const std::string& key, const std::string& holder,
                 const std::string& validator);

// Whether the join appended the segment file `segment`, whose range ends at
// byte `end` of the file (counted from 0, exclusive), to segment 0 and
// removed it: it is gone, so are the segments before it, segment 0 is at
// least `end` bytes long, and it vouches for them (ZeroVouches).
bool Appended(const rt::FolderItem& segment, const std::string& key, const std::string& holder,
              const std::string& validator, double end);

} // namespace JoinedSegments
