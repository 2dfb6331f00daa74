#pragma once
#include <string>
#include <string_view>

// The file name a server gives in its Content-Disposition header. The whole
// value is read, up to the end of its line, as a disposition type and
// parameters separated by ";":
//
//   attachment; filename="my file.zip"; size=5          -> my file.zip
//   attachment; filename*=UTF-8''%E8%B3%87%E6%96%99.zip  -> 資料.zip
//   attachment; filename="a;b.zip"                      -> a;b.zip
//
//   - parameter names are matched without regard to letter case;
//   - a value is a quoted string (a backslash takes the next byte as it is,
//     so `\"` is a quote and a ";" inside the quotes belongs to the name; an
//     unclosed quote runs to the end of the line) or, unquoted, the text up
//     to the next ";", trimmed;
//   - filename* (RFC 8187: charset, "'", language, "'", percent-encoded
//     bytes) is preferred over filename when it gives a usable name; UTF-8
//     and ISO-8859-1 are read, as is any charset the converters know;
//   - a value line that is not valid UTF-8 is taken as the Japanese legacy
//     encoding it is guessed to be in (Shift_JIS, EUC-JP, ...) and converted
//     to UTF-8 before it is read, so the second byte of a Shift_JIS character
//     (0x5C, "\") is never taken for a separator or an escape.
//
// The name is the server's text: it may still hold "/", "..", control
// characters or a whole path. Callers make it one safe name
// (NameSafety::CleanName) before it comes near the file system; a name that
// cleans to nothing counts as no name here. Pure.
class ContentDisposition {
public:
    struct Name {
        // The head has a Content-Disposition header (in any letter case) that
        // names a usable file. False for "attachment" or "inline" without a
        // name, and for a name that cleans to nothing: the download keeps the
        // name it took from its URL.
        bool found = false;
        // The name in UTF-8, as the server gave it; "" when !found.
        std::string fileName;
    };

    // `head` is a response head, status line to blank line.
    static Name FileName(std::string_view head);
    // The same for the header's value alone (the text after the name); ""
    // when it names no usable file.
    static std::string FileNameOfValue(std::string_view value);
};
