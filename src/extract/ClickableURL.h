#pragma once
#include <optional>
#include <string>

// The URL under the caret of the extractor's text area (urlEditfield_A),
// positions counted in characters (code points). A URL is made of allowed
// characters only (MP_URLkinsimojicheck): the caret must stand between two
// allowed characters, the run of allowed characters around it must begin
// with "http://", "https://", "ftp://" or "mailto:" (letter case ignored) and
// runs on to the next forbidden character or the end of the text. A caret
// right before the last character of a URL that ends the text finds nothing.
namespace ClickableURL {

// True when c cannot be part of a URL: control characters and the space,
// '"', '<', '>', '[', '\', ']', '^', '`', '{', '|', '}', DEL and every
// character outside ASCII; 0 stands for "no character" and is forbidden too.
bool MP_URLkinsimojicheck(char32_t c);

struct Hit {
    int start = 0;  // characters before the URL
    int length = 0; // characters of the URL
};

std::optional<Hit> Find(const std::u32string& text, int caret);

} // namespace ClickableURL
