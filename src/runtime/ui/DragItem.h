#pragma once
#include "runtime/FolderItem.h"

#include <string>
#include <vector>

class QMimeData;

namespace rt {

// What is dragged out of, or dropped onto, a window or control: any number of
// items, each a text, a file (or folder) or a URL. Read as the class library
// did, one item at a time: check TextAvailable / FolderItemAvailable /
// URLAvailable on the current item, NextItem() moves on.
class DragItem {
public:
    enum class Kind { Text, File, URL };
    struct Entry {
        Kind kind;
        std::string text; // the text, the file's absolute path or the URL
    };

    DragItem() = default;
    explicit DragItem(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    void AddText(const std::string& text) { entries_.push_back({Kind::Text, text}); }
    void AddFile(const FolderItem& f) { entries_.push_back({Kind::File, f.AbsolutePath()}); }
    void AddURL(const std::string& url) { entries_.push_back({Kind::URL, url}); }
    const std::vector<Entry>& Entries() const { return entries_; }

    bool TextAvailable() const { return current() && current()->kind == Kind::Text; }
    bool FolderItemAvailable() const { return current() && current()->kind == Kind::File; }
    bool URLAvailable() const { return current() && current()->kind == Kind::URL; }
    std::string Text() const { return current() ? current()->text : std::string(); }
    FolderItem File() const;
    std::string URL() const { return URLAvailable() ? current()->text : std::string(); }
    // Moves to the next item; false when there is none.
    bool NextItem() {
        if (pos_ + 1 >= entries_.size())
            return false;
        ++pos_;
        return true;
    }
    void Rewind() { pos_ = 0; }

    // Conversion at the Qt boundary (text/plain, text/uri-list with file: and
    // other URLs).
    static DragItem FromMimeData(const QMimeData& mime);
    QMimeData* ToMimeData() const;

private:
    const Entry* current() const { return pos_ < entries_.size() ? &entries_[pos_] : nullptr; }
    std::vector<Entry> entries_;
    std::size_t pos_ = 0;
};

} // namespace rt
