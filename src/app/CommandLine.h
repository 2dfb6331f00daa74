#pragma once
#include "app/SecondStartMessage.h"

#include <string>
#include <string_view>
#include <vector>

namespace app {

// The program's arguments: `brackenmoore [FILE]... [--uamw URL... |
// --uasw URL... | --extu URL...]...`, each URL and file becoming one message
// for the running copy (or for this start when none runs), in order.
//
// Each of --uamw, --uasw and --extu takes every following argument up to the
// next option (an argument starting with "-") as a URL; it needs at least
// one. An argument before the first of them is a file and is made absolute
// against `currentFolder`, since the running copy has a folder of its own;
// one that reads as a URL ("scheme://…", or http:, https:, ftp:, file:) is
// refused rather than taken for a file of that odd name ("./http:x" names
// such a file).
class CommandLine {
public:
    struct Result {
        std::vector<SecondStartMessage> messages;
        std::string error; // empty when the arguments were understood
    };

    // `args` without the program's name (and without the options Qt takes).
    static Result Parse(const std::vector<std::string>& args, const std::string& currentFolder);
    static const char* Usage();

    // Whether an argument reads as a URL rather than a file path.
    static bool HasURLScheme(std::string_view arg);
    // The arguments without the options that Qt's window layer takes for
    // itself ("-platform offscreen", "--style=fusion", "-reverse", …), for a
    // start that looks at its arguments before that layer exists.
    static std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& args);
};

} // namespace app
