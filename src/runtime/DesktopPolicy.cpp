#include "runtime/DesktopPolicy.h"

#include <QtCore/QUrl>

namespace rt {

namespace {

// Control characters, C1 ones included: a newline or an escape in a URL
// handed to a browser's command line could change what it does.
bool plainText(const std::string& text) {
    if (text.empty() || text.front() == ' ' || text.back() == ' ')
        return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    const QString decoded = QString::fromUtf8(text);
    if (decoded.toUtf8() != QByteArray::fromStdString(text))
        return false;
    for (QChar c : decoded) {
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9f)
            return false;
    }
    return true;
}

// Tolerant parsing: links on real pages carry spaces, quotes and braces,
// which Qt percent-encodes; control characters were refused before.
QUrl parse(const std::string& url) {
    return QUrl(QString::fromUtf8(url), QUrl::TolerantMode);
}

} // namespace

bool DesktopPolicy::IsOpenableWebURL(const std::string& url) {
    if (!plainText(url))
        return false;
    const QUrl u = parse(url);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"ftp";
}

bool DesktopPolicy::IsOpenableMailURL(const std::string& url) {
    if (!plainText(url))
        return false;
    const QUrl u = parse(url);
    if (!u.isValid() || u.scheme().compare(u"mailto", Qt::CaseInsensitive) != 0)
        return false;
    const QString address = u.path(QUrl::FullyDecoded);
    const qsizetype at = address.indexOf(u'@');
    return at > 0 && at < address.size() - 1;
}

FolderItem DesktopPolicy::LocalFolderFromURL(const std::string& url) {
    if (!plainText(url))
        return {};
    const QUrl u = parse(url);
    if (!u.isValid() || !u.isLocalFile())
        return {};
    const QString host = u.host();
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0)
        return {};
    // toLocalFile turns file://localhost/p into the share name //localhost/p.
    const FolderItem folder(u.path(QUrl::FullyDecoded).toStdString());
    return folder.Directory() ? folder : FolderItem();
}

} // namespace rt
