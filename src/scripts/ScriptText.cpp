/*
 * Converts between program bytes and script strings so that a round trip gives back the same
 * bytes. ToScript asks sequenceAt for a well-formed sequence at each position; where there is
 * none, it encodes a single byte as a lone surrogate and tries again at the next byte. FromScript
 * knows these markers by their range. The scheme needs sequenceAt to refuse encoded surrogates,
 * which could otherwise be mistaken for markers.
 */
#include "scripts/ScriptText.h"

#include "runtime/Text.h"

namespace {

// The length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t sequenceAt(std::string_view s, std::size_t i, char32_t& cp) {
    const auto byte = [&](std::size_t k) {
        return static_cast<unsigned char>(s[k]);
    };
    // The caller must keep i below s.size(), since byte does not check its position.
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t n = 0;
    char32_t min = 0;
    // 0xC0 and 0xC1 could begin only overlong forms, and 0xF5 upwards only values above U+10FFFF,
    // so none of them starts a sequence.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // E0 80 80 passes the loop with cp 0; being below min 0x800, it is refused as overlong.
    // Accepting it would lose the original bytes on the way back.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

QString ScriptText::ToScript(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const std::size_t n = sequenceAt(bytes, i, cp);
        if (n == 0) {
            out += QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

std::string ScriptText::FromScript(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        // Pairs are tested before the marker range because their second half can lie in it:
        // U+10080 is D800 DC80.
        if (QChar::isHighSurrogate(u) && i + 1 < n &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            rt::AppendChr(out, QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            out += static_cast<char>(u - 0xDC00);
        } else if (QChar::isSurrogate(u)) {
            rt::AppendChr(out, 0xFFFD);
        } else {
            rt::AppendChr(out, u);
        }
    }
    return out;
}
