/*
 * Passes the application's log commands on to the log window. Calls that need a window go through
 * LogWindow::Instance(), which makes one when there is none, while Hide, Close and IsClosed ask
 * LogWindow::Current() and accept nullptr.
 */
#include "app/ui/LogWindowAdapter.h"

#include "common/ui/LogWindow.h"

namespace app {

void LogWindowAdapter::Show() {
    LogWindow::Instance().Show();
}

// Hiding a log window that does not exist does nothing, rather than making one only to hide it.
void LogWindowAdapter::Hide() {
    if (LogWindow* w = LogWindow::Current())
        w->Hide();
}

// True when there is no window, so a caller can go on as after a successful close.
bool LogWindowAdapter::Close() {
    LogWindow* w = LogWindow::Current();
    return !w || w->Close();
}

bool LogWindowAdapter::IsClosed() const {
    return LogWindow::Current() == nullptr;
}
void LogWindowAdapter::SetVisible(bool visible) {
    LogWindow::Instance().SetVisible(visible);
}
void LogWindowAdapter::SetLeft(int left) {
    LogWindow::Instance().SetLeft(left);
}
void LogWindowAdapter::SetTop(int top) {
    LogWindow::Instance().SetTop(top);
}
void LogWindowAdapter::SetWidth(int width) {
    LogWindow::Instance().SetWidth(width);
}
void LogWindowAdapter::SetHeight(int height) {
    LogWindow::Instance().SetHeight(height);
}
void LogWindowAdapter::SetBounds(int left, int top, int width, int height) {
    LogWindow::Instance().SetBounds(left, top, width, height);
}
// Although const, reading the tab goes through Instance() and so can bring a log window into
// being.
int LogWindowAdapter::Tab() const {
    return LogWindow::Instance().PagePanel1().Value();
}
void LogWindowAdapter::SetTab(int tab) {
    LogWindow::Instance().PagePanel1().SetValue(tab);
}

void LogWindowAdapter::SetErrorText(const std::string& text) {
    LogWindow::Instance().EditField1().SetText(text);
}

void LogWindowAdapter::DeleteAllRows() {
    LogWindow::Instance().Listbox1().DeleteAllRows();
}
void LogWindowAdapter::MP_LogRead() {
    LogWindow::Instance().MP_LogRead();
}
void LogWindowAdapter::MP_LogRead2() {
    LogWindow::Instance().MP_LogRead2();
}

} // namespace app
