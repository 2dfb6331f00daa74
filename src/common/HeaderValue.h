#pragma once
#include <string>
#include <string_view>

// Request header values that the sockets write verbatim come partly from
// outside: Set-Cookie texts of any server, cookies and referers that user
// scripts compute from fetched pages, and header lines of the settings
// folder. A CR or LF inside one would end its line early and let the text add
// request lines of its own; a NUL cuts the line for some servers. These two
// functions are the one place that removes them.
namespace myglobal {

// The text without any CR, LF or NUL byte.
std::string StripHeaderBreaks(std::string_view value);

// Header lines that may be several (the free-text slot of a header set): the
// text is cut at every CR, LF and CR LF, NUL bytes are dropped, blank lines
// (which would end the request head) are left out, and the remaining lines
// are joined by CR LF, without a line end after the last.
std::string CleanHeaderLines(std::string_view text);

// Whether a header line of the user's asks the server for a compressed body
// ("Accept-Encoding" with anything but "identity", letter case ignored). No
// engine of the program decodes a Content-Encoding: such a body would be
// saved, or searched for links, still compressed, so these lines are never
// sent.
bool AsksForEncodedBody(std::string_view line);

// The header lines of text (joined by CR LF) without those that ask for a
// compressed body.
std::string WithoutEncodedBodyRequests(std::string_view text);

// Whether a header line is of the header `name` (letter case and blanks
// around the name ignored).
bool IsHeader(std::string_view line, std::string_view name);

// The header lines of text (joined by CR LF) without those of the header
// `name`.
std::string WithoutHeader(std::string_view text, std::string_view name);

// The header lines of text (joined by CR LF) of the header `name` alone.
std::string OnlyHeader(std::string_view text, std::string_view name);

// Whether a header line hands over credentials: an Authorization,
// Proxy-Authorization or Cookie line (the name's letter case ignored). Such
// lines of the user's header set go only to the origin (scheme, host and
// port) a fetch began at, never on to where a redirect leads.
bool CarriesCredentials(std::string_view line);

// The header lines of text (cut as CleanHeaderLines cuts them) without those
// that carry credentials, joined by CR LF.
std::string WithoutCredentialLines(std::string_view text);

} // namespace myglobal
