#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace URLALL {

class ExtractRun;

// The one scanner of the link extractors: finds the link values of a page
// and hands each to a sink as a browser reads it. It resolves, filters and
// stores nothing.
//
// Attributes are found where a browser finds them (HtmlTags): a name only
// where an attribute can start, so a word "href" or "src" inside another
// attribute's value, another attribute's name ("hreflang", "data-src"), the
// page's text, a comment or a script is no link. A value is taken with its
// character references decoded ("&amp;", "&#038;", "&#x2F;"), so a "#" that
// one of them wrote is no fragment, and without the blanks around it and
// the tabs and line breaks in it.
class LinkScanner {
public:
    // Receives each value, trimmed of blanks at both ends.
    using Sink = std::function<void(const std::string& value)>;

    // text: the page decoded from its encoding (myglobal::MG_PageText), whose
    // links' queries go in `charset`; the scanner reads it in place, so it
    // must outlive the scanner.
    explicit LinkScanner(const std::string& text, std::string charset = "UTF-8");
    explicit LinkScanner(std::string&&, std::string = {}) = delete;

    // The base URL of the page: the href of its first base element
    // (HtmlTags::BaseHref), resolved against pageURL as the links are (its
    // query in the page's charset); pageURL when there is none, or when it
    // is empty or names nothing absolute.
    std::string BaseURL(const std::string& pageURL) const;

    // Attribute scan: the value of the attribute named marker ("href" or
    // "src") of every start tag, in page order (the first of the name in a
    // tag, as in HTML); the href scan also takes the src of every frame and
    // iframe, a page the page is made of. An attribute without "=" gives no link; a quoted value
    // holding "javascript:" (any case) gives none either. The page is cut
    // into "<br>" segments for the progress: before each segment it raises
    // run.ProgressValue and reads run.Running(); it returns false when it
    // ended because the run had stopped.
    bool ScanAttributes(std::string_view marker, ExtractRun& run, const Sink& sink,
                        bool showProgress);

    // Frame scan, for pages without any "href": the value of the "src"
    // attribute of every start tag, in page order. Ends early when run stops.
    void ScanFrames(ExtractRun& run, const Sink& sink);

    // Whether the rewritten page contains "href" / "frame" (any case).
    bool HasHref() const;
    bool HasFrame() const;
    bool HasSrc() const;

private:
    const std::string& source_;
    std::string charset_;
    std::string text_; // source with every marker word lower-cased, quotes doubled
};

} // namespace URLALL
