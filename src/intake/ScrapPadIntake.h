#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How the scrap pad turns text into rows of its URL list. The scrap pad keeps
// its list simple: only "http:", "ftp:" and repaired "ttp:" lines are rows (no
// https, no other scheme, no text in front of the URL), a row holds its URL
// and nothing else, and the same URL may stand on several rows.
namespace ScrapPad {

// The row for one candidate (a line that did not expand, or one URL of an
// expansion), letter case ignored: "http:" as it is, "ttp:" with "h" put in
// front, "ftp:" as it is; "" for anything else.
std::string SchemeRule(const std::string& candidate);

// The rows one cleaned line gives: its sequence expansion
// (myglobal::MG_MakeRenbanList, mode 0), each entry through the scheme rule;
// a line that does not expand gives nothing when it ends in "/" (a folder,
// not a file), else itself through the scheme rule.
std::vector<std::string> LineURLs(const std::string& line);

// MP_ReadDownloadList's work: the text cut into lines at CR, LF or CR LF,
// each line converted to UTF-8 and trimmed, empty lines skipped, and every
// row of every line handed to `add`, in order. Yields after each URL and
// each line.
void ReadList(const std::string& text, const std::function<void(const std::string&)>& add);

// A file dropped on the list, read line by line for ReadList. The bounds
// keep a drop of the wrong file (a disc image, a video, a log of gigabytes)
// from holding the program: no URL list comes near kMaxListFileBytes, and no
// server takes a URL as long as kMaxLineBytes.
constexpr std::uintmax_t kMaxListFileBytes = 16u * 1024 * 1024;
constexpr std::size_t kMaxLineBytes = 64 * 1024;

enum class FileRead {
    Read,     // every line was handed on (those over kMaxLineBytes skipped)
    Unopened, // not there, a folder, or not readable: ignored
    TooLarge, // over kMaxListFileBytes: refused, nothing handed on
    NotText,  // holds a NUL byte: refused, nothing handed on
};

// Hands each line of the file at path to `line`, cut at CR, LF or CR LF, in
// file order; a line longer than kMaxLineBytes is passed over without being
// copied. The file is checked whole before the first line goes out, so a
// refused file adds nothing.
FileRead ReadListFile(const std::string& path, const std::function<void(const std::string&)>& line);

// The message that refuses a dropped file; "" for Read and Unopened.
std::string FileRefusal(FileRead outcome);

} // namespace ScrapPad
