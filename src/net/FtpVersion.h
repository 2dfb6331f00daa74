#pragma once
#include <string>
#include <string_view>

// The version of an ftp server's file. ftp has no validator of its own:
// what tells one version of a file from another is the time of its last
// change (MDTM, to the second) and its length (SIZE), which curl's header
// probe shows as "Last-Modified:" and "Content-Length:" lines.
//
// A version is written "ftp:" + the time as YYYYMMDDhhmmss (GMT) + ":" + the
// length, a form that neither kind of HTTP validator has (an entity tag is
// quoted, a date begins with the day's name): the two kinds are never taken
// for one another, and an ftp version is never sent as If-Range.
namespace FtpVersion {

// The version named by `lastModified` (an HTTP date, as curl writes MDTM's
// answer) and `size` (decimal digits); "" when either is missing or cannot
// be read: the server then names no version.
std::string Of(std::string_view lastModified, std::string_view size);

// Whether `version` is an ftp server's version.
bool Is(std::string_view version);

} // namespace FtpVersion
