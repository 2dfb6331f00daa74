#pragma once
#include <string>
#include <string_view>

// The file name a server gives in its Content-Disposition header, read as the
// download engines read it: of the 256 bytes after the header name, the line's
// text after the first "filename=" (letter case ignored), without any double
// quote, cut before the first ";" and trimmed. So
//   Content-Disposition: attachment; filename="my file.zip"; size=5
// gives "my file.zip", and a header without "filename=" gives "".
//
// The name is the server's text as it stands: it may hold "/", "..", control
// bytes or a whole path. Callers make it one safe name (NameSafety::CleanName)
// before it comes near the file system. Pure.
class ContentDisposition {
public:
    struct Name {
        // The head has a Content-Disposition header (in any letter case).
        bool found = false;
        std::string fileName;
    };

    // `head` is a response head, status line to blank line.
    static Name FileName(std::string_view head);
    // The same for the header's value alone (the text after the name).
    static std::string FileNameOfValue(std::string_view value);
};
