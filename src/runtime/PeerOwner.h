#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// Who owns the other end of a TCP connection between two sockets of this
// machine. Any local user may listen on a loopback port, so a program that
// expects its own user's peer there asks before it trusts what arrives.
//
// Linux lists every TCP socket of the network namespace, with the user that
// made it, in /proc/net/tcp and /proc/net/tcp6. The far end of our
// connection is the entry whose local end is our peer and whose remote end
// is us; a connection accepted from a listener carries the listener's user.
namespace PeerOwner {

// An address and port as the tables write them: IPv4 addresses as their
// IPv4-mapped IPv6 form, so that a dual-stack listener matches too.
struct Endpoint {
    std::array<std::uint8_t, 16> address{};
    int port = 0;

    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// An address literal ("127.0.0.1", "::1", "::ffff:127.0.0.1") and a port;
// nullopt for anything else.
std::optional<Endpoint> MakeEndpoint(std::string_view address, int port);

// The user that owns the socket whose local end is `far` and whose remote end
// is `near`, as one of the tables (its text, heading line included) says;
// nullopt when the table holds no such socket.
std::optional<unsigned> FindIn(std::string_view table, const Endpoint& near, const Endpoint& far);

// The same over this machine's tables, IPv4 first; nullopt when neither
// holds the socket or neither can be read.
std::optional<unsigned> Find(const Endpoint& near, const Endpoint& far);

} // namespace PeerOwner

} // namespace rt
