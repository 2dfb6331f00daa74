#pragma once
#include "net/OwnFile.h"
#include "runtime/FolderItem.h"
#include "runtime/OffThread.h"

#include <functional>
#include <map>
#include <string>

// Which segment folder an item's split download writes into: one answer per
// item, kept by the download window, that every step of the split asks (the
// start and every restart of each segment in either engine, a retry, the
// join, the clean-up at the completion), so that the five segments and the
// join never take two folders, whatever names come free or are taken
// meanwhile: another item's join removing the folder the name gives, another
// window's split beginning one.
//
// The folder is decided at the split's start, once, before any segment
// starts, and made there and noted as the item's where none is the item's
// yet; the engines are handed it and never choose one themselves. The item's
// choice is looked at first, then the folder of the name its file takes now,
// each believed only while the folder's own note names the item
// (OwnFile::IsItemsSegmentFolder, which every later step asks too): across a
// restart of the program the choice lives in that note alone. What must
// still search (an item's first split, one whose folder is elsewhere since a
// restart) looks through the names on a thread of its own, off the window's
// thread, and the window's thread then asks the few folders found, so that
// its hold does not grow with the numbered copies of the name; the clean-up
// at the completion searches the same way.
class SplitFolders {
public:
    // The points of a split's folder; a test holds them.
    enum class Point {
        // The start is about to look for the item's folder.
        Looking,
        // The look off the window's thread has answered, and nothing of its
        // answer is believed yet.
        Looked,
        // The folder is decided, before any segment starts.
        Decided,
        // A segment is about to enter its folder, in either engine: its
        // first start or a restart (the segment's number given).
        Entering,
        // The clean-up at the completion has looked, and nothing it found has
        // gone yet.
        Settling,
    };
    // Called on the window's thread at each point; empty (the default):
    // nothing.
    using PointHook = std::function<void(Point point, int segment)>;
    static void SetPointHook(PointHook hook);
    static void Passing(Point point, int segment = -1);

    // One item's split.
    struct Split {
        // The item: its id in the window's queue, and whom it downloads for.
        std::string index;
        OwnFile::Owner owner;
        // The folder the file is saved into, where its segment folder lies.
        rt::FolderItem folder;
        // The name the file takes now; its segment folder is named after it.
        std::string name;
        // The name asked for, before any number: the item's folders are
        // looked for under it and its numbered names.
        std::string forName;
    };

    // Decides the folder of `split` and passes it to `then` on the window's
    // thread: within this call where the item's kept folder or the folder of
    // its name is confirmed by its note, else once the look off the window's
    // thread has answered (never after Forget of the item or this object's
    // end). Invalid when no folder can be had.
    void Decide(const Split& split, std::function<void(const rt::FolderItem&)> then);
    // The item has ended: its choice goes, and a decision still looking is
    // never passed on.
    void Forget(const std::string& index);

    // The completion's clean-up (OwnFile::Settle) with its look off the
    // window's thread; `then` runs on the window's thread once what the look
    // found has gone (never after this object's end).
    void Settle(const rt::FolderItem& folder, const OwnFile::Owner& owner,
                const rt::FolderItem& kept, const std::string& forName, std::function<void()> then);

    // Looks not answered yet.
    int Looking() const { return looks_.Running(); }

private:
    rt::FolderItem confirmed(const Split& split, const rt::FolderItem& candidate) const;

    std::map<std::string, rt::FolderItem> kept_;
    // Counts the decisions of each item, so that one given up (Forget) or
    // made again meanwhile is never passed on.
    std::map<std::string, unsigned> asked_;
    unsigned decisions_ = 0;
    rt::OffThread looks_;
};
