#pragma once
#include <ostream>

// An item's own same-name policy over the one its window or the settings
// give (`outer`), in either engine: one table that both download windows run,
// so that they are held to the same rule.
namespace bm::test {

struct OwnPolicyCase {
    const char* name;
    int outer;
    int item;
    bool curl;
    // What the folder holds afterwards: the user's file kept, replaced, or
    // kept beside a numbered new one.
    enum { Kept, Replaced, Numbered } result;
};

inline void PrintTo(const OwnPolicyCase& c, std::ostream* os) {
    *os << c.name;
}

inline const OwnPolicyCase kOwnPolicies[] = {
    {"SocketItemRefusesUnderReplace", 2, 1, false, OwnPolicyCase::Kept},
    {"CurlItemRefusesUnderReplace", 2, 1, true, OwnPolicyCase::Kept},
    {"SocketItemReplacesUnderRefuse", 1, 2, false, OwnPolicyCase::Replaced},
    {"CurlItemReplacesUnderRefuse", 1, 2, true, OwnPolicyCase::Replaced},
    {"SocketItemNumbersUnderResume", 0, 3, false, OwnPolicyCase::Numbered},
    {"CurlItemNumbersUnderResume", 0, 3, true, OwnPolicyCase::Numbered},
    {"SocketItemNumbersUnderReplace", 2, 3, false, OwnPolicyCase::Numbered},
    {"CurlItemNumbersUnderReplace", 2, 3, true, OwnPolicyCase::Numbered},
};

} // namespace bm::test
