#pragma once
#include "app/SecondStartMessage.h"

#include <string>
#include <vector>

namespace app {

// The program's arguments: `brackenmoore [--uamw URL | --uasw URL |
// --extu URL | FILE]...`, each becoming one message for the running copy (or
// for this start when none runs), in order. A file path is made absolute
// against `currentFolder`, since the running copy has a folder of its own.
class CommandLine {
public:
    struct Result {
        std::vector<SecondStartMessage> messages;
        std::string error; // empty when the arguments were understood
    };

    // `args` without the program's name (and without the options Qt took).
    static Result Parse(const std::vector<std::string>& args, const std::string& currentFolder);
    static const char* Usage();
};

} // namespace app
