#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace rt {

// The class library's TextOutputStream, made by FolderItem::CreateTextFile
// and AppendToTextFile. Text is written as given (UTF-8). A file that is
// rewritten whole and must survive a crash goes through SaveFile instead.
class TextOutputStream {
public:
    ~TextOutputStream();
    TextOutputStream(const TextOutputStream&) = delete;
    TextOutputStream& operator=(const TextOutputStream&) = delete;

    bool Write(std::string_view text);
    // Writes the text and the line end (Delimiter, "\n" unless set).
    bool WriteLine(std::string_view text);
    const std::string& Delimiter() const { return delimiter_; }
    void SetDelimiter(std::string delimiter) { delimiter_ = std::move(delimiter); }

    bool Flush();
    // Closes the file; false when any write failed, so a full disk is seen.
    bool Close();

private:
    friend class FolderItem;
    explicit TextOutputStream(std::FILE* file);

    std::FILE* file_;
    std::string delimiter_ = "\n";
    bool failed_ = false;
};

} // namespace rt
