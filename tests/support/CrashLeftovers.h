#pragma once
#include "support/TestFiles.h"

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <sys/xattr.h>

// What a download left on disk as the program crashed: the files under a
// folder, each kept by a second hard link (same bytes, same extended
// attributes), and the extended attributes of its sub-folders, so that a
// window closed in an orderly way, which tidies its own files up, can be
// followed by a start over the folder as a crash would have left it.
namespace bm::test {

class CrashLeftovers {
public:
    // Keeps every file under `folder` (its sub-folders included) but `except`
    // (a name directly in it) in `keep`.
    CrashLeftovers(std::string folder, std::string keep, const std::string& except)
        : folder_(std::move(folder)), keep_(std::move(keep)) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::create_directories(keep_, ec);
        for (auto it = fs::recursive_directory_iterator(folder_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory()) {
                folders_[fs::relative(it->path(), folder_)] = attributesOf(it->path());
                continue;
            }
            if (!it->is_regular_file())
                continue;
            const fs::path rel = fs::relative(it->path(), folder_);
            if (rel == except)
                continue;
            fs::create_directories((fs::path(keep_) / rel).parent_path(), ec);
            fs::create_hard_link(it->path(), fs::path(keep_) / rel, ec);
        }
    }

    // Puts back every kept file the close took away, as it was.
    void Restore() {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(keep_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file())
                continue;
            const fs::path back = fs::path(folder_) / fs::relative(it->path(), keep_);
            fs::create_directories(back.parent_path(), ec);
            if (!fs::exists(back))
                fs::rename(it->path(), back, ec);
        }
        fs::remove_all(keep_, ec);
        for (const auto& [rel, attributes] : folders_) {
            const fs::path back = fs::path(folder_) / rel;
            if (!fs::is_directory(back))
                continue;
            for (const auto& [name, value] : attributes)
                ::setxattr(back.c_str(), name.c_str(), value.data(), value.size(), 0);
        }
    }

private:
    static std::map<std::string, std::string> attributesOf(const std::filesystem::path& path) {
        return bm::test::attributesOf(path.string());
    }

    std::map<std::filesystem::path, std::map<std::string, std::string>> folders_;
    std::string folder_;
    std::string keep_;
};

} // namespace bm::test
