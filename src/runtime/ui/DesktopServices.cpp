/*
 * Hands folders, web pages and mail links to the desktop through QDesktopServices once a check has
 * let them through. The result is false both when the check refuses and when Qt reports that it
 * could not open the URL.
 */
#include "runtime/ui/DesktopServices.h"

#include "runtime/DesktopPolicy.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>

namespace rt {

bool DesktopServices::OpenFolder(const FolderItem& folder) {
    if (!folder.Directory())
        return false;
    return QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(folder.Path().string())));
}

bool DesktopServices::OpenWebPage(const std::string& url) {
    if (DesktopPolicy::IsOpenableWebURL(url))
        return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url), QUrl::TolerantMode));
    // A URL refused as a web page may still name a local folder; OpenFolder then tests for a
    // directory itself.
    const FolderItem folder = DesktopPolicy::LocalFolderFromURL(url);
    return folder.IsValid() && OpenFolder(folder);
}

bool DesktopServices::OpenMailLink(const std::string& url) {
    if (!DesktopPolicy::IsOpenableMailURL(url))
        return false;
    return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url), QUrl::TolerantMode));
}

void DesktopServices::Beep() {
    QApplication::beep();
}

} // namespace rt
