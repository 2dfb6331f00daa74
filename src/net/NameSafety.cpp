#include "net/NameSafety.h"

#include <QtCore/QString>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace NameSafety {

namespace {

// The test seam: while none is set, a look asks only a flag.
std::atomic<bool> resolveHookSet{false};
std::mutex resolveHookLock;
std::function<void(const std::string&)> resolveHook;

// Tells the test seam of a look at the file system.
void asked(const char* call, const fs::path& p) {
    if (!resolveHookSet.load(std::memory_order_relaxed))
        return;
    const std::lock_guard<std::mutex> guard(resolveHookLock);
    if (resolveHook)
        resolveHook(std::string(call) + " " + p.string());
}

// The real path of an existing `p` in one call: on a share every look is a
// round trip for each folder on the way, and a notes look asks for a
// folder's key many times per download.
bool resolved(const fs::path& p, fs::path& out) {
    asked("realpath", p);
    char* real = ::realpath(p.c_str(), nullptr);
    if (!real)
        return false;
    out = real;
    std::free(real);
    return true;
}

// The real path of `p`; false when it cannot be had. A missing item takes the
// real path of its nearest existing parent, since it is no link itself; a
// dangling link has none.
bool realPath(const fs::path& p, fs::path& out) {
    if (resolved(p, out))
        return true;
    struct stat st {};
    asked("lstat", p);
    if (lstat(p.c_str(), &st) == 0)
        return false;
    const fs::path parent = p.parent_path();
    if (parent == p || !realPath(parent, out))
        return false;
    out /= p.filename();
    return true;
}

} // namespace

void SetResolveHookForTests(std::function<void(const std::string& look)> hook) {
    const std::lock_guard<std::mutex> guard(resolveHookLock);
    resolveHook = std::move(hook);
    resolveHookSet = static_cast<bool>(resolveHook);
}

bool IsInside(const rt::FolderItem& root, const rt::FolderItem& item) {
    if (!root.IsValid() || !item.IsValid())
        return false;
    fs::path realRoot;
    fs::path realItem;
    if (!resolved(root.Path(), realRoot) || !realPath(item.Path(), realItem))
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

namespace {

struct CaseRules {
    std::mutex lock;
    // What was found, by the folder's real path; a folder's file system does
    // not change its case rule while the program runs.
    std::map<std::string, bool> found;
    std::map<std::string, bool> forTests;
};

CaseRules& caseRules() {
    static CaseRules rules;
    return rules;
}

std::string realFolder(const fs::path& folder) {
    fs::path real;
    return realPath(folder, real) ? real.lexically_normal().string()
                                  : folder.lexically_normal().string();
}

std::string swappedCase(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (std::islower(u))
            c = static_cast<char>(std::toupper(u));
        else if (std::isupper(u))
            c = static_cast<char>(std::tolower(u));
    }
    return out;
}

// Looks up another case of the first name with an ASCII letter: found as
// an item of its own in the listing, the folder tells names apart; found
// only by the lookup, the file system folds case. nullopt when the folder
// holds no such name.
std::optional<bool> lookUpCaseRule(const fs::path& folder) {
    std::error_code ec;
    std::string probe;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (swappedCase(name) != name) {
            probe = name;
            break;
        }
    }
    if (probe.empty())
        return std::nullopt;
    const std::string other = swappedCase(probe);
    struct stat st {};
    if (::lstat((folder / other).c_str(), &st) != 0)
        return false;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (it->path().filename().string() == other)
            return false;
    return !ec;
}

} // namespace

namespace {

// The case rule of the folder whose real path is `key`.
bool caseBlindAt(const std::string& key, const fs::path& folder) {
    CaseRules& rules = caseRules();
    {
        const std::lock_guard<std::mutex> guard(rules.lock);
        if (const auto it = rules.forTests.find(key); it != rules.forTests.end())
            return it->second;
        if (const auto it = rules.found.find(key); it != rules.found.end())
            return it->second;
    }
    const std::optional<bool> blind = lookUpCaseRule(folder);
    if (!blind)
        return false;
    const std::lock_guard<std::mutex> guard(rules.lock);
    rules.found[key] = *blind;
    return *blind;
}

} // namespace

bool CaseBlind(const rt::FolderItem& folder) {
    if (!folder.IsValid())
        return false;
    return caseBlindAt(realFolder(folder.Path()), folder.Path());
}

std::string FileKey(const rt::FolderItem& file) {
    if (!file.IsValid())
        return {};
    const rt::FolderItem folder = file.Parent();
    const std::string name = file.Name();
    const std::string folderKey = realFolder(folder.Path());
    if (!caseBlindAt(folderKey, folder.Path()))
        return (fs::path(folderKey) / name).string();
    const std::string folded = QString::fromStdString(name).toCaseFolded().toStdString();
    return (fs::path(folderKey) / folded).string();
}

void SetCaseBlindForTests(const rt::FolderItem& folder, std::optional<bool> blind) {
    CaseRules& rules = caseRules();
    const std::string key = realFolder(folder.Path());
    const std::lock_guard<std::mutex> guard(rules.lock);
    if (blind)
        rules.forTests[key] = *blind;
    else
        rules.forTests.erase(key);
}

} // namespace NameSafety
