/*
 * Makes repeatable test content and writes, reads, compares and hashes files of it. testBytes()
 * computes any range of a seed's stream from word numbers alone, which lets writeTestFile() build
 * a large file chunk by chunk. The remaining functions stand on their own and report failure
 * through their return value, mostly an empty one.
 */
#include "support/TestFiles.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <algorithm>
#include <vector>

#include <sys/xattr.h>

namespace bm::test {

namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

// splitmix64's output function: every word of the stream is computed from its
// index alone, so any range is made without the bytes before it.
std::uint64_t mix(std::uint64_t z) {
    // Unsigned overflow wraps here by design, and each step can be undone, so different inputs
    // give different words.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t word(std::uint64_t key, std::uint64_t index) {
    return mix(key + (index + 1) * kGolden);
}

// A multiple of 8, so each chunk of a written file starts on a word boundary.
constexpr qint64 kChunk = 1 << 16;

} // namespace

std::string testBytes(std::size_t size, std::uint64_t seed, std::uint64_t offset) {
    // Mixing the seed first spreads neighbouring seeds such as 1 and 2 far apart in the key space.
    const std::uint64_t key = mix(seed + kGolden);
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size;) {
        const std::uint64_t at = offset + i;
        const std::uint64_t w = word(key, at / 8);
        // Only the first word can start in its middle. With offset 13 and size 5, word 1 gives its
        // bytes 5 to 7, then word 2 its bytes 0 and 1. Shifting takes the lowest byte first,
        // whatever the machine's byte order.
        for (unsigned b = static_cast<unsigned>(at % 8); b < 8 && i < size; ++b, ++i)
            out[i] = static_cast<char>((w >> (8 * b)) & 0xFF);
    }
    return out;
}

std::string writeTestFile(const std::string& folder, const std::string& name, std::size_t size,
                          std::uint64_t seed) {
    const QString path =
        QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(name));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // `done` is also the stream offset, so the chunks join into the same bytes as one testBytes()
    // call. Size 0 skips the loop and leaves an empty file.
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = std::min<std::size_t>(kChunk, size - done);
        const std::string chunk = testBytes(n, seed, done);
        if (f.write(chunk.data(), static_cast<qint64>(n)) != static_cast<qint64>(n))
            return {};
        done += n;
    }
    // QFile buffers writes, so a full disk may show only at the flush.
    return f.flush() ? path.toStdString() : std::string();
}

bool writeFileBytes(const std::string& path, const std::string& bytes) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size()) &&
           f.flush();
}

std::string readFileBytes(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

long long firstDifference(const std::string& pathA, const std::string& pathB) {
    QFile a(QString::fromStdString(pathA));
    QFile b(QString::fromStdString(pathB));
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return 0;
    long long offset = 0;
    for (;;) {
        const QByteArray x = a.read(kChunk);
        const QByteArray y = b.read(kChunk);
        const qsizetype common = std::min(x.size(), y.size());
        // The common part is compared before the lengths, so a differing byte wins over a
        // difference in size. For files of 70000 and 66000 bytes that agree so far, the second
        // round reads 4464 and 464 bytes and returns 65536 + 464 = 66000.
        const auto mismatch = std::mismatch(x.begin(), x.begin() + common, y.begin());
        if (mismatch.first != x.begin() + common)
            return offset + (mismatch.first - x.begin());
        if (x.size() != y.size())
            return offset + common;
        // Both reads are empty here, as the sizes were found equal just before, so both files
        // ended together.
        if (x.isEmpty())
            return -1;
        offset += x.size();
    }
}

std::string sha1OfFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The hash reads from the open file itself, so a large file is never held whole in memory.
    if (!hash.addData(&f))
        return {};
    return hash.result().toHex().toStdString();
}

std::string sha1Of(const std::string& bytes) {
    return QCryptographicHash::hash(
               QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
               QCryptographicHash::Sha1)
        .toHex()
        .toStdString();
}

std::map<std::string, std::string> attributesOf(const std::string& path,
                                                const std::string& prefix) {
    std::map<std::string, std::string> out;
    // With no buffer, the call only tells how much room the names need.
    const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size <= 0)
        return out;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::listxattr(path.c_str(), names.data(), names.size());
    // The names lie end to end, each closed by a NUL: "user.a" and "user.bc" start at 0 and 7, and
    // the loop ends at 15. If the list outgrew the buffer between the two calls, `got` is -1 and
    // the result is empty.
    for (ssize_t at = 0; at < got;) {
        const std::string name(&names[static_cast<std::size_t>(at)]);
        at += static_cast<ssize_t>(name.size()) + 1;
        if (!name.starts_with(prefix))
            continue;
        const ssize_t n = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (n < 0)
            continue;
        std::string value(static_cast<std::size_t>(n), '\0');
        // An attribute whose length changed since it was measured is left out rather than returned
        // cut or padded.
        if (::getxattr(path.c_str(), name.c_str(), value.data(), value.size()) == n)
            out[name] = value;
    }
    return out;
}

} // namespace bm::test
