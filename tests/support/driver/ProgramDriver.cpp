// A driver of the built program's windows for its process tests, loaded by
// Qt itself as a generic plugin (QT_QPA_GENERIC_PLUGINS=bmdriver:<socket>,
// with QT_PLUGIN_PATH leading to it), so that the program runs as it is,
// without a hook of its own. It listens on the local socket named after the
// colon and takes one command a line, fields separated by TAB; each gets one
// answer line, "ok" or "error", TAB, and what it found. The program's windows
// are found by their title, or "#name" for the window that holds a control
// of that name; controls by their names, which the program gives its
// widgets. What the driver does goes through the widgets' own events, as a
// user's clicks and keys would. (Message boxes are not shown on the
// offscreen platform: the program writes their texts to its error output.)
//
//   wait-window  SCOPE              until such a window is shown
//   wait-gone    SCOPE              until no such window is shown
//   activate     SCOPE              the platform activates it (a click on it)
//   dclick       SCOPE LIST ROW     double-click on a row of a list in sight
//   click-row    SCOPE LIST ROW     click on a row of a list in sight
//   rows         SCOPE LIST         the row count
//   row          SCOPE LIST ROW     the row's first cell
//   cell         SCOPE LIST ROW COL the row's cell in that column
//   tab          SCOPE NAME INDEX   show a tab of a tab panel (a click on it)
//   set          SCOPE NAME TEXT    a text field's text, where one can type
//   text         SCOPE NAME         a field's, label's or button's text
//   shown        SCOPE NAME         "1" when the control is in sight, else "0"
//   where        SCOPE NAME         the control's centre on the screen, "X Y"
//   focused      SCOPE NAME         "1" when the control has the keyboard
//   focus        SCOPE              the control with the keyboard in the
//                                   window (its name, or its nearest named
//                                   holder's), TAB, "in" when some of it is
//                                   inside the window's content, else "out"
//   checked      SCOPE NAME         "1" when a check box or toggle is on
//   keys                            how many keys the program has taken
//                                   whole (their release seen by the focus or
//                                   a pop-up menu), from its start
//   popup                            "1" while a pop-up menu is shown, else "0"
//   press        SCOPE NAME         click a button in sight
//   wait-text    SCOPE NAME         until the control shows a text: that text
//   key          SCOPE NAME KEYS    a key press ("Ctrl+V") into the control,
//                                   which must hold the focus
//   clipboard    TEXT               the clipboard's text
//   menu         SCOPE ITEM         choose a menu item that is on
//   menu-enabled SCOPE ITEM         "1" or "0" as the item's menu opens
//   window-id    SCOPE              the window system's id of the window
//   popup-rows                       until a pop-up menu is shown: its rows'
//                                   texts, separators left out, joined by |
//   popup-gone                       until no pop-up menu is shown
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGenericPlugin>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QMouseEvent>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>

#include <deque>
#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = 60000;
constexpr int kPollMs = 20;

// The control `name` of `window` itself, not of a window shown within it.
QWidget* controlOf(QWidget* window, const QString& name) {
    for (QWidget* w : window->findChildren<QWidget*>(name))
        if (w->window() == window)
            return w;
    return nullptr;
}

QWidget* windowOf(const QString& scope) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (scope.startsWith('#') ? controlOf(w, scope.mid(1)) != nullptr
                                  : w->windowTitle() == scope)
            return w;
    }
    return nullptr;
}

QString textOf(QWidget* c) {
    if (auto* l = qobject_cast<QLabel*>(c))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(c))
        return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(c))
        return b->text();
    if (auto* t = qobject_cast<QTextEdit*>(c))
        return t->toPlainText();
    if (auto* p = qobject_cast<QPlainTextEdit*>(c))
        return p->toPlainText();
    return {};
}

void mouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButtons held) {
    // Qt gives a clicked widget the focus only for the platform's own
    // clicks; a click made here does it as they do.
    if (type == QEvent::MouseButtonPress)
        for (QWidget* w = target; w && !w->isWindow(); w = w->parentWidget())
            if (w->focusPolicy() & Qt::ClickFocus) {
                w->setFocus(Qt::MouseFocusReason);
                break;
            }
    QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

QAction* actionOf(QWidget* window, const QString& item) {
    auto* bar = window->findChild<QMenuBar*>();
    return bar ? bar->findChild<QAction*>(item) : nullptr;
}

// The focus widget's name and whether any of it lies inside the window's
// content (for a main window its central widget), cut by its holders.
QString focusOf(QWidget* window) {
    QWidget* f = QApplication::focusWidget();
    if (!f || f->window() != window)
        return {};
    QWidget* named = f;
    while (named && named != window && named->objectName().isEmpty())
        named = named->parentWidget();
    const QString name = named && named != window ? named->objectName() : QString("(unnamed)");
    auto* main = qobject_cast<QMainWindow*>(window);
    QWidget* content = main && main->centralWidget() ? main->centralWidget() : window;
    if (!content->isAncestorOf(f))
        return name + (f->isVisible() ? "\tin" : "\tout");
    QRect seen(f->mapTo(content, QPoint(0, 0)), f->size());
    for (QWidget* p = f->parentWidget(); p && p != content; p = p->parentWidget())
        seen = seen.intersected(QRect(p->mapTo(content, QPoint(0, 0)), p->size()));
    return name + (seen.intersects(content->rect()) ? "\tin" : "\tout");
}

class ProgramDriver : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyRelease && o->isWidgetType() &&
            !static_cast<QKeyEvent*>(e)->isAutoRepeat() &&
            (o == QApplication::focusWidget() || o == QApplication::activePopupWidget()))
            ++keys_;
        return false;
    }

    explicit ProgramDriver(const QString& path) {
        qApp->installEventFilter(this);
        QLocalServer::removeServer(path);
        server_.listen(path);
        connect(&server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = server_.nextPendingConnection()) {
                socket_ = s;
                connect(s, &QLocalSocket::readyRead, this, [this] { take(); });
            }
        });
    }

private:
    using Fields = QStringList;

    void take() {
        while (socket_ && socket_->canReadLine())
            queue_.push_back(QString::fromUtf8(socket_->readLine()).chopped(1).split('\t'));
        next();
    }

    void next() {
        if (busy_ || queue_.empty())
            return;
        busy_ = true;
        const Fields f = queue_.front();
        queue_.pop_front();
        run(f);
    }

    void answer(bool ok, const QString& what = {}) {
        if (socket_) {
            QString line = what;
            line.replace('\n', ' ').replace('\r', ' ');
            socket_->write(((ok ? "ok\t" : "error\t") + line + "\n").toUtf8());
            socket_->flush();
        }
        busy_ = false;
        QTimer::singleShot(0, this, [this] { next(); });
    }

    // Runs `act` from the event loop, not from inside the socket's signal,
    // and answers once it has returned.
    void later(std::function<void()> act) {
        QTimer::singleShot(0, this, [this, act = std::move(act)] {
            act();
            answer(true);
        });
    }

    // Answers once `found` gives something, or an error after the wait.
    void until(const std::function<bool(QString&)>& found, const QString& what) {
        QString value;
        if (found(value)) {
            answer(true, value);
            return;
        }
        auto* timer = new QTimer(this);
        auto waited = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, this, [this, timer, waited, found, what] {
            QString value;
            const bool ok = found(value);
            *waited += kPollMs;
            if (ok || *waited >= kWaitMs) {
                timer->deleteLater();
                answer(ok, ok ? value : what);
            }
        });
        timer->start(kPollMs);
    }

    void run(const Fields& f) {
        const QString& verb = f.value(0);
        if (verb == "clipboard") {
            QGuiApplication::clipboard()->setText(f.value(1));
            answer(true);
            return;
        }
        if (verb == "wait-window") {
            const QString scope = f.value(1);
            until([scope](QString&) { return windowOf(scope) != nullptr; }, "no window " + scope);
            return;
        }
        if (verb == "wait-gone") {
            const QString scope = f.value(1);
            until([scope](QString&) { return windowOf(scope) == nullptr; }, "still shown");
            return;
        }
        if (verb == "popup-rows") {
            until(
                [](QString& rows) {
                    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    if (!menu || !menu->isVisible())
                        return false;
                    QStringList texts;
                    for (QAction* a : menu->actions())
                        if (!a->isSeparator() && a->isVisible())
                            texts << a->text();
                    rows = texts.join('|');
                    return true;
                },
                "no pop-up menu");
            return;
        }
        if (verb == "keys")
            return answer(true, QString::number(keys_));
        if (verb == "popup")
            return answer(true, QApplication::activePopupWidget() ? "1" : "0");
        if (verb == "popup-gone") {
            until([](QString&) { return QApplication::activePopupWidget() == nullptr; },
                  "a pop-up menu stays");
            return;
        }
        QWidget* window = windowOf(f.value(1));
        if (!window)
            return answer(false, "no window " + f.value(1));
        if (verb == "focus")
            return answer(true, focusOf(window));
        if (verb == "window-id")
            return answer(true, QString::number(window->winId()));
        if (verb == "activate") {
            window->activateWindow();
            until([window](QString&) { return QApplication::activeWindow() == window; },
                  "not activated");
            return;
        }
        if (verb == "menu" || verb == "menu-enabled") {
            QAction* a = actionOf(window, f.value(2));
            if (!a)
                return answer(false, "no menu item " + f.value(2));
            if (auto* menu = qobject_cast<QMenu*>(a->parent()))
                emit menu->aboutToShow();
            if (verb == "menu-enabled")
                return answer(true, a->isEnabled() ? "1" : "0");
            if (!a->isEnabled())
                return answer(false, "disabled");
            return later([a = QPointer<QAction>(a)] {
                if (a)
                    a->trigger();
            });
        }
        QWidget* c = controlOf(window, f.value(2));
        if (!c)
            return answer(false, "no control " + f.value(2));
        if (verb == "text")
            return answer(true, textOf(c));
        if (verb == "checked") {
            auto* b = qobject_cast<QAbstractButton*>(c);
            if (!b)
                return answer(false, "not a button");
            return answer(true, b->isChecked() ? "1" : "0");
        }
        if (verb == "shown")
            return answer(true, c->isVisible() ? "1" : "0");
        if (verb == "focused")
            return answer(true,
                          c == QApplication::focusWidget() && window->isActiveWindow() ? "1" : "0");
        if (verb == "where") {
            // The control's centre on the screen, for the window system's
            // own pointer.
            const QPoint at = c->mapToGlobal(c->rect().center());
            return answer(true, QString("%1 %2").arg(at.x()).arg(at.y()));
        }
        if (verb == "tab") {
            auto* bar =
                qobject_cast<QTabBar*>(c) ? qobject_cast<QTabBar*>(c) : c->findChild<QTabBar*>();
            const int tab = f.value(3).toInt();
            if (!bar || tab < 0 || tab >= bar->count())
                return answer(false, "no tab " + f.value(3));
            bar->setCurrentIndex(tab);
            return answer(true);
        }
        if (verb == "set") {
            auto* e = qobject_cast<QLineEdit*>(c);
            if (!e)
                return answer(false, "not a text field");
            if (!e->isVisible() || !e->isEnabled() || e->isReadOnly())
                return answer(false, "the field cannot be typed into");
            e->setText(f.value(3));
            return answer(true);
        }
        if (verb == "press") {
            auto* b = qobject_cast<QAbstractButton*>(c);
            if (!b)
                return answer(false, "not a button");
            if (!b->isVisible() || !b->isEnabled())
                return answer(false, "the button cannot be pressed");
            return later([b = QPointer<QAbstractButton>(b)] {
                if (b)
                    b->click();
            });
        }
        if (verb == "wait-text") {
            QPointer<QWidget> alive(c);
            until(
                [alive](QString& text) {
                    text = alive ? textOf(alive) : QString();
                    return !text.isEmpty();
                },
                "no text");
            return;
        }
        if (verb == "key") {
            const QKeySequence keys(f.value(3));
            if (keys.isEmpty())
                return answer(false, "no keys");
            const QKeyCombination k = keys[0];
            if (!c->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != c)
                return answer(false, "not focused");
            for (QEvent::Type t :
                 {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent e(t, k.key(), k.keyboardModifiers());
                if (t == QEvent::ShortcutOverride)
                    e.ignore();
                QApplication::sendEvent(c, &e);
            }
            return answer(true);
        }
        auto* view = qobject_cast<QAbstractItemView*>(c);
        if (!view)
            return answer(false, "not a list");
        if (verb == "rows")
            return answer(true, QString::number(view->model()->rowCount()));
        const int row = f.value(3).toInt();
        if (row < 0 || row >= view->model()->rowCount())
            return answer(false, "no row " + f.value(3));
        const QModelIndex index = view->model()->index(row, 0);
        if (verb == "row")
            return answer(true, index.data().toString());
        if (verb == "cell") {
            const int column = f.value(4).toInt();
            if (column < 0 || column >= view->model()->columnCount())
                return answer(false, "no column " + f.value(4));
            return answer(true, view->model()->index(row, column).data().toString());
        }
        if (verb == "click-row" || verb == "dclick") {
            if (!view->isVisible())
                return answer(false, "the list is hidden");
            view->scrollTo(index);
            QWidget* port = view->viewport();
            const QPoint at = view->visualRect(index).center();
            mouse(port, QEvent::MouseButtonPress, at, Qt::LeftButton);
            mouse(port, QEvent::MouseButtonRelease, at, Qt::NoButton);
            if (verb == "dclick") {
                mouse(port, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
                mouse(port, QEvent::MouseButtonRelease, at, Qt::NoButton);
            }
            return answer(true);
        }
        answer(false, "unknown command " + verb);
    }

    QLocalServer server_;
    QPointer<QLocalSocket> socket_;
    std::deque<Fields> queue_;
    bool busy_ = false;
    int keys_ = 0;
};

} // namespace

class ProgramDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ProgramDriver.json")
public:
    QObject* create(const QString& key, const QString& socketPath) override {
        if (key.compare(QLatin1String("bmdriver"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new ProgramDriver(socketPath);
    }
};

#include "ProgramDriver.moc"
