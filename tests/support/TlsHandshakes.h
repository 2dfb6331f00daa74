#pragma once
#include "support/NginxServer.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace bm::test {

// The TLS connections of nginx's access log (one a serial number, however
// many requests it carried) and how many of them resumed a session.
struct TlsHandshakes {
    std::size_t connections = 0;
    std::size_t resumed = 0;
    std::size_t full() const { return connections - resumed; }
    std::string text() const {
        return std::to_string(connections) + " connections, " + std::to_string(resumed) +
               " resumed";
    }
};

inline TlsHandshakes HandshakesIn(const std::vector<NginxAccessEntry>& log) {
    std::map<long long, bool> reused;
    for (const NginxAccessEntry& e : log)
        reused.emplace(e.connection, e.sessionReused);
    TlsHandshakes h;
    h.connections = reused.size();
    for (const auto& [connection, resumed] : reused)
        h.resumed += resumed;
    return h;
}

} // namespace bm::test
