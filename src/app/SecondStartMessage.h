#pragma once
#include <string>

namespace app {

// One message from a second start of the program to the running copy, in
// place of the AppleEvents the old program received: "uamw" (a URL for a
// multi-download window), "uasw" (a URL for a single-download window),
// "extu" (a URL to extract links from) and "odoc" (a document opened with the
// program; the argument is its absolute path).
struct SecondStartMessage {
    std::string verb;
    std::string argument;

    friend bool operator==(const SecondStartMessage&, const SecondStartMessage&) = default;
};

} // namespace app
