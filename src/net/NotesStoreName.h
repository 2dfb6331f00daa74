#pragma once

namespace FileNotes {

// The file, in a folder whose file system keeps no extended attributes, that
// holds the notes of whose the folder's files are. Its own header, so that
// the name rules, which keep downloads from taking it, need nothing else of
// the notes.
inline constexpr const char* kStoreFileName = ".brackenmoore-notes";

} // namespace FileNotes
