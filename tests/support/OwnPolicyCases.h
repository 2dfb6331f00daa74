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

// Every numbered name taken where the policy needs one: numbering (3),
// writing aside to replace (2), or resuming a file another download writes
// now (0, held by a claim as a slot of the multi-download window holds it).
// Both windows run these rows: the item fails with one history line that
// names the cause, and every file stays as it was.
struct NoFreeNameRow {
    const char* name;
    int policy;
    bool claimed;
};

inline const NoFreeNameRow kNoFreeNameRows[] = {
    {"ResumeAFileBeingWritten", 0, true},
    {"Replace", 2, false},
    {"Number", 3, false},
};

inline void PrintTo(const NoFreeNameRow& row, std::ostream* os) {
    *os << row.name;
}

} // namespace bm::test
