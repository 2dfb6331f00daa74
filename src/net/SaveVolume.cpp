#include "net/SaveVolume.h"

#include "common/LogModule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

namespace fs = std::filesystem;

namespace SaveVolume {

namespace {

constexpr std::size_t kFoldersKept = 256;

struct Seen {
    // The mount point of the volume the folder was last found usable on.
    std::string mountPoint;
    // Its going away is in the error log.
    bool reported = false;
};

struct Memory {
    std::mutex lock;
    std::map<std::string, Seen> seen;
    // The folders in the order they were first seen, the oldest dropped.
    std::deque<std::string> order;
    std::string fstab = "/etc/fstab";
    std::string mountinfo = "/proc/self/mountinfo";
};

Memory& memory() {
    static Memory m;
    return m;
}

// A field of the mount tables, whose blanks, tabs, line breaks and
// backslashes are written as three octal digits after a backslash.
std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::string normal(const std::string& path) {
    std::string p = fs::path(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// The whole of a small file of the system's, or nullopt when it cannot be
// read.
std::optional<std::string> readAll(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char block[8192];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// Field `n` (from 0) of a line of blank-separated fields; "" past its end.
std::string_view fieldOf(std::string_view line, int n) {
    std::size_t at = 0;
    for (int k = 0;; ++k) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos)
            return {};
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        if (k == n)
            return line.substr(at, end - at);
        at = end;
    }
}

// Calls `take` with every line of `text`.
template <typename Take> void eachLine(std::string_view text, Take take) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        take(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// The mount points the mount table names now (field 5 of each line, as the
// kernel writes it: absolute and without "." or ".."); none when it cannot
// be read, as where /proc is not there to read.
std::set<std::string> mountedNow(const std::string& table) {
    std::set<std::string> points;
    if (const std::optional<std::string> text = readAll(table))
        eachLine(*text, [&](std::string_view line) {
            const std::string_view point = fieldOf(line, 4);
            if (!point.empty())
                points.insert(unescaped(std::string(point)));
        });
    return points;
}

// The mount points fstab names for file systems (not swap, not "none").
std::set<std::string> listed(const std::string& table) {
    std::set<std::string> points;
    if (const std::optional<std::string> text = readAll(table))
        eachLine(*text, [&](std::string_view line) {
            const std::string_view device = fieldOf(line, 0);
            const std::string point = unescaped(std::string(fieldOf(line, 1)));
            if (!device.empty() && !device.starts_with('#') && point.starts_with('/'))
                points.insert(normal(point));
        });
    return points;
}

// `inner` is `outer` or lies below it.
bool within(const std::string& inner, const std::string& outer) {
    if (outer == "/")
        return true;
    return inner == outer || (inner.starts_with(outer) && inner[outer.size()] == '/');
}

// The folder's path as the file system resolves it (the links in the part
// that exists followed), "" when it has none; `exists` whether the folder
// itself is there, `directory` whether it is a folder.
std::string resolved(const fs::path& path, bool& exists, bool& directory) {
    std::error_code ec;
    fs::path at = path.lexically_normal();
    fs::path rest;
    exists = false;
    directory = false;
    for (;;) {
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0) {
            if (rest.empty()) {
                exists = true;
                directory = S_ISDIR(st.st_mode);
            }
            const fs::path real = fs::canonical(at, ec);
            if (ec)
                return {};
            return normal((rest.empty() ? real : real / rest).string());
        }
        if (!at.has_relative_path())
            return {};
        rest = rest.empty() ? at.filename() : at.filename() / rest;
        at = at.parent_path();
    }
}

// Notes what was seen of the folder at `path`, the oldest folder forgotten
// past kFoldersKept (m.lock held).
void remember(Memory& m, const std::string& path, const Seen& seen) {
    const auto [at, added] = m.seen.insert_or_assign(path, seen);
    if (!added)
        return;
    m.order.push_back(path);
    if (m.order.size() > kFoldersKept) {
        m.seen.erase(m.order.front());
        m.order.pop_front();
    }
}

State look(const rt::FolderItem& folder, bool make) {
    if (!folder.IsValid())
        return State::Missing;
    Memory& m = memory();
    std::string fstabPath;
    std::string mountinfoPath;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        fstabPath = m.fstab;
        mountinfoPath = m.mountinfo;
    }
    bool exists = false;
    bool directory = false;
    const std::string path = resolved(fs::absolute(folder.Path()), exists, directory);
    if (path.empty() || (exists && !directory))
        return State::Missing;
    std::set<std::string> mounted = mountedNow(mountinfoPath);
    // Without a mount table nothing can be told gone.
    const bool known = !mounted.empty();
    mounted.insert("/");
    std::string volume = "/";
    for (const std::string& point : mounted)
        if (within(path, point) && point.size() > volume.size())
            volume = point;

    std::string gone;
    if (known)
        for (const std::string& point : listed(fstabPath))
            if (point != "/" && within(path, point) && !mounted.count(point))
                gone = point;
    std::unique_lock<std::mutex> hold(m.lock);
    auto seen = m.seen.find(path);
    if (known && gone.empty() && seen != m.seen.end()) {
        const std::string& before = seen->second.mountPoint;
        if (before != "/" && !mounted.count(before) && within(before, volume) && before != volume)
            gone = before;
    }
    if (!gone.empty()) {
        const bool report = seen == m.seen.end() || !seen->second.reported;
        if (seen == m.seen.end())
            remember(m, path, Seen{volume, true});
        else
            seen->second.reported = true;
        hold.unlock();
        if (report)
            LogModule::MG_ErrorLogPrint("Download folder not used: " + folder.AbsolutePath() +
                                        " lies on " + gone + ", which is not mounted");
        return State::Gone;
    }
    hold.unlock();
    if (!exists) {
        rt::FolderItem made(folder);
        if (!make || !made.CreateAsFolder())
            return State::Missing;
    }
    hold.lock();
    remember(m, path, Seen{volume, false});
    return State::Usable;
}

} // namespace

State Check(const rt::FolderItem& folder) {
    return look(folder, false);
}

State Prepare(const rt::FolderItem& folder) {
    return look(folder, true);
}

void SetTablesForTests(const std::string& fstab, const std::string& mountinfo) {
    Memory& m = memory();
    std::lock_guard<std::mutex> hold(m.lock);
    m.fstab = fstab.empty() ? "/etc/fstab" : fstab;
    m.mountinfo = mountinfo.empty() ? "/proc/self/mountinfo" : mountinfo;
}

void ForgetForTests() {
    Memory& m = memory();
    std::lock_guard<std::mutex> hold(m.lock);
    m.seen.clear();
    m.order.clear();
}

} // namespace SaveVolume
