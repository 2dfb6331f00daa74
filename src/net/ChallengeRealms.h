#pragma once
#include <set>
#include <string>
#include <string_view>

// The 401 challenges one fetch has answered, by origin and realm. Each is
// answered once: a redirect into another realm, or to another origin, gets
// an answer of its own (with the account kept for where it leads), while the
// same challenge met again means the password was refused.
class ChallengeRealms {
public:
    // True the first time `realm` (HeaderFields::Realm of a 401; "" for
    // none, which counts as one realm of its own) is met at `origin`; noted
    // from then on.
    bool FirstAt(const std::string& origin, std::string_view realm) {
        // An origin holds no line break: no pair reads as another.
        return answered_.insert(origin + "\n" + std::string(realm)).second;
    }
    void Reset() { answered_.clear(); }

private:
    std::set<std::string> answered_;
};
