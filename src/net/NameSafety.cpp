#include "net/NameSafety.h"

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace NameSafety {

namespace {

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

namespace {
constexpr int kNumberedNames = 10000;
std::atomic<int> numberedNameLimit{kNumberedNames};
} // namespace

int NumberedNameLimit() {
    return numberedNameLimit.load();
}

void SetNumberedNameLimitForTests(int limit) {
    numberedNameLimit = limit > 0 ? limit : kNumberedNames;
}

} // namespace NameSafety
