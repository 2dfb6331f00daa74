#pragma once
#include "runtime/FolderItem.h"

#include <string>
#include <utility>

// The files that downloads of this program are writing now. Parallel slots
// may be given one name in one folder, and curl creates its file only when
// the first byte arrives, so the file system alone cannot tell a slot that
// the name is being written: a download takes a claim on its file before it
// starts writing and holds it until it stops, and the same-name policy counts
// a claimed file as existing. Everything runs on the one event loop, so no
// lock is needed.
class FileClaims {
public:
    // A claim on one file, released when it is destroyed or reset.
    class Claim {
    public:
        Claim() = default;
        ~Claim() { Release(); }
        Claim(Claim&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
        Claim& operator=(Claim&& other) noexcept;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

        bool Held() const { return !path_.empty(); }
        void Release();

    private:
        friend class FileClaims;
        std::string path_;
    };

    // A claim on `file`; one that holds nothing when the file is invalid or
    // already claimed.
    static Claim Take(const rt::FolderItem& file);
    static bool Claimed(const rt::FolderItem& file);
};
