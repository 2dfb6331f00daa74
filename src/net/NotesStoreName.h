#pragma once

namespace FileNotes {

// The names, in a folder whose file system keeps no extended attributes, of
// what holds the notes of whose the folder's files are: the folder of the
// program's logs, one for each copy of the program that saves there, and
// the single store the versions before wrote (still read). A header of their
// own, so that the name rules, which keep downloads from taking them, need
// nothing else of the notes; every name the notes take there begins with
// kStoreFileName.
inline constexpr const char* kStoreFileName = ".brackenmoore-notes";
inline constexpr const char* kStoreFolderName = ".brackenmoore-notes.d";

} // namespace FileNotes
