#include "runtime/ui/Control.h"

#include "runtime/ui/DragItem.h"
#include "runtime/ui/Fonts.h"
#include "runtime/ui/Window.h"

#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QToolTip>

#include <algorithm>

namespace rt {

namespace {

const char* const kControlProperty = "rtControl";

bool isPress(QEvent::Type t) {
    return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick;
}

// Focus moving to a popup (a menu, a combo box list) or away with the whole
// window is not the control losing the focus, as the class library saw it.
// A control keeps its window's focus while the window is in the background or
// a pop-up menu is open: those focus-outs are no loss, and the focus-in that
// ends them no gain. The focus a window hands a control when it first becomes
// active is a gain like any other.
bool keepsFocus(const QFocusEvent* e) {
    return e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason;
}

} // namespace

// Receives the events of the control's widgets before the widgets do, and is
// the context object of the subclasses' signal connections.
class Control::Filter : public QObject {
public:
    explicit Filter(Control* owner) : owner_(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !owner_)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched == owner_->widget_ && !focused_) {
                focused_ = true;
                owner_->GotFocus();
            }
            return false;
        case QEvent::FocusOut:
            if (watched == owner_->widget_ && focused_ &&
                !keepsFocus(static_cast<QFocusEvent*>(event))) {
                focused_ = false;
                owner_->LostFocus();
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            return mouse(w, static_cast<QMouseEvent*>(event));
        case QEvent::ContextMenu:
            // The press that opened a menu of the program's own was taken by
            // MouseDown; the widget's standard menu must not follow it.
            if (swallowContextMenu_) {
                swallowContextMenu_ = false;
                return true;
            }
            // Where the control leaves the menu to the widget, Qt would
            // show its own: the program's takes its place.
            if (owner_->widget_ && owner_->widget_->contextMenuPolicy() == Qt::DefaultContextMenu)
                return owner_->showFieldMenu();
            return false;
        case QEvent::KeyPress: {
            const std::string key = KeyText(*static_cast<QKeyEvent*>(event));
            return !key.empty() && owner_->KeyDown(key);
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (!e->mimeData() || !owner_->drops_.Accepts(*e->mimeData()))
                return false;
            e->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (!e->mimeData() || !owner_->drops_.Accepts(*e->mimeData()))
                return false;
            e->acceptProposedAction();
            DragItem item = DragItem::FromMimeData(*e->mimeData());
            owner_->DropObject(item, DropAcceptance::ActionCode(e->dropAction()));
            return true;
        }
        default:
            return false;
        }
    }

    void disable() { owner_ = nullptr; }

private:
    bool mouse(QWidget* w, QMouseEvent* e) {
        const QPoint p = owner_->widget_ ? w->mapTo(owner_->widget_, e->position().toPoint())
                                         : e->position().toPoint();
        if (isPress(e->type())) {
            captured_ = owner_->MouseDown(p.x(), p.y());
            swallowContextMenu_ = captured_ && e->button() == Qt::RightButton;
            return captured_;
        }
        if (!captured_)
            return false;
        if (e->type() == QEvent::MouseMove) {
            // A move without a button held follows a release that went
            // elsewhere (a menu opened by the press took it).
            if (e->buttons() != Qt::NoButton)
                owner_->MouseDrag(p.x(), p.y());
            return false;
        }
        captured_ = false;
        owner_->MouseUp(p.x(), p.y());
        return true;
    }

    Control* owner_;
    bool captured_ = false;
    bool swallowContextMenu_ = false;
    // Whether the control holds its window's focus, as GotFocus/LostFocus told.
    bool focused_ = false;
};

Control::Control(Container& parent, QWidget* widget, int left, int top, int width, int height)
    : window_(parent.containerWindow()) {
    Q_ASSERT(window_);
    widget->setParent(parent.containerWidget());
    init(widget);
    place(QRect(left, top, std::max(0, width), std::max(0, height)));
    rebase();
    widget->setVisible(true);
}

Control::Control(rt::Window& window, QWidget* widget) : window_(&window), placed_(false) {
    init(widget);
}

void Control::init(QWidget* widget) {
    widget_ = widget;
    filter_ = std::make_unique<Filter>(this);
    widget->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
    widget->installEventFilter(filter_.get());
    widget->setFont(uiFont(textFont_, textSize_, bold_));
    window_->registerControl(this);
}

Control::~Control() {
    // Nothing may reach the half-destroyed object from here on: the filter
    // goes first, and with it every signal connection made through it.
    filter_->disable();
    filter_.reset();
    if (window_)
        window_->unregisterControl(this);
    if (widget_) {
        widget_->setProperty(kControlProperty, QVariant());
        delete widget_.data();
    }
}

QObject* Control::eventContext() const {
    return filter_.get();
}

void Control::watchEvents(QWidget* inner) {
    inner->installEventFilter(filter_.get());
    if (drops_.AcceptsAnything())
        inner->setAcceptDrops(true);
}

void Control::detachFromWindow() {
    window_ = nullptr;
}

QPoint Control::hostOrigin() const {
    if (!widget_ || !window_)
        return {};
    QWidget* host = widget_->parentWidget();
    QWidget* content = window_->content();
    if (!host || host == content)
        return {};
    return host->mapTo(content, QPoint(0, 0));
}

QRect Control::contentRect() const {
    if (!widget_)
        return {};
    return widget_->geometry().translated(hostOrigin());
}

void Control::place(const QRect& r) {
    if (!widget_)
        return;
    widget_->setGeometry(r.translated(-hostOrigin()));
}

void Control::rebase() {
    if (!window_ || !placed_)
        return;
    baseRect_ = contentRect();
    baseSize_ = QSize(window_->Width(), window_->Height());
    updateReach();
}

bool Control::onScreen() const {
    if (!widget_ || !window_ || !placed_)
        return true;
    QWidget* content = window_->content();
    if (!content->isAncestorOf(widget_))
        return true;
    QRect seen = contentRect().intersected(QRect(0, 0, window_->Width(), window_->Height()));
    for (QWidget* p = widget_->parentWidget(); p && p != content; p = p->parentWidget())
        seen = seen.intersected(QRect(p->mapTo(content, QPoint(0, 0)), p->size()));
    return !seen.isEmpty();
}

void Control::updateReach() {
    if (!widget_)
        return;
    if (onScreen()) {
        if (!outOfSight_)
            return;
        outOfSight_ = false;
        // Given back where nothing changed it meanwhile, unless the control
        // was told to take none.
        for (const auto& [w, policy] : takenFocus_)
            if (w && w->focusPolicy() == Qt::NoFocus && (acceptFocus_ || w != widget_))
                w->setFocusPolicy(policy);
        takenFocus_.clear();
        return;
    }
    outOfSight_ = true;
    // The widget and its inner widgets (a tab bar, a field inside a popup,
    // also those made since), not the controls laid inside it, which judge
    // for themselves.
    auto take = [this](QWidget* w) {
        if (w->focusPolicy() == Qt::NoFocus)
            return;
        takenFocus_.emplace_back(w, w->focusPolicy());
        w->setFocusPolicy(Qt::NoFocus);
    };
    take(widget_);
    for (QWidget* w : widget_->findChildren<QWidget*>())
        if (ForWidget(w) == this)
            take(w);
}

void Control::updateReachWithin() {
    if (!window_ || !widget_)
        return;
    updateReach();
    for (int i = 0; i < window_->ControlCount(); ++i) {
        Control* c = window_->ControlAt(i);
        if (c != this && c->widget_ && widget_->isAncestorOf(c->widget_))
            c->updateReach();
    }
}

void Control::SetAcceptFocus(bool on) {
    if (!widget_ || on == acceptFocus_)
        return;
    acceptFocus_ = on;
    if (!on) {
        // What the widget took until now, held back also while out of sight.
        refusedPolicy_ = widget_->focusPolicy();
        for (const auto& [w, policy] : takenFocus_)
            if (w == widget_)
                refusedPolicy_ = policy;
        widget_->setFocusPolicy(Qt::NoFocus);
        return;
    }
    if (outOfSight_)
        takenFocus_.emplace_back(widget_, refusedPolicy_);
    else
        widget_->setFocusPolicy(refusedPolicy_);
}

void Control::setGeometryFromCode(const QRect& r) {
    if (!placed_ || !widget_)
        return;
    place(QRect(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height())));
    rebase();
    if (window_)
        window_->rebaseInside(this);
}

void Control::applyLocks(const QSize& size) {
    if (!placed_ || !widget_)
        return;
    const int dw = size.width() - baseSize_.width();
    const int dh = size.height() - baseSize_.height();
    QRect r = baseRect_;
    if (lockRight_) {
        if (lockLeft_)
            r.setWidth(std::max(0, r.width() + dw));
        else
            r.moveLeft(r.left() + dw);
    }
    if (lockBottom_) {
        if (lockTop_)
            r.setHeight(std::max(0, r.height() + dh));
        else
            r.moveTop(r.top() + dh);
    }
    place(r);
    // The window's new size may bring it into sight or take it out.
    updateReach();
}

void Control::SetName(const std::string& name) {
    name_ = name;
    if (widget_)
        widget_->setObjectName(QString::fromStdString(name));
}

void Control::SetLeft(int left) {
    QRect r = contentRect();
    r.moveLeft(left);
    setGeometryFromCode(r);
}

void Control::SetTop(int top) {
    QRect r = contentRect();
    r.moveTop(top);
    setGeometryFromCode(r);
}

void Control::SetWidth(int width) {
    QRect r = contentRect();
    r.setWidth(width);
    setGeometryFromCode(r);
}

void Control::SetHeight(int height) {
    QRect r = contentRect();
    r.setHeight(height);
    setGeometryFromCode(r);
}

void Control::SetBounds(int left, int top, int width, int height) {
    setGeometryFromCode(QRect(left, top, width, height));
}

void Control::SetLockLeft(bool on) {
    SetLocks(on, lockTop_, lockRight_, lockBottom_);
}
void Control::SetLockTop(bool on) {
    SetLocks(lockLeft_, on, lockRight_, lockBottom_);
}
void Control::SetLockRight(bool on) {
    SetLocks(lockLeft_, lockTop_, on, lockBottom_);
}
void Control::SetLockBottom(bool on) {
    SetLocks(lockLeft_, lockTop_, lockRight_, on);
}

void Control::SetLocks(bool left, bool top, bool right, bool bottom) {
    lockLeft_ = left;
    lockTop_ = top;
    lockRight_ = right;
    lockBottom_ = bottom;
    // Locks count from now: the control keeps its place at this size.
    rebase();
}

bool Control::Visible() const {
    return widget_ && !widget_->isHidden();
}

void Control::SetVisible(bool visible) {
    if (widget_)
        widget_->setVisible(visible);
}

bool Control::Enabled() const {
    return widget_ && !widget_->testAttribute(Qt::WA_ForceDisabled);
}

void Control::SetEnabled(bool enabled) {
    if (widget_)
        widget_->setEnabled(enabled);
}

void Control::SetHelpTag(const std::string& text) {
    helpTag_ = text;
    if (widget_)
        widget_->setToolTip(QString::fromStdString(text));
}

void Control::SetTextFont(const std::string& name) {
    textFont_ = name;
    applyFont();
}

void Control::SetTextSize(double size) {
    textSize_ = size < 0 ? 0 : size;
    applyFont();
}

void Control::SetBold(bool bold) {
    bold_ = bold;
    applyFont();
}

void Control::applyFont() {
    if (widget_)
        widget_->setFont(uiFont(textFont_, textSize_, bold_));
}

void Control::SetFocus() {
    if (widget_)
        widget_->setFocus(Qt::OtherFocusReason);
}

bool Control::HasFocus() const {
    return widget_ && widget_->hasFocus();
}

void Control::Refresh() {
    if (widget_)
        widget_->update();
}

void Control::AcceptTextDrop() {
    drops_.AcceptText();
    if (widget_)
        widget_->setAcceptDrops(true);
}

void Control::AcceptFileDrop(const std::string& type) {
    drops_.AcceptFiles(type);
    if (widget_)
        widget_->setAcceptDrops(true);
}

void Control::AcceptURLDrop() {
    drops_.AcceptURLs();
    if (widget_)
        widget_->setAcceptDrops(true);
}

Control* Control::ForWidget(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kControlProperty);
        if (v.isValid())
            return static_cast<Control*>(v.value<void*>());
        if (w->isWindow())
            break;
    }
    return nullptr;
}

std::string Control::KeyText(const QKeyEvent& e) {
    auto chr = [](char c) {
        return std::string(1, c);
    };
    switch (e.key()) {
    case Qt::Key_Return:
        return chr('\r');
    case Qt::Key_Enter:
        return chr('\x03');
    case Qt::Key_Backspace:
        return chr('\x08');
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return chr('\t');
    case Qt::Key_Escape:
        return chr('\x1b');
    case Qt::Key_Delete:
        return chr('\x7f');
    case Qt::Key_Left:
        return chr('\x1c');
    case Qt::Key_Right:
        return chr('\x1d');
    case Qt::Key_Up:
        return chr('\x1e');
    case Qt::Key_Down:
        return chr('\x1f');
    case Qt::Key_Home:
        return chr('\x01');
    case Qt::Key_End:
        return chr('\x04');
    case Qt::Key_PageUp:
        return chr('\x0b');
    case Qt::Key_PageDown:
        return chr('\x0c');
    case Qt::Key_Help:
        return chr('\x05');
    default:
        // With Ctrl held the platform types a control character (Ctrl+C is
        // Chr(3), which reads as Enter); the class library gave the letter.
        if ((e.modifiers() & Qt::ControlModifier) && e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z)
            return chr(static_cast<char>(((e.modifiers() & Qt::ShiftModifier) ? 'A' : 'a') +
                                         (e.key() - Qt::Key_A)));
        return e.text().toStdString();
    }
}

} // namespace rt
