/*
 * Shows a triangle that flips between open and closed. The state lives in the checked flag of a Qt
 * button; a click and SetValue both change that flag, and its toggled signal repaints and raises
 * Action, so setting the value it already has raises nothing. The facing is kept both in the
 * control, for reading, and in the button, for painting.
 */
#include "runtime/ui/DisclosureTriangle.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>

namespace rt {

namespace {

// A bare triangle, as the class library drew it: no button face around it.
class Triangle : public QAbstractButton {
public:
    Triangle() {
        setCheckable(true);
        // A click thus leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    int facing = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // In a 20 by 20 widget side is 11: open, the triangle is 11 wide and 5.5 high; closed, the
        // reverse.
        const qreal side = std::min(width(), height()) * 0.55;
        const QPointF c = QRectF(rect()).center();
        QPainterPath path;
        if (isChecked()) {
            path.moveTo(c.x() - side / 2, c.y() - side / 4);
            path.lineTo(c.x() + side / 2, c.y() - side / 4);
            path.lineTo(c.x(), c.y() + side / 2 - side / 4);
        } else {
            // Only 1 mirrors the shape; other values point right.
            const qreal dir = facing == 1 ? -1 : 1;
            path.moveTo(c.x() - dir * side / 4, c.y() - side / 2);
            path.lineTo(c.x() - dir * side / 4, c.y() + side / 2);
            path.lineTo(c.x() + dir * side / 4, c.y());
        }
        path.closeSubpath();
        const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           QPalette::WindowText);
        p.fillPath(path, isDown() ? ink.lighter(160) : ink);
    }
};

} // namespace

DisclosureTriangle::DisclosureTriangle(Container& parent, int left, int top, int width, int height)
    : Control(parent, new Triangle, left, top, width, height) {
    QObject::connect(triangle(), &QAbstractButton::toggled, eventContext(), [this](bool) {
        triangle()->update();
        Action();
    });
}

QAbstractButton* DisclosureTriangle::triangle() const {
    return static_cast<QAbstractButton*>(widget());
}

bool DisclosureTriangle::Value() const {
    return triangle()->isChecked();
}

void DisclosureTriangle::SetValue(bool open) {
    triangle()->setChecked(open);
}

void DisclosureTriangle::SetFacing(int facing) {
    facing_ = facing;
    // The cast relies on the constructor having passed a Triangle.
    static_cast<Triangle*>(widget())->facing = facing;
    triangle()->update();
}

} // namespace rt
