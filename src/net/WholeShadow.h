#pragma once
#include "runtime/FolderItem.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

// The whole file of a split download, written beside its five segment files:
// an unnamed file (O_TMPFILE) in the segment folder into which every segment
// also writes each of its blocks at its place in the whole file. Once every
// segment is in it from its first byte to its last, the join takes it as the
// joined file instead of copying the segments one after another; otherwise
// (a segment resumed from an earlier run, a segment written by curl, a file
// system without unnamed files, a failed write) the join copies as before.
// It has no name until the join gives it one, so a crash or a stop leaves
// nothing of it behind. Its segments' writes may come from their own threads,
// one writer per segment at a time.
class WholeShadow {
public:
    WholeShadow() = default;
    ~WholeShadow();
    WholeShadow(const WholeShadow&) = delete;
    WholeShadow& operator=(const WholeShadow&) = delete;

    // Makes the unnamed file in `folder` on the first call; a later call for
    // another folder spoils it (the segments do not lie together). False
    // when there is none to write into.
    bool OpenIn(const rt::FolderItem& folder);
    bool IsOpen() const { return fd_ >= 0 && !spoiled_; }

    // Segment `id`, whose first byte is byte `first` of the whole file,
    // writes `bytes` at `at` of its own file. Only a segment whose bytes from
    // its first one up to `at` are in the shadow already goes on in it; a
    // failed write spoils the segment's part (never the segment's own file).
    void Write(int id, double first, std::int64_t at, std::string_view bytes);
    // The bytes of segment `id` from its first one on that the shadow holds.
    std::int64_t Through(int id) const;

    // Whether every segment's bytes, of the lengths given, are in it whole.
    bool Whole(const std::array<std::int64_t, 5>& lengths) const;

    // Gives the unnamed file the name `item` (which must not exist), with
    // the extended attributes `notesFrom` has copied onto it first. False
    // (nothing named) when that cannot be done whole.
    bool LinkAs(const rt::FolderItem& item, const rt::FolderItem& notesFrom);

    // Test seam: as on a file system without unnamed files.
    static void SetUnavailableForTests(bool unavailable);

private:
    int fd_ = -1;
    rt::FolderItem folder_;
    bool spoiled_ = false;
    std::array<std::atomic<std::int64_t>, 5> through_{};
    std::array<std::atomic<bool>, 5> broken_{};
};
