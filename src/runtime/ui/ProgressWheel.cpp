/*
 * Draws a busy indicator whose animation follows the widget's visibility: the show event starts a
 * timer, each timeout moves the bright spoke on and asks for a repaint, and the hide event stops
 * it. The control wraps that widget and reads the timer's state back to tell whether the wheel
 * turns.
 */
#include "runtime/ui/ProgressWheel.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>

namespace rt {

namespace {

// Twelve spokes, one of them bright, the bright one moving on by one every
// tick while the widget is shown.
class Wheel : public QWidget {
public:
    Wheel() {
        timer_.setInterval(80);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            step_ = (step_ + 1) % kSpokes;
            update();
        });
    }
    bool spinning() const { return timer_.isActive(); }

protected:
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(width(), height());
        p.translate(width() / 2.0, height() / 2.0);
        QPen pen(palette().color(QPalette::WindowText));
        pen.setWidthF(std::max<qreal>(1.5, side / 10));
        pen.setCapStyle(Qt::RoundCap);
        for (int i = 0; i < kSpokes; ++i) {
            // How many ticks ago spoke i was the bright one. Adding kSpokes keeps the left operand
            // of % from going negative: with step_ 2, spoke 3 gives (2 - 3 + 12) % 12 = 11.
            const int age = (step_ - i + kSpokes) % kSpokes;
            QColor c = pen.color();
            // Dividing by kSpokes + 2 keeps the oldest spoke visible: age 11 gives 1 - 11/14,
            // about 0.21.
            c.setAlphaF(1.0 - age / static_cast<qreal>(kSpokes + 2));
            pen.setColor(c);
            p.setPen(pen);
            p.save();
            p.rotate(i * 360.0 / kSpokes);
            p.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
            p.restore();
        }
    }

private:
    static constexpr int kSpokes = 12;
    QTimer timer_;
    int step_ = 0;
};

} // namespace

ProgressWheel::ProgressWheel(Container& parent, int left, int top, int width, int height)
    : Control(parent, new Wheel, left, top, width, height) {}

bool ProgressWheel::Spinning() const {
    return widget() && static_cast<Wheel*>(widget())->spinning();
}

} // namespace rt
