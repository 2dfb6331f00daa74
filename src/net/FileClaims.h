#pragma once
#include "runtime/FolderItem.h"

#include <string>
#include <string_view>
#include <utility>

// The files that downloads are writing now, for both engines and every
// window. Parallel slots may be given one name in one folder, and curl
// creates its file only when the first byte arrives, so the file system alone
// cannot tell a slot that the name is being written: a download takes a claim
// on its file before it starts writing and holds it until it stops, and the
// same-name policy counts a claimed file as one the download may neither
// continue nor replace (it takes a numbered name, or is not downloaded under
// the policy that says so), so that no file is written by two items and none
// is counted complete for an item that did not write it. Within the program
// everything runs on the one event loop, so the claims need no lock among
// themselves.
//
// Claims are keyed by the file as its file system sees it
// (NameSafety::FileKey): on a case-blind file system "A.bin" and "a.bin" are
// one claim. A claim is held by a holder, one item's download: the window
// that keeps an item's file holds it from the item's first byte until the
// item completes or fails for good, across its retries and its join, so that
// no other item takes the name between two tries.
//
// A claim also locks the file itself (flock), which any process sees: another
// copy of the program, or a writer this program handed the claim's
// descriptor to, which holds the lock for as long as it lives, so that a file
// is never written by two runs at once, not even by a writer that outlived
// the program that started it. To be locked the file must be there: a claim
// makes it, empty, and removes it again on release when it is still empty
// and was not kept.
class FileClaims {
public:
    // A claim on one file, released when it is destroyed or reset. Claims of
    // one holder on one file share a single hold on it.
    class Claim {
    public:
        Claim() = default;
        ~Claim() { Release(); }
        Claim(Claim&& other) noexcept { *this = std::move(other); }
        Claim& operator=(Claim&& other) noexcept;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

        bool Held() const { return !key_.empty(); }
        // Whether this claim holds `file` (any spelling of it).
        bool Holds(const rt::FolderItem& file) const;
        // Not held because another process writes the file now.
        bool WrittenElsewhere() const { return elsewhere_; }
        // The descriptor that holds the lock (close-on-exec), -1 for none:
        // a writer it is handed to holds the lock with it.
        int Descriptor() const;
        // The file keeps whatever it holds when the hold ends, also when it
        // is empty and the claim made it.
        void Keep();
        void Release();

    private:
        friend class FileClaims;
        std::string key_;
        bool elsewhere_ = false;
    };

    // A claim on `file` for `holder`: the name of one item's download, under
    // which its engines and the window that keeps the item's file across its
    // tries and its join claim it; "" claims for no one else. Holds nothing
    // when the file is invalid, claimed in this program by another holder,
    // or locked by another process (WrittenElsewhere). A file that cannot be
    // opened at all (a folder that takes no file) is claimed without a lock:
    // its writer fails on its own.
    static Claim Take(const rt::FolderItem& file, const std::string& holder = {});
    // Claimed in this program, by any holder.
    static bool Claimed(const rt::FolderItem& file);
    // Written by someone other than `holder`: claimed in this program by
    // another holder, or locked by another process (another copy of the
    // program, or a curl it left running).
    static bool ClaimedByOther(const rt::FolderItem& file, const std::string& holder);
    // Whether the name is taken for a new file: an item is there, or another
    // download writes the file now (which may not exist yet). Every numbered
    // name and the join's name are chosen among names not taken.
    static bool Taken(const rt::FolderItem& file);

    // The first name for a new file in `folder` that is not taken: `name`
    // itself when `withName`, then its numbered names ("f1.bin" and on, as
    // many as NameSafety::NumberedNameLimit), each made inside `root` by
    // NameSafety::FileInFolder. Every engine, the window's probe and the join
    // choose a numbered name here. `item` is invalid when every name is taken,
    // and also when a name cannot be made there at all (`unusable`). The
    // numbered names are tried from the `from`-th on, where a look made a
    // moment before found the ones before it there.
    struct Free {
        rt::FolderItem item;
        bool unusable = false;
    };
    static Free FirstFree(const rt::FolderItem& root, const rt::FolderItem& folder,
                          std::string_view name, bool withName, int from = 1);
};
