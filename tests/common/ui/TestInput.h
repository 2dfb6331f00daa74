#pragma once
#include <QtCore/QMimeData>
#include <QtCore/QPointF>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Qt's own entry for mouse input from the window system (what QtTest uses for
// windows): the press travels as a real one, so QGuiApplication records its
// buttons and a secondary press brings its context-menu event after it.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace bm::test {

// Presses and releases `button` in the middle of `widget`, which must lie on a
// shown window.
inline void clickThroughWindow(QWidget* widget, Qt::MouseButton button) {
    static int timestamp = 1000;
    QWidget* top = widget->window();
    QWindow* handle = top->windowHandle();
    const QPoint centre = widget->rect().center();
    const QPointF local = widget->mapTo(top, centre);
    const QPointF global = widget->mapToGlobal(centre);
    timestamp += 500; // far apart, so two clicks never make a double click
    qt_handleMouseEvent(handle, local, global, button, button, QEvent::MouseButtonPress, {},
                        timestamp);
    qt_handleMouseEvent(handle, local, global, Qt::NoButton, button, QEvent::MouseButtonRelease, {},
                        timestamp + 1);
}

// One mouse event through the window at `at` in `widget`'s coordinates:
// `type` a press, a move or a release of `button`, `held` the buttons down
// once it has happened. A move with a button held goes to the widget that
// took the press, wherever the pointer is.
inline void mouseThroughWindow(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons held,
                               Qt::MouseButton button = Qt::LeftButton) {
    static int timestamp = 100000;
    QWidget* top = widget->window();
    timestamp += 500;
    qt_handleMouseEvent(top->windowHandle(), widget->mapTo(top, at), widget->mapToGlobal(at), held,
                        type == QEvent::MouseMove ? Qt::NoButton : button, type, {}, timestamp);
}

// Drags `mime` over the middle of `widget` and drops it there. True when the
// drop was taken.
inline bool dropMime(QWidget* widget, const QMimeData& mime) {
    const QPoint at = widget->rect().center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}

// Drags the file at `path` over the middle of `widget` and drops it there,
// as a file manager does: its file: URI in the uri-list and the same URI as
// plain text. True when the drop was taken.
inline bool dropFileFromAFileManager(QWidget* widget, const std::string& path) {
    const QUrl uri = QUrl::fromLocalFile(QString::fromStdString(path));
    QMimeData mime;
    mime.setUrls({uri});
    mime.setText(uri.toString());
    return dropMime(widget, mime);
}

// Drops selected text, as a text editor or a browser's page text does.
inline bool dropText(QWidget* widget, const std::string& text) {
    QMimeData mime;
    mime.setText(QString::fromStdString(text));
    return dropMime(widget, mime);
}

// Drops a link dragged from a browser: its address in the uri-list and as text.
inline bool dropLink(QWidget* widget, const std::string& url) {
    QMimeData mime;
    mime.setUrls({QUrl(QString::fromStdString(url))});
    mime.setText(QString::fromStdString(url));
    return dropMime(widget, mime);
}

// What a URL list file written by a test for the drops below holds.
inline constexpr const char* kDroppedURLListText = "http://h/1\nhttp://h/2\n";

// One drag brought from another program, and the URLs it should queue.
struct OtherProgramDrop {
    const char* name;
    std::function<bool(QWidget*)> drop;
    std::vector<std::string> queued;
};

// The drags other programs bring to a download window: a URL list file from a
// file manager (at `urlListFile`, holding kDroppedURLListText), selected text
// and a browser's link.
inline std::vector<OtherProgramDrop> dropsFromOtherPrograms(const std::string& urlListFile) {
    return {
        {"a URL list file",
         [urlListFile](QWidget* at) { return dropFileFromAFileManager(at, urlListFile); },
         {"http://h/1", "http://h/2"}},
        {"selected text",
         [](QWidget* at) { return dropText(at, "http://h/t1\nhttp://h/t2"); },
         {"http://h/t1", "http://h/t2"}},
        {"a link",
         [](QWidget* at) { return dropLink(at, "http://h/link.zip"); },
         {"http://h/link.zip"}},
    };
}

// Types `text` into the focus widget, one key a character.
inline void typeText(const QString& text) {
    for (const QChar ch : text) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(focus, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(focus, &up);
    }
}

// The clipboard holding `text`, or nothing at all.
inline void setClipboard(const std::optional<std::string>& text) {
    if (text)
        QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
    else
        QGuiApplication::clipboard()->clear();
}

} // namespace bm::test
