/*
 * Answers each folder query afresh from the environment, Qt or the kernel and keeps no state; a
 * path that Qt or the kernel cannot give becomes a default-constructed FolderItem.
 */
#include "runtime/StandardFolders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

#include <cstdlib>

namespace rt {

namespace {

FolderItem fromQt(const QString& path) {
    return path.isEmpty() ? FolderItem() : FolderItem(path.toStdString());
}

} // namespace

FolderItem SpecialFolder::Preferences() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // An empty value fails here too, as its first character is the terminating null.
    if (xdg && xdg[0] == '/')
        return FolderItem(std::string(xdg));
    return fromQt(QDir::homePath()).Child(".config");
}

FolderItem SpecialFolder::Documents() {
    return fromQt(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

FolderItem SpecialFolder::ApplicationFolder() {
    if (QCoreApplication::instance())
        return fromQt(QCoreApplication::applicationDirPath());
    // Before the application object exists Qt cannot say; the kernel can.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The link names the executable itself, so /opt/app/bin/tool yields /opt/app/bin; a failed
    // read sets ec instead of throwing.
    return ec ? FolderItem() : FolderItem(exe.parent_path());
}

FolderItem SpecialFolder::Temporary() {
    return fromQt(QDir::tempPath());
}

} // namespace rt
