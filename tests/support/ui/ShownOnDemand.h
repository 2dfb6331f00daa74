#pragma once
#include <memory>

namespace bm::test {

// A window that a test's rows share: made and shown when a row first asks
// for it, closed by reset() (or with this).
template <typename W> class ShownOnDemand {
public:
    W& get() {
        if (!window_) {
            window_ = std::make_unique<W>();
            window_->Show();
        }
        return *window_;
    }
    void reset() { window_.reset(); }

private:
    std::unique_ptr<W> window_;
};

} // namespace bm::test
