#include "transfer/FileClaims.h"

#include <set>

namespace {

std::set<std::string>& claimed() {
    static std::set<std::string> paths;
    return paths;
}

std::string keyOf(const rt::FolderItem& file) {
    return file.IsValid() ? file.Path().lexically_normal().string() : std::string();
}

} // namespace

FileClaims::Claim& FileClaims::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        Release();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

void FileClaims::Claim::Release() {
    if (!path_.empty())
        claimed().erase(path_);
    path_.clear();
}

FileClaims::Claim FileClaims::Take(const rt::FolderItem& file) {
    Claim c;
    const std::string key = keyOf(file);
    if (key.empty() || !claimed().insert(key).second)
        return c;
    c.path_ = key;
    return c;
}

bool FileClaims::Claimed(const rt::FolderItem& file) {
    const std::string key = keyOf(file);
    return !key.empty() && claimed().count(key) > 0;
}
