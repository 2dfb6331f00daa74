#pragma once
#include "extract/ui/MainWindow.h"
#include "extract/ui/waitwindow.h"
#include "runtime/Thread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QWidget>

namespace bm::test {

// The paints of a crawl's progress sheet, counted by an event filter on the
// whole application while it lives.
class SheetPaints : public QObject {
public:
    SheetPaints() { QCoreApplication::instance()->installEventFilter(this); }
    ~SheetPaints() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Paints of the sheet as a whole: its content, painted in every pass
    // that paints any of it.
    long passes = 0;
    // Paints of its progress bars.
    long bars = 0;
    // Paints of any of its widgets, and of those the ones delivered while the
    // crawl's own code runs (on a cooperative thread's fiber, where the crawl
    // reports each page).
    long all = 0;
    long inReports = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || !object->isWidgetType())
            return false;
        MainWindow* window = MainWindow::IfOpen();
        waitwindow* sheet = window ? window->WaitIfOpen() : nullptr;
        if (!sheet)
            return false;
        auto* widget = static_cast<QWidget*>(object);
        QWidget* content = sheet->content();
        if (widget != content && !content->isAncestorOf(widget))
            return false;
        ++all;
        if (widget == content)
            ++passes;
        if (qobject_cast<QProgressBar*>(widget))
            ++bars;
        if (rt::onFiber())
            ++inReports;
        return false;
    }
};

} // namespace bm::test
