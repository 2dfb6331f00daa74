#pragma once
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <functional>

namespace rt {

// Lets changes through at most once in an interval: the first at once, and
// any other that comes before the interval since the last one let through
// has passed is held until it has; then Due is raised once for all those
// held, so that what changed meanwhile goes through together, the last
// change too. The interval is asked anew at every look (a test lengthens
// it), and a held change looks again at least every kLookAgainMs, so that a
// changed interval takes effect. On the thread of the event loop that runs
// its timer.
class Pace {
public:
    static constexpr int kLookAgainMs = 50;

    // `interval`: the least time between two changes let through, in
    // milliseconds.
    explicit Pace(std::function<int()> interval);
    Pace(const Pace&) = delete;
    Pace& operator=(const Pace&) = delete;

    // Whether a change goes through now (the interval starts again then);
    // false: it is held, and Due follows once the interval has passed, where
    // the owner asks again.
    bool Ask();
    // What is held is forgotten: the owner took it in another way.
    void Drop();

    std::function<void()> Due;

private:
    qint64 waitLeft() const;

    std::function<int()> interval_;
    QElapsedTimer since_;
    QTimer owed_;
};

} // namespace rt
