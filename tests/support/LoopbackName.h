#pragma once
// Whether the name "localhost" leads to 127.0.0.1 here. A test that needs a
// second host name for the loopback server uses it; a bare system without
// /etc/hosts (a fresh chroot) has no such name.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace bm::test {

inline bool LocalhostIsLoopback() {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0)
        return false;
    bool loopback = false;
    for (const addrinfo* a = found; a && !loopback; a = a->ai_next)
        loopback = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr ==
                   htonl(INADDR_LOOPBACK);
    freeaddrinfo(found);
    return loopback;
}

} // namespace bm::test
