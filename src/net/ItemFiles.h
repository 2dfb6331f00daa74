#pragma once
#include "runtime/FolderItem.h"

#include <map>
#include <string>

// The one record a download window keeps of the files its items' downloads
// began, one per item: both windows, both engines and the split download go
// through it, and the windows keep no copy of it.
//
// A retry, or a start after a stop, goes on with the file the item began
// (resumed where the server allows it, else written anew): the same-name
// policy is for files that were there before the item began, and applying it
// to the item's own part would number it, replace it or skip it as the
// user's. A file begun elsewhere (another download folder or folder rule) is
// not the item's own there. A part written aside under policy 2 goes with an
// item that fails for good, leaving the user's file as it was; a part of a
// stopped run stays on disk with its note (WriteAside), where the item's next
// download finds it again, as after a restart of the program.
//
// What the record does not hold lives on the file, so that a crash loses
// nothing: the version a file is continued for (BegunVersion), the file a
// part written aside replaces (WriteAside), and who writes a name now
// (FileClaims).
class ItemFiles {
public:
    // What a start of the item hands its engine.
    struct Start {
        // The item's own begun file: saved under `saveName` with no policy
        // applied to it, replacing `replaces` once whole (policy 2).
        bool own = false;
        std::string saveName;
        std::string replaces;
        // The same-name policy the engine applies: the item's own for a name
        // it has not begun, none (0, go on) for its own file.
        int policy = 0;
    };

    // A start of the item at `index` that saves into `folder` by folder
    // `rule`, under the item's effective same-name `policy`. `goesOn` says
    // whether this start may go on with a file the item began in an earlier
    // try (a retry); a start after the user's stop goes on all the same. A
    // record it may not use is let go, the part staying on disk for its note
    // to find.
    Start Starting(const std::string& index, const rt::FolderItem& folder, int rule, int policy,
                   bool goesOn);
    // Whether the item began its own file where a start into `folder` by
    // `rule` saves.
    bool Own(const std::string& index, const rt::FolderItem& folder, int rule) const;

    // The item's engine began writing `name` in `savedIn`, to replace
    // `replaces` there once whole ("" for none), for the start last made.
    void Began(const std::string& index, const rt::FolderItem& savedIn, const std::string& name,
               const std::string& replaces);

    // The user stopped the item's transfer: a file it began stays its own
    // for the item's next start, in this run of the window or the next.
    void Stopped(const std::string& index);

    // The item's split download has started its segments of `name` in
    // `folder`, and whether it has: a start after a stop goes on with them
    // under every same-name policy, where segments left by anything else are
    // begun anew where the policy says so.
    void SegmentsBegun(const std::string& index, const rt::FolderItem& folder,
                       const std::string& name);
    bool SegmentsOwn(const std::string& index, const rt::FolderItem& folder,
                     const std::string& name) const;

    // A split download of the item joins its segments in place of `old`
    // (policy 2 over the user's file; invalid for none), and what the join of
    // the item's segments replaces.
    void JoinReplacing(const std::string& index, const rt::FolderItem& old);
    rt::FolderItem JoinReplaces(const std::string& index) const;

    // The item completed, or failed for good (`failed`): its record ends, and
    // a part it wrote aside goes with a failure.
    void Ended(const std::string& index, bool failed);
    // A new run of the window: every record is let go, no file touched, but
    // those of items the user stopped.
    void NewRun();

private:
    struct Record {
        // Where the last start saved.
        rt::FolderItem folder;
        int rule = 0;
        // The file the engine began there, if any: its save folder, name,
        // and the file it replaces once whole.
        bool begun = false;
        rt::FolderItem savedIn;
        std::string name;
        std::string replaces;
        // The user stopped the transfer that began it.
        bool stopped = false;
        rt::FolderItem joinReplaces;
        // The split download's segments begun.
        bool segmentsBegun = false;
        rt::FolderItem segmentsFolder;
        std::string segmentsOf;
    };
    std::map<std::string, Record> items_;
};
