#pragma once
#include <string>
#include <string_view>
#include <vector>

// Header fields of a response head, found as the download engines find them:
// a byte search for one lower-case form of the name in a copy of the head
// where every letter-case form of that name has been rewritten to it. The
// rewrite keeps every length, so a position found in the copy is the same
// position in the head, and values are read from the head as received.
//
// Callers pass the head alone (status line to the blank line), never body
// bytes, so a body that happens to spell a header name is never read as one.
// Pure functions; positions are byte positions counted from 1.
class HeaderFields {
public:
    // `text` with every occurrence of `name`, in any ASCII letter case,
    // written in lower case; matches are found left to right and do not
    // overlap. The family of the engines' MP_RegEX_ methods.
    static std::string Fold(std::string_view text, std::string_view name);

    // Position of the lower-case form of `name` in Fold(head, name); 0 when
    // absent.
    static std::size_t Find(std::string_view head, std::string_view name);

    // Content-Length: the 30 bytes of the head from the name on, their text
    // after the first space up to a second one, cut at CR LF, read as a number
    // (0 when it is none: "Content-Length:5" without a space reads the next
    // space-separated word). `found` is false when the head names no length.
    //
    // `invalid`: the head's length cannot be believed, and the answer is to
    // be refused (error 5): a Content-Length line (name in any letter case at
    // the start of a header line) whose value is not decimal digits (a
    // negative one, "1e3", empty), or two such lines, or a list in one line,
    // naming different lengths. The same length written twice is no fault.
    struct Number {
        bool found = false;
        double value = 0;
        bool invalid = false;
    };
    static Number ContentLength(std::string_view head);

    // Whether the head holds "Transfer-Encoding: chunked" (letter case free).
    static bool Chunked(std::string_view head);

    // Content-Range of a 206 answer: of its line from the name on, the third
    // space-separated word ("500-999/1000"); total
    // is its number after "/" (1000), first its number before "-" (500), last
    // its number between "-" and "/" (999). All 0 when the head has no
    // Content-Range.
    struct Range {
        bool found = false;
        double first = 0;
        double last = 0;
        double total = 0;
    };
    static Range ContentRange(std::string_view head);

    // The value of Content-Type: the 256 bytes after the name, cut at CR LF,
    // trimmed; "" when absent.
    static std::string ContentType(std::string_view head);

    // The value of Last-Modified: the 128 bytes after the name, cut at CR LF,
    // trimmed; "" when absent.
    static std::string LastModified(std::string_view head);

    // The validator a later range request of the same file names in its
    // If-Range, so that a server whose file has changed since this answer
    // sends the whole new file (200) rather than a part of it: the ETag when
    // it is a strong one; else Last-Modified when it is strong, that is when
    // the answer's Date lies at least a second after it (a file changed twice
    // within one second would otherwise keep its date); else "" (nothing can
    // name this version). Only header lines that begin with the name count.
    static std::string RangeValidator(std::string_view head);

    // The value of the Location header: the last header line that begins with
    // "Location:", "location:" or "LOCATION:" (another spelling is not read):
    // the rest of that line without the blanks around it. Blanks inside stay:
    // servers write a space in a path as it stands (RedirectResolver encodes
    // it). `found` is false when no such line exists.
    struct Text {
        bool found = false;
        std::string value;
    };
    static Text Location(std::string_view head);

    // The value of every Set-Cookie line of the head, in order: the line of
    // the folded head that begins with "set-cookie:", from its 13th byte on
    // (the name and the space after it skipped), up to its CR LF.
    static std::vector<std::string> SetCookieValues(std::string_view head);

    // The realm a WWW-Authenticate value names: its realm parameter's quoted
    // string (backslash escapes undone) or token; "" for none.
    static std::string ChallengeRealm(std::string_view value);
    // The realm of the first WWW-Authenticate line (name in any letter case,
    // at the start of a header line) that names one; "" when none does.
    static std::string Realm(std::string_view head);
};
