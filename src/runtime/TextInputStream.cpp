/*
 * Reads text from a C stdio handle that the stream owns and closes; after Close, reads give empty
 * text and EndOfFile gives true.
 */
#include "runtime/TextInputStream.h"

namespace rt {

TextInputStream::TextInputStream(std::FILE* file) : file_(file) {}

TextInputStream::~TextInputStream() {
    Close();
}

std::string TextInputStream::ReadLine() {
    std::string line;
    if (!file_)
        return line;
    for (int c = getc(file_); c != EOF; c = getc(file_)) {
        if (c == '\n')
            break;
        if (c == '\r') {
            // A CR may stand alone or start a CR LF, so the byte after it is put back unless it is
            // LF: "a\rb" reads as "a", then "b".
            const int next = getc(file_);
            if (next != '\n' && next != EOF)
                ungetc(next, file_);
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    return line;
}

std::string TextInputStream::ReadAll() {
    std::string all;
    if (!file_)
        return all;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
        all.append(buffer, got);
    return all;
}

bool TextInputStream::EndOfFile() const {
    if (!file_)
        return true;
    // Stdio's end flag rises only after a read fails, so a byte is tried and put back.
    const int c = getc(file_);
    if (c == EOF)
        return true;
    ungetc(c, file_);
    return false;
}

void TextInputStream::Close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

} // namespace rt
