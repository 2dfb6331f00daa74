#pragma once
#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

namespace rt {

// A scrolling control (a list, a text area) as the styles leave it: its
// frame looks the same with the keyboard focus as without it (Fusion), so
// that a list without rows or a read-only text shows no sign of the focus
// at all. Made of `Base` (a QAbstractScrollArea), it draws the style's
// focus frame along its edge while it has the focus (a style may show it
// only once the keyboard has moved the focus).
template <typename Base> class FocusFramed : public Base {
public:
    using Base::Base;

protected:
    bool event(QEvent* e) override {
        const bool done = Base::event(e);
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            this->update();
            break;
        case QEvent::Paint:
            if (this->hasFocus()) {
                // Drawn on the frame around the viewport, which covers the
                // rest.
                QPainter p(this);
                QStyleOptionFocusRect focus;
                focus.initFrom(this);
                focus.rect = this->rect();
                this->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
            }
            break;
        default:
            break;
        }
        return done;
    }
};

} // namespace rt
