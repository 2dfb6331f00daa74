#pragma once
#include <functional>
#include <utility>

namespace rt {

// An event of a runtime object, as the class library had them: one handler,
// installed by assignment (`sock.DataAvailable = [&] { ... };`), raised by
// calling the event (`DataAvailable();`). An event without a handler is
// dropped and returns a default value. A subclass that handles an event of its
// base assigns the handler itself and, where its owner must still hear of it,
// declares an event of its own.
template <typename Sig> class Event;

template <typename R, typename... Args> class Event<R(Args...)> {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    template <typename F> Event& operator=(F&& f) {
        handler_ = std::function<R(Args...)>(std::forward<F>(f));
        return *this;
    }
    Event& operator=(std::nullptr_t) {
        handler_ = nullptr;
        return *this;
    }

    bool Handled() const { return static_cast<bool>(handler_); }

    R operator()(Args... args) const {
        if (!handler_) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        // A copy keeps the handler alive if it replaces itself while it runs.
        auto h = handler_;
        return h(std::forward<Args>(args)...);
    }

private:
    std::function<R(Args...)> handler_;
};

} // namespace rt
