#pragma once
#include <memory>

// Lets a client that raises an event to its owner learn afterwards whether
// the owner destroyed it or started it anew from inside the handler: a token
// that dies with the object, and a serial that every reset raises.
class LifeWatch {
public:
    struct Token {
        std::weak_ptr<int> alive;
        unsigned serial;
    };
    Token watch() const { return {alive_, serial_}; }
    bool gone(const Token& t) const { return t.alive.expired() || serial_ != t.serial; }
    // A reset: every token taken before is gone.
    void Bump() { ++serial_; }
    // Expires with the object (for work that outlives a call, such as a thread).
    std::weak_ptr<int> alive() const { return alive_; }

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    unsigned serial_ = 0;
};
