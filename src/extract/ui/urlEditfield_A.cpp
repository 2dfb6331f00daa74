#include "extract/ui/urlEditfield_A.h"

#include "extract/ClickableURL.h"

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QTextEdit>

namespace {

// Watches the text view for a press and release of the left button at one
// place (a click, not a drag) and hands the caret to the area afterwards.
class ClickFilter : public QObject {
public:
    explicit ClickFilter(urlEditfield_A& area) : area_(area) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* m = static_cast<QMouseEvent*>(event);
            pressed_ = m->button() == Qt::LeftButton && m->modifiers() == Qt::NoModifier;
            at_ = m->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease && pressed_) {
            pressed_ = false;
            const auto* m = static_cast<QMouseEvent*>(event);
            if ((m->position().toPoint() - at_).manhattanLength() <= 3) {
                // After the view has placed the caret for this release.
                QObject* w = watched;
                QMetaObject::invokeMethod(
                    w,
                    [this] {
                        if (area_.SelLength() == 0)
                            area_.ClickAt(area_.SelStart());
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    urlEditfield_A& area_;
    bool pressed_ = false;
    QPoint at_;
};

} // namespace

urlEditfield_A::urlEditfield_A(rt::Container& parent, int left, int top, int width, int height)
    : ContextTextArea(parent, left, top, width, height) {
    // The area shows the menu it inherits, unchanged, with no window's say:
    // its window adds no rows, and without an answer the menu never showed.
    ConstructContextualMenu = [](rt::ContextualMenu&, int, int) {
        return true;
    };
    ContextualMenuAction = [](rt::MenuItem&) {
        return true;
    };
    filter_ = std::make_unique<ClickFilter>(*this);
    if (auto* view = qobject_cast<QAbstractScrollArea*>(widget())) {
        view->viewport()->installEventFilter(filter_.get());
    } else if (auto* edit = widget()->findChild<QTextEdit*>()) {
        edit->viewport()->installEventFilter(filter_.get());
    }
}

urlEditfield_A::~urlEditfield_A() = default;

bool urlEditfield_A::ClickAt(int caret) {
    if (URL_OFF)
        return false;
    const std::u32string text = QString::fromStdString(Text()).toStdU32String();
    const std::optional<ClickableURL::Hit> hit = ClickableURL::Find(text, caret);
    if (!hit)
        return false;
    SetSelStart(hit->start);
    SetSelLength(hit->length);
    const std::string url =
        QString::fromStdU32String(text.substr(hit->start, hit->length)).toStdString();
    if (Opener)
        Opener(url);
    URLClick();
    return true;
}
