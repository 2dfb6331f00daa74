#include "runtime/ui/Window.h"

#include "runtime/ui/MenuBar.h"

#include "runtime/Thread.h"
#include "runtime/ui/ContextualMenu.h"
#include "runtime/ui/Control.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Fonts.h"
#include "runtime/ui/FrameExtents.h"
#include "runtime/ui/MenuItem.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <map>

namespace rt {

namespace {

// The window whose frame is inside show(): the move Qt delivers there is
// its placement, reported when the window is visible.
const Window* g_beingShown = nullptr;

std::vector<Window*>& windowOrder() {
    static std::vector<Window*> order;
    return order;
}

// The frame the window manager last put around a window, by the window's
// kind (its Qt flags): it stands in for the frame of a window of that kind
// not yet framed.
std::map<int, QMargins>& learnedFrames() {
    static std::map<int, QMargins> frames;
    return frames;
}

QSize clampToQt(QSize s) {
    return s.boundedTo(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)).expandedTo(QSize(0, 0));
}

bool isSheetLike(int frame) {
    return frame == Window::FrameSheet || frame == Window::FrameMovableModal ||
           frame == Window::FrameModalDialog;
}

// Frames that the class library showed modal even through Show().
bool isModalFrame(int frame) {
    return isSheetLike(frame) || frame == Window::FramePlainBox ||
           frame == Window::FrameShadowedBox;
}

} // namespace

class Window::QtFrame : public QMainWindow {
public:
    explicit QtFrame(Window* owner) : owner_(owner) {}
    void disown() { owner_ = nullptr; }
    Window* owner() const { return owner_; }

protected:
    bool event(QEvent* e) override {
        if (owner_) {
            if (e->type() == QEvent::WindowActivate)
                owner_->activated(true);
            else if (e->type() == QEvent::WindowDeactivate)
                owner_->activated(false);
        }
        return QMainWindow::event(e);
    }
    void closeEvent(QCloseEvent* e) override {
        // The window hides itself when it really closes; Qt must not close
        // (and perhaps quit the application) on its own.
        e->ignore();
        if (owner_)
            owner_->Close(false);
    }
    void moveEvent(QMoveEvent* e) override {
        QMainWindow::moveEvent(e);
        if (owner_)
            owner_->frameMoved();
    }
    // The frame's platform window, once shown: its first exposure is when
    // the window manager has framed it; a move or resize it is told of that
    // answers an older change made in code is kept from the widget.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (owner_ && watched == windowHandle()) {
            if (e->type() == QEvent::Expose)
                owner_->exposed();
            else if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) &&
                     owner_->staleAnswer())
                return true;
        }
        return QMainWindow::eventFilter(watched, e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (owner_) {
            const std::string key = Control::KeyText(*e);
            if ((!key.empty() && owner_->KeyDown(key)) || owner_->windowKey(e->key())) {
                e->accept();
                return;
            }
        }
        QMainWindow::keyPressEvent(e);
    }
    void dragEnterEvent(QDragEnterEvent* e) override { dragMoveEvent(e); }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (owner_ && e->mimeData() && owner_->drops_.Accepts(*e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent* e) override {
        if (!owner_ || !e->mimeData() || !owner_->drops_.Accepts(*e->mimeData())) {
            e->ignore();
            return;
        }
        e->acceptProposedAction();
        DragItem item = DragItem::FromMimeData(*e->mimeData());
        owner_->DropObject(item, DropAcceptance::ActionCode(e->dropAction()));
    }

private:
    Window* owner_;
};

class Window::QtContent : public QWidget {
public:
    explicit QtContent(Window* owner) : owner_(owner) {}
    void disown() { owner_ = nullptr; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (owner_)
            owner_->contentResized();
    }
    void mousePressEvent(QMouseEvent* e) override {
        captured_ =
            owner_ && owner_->MouseDown(e->position().toPoint().x(), e->position().toPoint().y());
        if (!captured_)
            QWidget::mousePressEvent(e);
    }
    // Reached by a context click on the content and, as Qt passes an ignored
    // context event up to the parent, on a control without a menu of its own.
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (!owner_ || !owner_->ConstructContextualMenu.Handled()) {
            e->ignore();
            return;
        }
        Window* o = owner_;
        const bool shown = ContextualMenu::Show(
            this, e->pos().x(), e->pos().y(),
            [o](ContextualMenu& base, int x, int y) {
                return o->ConstructContextualMenu(base.Base(), x, y);
            },
            [o](MenuItem& hit) { return o->ContextualMenuAction(hit); });
        e->setAccepted(shown);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (captured_ && owner_) {
            captured_ = false;
            owner_->MouseUp(e->position().toPoint().x(), e->position().toPoint().y());
            return;
        }
        QWidget::mouseReleaseEvent(e);
    }

private:
    Window* owner_;
    bool captured_ = false;
};

// The view a content too large for its screen scrolls in: its size is the
// window's to know, as the user resizes it.
class Window::QtScroller : public QScrollArea {
public:
    explicit QtScroller(Window* owner) : owner_(owner) {}
    void disown() { owner_ = nullptr; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        if (owner_)
            owner_->viewResized();
    }

private:
    Window* owner_;
};

Window::Window(int width, int height, int frame) : frame_(frame) {
    frame_qt_ = new QtFrame(this);
    content_ = new QtContent(this);
    frame_qt_->setCentralWidget(content_);
    frame_qt_->setFont(uiFont("System", 0));
    applyFrameFlags(nullptr);
    size_ = QSize(std::max(0, width), std::max(0, height));
    view_ = wanted_ = size_;
    syncChrome();
    windowOrder().push_back(this);
}

Window::~Window() {
    *alive_ = false;
    if (modalLoop_)
        modalLoop_->quit();
    leaveOrder();
    for (Control* c : controls_)
        c->detachFromWindow();
    controls_.clear();
    for (Window* w : std::vector<Window*>(attached_))
        w->detachFromParent();
    if (attachedTo_) {
        auto& list = attachedTo_->attached_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        attachedTo_ = nullptr;
    }
    content_->disown();
    if (scroller_)
        scroller_->disown();
    if (frame_qt_) {
        frame_qt_->disown();
        delete frame_qt_.data();
    }
}

QMainWindow* Window::qtWindow() const {
    return frame_qt_.data();
}

QWidget* Window::content() const {
    return content_;
}

Window* Window::ForWidget(const QWidget* widget) {
    auto* frame = widget ? dynamic_cast<const QtFrame*>(widget->window()) : nullptr;
    return frame ? frame->owner() : nullptr;
}

void Window::DisposeLater(std::unique_ptr<Window> window) {
    Window* w = window.release();
    // A handler of the window may wait for a user script in a local event
    // loop: the window goes once no such wait is left.
    whenNoMainStackWait([w] { delete w; });
}

// --- controls ---------------------------------------------------------------

void Window::registerControl(Control* c) {
    controls_.push_back(c);
}

void Window::unregisterControl(Control* c) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
}

void Window::rebaseInside(Control* c) {
    QWidget* w = c->widget();
    if (!w)
        return;
    for (Control* other : controls_)
        if (other != c && other->widget() && w->isAncestorOf(other->widget()))
            other->rebase();
}

void Window::layoutControls() {
    // Creation order puts containers before what they hold, so a control is
    // mapped through its container's new place.
    for (Control* c : controls_)
        c->applyLocks(size_);
}

Control* Window::ControlAt(int i) const {
    return i >= 0 && i < ControlCount() ? controls_[static_cast<std::size_t>(i)] : nullptr;
}

Control* Window::FindControl(const std::string& name, int index) const {
    for (Control* c : controls_)
        if (c->Name() == name && (index < 0 || c->Index() == index))
            return c;
    return nullptr;
}

Control* Window::FocusedControl() const {
    Control* c = Control::ForWidget(QApplication::focusWidget());
    return c && c->Window() == this ? c : nullptr;
}

bool Window::windowKey(int qtKey) {
    for (Control* c : controls_)
        if (c->widget() && c->widget()->isVisible() && c->widget()->isEnabled() &&
            c->handleWindowKey(qtKey))
            return true;
    return false;
}

// --- geometry ---------------------------------------------------------------

void Window::syncChrome() {
    QMainWindow* f = frame_qt_;
    // A hidden window's layout runs only when asked: this gives the menu bar
    // and toolbars their place, and so the room they take from the content.
    f->ensurePolished();
    f->layout()->invalidate();
    f->layout()->activate();
    chrome_ = f->size() - contentArea()->size();
    cachedOffset_ = contentArea()->pos();
    ++settingSize_;
    applyConstraints();
    f->resize(clampToQt(view_ + chrome_));
    --settingSize_;
}

QWidget* Window::contentArea() const {
    return scroller_ ? static_cast<QWidget*>(scroller_) : content_;
}

QPoint Window::contentOffset() const {
    return frame_qt_->isVisible() ? contentArea()->pos() : cachedOffset_;
}

int Window::Left() const {
    return frame_qt_->geometry().left() + contentOffset().x();
}

int Window::Top() const {
    return frame_qt_->geometry().top() + contentOffset().y();
}

void Window::SetLeft(int left) {
    moveContentTo(QPoint(left, Top()));
}

void Window::SetTop(int top) {
    moveContentTo(QPoint(Left(), top));
}

void Window::moveContentTo(const QPoint& p) {
    positionSet_ = true;
    codePos_ = p;
    if (!frame_qt_->isVisible())
        syncChrome();
    QRect g = frame_qt_->geometry();
    g.moveTopLeft(p - contentOffset());
    setFrameRect(g);
    frameMoved();
}

void Window::SetBounds(int left, int top, int width, int height) {
    const QSize size(width > 0 ? width : wanted_.width(), height > 0 ? height : wanted_.height());
    const QPoint place(left, top);
    if (!frame_qt_->isVisible()) {
        // Put on the screen when it is shown, at the size it has then.
        resizeContent(size);
        moveContentTo(place);
        return;
    }
    // Size and place as one, so that the place is judged at the size the
    // window will have: a window shown as it is made has its layout's size
    // until now, and a saved size narrower than that near the screen's edge
    // must not move it.
    positionSet_ = true;
    codePos_ = place;
    resizeContent(size, place);
    frameMoved();
    if (!keptBesideParent())
        placeOnOpening();
}

// The other side keeps the size code or the user gave it, which the screen
// may have cut.
void Window::SetWidth(int width) {
    resizeContent(QSize(width, wanted_.height()));
}

void Window::SetHeight(int height) {
    resizeContent(QSize(wanted_.width(), height));
}

void Window::resizeContent(const QSize& requested, std::optional<QPoint> at) {
    const QSize asked = requested.expandedTo(QSize(0, 0));
    wanted_ = asked;
    takeFit(frame_qt_->isVisible() ? fitFor(asked) : Fit{asked, asked, asked}, at);
}

void Window::takeFit(const Fit& fit, std::optional<QPoint> at) {
    const bool shown = frame_qt_->isVisible();
    const bool changed = fit.content != size_;
    if (shown) {
        // A place given goes as given, and growing starts afresh from it.
        const Grown g = at ? Grown{*at, QPoint()} : grown(QPoint(Left(), Top()), fit.view);
        at = g.at;
        growthTaken_ = g.taken;
        grownTo_ = g.at;
    }
    size_ = fit.content;
    view_ = fit.view;
    ++settingSize_;
    setScrolling(fit);
    // The limits first: Qt keeps a size set to them. A window kept at its
    // size (the limits equal) stays so for the window manager throughout.
    applyConstraints();
    if (shown) {
        setFrameRect(QRect(*at - contentOffset(), clampToQt(view_ + chrome_)));
        if (contentArea()->size() != view_) {
            // The menu bar or a toolbar changed since the chrome was measured.
            chrome_ = frame_qt_->size() - contentArea()->size();
            applyConstraints();
            setFrameRect(QRect(frame_qt_->geometry().topLeft(), clampToQt(view_ + chrome_)));
        }
    } else {
        frame_qt_->resize(clampToQt(view_ + chrome_));
    }
    --settingSize_;
    if (!changed)
        return;
    layoutControls();
    placeAttachedChildren();
    Resized();
}

Window::Fit Window::fitFor(QSize size) const {
    const QSize fit = fittingSize(size);
    // What the layout needs: a resizable window works down to its minimum
    // size, any other only at its own.
    const QSize need = resizable_ ? minSize_.boundedTo(size) : size;
    if (fit.width() >= need.width() && fit.height() >= need.height())
        return {fit, fit, need};
    // The scroll bars of the axes that scroll take room from the view, and
    // may make the other axis scroll too; the window grows by them where
    // the screen has the room.
    Fit f{fit, size, need, true};
    scrollBars(f, fit);
    for (int pass = 0; pass < 2; ++pass) {
        f.view = fittingSize(size + barsOf(f));
        scrollBars(f, f.view);
    }
    f.content = resizable_ ? (f.view - barsOf(f)).expandedTo(need) : size;
    return f;
}

QSize Window::barsOf(const Fit& fit) const {
    const int bar = frame_qt_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, frame_qt_);
    return QSize(fit.down ? bar : 0, fit.across ? bar : 0);
}

void Window::scrollBars(Fit& fit, QSize room) const {
    fit.across = fit.across || fit.floor.width() > room.width();
    fit.down = fit.down || fit.floor.height() > room.height();
    const QSize port = room - barsOf(fit);
    fit.across = fit.across || fit.floor.width() > port.width();
    fit.down = fit.down || fit.floor.height() > port.height();
}

void Window::setScrolling(const Fit& fit) {
    // The frame lays out a new area at the next turn of the event loop; it
    // takes the old one's place at once, for the window's place is its own.
    const QPoint at = contentArea()->pos();
    if (fit.scrolls) {
        if (!scroller_) {
            auto* scroller = new QtScroller(this);
            scroller->setFrameShape(QFrame::NoFrame);
            // The window sizes the content itself, as the view allows.
            scroller->setWidgetResizable(false);
            frame_qt_->takeCentralWidget();
            scroller->setWidget(content_);
            frame_qt_->setCentralWidget(scroller);
            scroller_ = scroller;
        }
        floor_ = fit.floor;
        scroller_->setHorizontalScrollBarPolicy(fit.across ? Qt::ScrollBarAlwaysOn
                                                           : Qt::ScrollBarAlwaysOff);
        scroller_->setVerticalScrollBarPolicy(fit.down ? Qt::ScrollBarAlwaysOn
                                                       : Qt::ScrollBarAlwaysOff);
        content_->resize(clampToQt(fit.content));
        scroller_->setGeometry(QRect(at, clampToQt(fit.view)));
        return;
    }
    if (!scroller_)
        return;
    scroller_->disown();
    scroller_->takeWidget();
    content_->setAutoFillBackground(false);
    // The frame lets the view go.
    frame_qt_->setCentralWidget(content_);
    scroller_ = nullptr;
    content_->setGeometry(QRect(at, clampToQt(fit.content)));
    content_->show();
}

void Window::viewResized() {
    if (settingSize_ || !frame_qt_->isVisible() || !scroller_ || scroller_->size() == view_)
        return;
    // The user's resizing of a window whose content scrolls: the scroll
    // bars as the new view needs them, and a resizable window's content as
    // large as the view shows, down to what its layout needs.
    Fit f{scroller_->size(), size_, floor_, true};
    scrollBars(f, f.view);
    if (resizable_)
        f.content = (f.view - barsOf(f)).expandedTo(floor_);
    view_ = f.view;
    chrome_ = frame_qt_->size() - view_;
    ++settingSize_;
    setScrolling(f);
    --settingSize_;
    wanted_ = f.content;
    if (f.content == size_)
        return;
    size_ = f.content;
    layoutControls();
    placeAttachedChildren();
    Resized();
}

void Window::contentResized() {
    if (settingSize_ || !frame_qt_->isVisible() || content_->size() == size_)
        return;
    // The user's resizing.
    size_ = wanted_ = content_->size();
    view_ = contentArea()->size();
    chrome_ = frame_qt_->size() - contentArea()->size();
    ++settingSize_;
    applyConstraints();
    --settingSize_;
    layoutControls();
    placeAttachedChildren();
    Resized();
}

void Window::applyConstraints() {
    QMainWindow* f = frame_qt_;
    if (!resizable_) {
        f->setMinimumSize(clampToQt(view_ + chrome_));
        f->setMaximumSize(clampToQt(view_ + chrome_));
        return;
    }
    // A size set in code below the minimum (or above the maximum) stands: the
    // user may grow (shrink) the window from there but not undo the limit
    // once past it. A view that scrolls is smaller than its content.
    const QSize lo = minSize_.boundedTo(view_);
    const QSize hi = maxSize_.expandedTo(view_);
    f->setMinimumSize(clampToQt(lo + chrome_));
    f->setMaximumSize(clampToQt(hi + chrome_));
}

void Window::SetMinWidth(int w) {
    minSize_.setWidth(std::max(0, w));
    minimumChanged();
}

void Window::SetMinHeight(int h) {
    minSize_.setHeight(std::max(0, h));
    minimumChanged();
}

void Window::minimumChanged() {
    // A window the screen made smaller than code asked keeps what its layout
    // needs now, scrolling where the screen is too small for it.
    if (frame_qt_->isVisible())
        if (const Fit fit = fitFor(wanted_); fit.view != view_ || fit.content != size_) {
            takeFit(fit);
            return;
        }
    applyConstraints();
}

void Window::SetMaxWidth(int w) {
    maxSize_.setWidth(std::max(0, w));
    applyConstraints();
}

void Window::SetMaxHeight(int h) {
    maxSize_.setHeight(std::max(0, h));
    applyConstraints();
}

void Window::SetResizable(bool on) {
    resizable_ = on;
    applyConstraints();
}

void Window::SetPlacement(int placement) {
    placement_ = placement;
}

void Window::frameMoved() {
    if (g_beingShown == this)
        return;
    const QPoint p(Left(), Top());
    if (p == lastPos_)
        return;
    lastPos_ = p;
    if (frame_qt_->isVisible())
        codePos_ = p;
    placeAttachedChildren();
    Moved();
}

void Window::placeFirstTime() {
    if (positionSet_)
        return;
    QRect area;
    if (placement_ == PlacementParent || placement_ == PlacementParentScreen) {
        Window* front = nullptr;
        for (Window* w : windowOrder())
            if (w != this && w->Visible()) {
                front = w;
                break;
            }
        if (front && placement_ == PlacementParent)
            area = front->outerRect();
        else if (front && front->frame_qt_->screen())
            area = front->frame_qt_->screen()->availableGeometry();
    }
    if (area.isEmpty() && placement_ != PlacementDefault && placement_ != PlacementStagger) {
        if (QScreen* s = QGuiApplication::primaryScreen())
            area = s->availableGeometry();
    }
    if (area.isEmpty())
        return;
    const QSize outer = outerAt(QPoint(), view_).size();
    moveFrameTo(QPoint(area.left() + (area.width() - outer.width()) / 2,
                       area.top() + (area.height() - outer.height()) / 2));
}

// --- frame kinds --------------------------------------------------------------

void Window::SetFrame(int frame) {
    frame_ = frame;
    if (!frame_qt_->isVisible())
        applyFrameFlags(attachedTo_ ? attachedTo_->frame_qt_.data() : nullptr);
}

void Window::applyFrameFlags(QWidget* qtParent) {
    Qt::WindowFlags flags = Qt::Window;
    switch (frame_) {
    case FrameMovableModal:
    case FrameModalDialog:
    case FrameSheet:
    case FrameModelessDialog:
        flags = Qt::Dialog;
        break;
    case FrameFloating:
        flags = Qt::Tool;
        break;
    case FrameGlobalFloating:
        flags = Qt::Tool | Qt::WindowStaysOnTopHint;
        break;
    case FramePlainBox:
    case FrameShadowedBox:
        flags = Qt::Dialog | Qt::FramelessWindowHint;
        break;
    case FrameDrawer:
        flags = Qt::Tool | Qt::FramelessWindowHint;
        break;
    default:
        break;
    }
    // A window attached to a parent that is no sheet or drawer floats above
    // it as its tool window.
    if (qtParent && !isSheetLike(frame_) && frame_ != FrameDrawer)
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Tool;
    if (frame_qt_->parentWidget() != qtParent)
        frame_qt_->setParent(qtParent, flags);
    else
        frame_qt_->setWindowFlags(flags);
}

std::string Window::Title() const {
    return frame_qt_->windowTitle().toStdString();
}

void Window::SetTitle(const std::string& title) {
    frame_qt_->setWindowTitle(QString::fromStdString(title));
}

// --- showing and closing ----------------------------------------------------

void Window::EnsureOpen() {
    if (opened_)
        return;
    opened_ = true;
    const std::shared_ptr<bool> alive = alive_;
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        Control* c = controls_[i];
        c->Open();
        if (!*alive)
            return;
        if (i < controls_.size() && controls_[i] == c)
            c->opened();
    }
    Open();
}

bool Window::Visible() const {
    return frame_qt_ && frame_qt_->isVisible();
}

void Window::SetVisible(bool visible) {
    if (visible)
        Show();
    else
        Hide();
}

void Window::Show() {
    if (closed_)
        return;
    const std::shared_ptr<bool> alive = alive_;
    EnsureOpen();
    if (!*alive || closed_)
        return;
    if (!frame_qt_->isVisible()) {
        if (!attachedTo_ && isModalFrame(frame_) && !frame_qt_->isModal())
            frame_qt_->setWindowModality(Qt::ApplicationModal);
        if (!shownOnce_)
            showMenuBar();
        syncChrome();
        // The menu bar or a toolbar may have come since code placed the
        // window: the content goes where code put it.
        if (positionSet_) {
            QRect g = frame_qt_->geometry();
            g.moveTopLeft(codePos_ - cachedOffset_);
            frame_qt_->setGeometry(g);
        }
        if (!shownOnce_) {
            placeFirstTime();
            shownOnce_ = true;
        }
        placeOnOpening();
        // Qt delivers the move of the window's placement inside show(),
        // before the window counts as visible; it is reported once it is,
        // so that a drawer does not take its own opening for a slide shut.
        const Window* outer = g_beingShown;
        g_beingShown = this;
        awaitingFrame_ = true;
        frame_qt_->show();
        // The window system's first answer is to the place it is shown at.
        asked_.assign(1, frame_qt_->geometry());
        reasserted_ = 0;
        if (QWindow* platform = frame_qt_->windowHandle())
            platform->installEventFilter(frame_qt_);
        // A platform that frames a window as it shows it says so now.
        placeAgainWithOwnFrame();
        g_beingShown = outer;
        frameMoved();
    }
    // The offscreen and minimal platforms stack nothing (and say so).
    static const bool stacks = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                               QGuiApplication::platformName() != QLatin1String("minimal");
    if (stacks)
        frame_qt_->raise();
    bringToFront();
}

void Window::Hide() {
    if (modalLoop_)
        modalLoop_->quit();
    if (!frame_qt_->isVisible())
        return;
    hideAttached();
    frame_qt_->hide();
    asked_.clear();
    sendToBack();
}

bool Window::Close(bool appQuitting) {
    if (closed_)
        return true;
    if (closing_)
        return false;
    closing_ = true;
    const std::shared_ptr<bool> alive = alive_;
    const bool keep = CancelClose(appQuitting);
    if (!*alive)
        return true;
    closing_ = false;
    if (keep)
        return false;
    closed_ = true;
    hideAttached();
    if (modalLoop_)
        modalLoop_->quit();
    frame_qt_->hide();
    leaveOrder();
    OnClose();
    return true;
}

void Window::runModal() {
    if (!frame_qt_->isVisible())
        return;
    QEventLoop loop;
    modalLoop_ = &loop;
    const std::shared_ptr<bool> alive = alive_;
    loop.exec(QEventLoop::DialogExec);
    if (*alive)
        modalLoop_ = nullptr;
}

void Window::ShowModal() {
    runOnMainStack([this] {
        if (closed_)
            return;
        if (!frame_qt_->isVisible())
            frame_qt_->setWindowModality(Qt::ApplicationModal);
        Show();
        runModal();
    });
}

void Window::ShowWithin(Window& parent, int facing) {
    if (closed_ || parent.closed_ || &parent == this)
        return;
    if (attachedTo_ != &parent) {
        detachFromParent();
        attachedTo_ = &parent;
        parent.attached_.push_back(this);
    }
    attachEdge_ = facing;
    if (!frame_qt_->isVisible()) {
        applyFrameFlags(parent.frame_qt_);
        frame_qt_->setWindowModality(isSheetLike(frame_) ? Qt::WindowModal : Qt::NonModal);
    }
    Show();
}

void Window::ShowModalWithin(Window& parent) {
    runOnMainStack([this, &parent] {
        ShowWithin(parent);
        runModal();
    });
}

namespace {

// The place of `r` moved the least so that it lies within `area` (its
// top-left corner where it is larger).
QPoint movedInto(QRect r, const QRect& area) {
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r.topLeft();
}

int oppositeEdge(int edge) {
    switch (edge) {
    case Window::EdgeTop:
        return Window::EdgeBottom;
    case Window::EdgeLeft:
        return Window::EdgeRight;
    case Window::EdgeBottom:
        return Window::EdgeTop;
    default:
        return Window::EdgeLeft;
    }
}

// Whether `r` lies within `area` across the parent's edge it is attached to.
bool fitsAcross(const QRect& r, const QRect& area, int edge) {
    if (edge == Window::EdgeTop || edge == Window::EdgeBottom)
        return r.top() >= area.top() && r.bottom() <= area.bottom();
    return r.left() >= area.left() && r.right() <= area.right();
}

} // namespace

QRect Window::ownerScreenArea() const {
    const QRect owner = attachedTo_ ? attachedTo_->outerRect() : outerRect();
    QScreen* screen = QGuiApplication::screenAt(owner.center());
    if (!screen && attachedTo_)
        screen = attachedTo_->frame_qt_->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

bool Window::keptBesideParent() const {
    return attachedTo_ && (frame_ == FrameDrawer || isSheetLike(frame_));
}

QSize Window::fittingSize(QSize size) const {
    const QRect area = ownerScreenArea();
    if (area.isEmpty())
        return size;
    const QSize outer = outerAt(QPoint(), size).size();
    return QSize(size.width() - std::max(0, outer.width() - area.width()),
                 size.height() - std::max(0, outer.height() - area.height()))
        .expandedTo(QSize(0, 0));
}

void Window::placeOnOpening() {
    // Taller or wider than the screen (a large layout on a small or scaled
    // screen, a frame learned only now): cut to the screen first, so that
    // placing it within the screen can succeed.
    if (const Fit fit = fitFor(wanted_); fit.view != view_ || fit.content != size_)
        takeFit(fit);
    openedFrom_ = QPoint(Left(), Top());
    placedWith_ = frameMargins();
    if (keptBesideParent())
        placeAttached(true);
    else
        keepOnScreen(fittingSize(wanted_) != wanted_);
    openedTo_ = QPoint(Left(), Top());
}

void Window::placeAgainWithOwnFrame() {
    if (!frame_qt_->isVisible() || frameMargins() == placedWith_)
        return;
    // From where it stood before it was placed with the frame taken for it,
    // unless it was moved since.
    if (QPoint(Left(), Top()) == openedTo_ && openedTo_ != openedFrom_) {
        QRect g = frame_qt_->geometry();
        g.moveTopLeft(openedFrom_ - contentOffset());
        setFrameRect(g);
    }
    placeOnOpening();
}

void Window::keepOnScreen(bool cut) {
    // A window nobody placed is the window manager's to place, unless it is
    // cut to the screen: the window manager may not have told yet where it
    // put it, nor keep it on the screen as it grows, and a window as large
    // as the screen has but one place.
    if (!cut && !positionSet_ && placement_ == PlacementDefault)
        return;
    const QRect area = ownerScreenArea();
    if (area.isEmpty())
        return;
    const QRect outer = outerRect();
    const QPoint at = movedInto(outer, area);
    if (at != outer.topLeft())
        moveFrameTo(at);
}

// --- frames -------------------------------------------------------------------

int Window::frameKindKey() const {
    return static_cast<int>(frame_qt_->windowFlags());
}

QMargins Window::frameMargins() const {
    if (const std::optional<QMargins> own = FrameExtents::Current().Around(*frame_qt_))
        return *own;
    if (knownFrame_)
        return *knownFrame_;
    const auto& learned = learnedFrames();
    const auto it = learned.find(frameKindKey());
    return it == learned.end() ? QMargins() : it->second;
}

QRect Window::outerAt(QPoint content, QSize size) const {
    return QRect(content - contentOffset(), clampToQt(size + chrome_)).marginsAdded(frameMargins());
}

QRect Window::outerRect() const {
    return outerAt(QPoint(Left(), Top()), view_);
}

void Window::moveFrameTo(QPoint p) {
    // The client area is placed, never the frame: a frame Qt does not know
    // yet would land the client off by the frame's size.
    const QMargins m = frameMargins();
    QRect g = frame_qt_->geometry();
    g.moveTopLeft(p + QPoint(m.left(), m.top()));
    setFrameRect(g);
}

void Window::setFrameRect(const QRect& r) {
    if (!frame_qt_->isVisible()) {
        frame_qt_->setGeometry(r);
        return;
    }
    asked_.push_back(r);
    if (asked_.size() > kAskedKept)
        asked_.erase(asked_.begin());
    reasserted_ = 0;
    frame_qt_->setGeometry(r);
    // Qt passes on to the window system only what changed in the widget's
    // own record: the platform window gets the whole rectangle.
    if (QWindow* handle = frame_qt_->windowHandle(); handle && handle->geometry() != r)
        handle->setGeometry(r);
}

bool Window::staleAnswer() {
    QWindow* handle = frame_qt_->windowHandle();
    if (asked_.empty() || !handle)
        return false;
    // The window system answers each change made in code, at times twice
    // (the X server and the window manager), and its answers may come after
    // code has changed the window again. What it tells now is the platform
    // window's geometry: the last change asked for is taken; an older one
    // is not, and the last is asked for again, so that the platform window
    // holds it too; anything else is the window system's own (the user's
    // drag, the window manager's placing) and taken.
    const QRect told = handle->geometry();
    const QRect& last = asked_.back();
    if (told == last)
        return false;
    const auto asked = [&](auto same) {
        return std::any_of(asked_.begin(), asked_.end(), same);
    };
    bool older = asked([&](const QRect& r) { return r.topLeft() == told.topLeft(); }) &&
                 asked([&](const QRect& r) { return r.size() == told.size(); });
    // Until the window manager has framed a window that code placed, no
    // user has moved it: a place told then is the window manager's own
    // placing, or where the window stood while being framed, and the place
    // code gave is asked for again.
    if (awaitingFrame_ && positionSet_ && told.topLeft() != last.topLeft())
        older = true;
    // A window manager that keeps to an older change gets its way after a
    // few askings.
    if (!older || reasserted_ >= kReassertsAtMost) {
        asked_.clear();
        return false;
    }
    ++reasserted_;
    handle->setGeometry(last);
    return true;
}

void Window::exposed() {
    if (!awaitingFrame_)
        return;
    awaitingFrame_ = false;
    // A window manager that placed a window code had placed by a rule of its
    // own has done so before it mapped the window, but Qt may hear of that
    // place only after this: asked of the window system, a place other than
    // the one code gave is asked for again now.
    if (positionSet_ && !asked_.empty() && reasserted_ < kReassertsAtMost) {
        FrameExtents& system = FrameExtents::Current();
        const std::optional<QPoint> at = system.ContentAt(*frame_qt_);
        if (at && *at != asked_.back().topLeft() &&
            system.MoveContentTo(*frame_qt_, asked_.back().topLeft()))
            ++reasserted_;
    }
    // Mapped: the window manager has framed the window, or puts no frame
    // around it.
    const QMargins own = FrameExtents::Current().Around(*frame_qt_).value_or(QMargins());
    knownFrame_ = own;
    if (!own.isNull())
        learnedFrames()[frameKindKey()] = own;
    placeAgainWithOwnFrame();
}

// --- growing -------------------------------------------------------------------

QPoint Window::GrowthPlace(QPoint wanted, QSize size) const {
    return grown(wanted, size).at;
}

Window::Grown Window::grown(QPoint wanted, QSize size) const {
    Grown g{wanted, growthTaken_};
    if (!frame_qt_->isVisible())
        return g;
    const QRect area = ownerScreenArea();
    const QRect now = outerRect();
    const QRect next = outerAt(wanted, size);
    const bool away = growth_ == Growth::AwayFromTheEdge;
    // What growing took back from where the window stood is given back as it
    // shrinks, unless it was moved since.
    const bool unmoved = QPoint(Left(), Top()) == grownTo_;
    // Along one axis: the content's new near coordinate, and how far back
    // growing has moved it.
    struct Axis {
        int at;
        int taken;
    };
    auto along = [&](int at, int taken, int oldLength, int newLength, int nowFar, int nextNear,
                     int nextFar, int areaNear, int areaFar) -> Axis {
        if (!away && !unmoved)
            taken = 0;
        if (newLength < oldLength) {
            const int back = std::min(taken, oldLength - newLength);
            return {at + back, taken - back};
        }
        if (newLength == oldLength || area.isEmpty() || nextFar <= areaFar)
            return {at, taken};
        const int grownBy = newLength - oldLength;
        if (away && nextNear - grownBy >= areaNear)
            return {at - grownBy, taken + grownBy};
        // What the change takes past the edge, and how far back there is room.
        const int past = nextFar - std::max(nowFar, areaFar);
        const int room = nextNear - areaNear;
        const int shift = std::max(0, std::min(past, room));
        return {at - shift, taken + shift};
    };
    const Axis x = along(wanted.x(), growthTaken_.x(), view_.width(), size.width(), now.right(),
                         next.left(), next.right(), area.left(), area.right());
    const Axis y = along(wanted.y(), growthTaken_.y(), view_.height(), size.height(), now.bottom(),
                         next.top(), next.bottom(), area.top(), area.bottom());
    g.at = QPoint(x.at, y.at);
    g.taken = QPoint(x.taken, y.taken);
    return g;
}

void Window::placeAttached(bool opening) {
    if (!keptBesideParent())
        return;
    Window& p = *attachedTo_;
    QRect outer = p.outerRect();
    QRect content(p.Left(), p.Top(), p.Width(), p.Height());
    const QSize own = outerRect().size();
    // Only an opening looks at the screen: later moves follow the parent.
    const QRect area = opening ? ownerScreenArea() : QRect();
    auto placeAt = [&](int edge) {
        switch (edge) {
        case EdgeTop:
            return QPoint(content.left(), outer.top() - own.height());
        case EdgeLeft:
            return QPoint(outer.left() - own.width(), content.top());
        case EdgeBottom:
            return QPoint(content.left(), outer.bottom() + 1);
        default:
            return QPoint(outer.right() + 1, content.top());
        }
    };
    QPoint at;
    if (isSheetLike(frame_)) {
        at = QPoint(content.left() + (content.width() - own.width()) / 2, content.top());
    } else {
        if (opening) {
            placedEdge_ = attachEdge_;
            const int other = oppositeEdge(attachEdge_);
            const QRect asked(placeAt(attachEdge_), own);
            if (!area.isEmpty() && !fitsAcross(asked, area, attachEdge_)) {
                if (fitsAcross(QRect(placeAt(other), own), area, other)) {
                    placedEdge_ = other;
                } else if (const QRect both = outer.united(asked); fitsAcross(
                               QRect(movedInto(both, area), both.size()), area, attachEdge_)) {
                    // No room on either side, but the screen holds the
                    // parent and the drawer side by side: the parent moves
                    // across as far as it must, so that the drawer stands
                    // beside it rather than over it.
                    QPoint by = movedInto(both, area) - both.topLeft();
                    if (attachEdge_ == EdgeTop || attachEdge_ == EdgeBottom)
                        by.setX(0);
                    else
                        by.setY(0);
                    p.moveFrameTo(outer.topLeft() + by);
                    outer.translate(by);
                    content.translate(by);
                }
            }
        }
        at = placeAt(placedEdge_);
    }
    if (!area.isEmpty())
        at = movedInto(QRect(at, own), area);
    moveFrameTo(at);
}

void Window::placeAttachedChildren() {
    for (Window* w : attached_)
        w->placeAttached();
}

void Window::hideAttached() {
    for (Window* w : std::vector<Window*>(attached_))
        w->Hide();
}

void Window::detachFromParent() {
    if (!attachedTo_)
        return;
    auto& list = attachedTo_->attached_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    attachedTo_ = nullptr;
    const bool wasVisible = frame_qt_->isVisible();
    applyFrameFlags(nullptr);
    if (wasVisible)
        frame_qt_->show();
}

// --- order and activation -----------------------------------------------------

void Window::activated(bool active) {
    if (active) {
        bringToFront();
        Activate();
    } else {
        Deactivate();
    }
}

void Window::bringToFront() {
    if (closed_)
        return;
    leaveOrder();
    windowOrder().insert(windowOrder().begin(), this);
}

void Window::sendToBack() {
    if (closed_)
        return;
    leaveOrder();
    windowOrder().push_back(this);
}

void Window::leaveOrder() {
    auto& order = windowOrder();
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
}

// Document windows show the application's menu bar, as every window did on
// the old platform where the bar stood at the top of the screen; palettes,
// dialogs, sheets and drawers have none.
static bool showsMenuBar(int frame) {
    return frame == Window::FrameDocument || frame == Window::FrameTextured;
}

void Window::showMenuBar() {
    MenuBar* bar = MenuBar::Current();
    if (!bar || !showsMenuBar(frame_) || attachedTo_ || frame_qt_->menuWidget())
        return;
    frame_qt_->setMenuBar(bar->CreateQMenuBar(frame_qt_));
}

Window* MenuWindow() {
    for (Window* w : windowOrder())
        if (w->Visible() && showsMenuBar(w->Frame()) && !w->AttachedTo())
            return w;
    return nullptr;
}

Window* FrontWindow() {
    for (Window* w : windowOrder())
        if (w->Visible() && w->Frame() != Window::FrameFloating &&
            w->Frame() != Window::FrameGlobalFloating)
            return w;
    return WindowAt(0);
}

std::vector<MenuTarget*> FrontMenuTargets() {
    if (Window* w = MenuWindow()) {
        std::vector<MenuTarget*> chain;
        // A sheet over the window has the keyboard: its commands come first,
        // and what it leaves goes on to the window.
        for (int j = 0; j < WindowCount(); ++j) {
            Window* sheet = WindowAt(j);
            if (sheet->AttachedTo() == w && sheet->Frame() == Window::FrameSheet &&
                sheet->Visible() && !sheet->IsClosed()) {
                if (Control* c = sheet->FocusedControl())
                    chain.push_back(c);
                chain.push_back(sheet);
                break;
            }
        }
        if (Control* c = w->FocusedControl())
            chain.push_back(c);
        chain.push_back(w);
        return chain;
    }
    return {};
}

Window* WindowAt(int i) {
    const auto& order = windowOrder();
    return i >= 0 && i < static_cast<int>(order.size()) ? order[static_cast<std::size_t>(i)]
                                                        : nullptr;
}

int WindowCount() {
    return static_cast<int>(windowOrder().size());
}

// --- repainting and drops -----------------------------------------------------

void Window::Refresh() {
    frame_qt_->update();
}

void Window::UpdateNow() {
    frame_qt_->repaint();
}

void Window::AcceptTextDrop() {
    drops_.AcceptText();
    frame_qt_->setAcceptDrops(true);
}

void Window::AcceptFileDrop(const std::string& type) {
    drops_.AcceptFiles(type);
    frame_qt_->setAcceptDrops(true);
}

void Window::AcceptURLDrop() {
    drops_.AcceptURLs();
    frame_qt_->setAcceptDrops(true);
}

} // namespace rt
