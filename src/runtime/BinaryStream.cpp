#include "runtime/BinaryStream.h"

#include <sys/stat.h>

namespace rt {

BinaryStream::BinaryStream(std::FILE* file, bool writeable) : file_(file), writeable_(writeable) {}

BinaryStream::~BinaryStream() {
    Close();
}

void BinaryStream::switchTo(Last next) {
    if (last_ != Last::None && last_ != next)
        fseeko(file_, 0, SEEK_CUR);
    last_ = next;
}

std::string BinaryStream::Read(std::int64_t count) {
    if (!file_ || count <= 0)
        return {};
    // A count far past the end (the class library's idiom for "the rest")
    // must not allocate that much.
    const std::int64_t left = Length() - Position();
    if (count > left)
        count = left > 0 ? left : 0;
    std::string out(static_cast<std::size_t>(count), '\0');
    switchTo(Last::Reading);
    const std::size_t got = std::fread(out.data(), 1, out.size(), file_);
    out.resize(got);
    return out;
}

bool BinaryStream::Write(std::string_view bytes) {
    if (!file_ || !writeable_)
        return false;
    switchTo(Last::Writing);
    return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

std::int64_t BinaryStream::Position() const {
    if (!file_)
        return 0;
    const off_t pos = ftello(file_);
    return pos < 0 ? 0 : pos;
}

bool BinaryStream::SetPosition(std::int64_t position) {
    if (!file_ || position < 0)
        return false;
    last_ = Last::None;
    return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
}

std::int64_t BinaryStream::Length() const {
    if (!file_)
        return 0;
    if (last_ == Last::Writing)
        std::fflush(file_);
    struct stat st {};
    if (fstat(fileno(file_), &st) != 0)
        return 0;
    return st.st_size;
}

bool BinaryStream::EndOfFile() const {
    return !file_ || Position() >= Length();
}

bool BinaryStream::Flush() {
    if (!file_)
        return false;
    return last_ != Last::Writing || std::fflush(file_) == 0;
}

bool BinaryStream::Close() {
    if (!file_)
        return false;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

} // namespace rt
