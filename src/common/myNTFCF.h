#pragma once
#include <string>
#include <string_view>

// Byte-wise fields: a text cut at every occurrence of a separator. Separators
// match byte for byte (letter case and encodings play no part, so a separator
// of several bytes may match inside a multi-byte character) and never overlap:
// each search starts at the byte after the previous occurrence, so "aaa" holds
// one "aa". With k occurrences there are k + 1 fields, any of which may be
// empty; an empty separator never occurs, so the whole text is one field.
//
// Both functions give way to the event loop after every occurrence they pass
// (rt::yieldToLoop), so a cooperative thread can split a long text while
// windows, timers and sockets go on working.
//
// MG_nthField scans from the start of the text at every call: a loop over all
// fields of a long text costs the square of its length. Such loops use
// myNTFCF::FieldCursor, which gives the same fields in one pass.
namespace myNTFCF {

// Field n (counted from 1) of s: s itself when n < 1, the empty string when s
// has fewer than n fields. The scan stops at the n-th occurrence.
std::string MG_nthField(std::string_view s, std::string_view sep, int n);

// The number of occurrences of sep in s, plus 1 (an empty s has one field).
int MG_countFields(std::string_view s, std::string_view sep);

} // namespace myNTFCF
