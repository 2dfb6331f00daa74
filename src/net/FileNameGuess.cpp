/*
 * Walks a name byte by byte and copies it, putting a space for each character of a fixed set when
 * the setting asks for it.
 */
#include "net/FileNameGuess.h"

std::string FileNameGuess::Clean(std::string_view name, int guessSetting) {
    if (guessSetting != 1)
        return std::string(name);
    std::string out;
    // Each replacement is no longer than what it replaces, so this room suffices.
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The yen sign is two bytes in UTF-8 and becomes one space.
        if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < name.size() &&
            static_cast<unsigned char>(name[i + 1]) == 0xA5) {
            out += ' ';
            // Steps over 0xA5, which would otherwise be copied alone as broken UTF-8.
            ++i;
            continue;
        }
        switch (c) {
        case '=':
        case ':':
        case '<':
        case '>':
        case '/':
        case '*':
        case '?':
        case '"':
            out += ' ';
            break;
        default:
            // Bytes of other multi-byte characters are all above ASCII, match no case and stay
            // whole.
            out += c;
        }
    }
    return out;
}
