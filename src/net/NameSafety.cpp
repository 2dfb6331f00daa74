#include "net/NameSafety.h"

#include <algorithm>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace NameSafety {

namespace {

// An extension longer than this is more likely part of the name than a file
// type, and is cut like the rest.
constexpr std::size_t kMaxKeptExtension = 16;

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The longest start of `s` of at most `limit` bytes that ends before a
// character begins, so no UTF-8 sequence is split.
std::string_view cutAtCharacter(std::string_view s, std::size_t limit) {
    if (s.size() <= limit)
        return s;
    std::size_t end = limit;
    while (end > 0 && isContinuation(static_cast<unsigned char>(s[end])))
        --end;
    return s.substr(0, end);
}

// The real path of `p`; false when it cannot be had. A missing item takes the
// real path of its nearest existing parent, since it is no link itself; a
// dangling link has none.
bool realPath(const fs::path& p, fs::path& out) {
    std::error_code ec;
    struct stat st {};
    if (stat(p.c_str(), &st) == 0) {
        out = fs::canonical(p, ec);
        return !ec;
    }
    if (lstat(p.c_str(), &st) == 0)
        return false;
    const fs::path parent = p.parent_path();
    if (parent == p || !realPath(parent, out))
        return false;
    out /= p.filename();
    return true;
}

} // namespace

std::string CleanName(std::string_view name) {
    const auto lastSeparator = name.find_last_of("/\\");
    if (lastSeparator != std::string_view::npos)
        name.remove_prefix(lastSeparator + 1);
    std::string clean;
    clean.reserve(name.size());
    for (const char c : name)
        if (!isControl(static_cast<unsigned char>(c)))
            clean += c;
    if (clean == "." || clean == "..")
        return {};
    if (clean.size() <= kMaxNameBytes)
        return clean;

    const auto dot = clean.rfind('.');
    std::string_view extension;
    if (dot != std::string::npos && dot > 0 && clean.size() - dot <= kMaxKeptExtension)
        extension = std::string_view(clean).substr(dot);
    const std::string_view stem =
        std::string_view(clean).substr(0, clean.size() - extension.size());
    std::string cut(cutAtCharacter(stem, kMaxNameBytes - extension.size()));
    cut += extension;
    return cut;
}

bool IsInside(const rt::FolderItem& root, const rt::FolderItem& item) {
    if (!root.IsValid() || !item.IsValid())
        return false;
    std::error_code ec;
    const fs::path realRoot = fs::canonical(root.Path(), ec);
    fs::path realItem;
    if (ec || !realPath(item.Path(), realItem))
        return false;
    const auto [r, i] =
        std::mismatch(realRoot.begin(), realRoot.end(), realItem.begin(), realItem.end());
    return r == realRoot.end();
}

rt::FolderItem EnterFolder(const rt::FolderItem& root, const rt::FolderItem& folder,
                           std::string_view name) {
    const std::string clean = CleanName(name);
    if (clean.empty())
        return folder;
    rt::FolderItem child = folder.Child(clean);
    if (!IsInside(root, child))
        return folder;
    if (!child.Exists())
        child.CreateAsFolder();
    return child;
}

rt::FolderItem FileInFolder(const rt::FolderItem& root, const rt::FolderItem& folder,
                            std::string_view fileName) {
    const std::string clean = CleanName(fileName);
    if (clean.empty())
        return {};
    rt::FolderItem item = folder.Child(clean);
    if (!IsInside(root, item))
        return {};
    return item;
}

} // namespace NameSafety
