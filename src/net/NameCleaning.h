#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The pure half of NameSafety: what a name from outside becomes before it is
// part of a path, without looking at any folder. See NameSafety.h for where
// every engine uses it.
namespace NameSafety {

// The longest name, in bytes, that Linux file systems take for one item.
inline constexpr std::size_t kMaxNameBytes = 255;

// Makes a text from outside usable as one name inside a folder:
//   1. a byte that starts no valid UTF-8 character (a stray continuation
//      byte, an overlong form, a surrogate, a cut sequence) becomes U+FFFD,
//      so the name is valid UTF-8 (callers convert names in other encodings
//      first);
//   2. only the text after the last "/" or "\" is kept, so "../../x" and
//      "/tmp/x" give "x" and "dir\file" gives "file";
//   3. control characters (C0: 0 to 31, NUL included; DEL; C1: U+0080 to
//      U+009F) and the bidirectional embeddings, overrides and isolates
//      (U+202A to U+202E, U+2066 to U+2069), which can make "exe.txt" show as
//      "txt.exe", are dropped;
//   4. a name longer than kMaxNameBytes is cut to at most that many bytes at
//      the start of a UTF-8 character, never inside one; an extension of up to
//      16 bytes (".zip", ".tar.gz" counts from its last dot) is kept at the
//      end, so the cut name still opens as the same kind of file;
//   5. what is left when it is "", "." or "..": the empty text, which means
//      there is no usable name; the caller decides what takes its place (a
//      folder step makes no step, a file gets no item and fails).
// The result is valid UTF-8, never holds "/" or a control character and is
// never "." or "..". Cleaning a cleaned name changes nothing, so an engine may
// clean a server's name where it arrives (its events then report the name
// actually used) and again where the file is made.
std::string CleanName(std::string_view name);

// The text with every byte that starts no valid UTF-8 character replaced by
// U+FFFD (step 1 of CleanName); valid UTF-8 comes back unchanged.
std::string ValidUTF8(std::string_view text);

// The n-th numbered form of a file name, for the "first free numbered name"
// of a same-name policy: the number goes between the stem and the extension
// (from the last dot: "movie.mp4", 2 gives "movie2.mp4"; "README" gives
// "README2"). When the result would pass kMaxNameBytes the stem is shortened
// (at a character start) so the number and the extension still fit; an
// extension too long to leave any room is treated as part of the stem. The
// result is never `name` itself, and it is a cleaned name (CleanName leaves it
// unchanged) when `name` is.
std::string NumberedName(std::string_view name, int n);

// Whether the name already ends with the extension `ext` (given with its
// dot), letter case ignored.
bool HasExtension(std::string_view name, std::string_view ext);

// A name with a detected extension `ext` (with its dot) given once, as the
// engines correct a name from its answer: a name that already ends with it
// keeps it as it is; one whose last five bytes hold no dot gets it appended;
// any other has its extension from the last dot replaced, unless `keepOwn`.
// The result is cleaned (CleanName).
std::string WithExtension(std::string_view name, std::string_view ext, bool keepOwn);

// The name of a split download's segment folder for the file `fileName`
// (a save-as name, which may hold "/": it is written as "|"), which every
// engine, the window and the join use to find the segments: "~" and the
// cleaned name where that fits one name (kMaxNameBytes); for a longer name,
// "~", the name cut at a character start, "~" and 16 hex digits of a hash of
// the whole name, so that it fits, stays the same at every start and keeps
// apart names that differ only past the cut.
std::string SegmentFolderName(std::string_view fileName);

} // namespace NameSafety
