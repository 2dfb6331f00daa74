#pragma once
#include <string>
#include <string_view>

// File-type detection: the extension that the leading bytes of a file show.
namespace Kakuchoshi {

// Runs a fixed, ordered list of signature tests over `head` (raw bytes, any
// length) and returns the extension of the first that matches, without a dot
// and in lower case ("jpg", "zip", "mp4", ...), or "" when none does. Only the
// first 2048 bytes are ever looked at.
//
// Two kinds of test: an equality test compares a fixed range of the head with
// a value of the same length, ASCII letters without regard to case (so
// "gif89a" is a GIF); a search looks for a value anywhere in a prefix, byte
// for byte, case included (so "<Html>" is no HTML). A range the head cannot
// fill never equals anything.
//
// Keeps no state. Its only yield points are in the walk over the padding of a
// compound document (at most 20), so it may be called from the main stack or
// a cooperative thread alike.
std::string MG_KakuchoshiHanbetu(std::string_view head);

} // namespace Kakuchoshi
