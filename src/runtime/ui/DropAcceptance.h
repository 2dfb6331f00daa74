#pragma once
#include <QtCore/Qt>

#include <string>
#include <vector>

class QMimeData;

namespace rt {

// The kinds of dragged data that a window or control accepts, as the class
// library declared them with AcceptTextDrop / AcceptFileDrop(type) /
// AcceptURLDrop. File types are kept by name; any local file is accepted once
// one type is, and the DropObject handler looks at what it got.
class DropAcceptance {
public:
    void AcceptText() { text_ = true; }
    void AcceptFiles(const std::string& type);
    void AcceptURLs() { urls_ = true; }
    bool AcceptsAnything() const { return text_ || !fileTypes_.empty() || urls_; }
    const std::vector<std::string>& FileTypes() const { return fileTypes_; }

    // Whether a drag carrying `mime` may be dropped here.
    bool Accepts(const QMimeData& mime) const;

    // The class library's drag action codes: 0 default, 1 copy, 2 move, 3 link.
    static int ActionCode(Qt::DropAction action);

private:
    bool text_ = false;
    bool urls_ = false;
    std::vector<std::string> fileTypes_;
};

} // namespace rt
