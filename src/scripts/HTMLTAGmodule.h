#pragma once
#include <string>
#include <string_view>

// HTML to bare text, for scripts that search the text of a page.
namespace HTMLTAGmodule {

// The text of html with line breaks, tabs, the head, scripts, comments, tags
// and every space removed, in this order, each step over the whole result of
// the one before (matches case-blind, shortest, left to right, not
// overlapping):
//   every LF, CR and TAB;
//   "<head" up to the nearest following "</head" and the nearest ">" after it;
//   "<script" likewise up to "</script" and its ">";
//   "<!--" up to the nearest "-->" after it;
//   "<" up to the nearest ">" (any remaining tag);
//   every ASCII space, and every ideographic space (U+3000).
// A start with no end after it is left as it is. Character references stay
// undecoded. Never fails.
std::string MG_HTMLtoTEXT2(std::string_view html);

} // namespace HTMLTAGmodule
