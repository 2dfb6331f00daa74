/*
 * Cheap size and prefix tests come first, then the digest comparison, and only new text reaches
 * the filter.
 */
#include "intake/ClipboardWatch.h"

#include "base/myglobal.h"
#include "extract/ExtractionStart.h"
#include "runtime/Text.h"

#include <QtCore/QCryptographicHash>

namespace intake {

ClipboardWatch::Result ClipboardWatch::Examine(const std::optional<std::string>& text) {
    if (!text || text->size() > kMaxBytes)
        return {};
    if (rt::InStr(rt::Left(*text, 8), "p://") == 0)
        return {};
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(*text), QCryptographicHash::Md5);
    const std::string hash = digest.toStdString();
    if (hash == myglobal::g_SaveClipboardURLhash)
        return {};
    Result r;
    r.url = myglobal::MG_ClipboardFilter(*text);
    myglobal::g_SaveClipboardURLhash = hash;
    r.examined = true;
    return r;
}

} // namespace intake
