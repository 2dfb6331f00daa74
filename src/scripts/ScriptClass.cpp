/*
 * Carries values between a running script and C++ state held as byte strings. Property reads and
 * MS_ calls arrive as Qt types, pass through the conversion helpers, reach the byte-level
 * functions or the runtime and URL modules, and go back the same way. Numbers are cut to whole
 * values first; cookie indexes also pass a finiteness check and then a bounds check, which both
 * come before the list is touched. The property accessors and the list functions work on the same
 * members, so a script sees its own changes on the next read.
 */
#include "scripts/ScriptClass.h"

#include "base/myglobal.h"
#include "common/LogModule.h"
#include "common/LogWindowFeed.h"
#include "common/TextCharset.h"
#include "common/URIed.h"
#include "extract/URLPath.h"
#include "runtime/Text.h"
#include "runtime/TextEncoding.h"
#include "scripts/HTMLTAGmodule.h"
#include "scripts/ScriptText.h"
#include "settings/prefa.h"

#include <QtCore/QCryptographicHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using Bytes = std::string;

// Texts from the script enter through here and leave through text(), so both directions must keep
// using the matching ScriptText pair.
Bytes bytes(const QString& s) {
    return ScriptText::FromScript(s);
}
QString text(std::string_view s) {
    return ScriptText::ToScript(s);
}

QStringList toList(const std::vector<std::string>& v) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(v.size()));
    for (const auto& s : v)
        out << text(s);
    return out;
}
std::vector<std::string> fromList(const QStringList& l) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(l.size()));
    for (const auto& s : l)
        out.push_back(bytes(s));
    return out;
}

// A whole number from a script's number: fractions cut toward zero, NaN 0,
// the rest clamped into a range no list or field count reaches.
std::int64_t whole(double v) {
    // NaN has to go first: clamp would let it through, and casting it to an integer is undefined.
    if (std::isnan(v))
        return 0;
    constexpr double limit = 1e15;
    // Clamping before the cast keeps infinities and huge values inside int64. Truncation goes
    // toward zero, so 2.9 gives 2 and -2.9 gives -2.
    return static_cast<std::int64_t>(std::trunc(std::clamp(v, -limit, limit)));
}

// True when a C1 control (U+0080 to U+009F) starts at i, which UTF-8 writes as C2 followed by 80
// to 9F. C2 A0, the no-break space, does not match. The length test comes first so that a lone C2
// at the end is never read past.
bool isC1Control(std::string_view s, std::size_t i) {
    return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xC2 &&
           static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

} // namespace

// ------------------------------------------------------------ properties

QStringList ScriptClass::getURLList() const {
    return toList(S_URLList);
}
void ScriptClass::setURLList(const QStringList& v) {
    // Replaces the whole list; entries the script left out of its array are gone.
    S_URLList = fromList(v);
}
QString ScriptClass::getOutURL() const {
    return text(S_outURL);
}
void ScriptClass::setOutURL(const QString& v) {
    S_outURL = bytes(v);
}
QString ScriptClass::getSource() const {
    return text(S_Source);
}
void ScriptClass::setSource(const QString& v) {
    S_Source = bytes(v);
}
QString ScriptClass::getDownloadFileName() const {
    return text(S_DownloadFileName);
}
void ScriptClass::setDownloadFileName(const QString& v) {
    S_DownloadFileName = bytes(v);
}
QString ScriptClass::getOriginalURL() const {
    return text(S_OriginalURL);
}
void ScriptClass::setOriginalURL(const QString& v) {
    S_OriginalURL = bytes(v);
}
QString ScriptClass::getSourceURL() const {
    return text(S_SourceURL);
}
void ScriptClass::setSourceURL(const QString& v) {
    S_SourceURL = bytes(v);
}
QString ScriptClass::getContainer() const {
    return text(S_Container);
}
void ScriptClass::setContainer(const QString& v) {
    S_Container = bytes(v);
}
QString ScriptClass::getInURL() const {
    return text(S_inURL);
}
void ScriptClass::setInURL(const QString& v) {
    S_inURL = bytes(v);
}
QString ScriptClass::getSourceRedirectURL() const {
    return text(S_SourceRedirectURL);
}
void ScriptClass::setSourceRedirectURL(const QString& v) {
    S_SourceRedirectURL = bytes(v);
}
QString ScriptClass::getFormText() const {
    return text(S_FormText);
}
void ScriptClass::setFormText(const QString& v) {
    S_FormText = bytes(v);
}
QStringList ScriptClass::getWindowCookie() const {
    return toList(S_WindowCookie);
}
void ScriptClass::setWindowCookie(const QStringList& v) {
    S_WindowCookie = fromList(v);
}
QString ScriptClass::getCookie() const {
    return text(S_Cookie);
}
void ScriptClass::setCookie(const QString& v) {
    S_Cookie = bytes(v);
}
QString ScriptClass::getReferer() const {
    return text(S_Referer);
}
void ScriptClass::setReferer(const QString& v) {
    S_Referer = bytes(v);
}

std::int32_t ScriptClass::toInt32(const QVariant& v) {
    const std::int64_t n = whole(v.toDouble());
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        n, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t ScriptClass::indexOf(double value, const char* function) {
    // Checked before whole(), which would otherwise turn NaN into index 0 and hit the first entry.
    // Negative results are left to the callers, as -1 is a legal upper bound for Redim. A value
    // such as -0.5 truncates to 0 and is accepted.
    if (!std::isfinite(value))
        throw std::out_of_range(std::string("OutOfBoundsException: ") + function +
                                " index is not a number");
    return whole(value);
}

// ------------------------------------------------------------- functions

void ScriptClass::MS_AddURLList(const QString& url) {
    // Appends without checks, so order, duplicates and empty texts are kept.
    S_URLList.push_back(bytes(url));
}

QString ScriptClass::MS_DecodeEscapeHTML(const QString& s) {
    return text(URIed::MG_DecodeEscapeHTML(bytes(s)));
}

QString ScriptClass::MS_NthFieldB(const QString& s, const QString& separator, double n) {
    // The field number is cut, not rounded: 2.9 asks for field 2.
    return text(rt::NthFieldB(bytes(s), bytes(separator), whole(n)));
}

QString ScriptClass::MS_DecodeURL(const QString& s) {
    return text(URIed::MG_URLDecode(bytes(s)));
}

QString ScriptClass::MS_EncodeURL(const QString& url) {
    return text(URIed::MG_URLencode_UTF8(bytes(url)));
}

double ScriptClass::MS_CountFieldsB(const QString& s, const QString& separator) {
    return static_cast<double>(rt::CountFieldsB(bytes(s), bytes(separator)));
}

QString ScriptClass::MS_DecodeURL2(const QString& s) {
    return text(URIed::MG_URLDecode2(bytes(s)));
}

QString ScriptClass::MS_EncodeURL2(const QString& s) {
    return text(URIed::MG_URLEncode2(bytes(s)));
}

QString ScriptClass::MS_EncodeURL3(const QString& s) {
    return text(URIed::URLencode(bytes(s)));
}

QString ScriptClass::MS_ConvertEncoding(const QString& s, const QString& encodingName) {
    return text(ConvertEncoding(bytes(s), bytes(encodingName)));
}

QString ScriptClass::MS_MD5(const QString& s) {
    // The hash runs over the bytes FromScript returns, not over the UTF-16 units of the QString.
    return text(MD5(bytes(s)));
}

QString ScriptClass::MS_HTMLtoText(const QString& html) {
    return text(HTMLTAGmodule::MG_HTMLtoTEXT2(bytes(html)));
}

QString ScriptClass::MS_FileName(const QString& name) {
    return text(FileName(bytes(name)));
}

QString ScriptClass::MS_DefineEncoding(const QString& s, const QString& encodingName) {
    return text(DefineEncoding(bytes(s), bytes(encodingName)));
}

QString ScriptClass::MS_ConvertInternetTextEncodingToUTF8(const QString& s,
                                                          const QString& charsetName) {
    return text(myglobal::MG_textconInternet(bytes(s), bytes(charsetName)));
}

QString ScriptClass::MS_ConvertURLPath(const QString& baseURL, const QString& link) {
    return text(ConvertURLPath(bytes(baseURL), bytes(link)));
}

void ScriptClass::MS_WindowCookieRemove(double index) {
    const std::int64_t i = indexOf(index, "MS_WindowCookieRemove");
    if (i < 0)
        throw std::out_of_range("OutOfBoundsException: MS_WindowCookieRemove index " +
                                std::to_string(i));
    // At this point i is not negative; an index past the end falls through and leaves the list
    // unchanged.
    if (i < static_cast<std::int64_t>(S_WindowCookie.size()))
        S_WindowCookie.erase(S_WindowCookie.begin() + i);
}

QString ScriptClass::MS_WindowCookie(double index) {
    const std::int64_t i = indexOf(index, "MS_WindowCookie");
    if (i < 0)
        throw std::out_of_range("OutOfBoundsException: MS_WindowCookie index " + std::to_string(i));
    // The size is compared as signed, and this test must precede the cast and element access
    // below.
    if (i >= static_cast<std::int64_t>(S_WindowCookie.size()))
        return {};
    return text(S_WindowCookie[static_cast<std::size_t>(i)]);
}

double ScriptClass::MS_WindowCookieUbound() {
    // The subtraction is done in double, so an empty list gives -1 rather than a wrapped unsigned
    // value, and a script loop from 0 to this bound does not run.
    return static_cast<double>(S_WindowCookie.size()) - 1;
}

void ScriptClass::MS_WindowCookieRedim(double upperBound) {
    const std::int64_t u = indexOf(upperBound, "MS_WindowCookieRedim");
    // The bound is the last index, not the count: -1 empties the list, 2 leaves three entries, and
    // 9999 is the largest accepted. Testing before the resize keeps a refused call from changing
    // anything.
    if (u < -1 || u >= kMaxWindowCookies)
        throw std::out_of_range("OutOfBoundsException: MS_WindowCookieRedim upper bound " +
                                std::to_string(u));
    // Growing adds empty entries at the end; shrinking drops entries from the end.
    S_WindowCookie.resize(static_cast<std::size_t>(u + 1));
}

void ScriptClass::MS_WindowCookieAppend(const QString& cookie) {
    // Tested before the push, so the list can reach kMaxWindowCookies through this call but not
    // pass it.
    if (S_WindowCookie.size() >= static_cast<std::size_t>(kMaxWindowCookies))
        throw std::out_of_range("OutOfBoundsException: MS_WindowCookieAppend list is full");
    S_WindowCookie.push_back(bytes(cookie));
}

void ScriptClass::MS_WindowCookie(double index, const QString& cookie) {
    const std::int64_t i = indexOf(index, "MS_WindowCookie");
    // Stricter than the reading overload: a write never extends the list, so with three entries
    // only 0 to 2 are accepted. Use Append or Redim to grow it.
    if (i < 0 || i >= static_cast<std::int64_t>(S_WindowCookie.size()))
        throw std::out_of_range("OutOfBoundsException: MS_WindowCookie index " + std::to_string(i));
    S_WindowCookie[static_cast<std::size_t>(i)] = bytes(cookie);
}

void ScriptClass::MS_DebugLog(const QString& message) {
    // Pref may be null, so it is tested before Debug is read. The window pointer is tested
    // separately below, and without a window the message is dropped.
    if (!myglobal::Pref || myglobal::Pref->Debug != 1 || !myglobal::g_LogwindowCheck)
        return;
    if (LogWindowFeed* w = LogModule::LogWindow())
        w->MP_print("---DebugLog-----------------------------------" + myglobal::CL +
                    bytes(message) + myglobal::CL);
}

void ScriptClass::MS_ScriptErrorLog(const QString& message) {
    // Unlike MS_DebugLog, this does not depend on the log window setting.
    if (!myglobal::Pref || myglobal::Pref->Debug != 1)
        return;
    LogModule::MG_ErrorLogPrint("ScriptErrorLog - " + bytes(message));
}

// ----------------------------------------------------------- byte level

std::string ScriptClass::FileName(std::string_view name) {
    std::string s;
    s.reserve(name.size());
    // Control characters have no place in a file name (a CR or LF would also
    // split the history and queue lines the name is written into).
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F)
            continue;
        if (isC1Control(name, i)) {
            // Skips the second byte of the pair; the loop's own increment passes the first.
            ++i;
            continue;
        }
        s += name[i];
    }
    // Trimming follows the control removal, so blanks that stood behind a control character at
    // either end are caught too.
    s = rt::Trim(s);
    // Colon and slash become their full-width forms U+FF1A and U+FF0F, three bytes each. For
    // example, ".a:b" turns into "a" and "b" with a full-width colon between them.
    s = rt::ReplaceAllB(s, ":", "\xEF\xBC\x9A");
    if (!s.empty() && s[0] == '.')
        s.erase(0, 1);
    s = rt::ReplaceAllB(s, "/", "\xEF\xBC\x8F");
    // The limit counts bytes and must follow the replacements, since each one adds two bytes.
    if (s.size() > 250) {
        s.resize(250);
        // When the cut text ends in a non-ASCII byte, its last character is dropped as a whole,
        // complete or not. With E3 80 as bytes 248 and 249, start steps back to 248 and the name
        // shrinks to 248 bytes. An ASCII ending keeps all 250.
        if (static_cast<unsigned char>(s.back()) >= 0x80) {
            std::size_t start = s.size() - 1;
            for (int k = 0;
                 k < 3 && start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80; ++k)
                --start;
            // No lead byte was found within three steps, so this is not UTF-8 and just the last
            // byte goes.
            if (static_cast<unsigned char>(s[start]) < 0xC0)
                start = s.size() - 1;
            s.resize(start);
        }
    }
    // One dot is taken off in front; what is left of "..", "..." must still
    // not name the folder itself or its parent.
    if (s == "." || s == "..")
        s.clear();
    // May be empty, for instance for "..", so callers need a name to fall back on.
    return s;
}

std::string ScriptClass::ConvertURLPath(std::string_view baseURL, std::string_view link) {
    // The extractor's resolver: a link resolves the same in a user script as
    // in the extraction of its page.
    return URLALL::MP_URLPath(std::string(baseURL), std::string(link));
}

std::string ScriptClass::MD5(std::string_view data) {
    // The view carries an explicit length, so zero bytes are hashed like others and nothing is
    // copied. The result is 32 uppercase hex digits.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(data.data(), static_cast<qsizetype>(data.size())), QCryptographicHash::Md5);
    return digest.toHex().toUpper().toStdString();
}

std::string ScriptClass::DefineEncoding(std::string_view data, std::string_view name) {
    // A script's strings are characters, not tagged bytes, so marking bytes
    // as a Japanese encoding means reading them in it; UTF-8 and any other
    // name leave them as they are.
    if (rt::EqualsCI(name, "UTF8"))
        return std::string(data);
    if (rt::EqualsCI(name, "ShiftJIS"))
        return rt::ToUTF8(data, "Shift_JIS");
    if (rt::EqualsCI(name, "EUC_JP"))
        return rt::ToUTF8(data, "EUC-JP");
    // An unknown name returns the bytes unchanged here, whereas ConvertEncoding guesses an
    // encoding for it.
    return std::string(data);
}

// Names match regardless of ASCII case, but the spelling counts: "Shift_JIS" is not "ShiftJIS" and
// ends in the guess at the bottom.
std::string ScriptClass::ConvertEncoding(std::string_view data, std::string_view name) {
    if (rt::EqualsCI(name, "ShiftJIS"))
        return rt::ToUTF8(data, "Shift_JIS");
    if (rt::EqualsCI(name, "UTF8"))
        return std::string(data);
    if (rt::EqualsCI(name, "UTF16"))
        return rt::ToUTF8(data, "UTF-16");
    if (rt::EqualsCI(name, "EUC_JP"))
        return DefineEncoding(data, "EUC_JP");
    // No name: the text is taken as what it reads as, UTF-8 when it is, else
    // the Japanese encoding it is guessed to be in.
    return myglobal::MG_textconUni(data);
}
