#pragma once
#include <cstdint>
#include <string>

// What a file shows of itself, by which the notes the program keeps beside
// it (FileNotes, where its folder keeps no extended attributes) are believed
// of it or not: its number on its volume, its birth time where the volume
// keeps one, its length and times, and the digests of its bytes. A part only
// grows, so the bytes a note was taken over never change while the file is
// the one noted; another file put in its place (a number given anew, a copy
// with the same length and time) shows other bytes.
namespace FileSight {

struct Sight {
    bool exists = false;
    // The look failed otherwise than by the item's absence: nothing known.
    bool unknown = false;
    bool folder = false;
    std::int64_t length = 0;
    // Nanoseconds since the epoch.
    std::int64_t modified = 0;
    // When the volume noted its last change of any kind (ctime).
    std::int64_t changed = 0;
    // The birth time where the volume keeps one (statx), else 0.
    std::int64_t born = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
Sight Of(const std::string& path);

// The coarsest step of the times any view keeps (FAT's), in nanoseconds.
inline constexpr std::int64_t kCoarsestStep = 2000000000;

// What the volume of `folder` keeps, as its kind (statfs) says.
struct Volume {
    // The finest step of its times, in nanoseconds: 1 on the disks' file
    // systems that keep nanoseconds (ext4, XFS, btrfs, tmpfs and the like),
    // 100 over SMB and NTFS, 10 ms on exFAT, 2 s on FAT; 2 s too on a volume
    // whose kind does not say (a FUSE view: sshfs, exfat-fuse; NFS, whose
    // server decides), the coarsest any such volume keeps. Never guessed
    // from a time's value.
    std::int64_t step = 0;
    // Whether a file keeps its number from one mount to the next (the disks'
    // file systems, NFS, SMB), so that another number on the same device is
    // another file; FAT and exFAT number their files anew at every mount, as
    // do FUSE views (sshfs) and every kind that does not say.
    bool numbersKept = false;
};
Volume VolumeOf(const std::string& folder);

// Whether two times name one moment as a view that keeps them to `step`
// sees it (cut or rounded).
bool SameTime(std::int64_t a, std::int64_t b, std::int64_t step);

// The bytes a note is taken over, of a file `length` bytes long: its first
// kSpan bytes (all of them when it is shorter), and its last kSpan bytes
// where it is longer.
inline constexpr std::int64_t kSpan = 64 * 1024;
struct Bytes {
    std::string head;
    // "" for a file no longer than kSpan.
    std::string tail;
    bool operator==(const Bytes&) const = default;
};

// The digests of the bytes of the file at `path` a note of it at `length`
// bytes is taken over (the file may have grown since); false where they
// cannot be read (the file shorter than that, unreadable, no regular file).
// A file as `seen` just now that was read as it is (its number, length and
// times) is not opened again.
bool BytesOf(const std::string& path, const Sight& seen, std::int64_t length, Bytes& out);

// How many files' bytes were read, for the benchmarks.
std::uint64_t ReadsForBenchmarks();

} // namespace FileSight
