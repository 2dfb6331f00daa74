#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Checksum lists: user-made text files that pair file names with CRC-32 or
// MD5 checksums, read onto the queue of either download window. Pure.
//
// Two layouts are recognised from the first line:
// - column layout: the first line begins with "NAME" (letter case ignored);
//   the second line (a ruler) only chooses the separator, two spaces when it
//   holds two in a row, else one space; a second line without a space makes
//   the file no list. Rows follow: file name, separator, checksum.
// - digest-first layout: the first field of the first line, up to its first
//   space, is 32 bytes long (an MD5 digest in hexadecimal, as md5sum writes
//   it); every line, the first included, holds checksum, separator, name,
//   with two spaces as separator when the text holds two in a row, else one.
// Any other file is not a checksum list.
namespace ChecksumList {

struct Request {
    // The rows to read (for the column layout, everything after the ruler).
    std::string text;
    std::string separator;
    // True: checksum first, then the name.
    bool hashFirst = false;
};

struct Detection {
    enum Kind {
        NotAList, // any other file (a dropped one is a URL list)
        Unusable, // a "NAME" list whose ruler holds no space: ignored
        List,
    };
    Kind kind = NotAList;
    Request request;
};

// The layout of a file whose first line has been read; readLine gives the
// next line (without its line end) and readRest everything after it. Reads
// no further than it must: a file that is no checksum list leaves the rest
// unread.
Detection Detect(const std::string& firstLine, const std::function<std::string()>& readLine,
                 const std::function<std::string()>& readRest);

struct Entry {
    std::string name;
    std::string checksum;
};

// The rows of a list: the text before the first run of ten hyphens, cut into
// lines at CR, LF or CR LF; per line the text before the first separator and
// the text after it (each without surrounding blanks and cut at a further
// separator, so that columns padded with more spaces read like the ruler
// says), in the order hashFirst names. Lines without a name or checksum are
// skipped.
std::vector<Entry> Entries(const std::string& text, const std::string& separator, bool hashFirst);

} // namespace ChecksumList
