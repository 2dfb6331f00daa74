#include "runtime/ui/DragItem.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>

namespace rt {

FolderItem DragItem::File() const {
    if (!FolderItemAvailable())
        return FolderItem();
    return FolderItem(current()->text);
}

namespace {

// text/uri-list as RFC 2483 writes it: one URL a line, CRLF (or LF) ended,
// lines starting with "#" are comments. Qt 6.4's QMimeData::urls() takes the
// comment lines for URLs, so the list is read here.
QList<QUrl> urlsOf(const QMimeData& mime) {
    const QString uriList = QStringLiteral("text/uri-list");
    if (!mime.hasFormat(uriList))
        return mime.hasUrls() ? mime.urls() : QList<QUrl>();
    QList<QUrl> urls;
    for (const QByteArray& raw : mime.data(uriList).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url(QString::fromUtf8(line), QUrl::TolerantMode);
        if (url.isValid() && !url.isEmpty())
            urls << url;
    }
    return urls;
}

} // namespace

// A drop that carries a uri-list gives its files and URLs, in the list's
// order; the text/plain beside it is ignored, because it almost always spells
// the same URLs or paths again (browsers and file managers both write it) and
// would otherwise arrive twice. Only a drop without URLs gives its text, as one
// item, line breaks and all (the intake splits and normalises it).
DragItem DragItem::FromMimeData(const QMimeData& mime) {
    DragItem drag;
    for (const QUrl& url : urlsOf(mime)) {
        if (url.isLocalFile()) {
            FolderItem f(url.toLocalFile().toStdString());
            if (f.IsValid())
                drag.AddFile(f);
        } else {
            drag.AddURL(url.toEncoded().toStdString());
        }
    }
    if (drag.entries_.empty() && mime.hasText())
        drag.AddText(mime.text().toStdString());
    return drag;
}

// For a drag out: text/plain holds the texts (one per line), text/uri-list the
// files and URLs, each in the order they were added.
QMimeData* DragItem::ToMimeData() const {
    auto* mime = new QMimeData;
    QStringList texts;
    QList<QUrl> urls;
    for (const Entry& e : entries_) {
        switch (e.kind) {
        case Kind::Text:
            texts << QString::fromStdString(e.text);
            break;
        case Kind::File:
            urls << QUrl::fromLocalFile(QString::fromStdString(e.text));
            break;
        case Kind::URL:
            urls << QUrl::fromEncoded(QByteArray::fromStdString(e.text));
            break;
        }
    }
    if (!urls.isEmpty())
        mime->setUrls(urls);
    if (!texts.isEmpty())
        mime->setText(texts.join(QLatin1Char('\n')));
    return mime;
}

} // namespace rt
