/*
 * Builds an ftp file's version string from its date and length, and recognises such strings by
 * their prefix.
 */
#include "net/FtpVersion.h"

#include "runtime/Text.h"

#include <QtCore/QDateTime>

#include <algorithm>

namespace {

constexpr std::string_view kPrefix = "ftp:";

bool digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string FtpVersion::Of(std::string_view lastModified, std::string_view size) {
    if (!digits(size))
        return {};
    // Qt reads RFC 2822 dates with a numeric zone only; curl writes "GMT".
    std::string date(lastModified);
    // Only the three letters are replaced, so the space before the zone stays.
    if (date.size() > 4 && rt::EqualsCI(std::string_view(date).substr(date.size() - 4), " GMT"))
        date.replace(date.size() - 3, 3, "+0000");
    const QDateTime time = QDateTime::fromString(QString::fromStdString(date), Qt::RFC2822Date);
    if (!time.isValid())
        return {};
    // Converted to UTC first, so 10:00:00 +0200 is written as 080000.
    return std::string(kPrefix) + time.toUTC().toString("yyyyMMddHHmmss").toStdString() + ":" +
           std::string(size);
}

// Looks at the prefix alone; the time and length after it are not checked.
bool FtpVersion::Is(std::string_view version) {
    return version.starts_with(kPrefix);
}
