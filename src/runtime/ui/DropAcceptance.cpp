/*
 * Decides whether a drop target takes dragged data. One acceptable URL among several is enough: a
 * local file counts once any file type has been registered, another URL when URLs are accepted.
 */
#include "runtime/ui/DropAcceptance.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>

#include <algorithm>

namespace rt {

// Adding a type twice keeps one entry.
void DropAcceptance::AcceptFiles(const std::string& type) {
    if (std::find(fileTypes_.begin(), fileTypes_.end(), type) == fileTypes_.end())
        fileTypes_.push_back(type);
}

bool DropAcceptance::Accepts(const QMimeData& mime) const {
    if (mime.hasUrls()) {
        for (const QUrl& u : mime.urls()) {
            if (u.isLocalFile() ? !fileTypes_.empty() : urls_)
                return true;
        }
    }
    // A dragged link often comes as text as well; text acceptance takes it.
    return text_ && mime.hasText();
}

// Actions without a case, such as Qt::IgnoreAction, give 0.
int DropAcceptance::ActionCode(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction:
        return 1;
    case Qt::MoveAction:
        return 2;
    case Qt::LinkAction:
        return 3;
    default:
        return 0;
    }
}

} // namespace rt
