#pragma once
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace bm::test {

// A volume of its own for a test: a tmpfs of `megabytes` mounted at `path`
// while this lives, so that the room a download takes, and what the program
// still holds open on it, are those of the test alone. `ok()` is false, with
// `why()`, where it cannot be had (no right to mount).
class SmallVolume {
public:
    SmallVolume(const std::string& path, int megabytes) : path_(path) {
        std::error_code ec;
        std::filesystem::create_directories(path_, ec);
        const std::string options = "size=" + std::to_string(megabytes) + "m,mode=0755";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why_ = std::string("no tmpfs could be mounted: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallVolume() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool ok() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& path() const { return path_; }

    // The bytes the volume's files take, named or not.
    std::int64_t Used() const {
        struct statvfs s {};
        if (::statvfs(path_.c_str(), &s) != 0)
            return -1;
        return static_cast<std::int64_t>(s.f_blocks - s.f_bfree) *
               static_cast<std::int64_t>(s.f_frsize);
    }

    // What the descriptors of this process that lie on the volume name
    // ("... (deleted)" for a file without a name); with `filesOnly`, those
    // of files alone (no folders).
    std::vector<std::string> OpenHere(bool filesOnly = false) const {
        std::vector<std::string> open;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            std::error_code readError;
            const std::string target = std::filesystem::read_symlink(e.path(), readError).string();
            struct stat st {};
            if (readError || target.rfind(path_ + "/", 0) != 0)
                continue;
            if (filesOnly && (::stat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
                continue;
            open.push_back(target);
        }
        return open;
    }

    // Removes every item on the volume, as a user clears the folder.
    void Clear() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path_, ec))
            std::filesystem::remove_all(e.path(), ec);
    }

private:
    std::string path_;
    std::string why_;
    bool mounted_ = false;
};

} // namespace bm::test
