/*
 * Finds the user of a connection's far socket by reading the kernel's TCP tables as text. Find
 * loads the tables and FindIn walks their rows, turning both ends into Endpoints through
 * tableEndpoint and comparing them with the pair asked for. MakeEndpoint builds such a pair's ends
 * from address literals in the same 16-byte form, so comparing is plain equality.
 */
#include "runtime/PeerOwner.h"

#include "runtime/Text.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <arpa/inet.h>

namespace rt::PeerOwner {

namespace {

constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

std::optional<std::uint32_t> hexWord(std::string_view s) {
    // Eight digits fill 32 bits exactly, so the shift below cannot lose any.
    if (s.empty() || s.size() > 8)
        return std::nullopt;
    std::uint32_t v = 0;
    for (const char c : s) {
        const int d = HexDigit(static_cast<unsigned char>(c));
        if (d < 0)
            return std::nullopt;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v;
}

// "ADDR:PORT" of a table: the address as 8 (IPv4) or 32 (IPv6) hex digits,
// each 32-bit word printed as the kernel holds it in memory, so its bytes
// are the word's bytes in this machine's order; the port in plain hex.
std::optional<Endpoint> tableEndpoint(std::string_view field) {
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view hex = field.substr(0, colon);
    const std::optional<std::uint32_t> port = hexWord(field.substr(colon + 1));
    if (!port || *port > 65535 || (hex.size() != 8 && hex.size() != 32))
        return std::nullopt;
    Endpoint e;
    e.port = static_cast<int>(*port);
    const std::size_t words = hex.size() / 8;
    // An IPv4 word goes in after the prefix, at bytes 12 to 15; IPv6 words fill the array from 0.
    std::size_t at = words == 1 ? kMappedPrefix.size() : 0;
    if (words == 1)
        std::memcpy(e.address.data(), kMappedPrefix.data(), kMappedPrefix.size());
    for (std::size_t w = 0; w < words; ++w) {
        const std::optional<std::uint32_t> word = hexWord(hex.substr(w * 8, 8));
        if (!word)
            return std::nullopt;
        // Copied as memory, not taken apart by shifts: on a little-endian machine "0100007F"
        // becomes the word 0x0100007F, whose bytes lie as 7F 00 00 01, that is 127.0.0.1.
        std::memcpy(e.address.data() + at, &*word, 4);
        at += 4;
    }
    return e;
}

std::string readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

std::optional<Endpoint> MakeEndpoint(std::string_view address, int port) {
    if (port < 0 || port > 65535)
        return std::nullopt;
    // inet_pton needs a terminated string, which a string_view need not be.
    const std::string text(address);
    Endpoint e;
    e.port = port;
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        std::memcpy(e.address.data(), kMappedPrefix.data(), kMappedPrefix.size());
        std::memcpy(e.address.data() + kMappedPrefix.size(), &v4, 4);
        return e;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        std::memcpy(e.address.data(), &v6, 16);
        return e;
    }
    return std::nullopt;
}

std::optional<unsigned> FindIn(std::string_view table, const Endpoint& near, const Endpoint& far) {
    std::istringstream lines{std::string(table)};
    std::string line;
    // The heading line names the columns; every other line is one socket:
    // "sl: local remote st queues timer retransmits uid ...".
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string field;
        while (f.size() < 8 && fields >> field)
            f.push_back(field);
        // Fields 1, 2 and 7 are used below, so a row with fewer than eight is passed over.
        if (f.size() < 8)
            continue;
        const std::optional<Endpoint> local = tableEndpoint(f[1]);
        const std::optional<Endpoint> remote = tableEndpoint(f[2]);
        // The ends are compared crosswise: the peer's row has the peer as local and us as remote,
        // while our own row would name our own user.
        if (!local || !remote || *local != far || *remote != near)
            continue;
        char* end = nullptr;
        const unsigned long uid = std::strtoul(f[7].c_str(), &end, 10);
        // A matching row whose uid is not a plain number ends the search without an answer.
        if (end == f[7].c_str() || *end != '\0')
            return std::nullopt;
        return static_cast<unsigned>(uid);
    }
    return std::nullopt;
}

std::optional<unsigned> Find(const Endpoint& near, const Endpoint& far) {
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"})
        if (const std::optional<unsigned> uid = FindIn(readAll(path), near, far))
            return uid;
    return std::nullopt;
}

} // namespace rt::PeerOwner
