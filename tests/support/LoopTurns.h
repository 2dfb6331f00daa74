#pragma once
#include <QtCore/QCoreApplication>

#include <functional>
#include <memory>

namespace bm::test {

// Turns of the event loop, counted by a chain of posted calls, each posting
// the next: the chain gets to its end only while the loop turns, so a test
// sees whether something let the loop go on (or held it) meanwhile. `atEnd`
// runs from the loop at the last turn; a chain whose object is gone ends
// without it.
class LoopTurns {
public:
    LoopTurns(int turns, std::function<void()> atEnd)
        : state_(std::make_shared<State>(State{turns, std::move(atEnd)})) {}
    ~LoopTurns() { state_->left = -1; }
    LoopTurns(const LoopTurns&) = delete;
    LoopTurns& operator=(const LoopTurns&) = delete;

    void Start() { post(state_); }

private:
    struct State {
        int left;
        std::function<void()> atEnd;
    };
    static void post(std::shared_ptr<State> s) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [s] {
                if (s->left < 0)
                    return;
                if (--s->left == 0) {
                    s->atEnd();
                    return;
                }
                post(s);
            },
            Qt::QueuedConnection);
    }
    std::shared_ptr<State> state_;
};

} // namespace bm::test
