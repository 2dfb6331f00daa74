#pragma once
#include <string>
#include <string_view>

namespace myglobal {

// The file extension (without a dot) for a Content-Type value, as received
// after the header name and trimmed: the major type is the text before the
// first "/", the minor type the text up to a second "/"; both are compared
// in lower case against the program's MIME table ("image/jpeg" gives "jpg";
// the major type "vide" counts as "video"). A value that matches no row gives
// its minor type, lower-cased and without a leading "x-", when that is a
// plain token (letters, digits and "+", "-", ".", "_" inside); anything else,
// parameters included ("text/html; charset=utf-8"), and a value without "/"
// give no extension.
std::string MG_ContentType(std::string_view value);

// The extension a downloaded file takes from its Content-Type: the one the
// program's MIME table gives, "" for a type outside the table. A subtype the
// table does not know ("octet-stream", "png") names no file type the program
// vouches for, and would only be doubled by a later correction of the name.
std::string TypeTableExtension(std::string_view value);

} // namespace myglobal
