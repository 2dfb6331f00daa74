/*
 * Draws a stored picture and then whatever the Paint event adds, and passes pointer entry and exit
 * on as events. A private widget forwards Qt's protected handlers to two callbacks, which the
 * constructor binds to the control.
 */
#include "runtime/ui/Canvas.h"

#include <QtGui/QPainter>

#include <functional>

namespace rt {

namespace {

class Surface : public QWidget {
public:
    std::function<void(QPainter&)> paint;
    std::function<void(bool)> hover;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (paint)
            paint(p);
    }
    void enterEvent(QEnterEvent* e) override {
        QWidget::enterEvent(e);
        if (hover)
            hover(true);
    }
    void leaveEvent(QEvent* e) override {
        QWidget::leaveEvent(e);
        if (hover)
            hover(false);
    }
};

} // namespace

Canvas::Canvas(Container& parent, int left, int top, int width, int height)
    : Control(parent, new Surface, left, top, width, height) {
    auto* s = static_cast<Surface*>(widget());
    s->paint = [this](QPainter& p) {
        if (!backdrop_.isNull())
            p.drawPixmap(widget()->rect(), backdrop_);
        // Raised after the picture is drawn, so the handler's output lies over it.
        Paint(p);
    };
    s->hover = [this](bool inside) {
        if (inside)
            MouseEnter();
        else
            MouseExit();
    };
}

Canvas::~Canvas() {
    // The base destructor deletes the widget only after this class's members are gone, so the
    // callbacks capturing `this` are emptied first.
    if (auto* s = static_cast<Surface*>(widget())) {
        s->paint = nullptr;
        s->hover = nullptr;
    }
}

void Canvas::SetBackdrop(const QPixmap& picture) {
    backdrop_ = picture;
    Refresh();
}

} // namespace rt
