#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace URLALL {

class ExtractRun;

// The one scanner of the link extractors: finds the link values of a page
// and hands each to a sink, cut from the page as received. It resolves,
// filters and stores nothing, and it is not an HTML parser: the rules below
// are the whole of its behaviour.
//
// The scanner searches a rewritten copy of the page (MarkupNormaliser: same
// length, so every position is the same in both texts) and cuts each value
// from the page as received, so a path with "SRC", "HREF", "FRAME" or an
// apostrophe keeps its letters. A quoted value ends at the next quote of the
// kind that opened it.
class LinkScanner {
public:
    // Receives each value, trimmed of blanks at both ends.
    using Sink = std::function<void(const std::string& value)>;

    // source: the page as received; the scanner reads it in place, so it
    // must outlive the scanner.
    explicit LinkScanner(const std::string& source);
    explicit LinkScanner(std::string&&) = delete;

    // The base URL of the page: the value of the first "<base href" inside
    // the first "<head>" ... "</head>" (tags in lower case exactly, as
    // written): the text between the first two quotes after the first "="
    // behind it, or, unquoted, up to a space or ">". A value without "://"
    // is resolved against pageURL; pageURL when there is none.
    std::string BaseURL(const std::string& pageURL) const;

    // Attribute scan: cuts the page into "<br>" segments and takes the value
    // written after each occurrence of marker ("href" or "src") in each:
    // the attribute text runs to the next marker or ">", one leading "=" or
    // space is dropped; a quoted value is the text between its first quote
    // and the next of the same kind, within the tag (with targetRule, the
    // attribute text is first cut before its first "target", any case); an
    // unquoted one is the first word longer than one byte. A quoted value holding
    // "javascript:" (any case) gives no link. Before each segment it raises
    // run.ProgressValue and reads run.Running(); it returns false when it
    // ended because the run had stopped.
    bool ScanAttributes(std::string_view marker, bool targetRule, ExtractRun& run, const Sink& sink,
                        bool showProgress);

    // Frame scan, for pages without any "href": takes the run of bytes after
    // each "src" (any case), passing over "=", blanks, quotes, "<>()" and
    // bytes above 127 and ending at those (but "=") and ","; the next search
    // starts where the value started. Ends early when run stops.
    void ScanFrames(ExtractRun& run, const Sink& sink);

    // Whether the rewritten page contains "href" / "frame" (any case).
    bool HasHref() const;
    bool HasFrame() const;
    bool HasSrc() const;

private:
    const std::string& source_;
    std::string text_; // source with every marker word lower-cased, quotes doubled
};

} // namespace URLALL
