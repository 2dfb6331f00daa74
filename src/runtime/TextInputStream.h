#pragma once
#include <cstdio>
#include <string>

namespace rt {

// The class library's TextInputStream, made by FolderItem::OpenAsTextFile.
// Text is handed over as the file's bytes, without conversion (the program's
// text is UTF-8). Lines may end in CR, LF or CR LF, mixed in one file.
class TextInputStream {
public:
    ~TextInputStream();
    TextInputStream(const TextInputStream&) = delete;
    TextInputStream& operator=(const TextInputStream&) = delete;

    // The next line without its line end; "" at the end of the file. A file
    // whose last line has a line end holds no empty line after it.
    std::string ReadLine();
    // Everything from here to the end of the file, line ends unchanged.
    std::string ReadAll();
    // EOF is a macro of <cstdio>, so the class library's EOF is spelt out.
    bool EndOfFile() const;
    void Close();

private:
    friend class FolderItem;
    explicit TextInputStream(std::FILE* file);

    std::FILE* file_;
};

} // namespace rt
