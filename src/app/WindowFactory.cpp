/*
 * Stands in for a window layer that has no windows: queries and openers give empty answers at
 * once, and only a message has a visible effect.
 */
#include "app/WindowFactory.h"

#include <QtCore/QtDebug>

namespace app {

bool WindowFactory::Provides(Kind) const {
    return false;
}
DownloadWindowPort* WindowFactory::NewSingleDownloadWindow() {
    return nullptr;
}
DownloadWindowPort* WindowFactory::NewMultiDownloadWindow() {
    return nullptr;
}
WindowPort* WindowFactory::NewScrapWindow() {
    return nullptr;
}
ExtractorWindowPort* WindowFactory::ExtractorWindow() {
    return nullptr;
}
WindowPort* WindowFactory::DropPalette(int) {
    return nullptr;
}
ChatLinkWindowPort* WindowFactory::ChatLinkWindow() {
    return nullptr;
}
WindowPort* WindowFactory::PreferencesWindow() {
    return nullptr;
}
LogWindowPort* WindowFactory::LogWindow() {
    return nullptr;
}
WindowPort* WindowFactory::AboutWindow() {
    return nullptr;
}
// The callback is dropped uncalled; false tells the caller that no choice will follow.
bool WindowFactory::ShowStartupChoice(std::function<void()>) {
    return false;
}
int WindowFactory::WindowCount() const {
    return 0;
}
bool WindowFactory::CloseFrontWindow() {
    return false;
}
void WindowFactory::ShowWindow(int) {}
// True although nothing is closed: with no windows none can refuse, and false would call off the
// quit.
bool WindowFactory::CloseAllWindows() {
    return true;
}

// The text is read as UTF-8; noquote keeps QDebug from adding quotation marks and escaping line
// breaks.
void WindowFactory::ShowMessage(const std::string& text) {
    // Without a window layer the message still reaches the user's terminal.
    qWarning().noquote() << QString::fromStdString(text);
}

bool WindowFactory::OpenFolder(const std::string&) {
    return false;
}

} // namespace app
