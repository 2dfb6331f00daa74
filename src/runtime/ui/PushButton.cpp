#include "runtime/ui/PushButton.h"

#include "runtime/ui/Captions.h"

#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

namespace rt {

namespace {

// A style may draw the default button's frame as it draws the keyboard
// focus (Fusion does), so that the focus on the default button would not
// show: it gets the style's focus frame inside as well (shown, as the style
// wants, once the keyboard has moved the focus).
class DefaultShowingFocus : public QPushButton {
protected:
    void paintEvent(QPaintEvent* event) override {
        QPushButton::paintEvent(event);
        if (!isDefault() || !hasFocus())
            return;
        QPainter p(this);
        QStyleOptionButton button;
        initStyleOption(&button);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &button, this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
};

} // namespace

PushButton::PushButton(Container& parent, int left, int top, int width, int height,
                       const std::string& caption)
    : Control(parent, new DefaultShowingFocus, left, top, width, height) {
    button()->setText(toCaption(caption));
    button()->setAutoDefault(false);
    QObject::connect(button(), &QPushButton::clicked, eventContext(), [this] { Action(); });
}

QPushButton* PushButton::button() const {
    return static_cast<QPushButton*>(widget());
}

std::string PushButton::Caption() const {
    return fromCaption(button()->text());
}

void PushButton::SetCaption(const std::string& caption) {
    button()->setText(toCaption(caption));
}

void PushButton::SetDefault(bool on) {
    default_ = on;
    // Outside a QDialog Qt only draws the default look; the window routes
    // Return to the button itself (handleWindowKey).
    button()->setDefault(on);
}

void PushButton::Push() {
    if (widget() && widget()->isEnabled())
        button()->click();
}

bool PushButton::handleWindowKey(int qtKey) {
    const bool accept = default_ && (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter);
    const bool escape = cancel_ && qtKey == Qt::Key_Escape;
    if (!accept && !escape)
        return false;
    Push();
    return true;
}

} // namespace rt
