#pragma once
#include <string>
#include <tuple>

namespace bm::test {

// The name of a row of a table run through both engines, its parameter a
// tuple of (curl or not, row with a name): "Curl" or "Socket", then the row's
// name.
struct EngineRowName {
    template <typename Info> std::string operator()(const Info& info) const {
        return std::string(std::get<0>(info.param) ? "Curl" : "Socket") +
               std::get<1>(info.param).name;
    }
};

} // namespace bm::test
