#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads the tags of a page the way a browser's tokenizer finds them, so that
// every reader of links, refreshes and forms agrees on where an attribute is:
// a tag opens with "<" and a letter; an attribute name starts only inside a
// tag, after blanks, a "/" or the end of the previous attribute, never inside
// a value; names are compared in any letter case. A value is quoted ('"' or
// "'", ending at its own kind of quote, so it may hold the other kind and
// ">") or unquoted (ending at a blank or ">"). Declarations hold no tags, and
// (read as markup) neither do comments and the content of the elements HTML
// reads as text: script, style, textarea, title, xmp, iframe, noembed and
// noframes (up to their end tag, when they have one) and plaintext (to the
// end of the page). A tag
// the text ends in before its ">" (a page cut short) is none.
//
// One leniency for pages with a closing quote missing, unless the reader is
// asked to take quotes as a browser does (Quotes::AsWritten): a quoted value
// in which a ">" is followed by a "<" before its closing quote (or that no
// closing quote follows) ends at that ">", which ends the tag, so the next
// tag is still read.
//
// Positions are byte positions in the text; the text is not copied and must
// outlive the reader.
class HtmlTags {
public:
    struct Attribute {
        std::string name; // lower case
        bool hasValue = false;
        char quote = 0; // '"', '\'' or 0 for an unquoted value
        // The value as written, without its quotes.
        std::size_t valueBegin = 0;
        std::size_t valueEnd = 0;
    };
    struct Tag {
        std::string name; // lower case
        bool endTag = false;
        std::size_t begin = 0; // the "<"
        std::size_t end = 0;   // past the ">" (or the end of the text)
        // Written "<name ... />".
        bool selfClosing = false;
        std::vector<Attribute> attributes;

        // The first attribute of that lower-case name (a browser ignores the
        // repeats), or nullptr.
        const Attribute* Find(std::string_view name) const;
    };

    // Where tags are looked for. Markup: as a browser builds its page, so a
    // comment or a script holds no tags. Everywhere: inside comments and the
    // content of script, style, textarea and title too, as the link
    // extractor has always read a page: a link a script writes, or one left
    // in a comment, is still a link the user may want to fetch.
    enum class Reach { Markup, Everywhere };

    // How a quoted value ends. Lenient: with the leniency above, so a link
    // after a quote left open is still found. AsWritten: at its closing
    // quote, wherever that is, as in a browser, so a form's value may hold
    // markup ("<b>x</b>") and is sent as the browser sends it.
    enum class Quotes { Lenient, AsWritten };

    explicit HtmlTags(std::string_view text, Reach reach = Reach::Markup,
                      Quotes quotes = Quotes::Lenient)
        : s_(text), reach_(reach), quotes_(quotes) {}
    explicit HtmlTags(std::string&&) = delete;

    // The next tag, or nullopt at the end of the text.
    std::optional<Tag> Next();

    // The content of the element whose start tag Next() has just returned,
    // read as a browser reads a textarea's: the text after that tag up to
    // its end tag "</name" (in any letter case), or all the rest of the text
    // when it has none. Reading goes on with that end tag (or ends).
    std::string_view TakeRawText(const Tag& start);

    // The value of a, as written and as a browser reads it (character
    // references decoded).
    std::string_view Raw(const Attribute& a) const;
    std::string Value(const Attribute& a) const;
    // The value of a URL attribute as a browser takes it: the value, without
    // the blanks and control bytes around it and the tabs and line breaks in
    // it.
    std::string URL(const Attribute& a) const;
    static std::string URLText(std::string_view value);

    // The base of a page as a browser finds it: the href of the first base
    // element that has one, in the head or not, its tag and attribute names
    // in any letter case and in any order, read as a URL attribute is (URL()),
    // "" for an href without a value; nullopt for a page without one. A base
    // tag where HTML makes no base element of it is none: in the content of
    // a template (never part of the page), inside svg or math (an element of
    // theirs, unless in the HTML they hold: svg's foreignObject, desc and
    // title, math's mi, mo, mn, ms and mtext; a tag HTML ends them at ends
    // them), and in the elements read as text. The one reader of the base:
    // every reader of a page's links asks it. `page`: the page's text,
    // decoded from its encoding.
    static std::optional<std::string> BaseHref(std::string_view page);

private:
    // The answer of a forward search, kept for the next one: the reader only
    // moves forward, so a search from a later point that the kept answer
    // still lies ahead of has that answer. A page with elements never closed
    // then costs one reading of the text per element name, not one per tag.
    struct KeptSearch {
        bool asked = false;
        std::size_t from = 0;
        std::size_t found = 0;
    };

    std::size_t attributes(std::size_t p, Tag& tag);
    void skipRawText(const std::string& element);
    std::size_t endTagFrom(std::string_view name, std::size_t from);

    std::string_view s_;
    Reach reach_;
    Quotes quotes_;
    std::size_t pos_ = 0;
    std::vector<std::pair<std::string, KeptSearch>> endTags_;
};
