/*
 * Builds the text entries of a communication log and masks credential values in them. Entry joins
 * a heading and the text, which first goes line by line through Redacted; nothing is kept between
 * calls.
 */
#include "single/PageSourceLog.h"

#include "runtime/Text.h"

#include <array>

std::string PageSourceLog::Heading(Kind kind) {
    switch (kind) {
    case Kind::Connected:
        return "---Connected" + std::string(39, '-');
    case Kind::Send:
        return "---Send" + std::string(36, '-');
    case Kind::Receive:
        return "---Receive" + std::string(35, '-');
    case Kind::DisConnected:
        return "---DisConnected" + std::string(39, '-');
    }
    return {};
}

std::string PageSourceLog::Entry(Kind kind, const std::string& text) {
    return Heading(kind) + "\r" + Redacted(text) + "\r";
}

std::string PageSourceLog::AddressLine(const std::string& address, int port) {
    return "Address: " + address + "  Port: " + std::to_string(port);
}

std::string PageSourceLog::Redacted(const std::string& text) {
    static const std::array<const char*, 4> kSecret{
        "Authorization:", "Proxy-Authorization:", "Cookie:", "Set-Cookie:"};
    std::string out;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        bool secret = false;
        for (const char* name : kSecret)
            if (rt::StartsWithCI(line, name)) {
                // Takes the name from the line itself, so its letter case is kept: "cookie: a=b"
                // comes out as "cookie: ***".
                out += line.substr(0, std::string(name).size()) + " ***";
                secret = true;
                break;
            }
        if (!secret)
            out += line;
        if (end == text.size())
            break;
        // Copies the break just as it stands. CR LF is met as two breaks with an empty line
        // between them, and so comes out unchanged.
        out += text[end];
        pos = end + 1;
    }
    return out;
}
