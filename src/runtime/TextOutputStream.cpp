/*
 * Writes text to an owned C stdio handle, where one failure makes every later result false.
 */
#include "runtime/TextOutputStream.h"

namespace rt {

TextOutputStream::TextOutputStream(std::FILE* file) : file_(file) {}

TextOutputStream::~TextOutputStream() {
    Close();
}

bool TextOutputStream::Write(std::string_view text) {
    if (!file_)
        return false;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        failed_ = true;
    return !failed_;
}

bool TextOutputStream::WriteLine(std::string_view text) {
    // This result can be dropped, since a failure stays in failed_ and a closed file fails the
    // next Write too.
    Write(text);
    return Write(delimiter_);
}

bool TextOutputStream::Flush() {
    if (!file_)
        return false;
    if (std::fflush(file_) != 0)
        failed_ = true;
    return !failed_;
}

bool TextOutputStream::Close() {
    if (!file_)
        return false;
    // Buffered text is written out here, so an error may first show now.
    if (std::fclose(file_) != 0)
        failed_ = true;
    file_ = nullptr;
    return !failed_;
}

} // namespace rt
