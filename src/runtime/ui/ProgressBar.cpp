#include "runtime/ui/ProgressBar.h"

#include "runtime/Pace.h"

#include <QtWidgets/QProgressBar>

#include <algorithm>

namespace rt {

namespace {

// Qt paints a progress bar at once, inside setValue, whenever the change is
// visible; a run that reports each page or each read would paint that
// often, from inside its report. A bar on screen takes a new range and value
// at most once in kPace (the first change at once, the last one after it)
// and shows them with the window's next paint, never inside the call; one
// not on screen takes them at once, painting nothing. A call that changes
// nothing changes nothing.
class PacedBar : public QProgressBar {
public:
    static constexpr int kPace = 50;

    PacedBar() {
        pace_.Due = [this] {
            if (pace_.Ask())
                push();
        };
    }

    void Show(int maximum, int value) {
        maximum_ = maximum;
        value_ = value;
        if (maximum_ == this->maximum() && value_ == this->value())
            return;
        if (!isVisible()) {
            pace_.Drop();
            push();
        } else if (pace_.Ask()) {
            push();
        }
    }

private:
    void push() {
        // With updates off setValue paints nothing; turning them on again
        // asks for the next paint.
        const bool paintLater = updatesEnabled();
        if (paintLater)
            setUpdatesEnabled(false);
        setRange(0, maximum_);
        setValue(value_);
        if (paintLater)
            setUpdatesEnabled(true);
    }

    Pace pace_{[] {
        return kPace;
    }};
    int maximum_ = 100;
    int value_ = 0;
};

} // namespace

ProgressBar::ProgressBar(Container& parent, int left, int top, int width, int height)
    : Control(parent, new PacedBar, left, top, width, height) {
    bar()->setTextVisible(false);
    apply();
}

QProgressBar* ProgressBar::bar() const {
    return static_cast<QProgressBar*>(widget());
}

void ProgressBar::SetMaximum(int maximum) {
    maximum_ = std::max(0, maximum);
    apply();
}

void ProgressBar::SetValue(int value) {
    value_ = value;
    apply();
}

void ProgressBar::apply() {
    static_cast<PacedBar*>(bar())->Show(maximum_,
                                        maximum_ > 0 ? std::clamp(value_, 0, maximum_) : 0);
}

} // namespace rt
