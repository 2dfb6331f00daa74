#pragma once
#include "runtime/Event.h"

#include <memory>
#include <utility>
#include <vector>

namespace rt {

// A control array of the class library: members of one name, each knowing
// its Index (its position here). The array owns its members. Bind gives one
// handler to an event of every member present; the handler receives the
// member's index before the event's own arguments. Members need not be
// controls: sockets, shells, threads and timers of a window form arrays too,
// and a member without SetIndex is known by its position alone.
//
//   ControlArray<PushButton> stop;
//   for (int i = 0; i < 10; ++i) stop.Emplace(page, 627, 62 + 43 * i, 40, 18, "中止");
//   stop.Bind(&PushButton::Action, [this](int slot) { stopSlot(slot); });
template <typename T> class ControlArray {
public:
    T& Add(std::unique_ptr<T> member) {
        if constexpr (requires(T & m) { m.SetIndex(0); })
            member->SetIndex(Count());
        members_.push_back(std::move(member));
        return *members_.back();
    }
    template <typename... A> T& Emplace(A&&... args) {
        return Add(std::make_unique<T>(std::forward<A>(args)...));
    }

    int Count() const { return static_cast<int>(members_.size()); }
    T& operator()(int index) const { return *members_.at(static_cast<std::size_t>(index)); }
    auto begin() const { return members_.begin(); }
    auto end() const { return members_.end(); }

    template <typename C, typename R, typename... Args, typename F>
    void Bind(Event<R(Args...)> C::*event, F handler) {
        for (int index = 0; index < Count(); ++index) {
            T* m = members_[static_cast<std::size_t>(index)].get();
            (m->*event) = [handler, index](Args... args) -> R {
                return handler(index, std::forward<Args>(args)...);
            };
        }
    }

private:
    std::vector<std::unique_ptr<T>> members_;
};

} // namespace rt
