#pragma once
#include "runtime/BinaryStream.h"
#include "runtime/TextInputStream.h"
#include "runtime/TextOutputStream.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {

// The class library's FolderItem: a value naming a path in the file system,
// which need not exist. Paths are UTF-8 (the native encoding on Linux) and
// always absolute.
//
// An item may be invalid: the default item, the parent of "/", an Item(i)
// out of range, and the child of a name that is not one path component ("",
// ".", "..", or a name holding "/" or NUL). An invalid item does not exist,
// has an empty path and name, and every operation on it fails, so a name
// taken from outside (a URL, a server's file name) can never reach beyond the
// folder it was meant for.
class FolderItem {
public:
    using Date = std::chrono::system_clock::time_point;

    FolderItem() = default;
    // `path` must be absolute; a relative path yields an invalid item (use
    // GetFolderItem to resolve one against the application folder).
    explicit FolderItem(const std::filesystem::path& path);
    explicit FolderItem(const std::string& utf8Path);
    explicit FolderItem(const char* utf8Path);

    bool IsValid() const { return valid_; }
    const std::filesystem::path& Path() const { return path_; }

    // The full path; a folder's ends with "/".
    std::string AbsolutePath() const;
    std::string Name() const;
    // Renames the item in place and makes this value name the renamed item.
    // Never replaces an existing item; renaming to the same name succeeds.
    bool SetName(const std::string& newName);
    // Called after every rename SetName and MoveFileTo make, with the item's
    // new path: a test makes a file system that changes a file as it renames
    // it (one that drops the file's extended attributes). Empty: none.
    using RenameHook = std::function<void(const std::filesystem::path& to)>;
    static void SetRenameHook(RenameHook hook);
    FolderItem Parent() const;
    FolderItem Child(const std::string& name) const;

    // A dangling symbolic link exists (it can be deleted and blocks a new
    // item of its name); Directory follows links.
    bool Exists() const;
    bool Directory() const;
    // A folder: a file can be created in it. A file: it can be written.
    bool IsWriteable() const;
    // The Finder's lock as permissions say it: an existing item that no one
    // may write (all write bits clear). SetLocked clears them all or gives
    // the owner write permission back.
    bool Locked() const;
    bool SetLocked(bool locked);

    // Creates this folder; its parent must exist. ownerOnly makes it 0700.
    bool CreateAsFolder(bool ownerOnly = false);
    // Takes the group and other permission bits off this file or folder when
    // it is this user's own; adds none, and never acts through a link (a
    // link, a missing item or another user's item is left as it is). False
    // only when the bits could not be changed.
    bool TightenToOwner() const;
    // Deletes a file, a link or an empty folder; never deletes recursively.
    bool Delete();

    // Bytes of a file; 0 for a folder or a missing item.
    std::int64_t Length() const;
    // A missing item reports the epoch.
    Date ModificationDate() const;
    bool SetModificationDate(Date when);
    // The birth time where the file system keeps one, else the modification
    // date. Linux has no call to set it.
    Date CreationDate() const;

    // The items of a folder, numbered from 1 in byte order of their names.
    // Count() lists the folder and keeps the listing with this value; Item(i)
    // answers from the kept listing while the folder is unchanged since (its
    // identity and modification time say so; a listing taken within a moment
    // of a change is not trusted), else lists it again. So a loop
    // `for i = 1 to f.Count()` lists the folder once, and one that deletes
    // items from Count() down to 1 still finds each item it asks for.
    int Count() const;
    FolderItem Item(int index) const;

    // Moves (MoveFileTo) or copies (CopyFileTo) this item into `destination`
    // when it is an existing folder, else to the path `destination` names.
    // Both fail when the target exists. A move makes this value name the
    // moved item; it copies and deletes a file when the target lies on another
    // file system. CopyFileTo copies files only.
    bool MoveFileTo(const FolderItem& destination);
    bool CopyFileTo(const FolderItem& destination) const;

    // The comment of the file, kept in the extended attribute
    // "user.xdg.comment" as file managers read it. SetComment reports false
    // where the file system keeps no extended attributes; an empty text
    // removes the comment.
    std::string Comment() const;
    bool SetComment(const std::string& text);
    // Any extended attribute ("user." + name) in the same way: empty when
    // the item has none or the file system keeps none.
    std::string Attribute(const std::string& name) const;
    bool SetAttribute(const std::string& name, const std::string& text);

    // Streams. Each returns nullptr when the file cannot be opened.
    // OpenAsBinaryFile opens an existing file; CreateBinaryFile and
    // CreateTextFile create the file or empty an existing one;
    // AppendToTextFile creates a missing file and writes at its end;
    // ownerOnly creates it 0600 and tightens an existing one (TightenToOwner).
    std::unique_ptr<BinaryStream> OpenAsBinaryFile(bool writeable) const;
    std::unique_ptr<BinaryStream> CreateBinaryFile() const;
    // Called by every CreateBinaryFile that opened its file, with whether it
    // cut bytes the file held: a test sees that an empty file is never
    // truncated (on ext4 a truncated file is written out at its close, which
    // then blocks for as long as the bytes written since take). Empty: none.
    using CreateHook = std::function<void(const std::filesystem::path& path, bool truncated)>;
    static void SetCreateHook(CreateHook hook);
    std::unique_ptr<TextInputStream> OpenAsTextFile() const;
    std::unique_ptr<TextOutputStream> CreateTextFile() const;
    std::unique_ptr<TextOutputStream> AppendToTextFile(bool ownerOnly = false) const;

    // True when `name` can be the name of an item inside a folder.
    static bool IsValidName(const std::string& name);

    friend bool operator==(const FolderItem& a, const FolderItem& b) {
        return a.valid_ == b.valid_ && a.path_ == b.path_;
    }

private:
    std::filesystem::path targetIn(const FolderItem& destination) const;

    struct Listing;
    // The listing when it may serve Item(i); else a fresh one, now kept.
    std::shared_ptr<const Listing> listing(bool fresh) const;

    std::filesystem::path path_;
    bool valid_ = false;
    // Shared by copies of this value; a new listing replaces it, never
    // changes it.
    mutable std::shared_ptr<const Listing> listing_;
};

// An absolute path as it is; a relative one resolved against the application
// folder (the folder of the executable); "" names the application folder.
FolderItem GetFolderItem(const std::string& utf8Path);

} // namespace rt
