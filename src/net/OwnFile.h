#pragma once
#include "net/FileClaims.h"
#include "runtime/FolderItem.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Whose a download's file is, asked of the file itself. From before its
// first byte a file an item's download writes carries a note (FileNotes)
// naming the item (a digest of its URL without credentials, KeyOf) and the
// name it was begun for, and once whole the mark that the item finished it.
// Every start, retry, resume, completion test, join and clean-up of both
// engines and both windows asks these notes, never a record in memory alone,
// so that what holds within one run of a window holds across windows, tries,
// copies of the program and restarts too:
//
//   - a file the item began and has not finished is its own: a retry, a
//     start after a stop and a start after a restart go on with it, whatever
//     the same-name policy (a numbered file, a part written aside to replace
//     the user's file, the split download's segment folder);
//   - a file another item began (and may go on with) or finished is never
//     continued, written or counted complete by this one: it is treated as a
//     file the user has, except that the resuming policy takes a free
//     numbered name rather than resume another item's bytes;
//   - a file with no note is the user's: the policies apply to it as they
//     always did (resume for the same version, skip, replace once whole,
//     take a numbered name);
//   - a file written now by another item of this program or by another
//     process (FileClaims) is never touched: a free numbered name, or a skip
//     under "don't download".
// On a completed download the item's left-overs in that folder (a numbered
// part of an earlier start, a segment folder a join moved the file out of)
// go; nothing is left behind.
namespace OwnFile {

// The note naming the item that began a file ("<key>", or "<key> whole" once
// the item finished it), and the note naming the name it was begun for.
inline constexpr const char* kItemNote = "user.brackenmoore.item";
inline constexpr const char* kForNote = "user.brackenmoore.for";

// The item an URL's download is: a digest of the URL without credentials.
std::string KeyOf(const std::string& url);

// The item a download works for: the key its files are noted with (KeyOf),
// and the holder its claims are taken under (FileClaims), one per item's
// download so that two items of one URL never share a file. An engine that
// was given neither works for the URL it is started with first, under a
// holder of its own.
struct Owner {
    std::string key;
    std::string holder;
    void Default(const std::string& url, const void* engine);
};

struct Note {
    // The item that began it; "" when no item of this program did.
    std::string owner;
    bool whole = false;
    // The name it was begun for: its own, the name a numbered file numbers,
    // the name a part written aside replaces, the name a segment folder's
    // file is joined into.
    std::string forName;
};
Note Read(const rt::FolderItem& item);

// The item `key` begins or goes on with `file`, its download's file for the
// name `forName`. False when no note could be kept (FileNotes): the file must
// then not be written, since nothing could tell later whose it is.
bool Begin(const rt::FolderItem& file, const std::string& key, const std::string& forName);

// The item finished `file`: it stays the item's, whole; its writer lets go.
// The file takes `date` (the server's, where the user wants it) first, so
// that the notes speak of the file as it stays: where a store keeps them,
// a date set after them would leave the file unknown to its notes.
void Finished(const rt::FolderItem& file, const std::string& key,
              const std::optional<rt::FolderItem::Date>& date = std::nullopt);

// Whether `item` is a file or folder the item `key` began and has not
// finished, and no one else writes now.
bool Pending(const rt::FolderItem& item, const std::string& key, const std::string& holder);

// What a download's start does with the name it wants.
struct Choice {
    enum class Kind {
        // Write `file` anew.
        New,
        // Go on with `file`: the item's own part (`own`), or the user's file
        // or its own finished one, which the resuming policy continues for
        // the server's version (else writes anew).
        GoOn,
        // The user chose not to download a file of that name again.
        Skip,
        // Every numbered name is taken.
        NoFreeName,
        // No file of that name can be made there.
        Unusable,
    };
    Kind kind = Kind::Unusable;
    rt::FolderItem file;
    // The name `file` takes the place of once whole (policy 2), "" for none.
    std::string replaces;
    bool own = false;
    // The name the file is begun for (Begin): the name asked for, cleaned.
    std::string forName;
};

// What a start's choice looks at among the name and its numbered names, by
// their notes and whether they are there alone: no claim is asked, so that
// any thread may look, and where the names are many (or each look is a call
// into another process) the look is made off the window's thread. Choose
// then asks the claims of the few names it found, on the window's thread.
struct Look {
    // The look ran to its end (it was not stopped), for the name `name`
    // (cleaned as files are named).
    bool made = false;
    std::string name;
    // The files of the name's numbered names whose notes say the item began
    // them for the name and has not finished them, in the order Choose takes
    // them.
    std::vector<rt::FolderItem> parts;
    // The first numbered name ("f1.bin" is 1) that was not there.
    int firstAbsent = 1;
};
Look LookAt(const rt::FolderItem& root, const rt::FolderItem& folder, const std::string& name,
            const std::string& key, const std::atomic<bool>* stop = nullptr);

// The choice of both engines and the single window's probe for the item
// `key` (its download claims files as `holder`), wanting to save `name` in
// `folder` (inside the download folder `root`) under same-name `policy`.
// With `looked` (LookAt for the same name, a moment before), only the names
// it found are asked again, and the numbered names from its first absent
// one, rather than every name.
Choice Choose(const rt::FolderItem& root, const rt::FolderItem& folder, const std::string& name,
              const std::string& key, const std::string& holder, int policy,
              const Look* looked = nullptr);

// The choice an owner made before the engine started (the single window's
// probe, on the folder the engine saves into) when it was made there for
// `name`, else a choice made now: a start is decided once, and the engine
// goes on from its owner's decision. `handed` is used up either way.
Choice ChooseOnce(std::optional<Choice>& handed, const rt::FolderItem& root,
                  const rt::FolderItem& folder, const std::string& name, const std::string& key,
                  const std::string& holder, int policy);

// Under policy 2 the file `replaces` (in `folder` inside `root`) stays until
// the item's part is whole, and no one else writes it meanwhile: `claim`
// holds it for `holder` (kept when it holds it already). False when another
// holds it.
bool HoldReplaced(const rt::FolderItem& root, const rt::FolderItem& folder,
                  const std::string& replaces, const std::string& holder, FileClaims::Claim& claim);

// The segment folder of the item's split download of `name` in `folder`:
// "~" + name (NameSafety::SegmentFolderName) when that is free or the
// item's own, else the first of the numbered names' segment folders that is;
// with `make` it is created and noted as the item's. Invalid when none can
// be had. Only the split's decision (SplitFolders) chooses a folder so: once
// it is decided, every later start and the join take that folder
// (IsItemsSegmentFolder), never another one, for the names before it may
// have come free meanwhile. The names are tried from the `from`-th numbered
// name's folder on (0: the name's own), where a look off the window's thread
// found the names before it there.
rt::FolderItem SegmentFolder(const rt::FolderItem& root, const rt::FolderItem& folder,
                             const std::string& name, const std::string& key,
                             const std::string& holder, bool make, int from = 0);

// Whether `segments` is still the item `key`'s segment folder in `folder`:
// a folder there whose note says the item began it for a name to join into
// and has not finished it, and that no one else writes now (Pending). A
// folder begun for another name than the one the file takes now (a start
// after a stop or a restart, the file numbered anew) is the item's all the
// same: its note is what counts. Every step of a split asks this of its
// folder: the decision, each start and restart of a segment in either
// engine.
bool IsItemsSegmentFolder(const rt::FolderItem& segments, const rt::FolderItem& folder,
                          const std::string& key, const std::string& holder);

// The segment folders in `folder` whose notes say the item `key` began them,
// unfinished, for a split of a file begun for `forName` (the name asked for,
// before any number), whatever name it was numbered to, in the order a
// decision takes them: by the notes alone, for any thread (`stop` ends the
// look early); the window's thread asks IsItemsSegmentFolder of the few
// found. Looked for where Settle looks.
std::vector<rt::FolderItem> NotedSegmentFolders(const rt::FolderItem& folder,
                                                const std::string& forName, const std::string& key,
                                                const std::atomic<bool>* stop = nullptr);

// The item `key` completed its file in `folder` as `kept`, begun for the
// name `forName`: whatever else of its own it began there for that name and
// left unfinished (a numbered part of an earlier start, a segment folder a
// join moved the file out of) goes, but for what another item of the same
// URL writes now. Only the names the item's files can have are looked at
// (the name, its numbered names, their segment folders), never the rest of
// the folder.
void Settle(const rt::FolderItem& folder, const std::string& key, const std::string& holder,
            const rt::FolderItem& kept, const std::string& forName);

// Settle in two halves, so that its look through the names runs off the
// window's thread: what the notes alone say it would take away (any thread;
// `stop` ends the look early), then, on the window's thread, each of those
// that is still the item's own and written by no one else (Pending) goes.
struct Leftovers {
    std::vector<rt::FolderItem> files;
    std::vector<rt::FolderItem> folders;
};
Leftovers NotedLeftovers(const rt::FolderItem& folder, const std::string& key,
                         const rt::FolderItem& kept, const std::string& forName,
                         const std::atomic<bool>* stop = nullptr);
void RemoveLeftovers(const Leftovers& found, const std::string& key, const std::string& holder);

// The segment folder `folder` goes, with everything in it and their notes:
// the one way a split download's folder is removed (its join, its clean-up,
// an item given up). Where the file system keeps a file that was still open
// when it was unlinked as a hidden one until it is closed (FUSE), the
// removal is tried again for a moment, without giving way to the event loop.
void RemoveFolder(const rt::FolderItem& folder);

// Called with each name a look asks its folder for, on the thread that asks
// (nothing: no call).
void SetLookHookForTests(std::function<void(const std::string& name)> hook);

} // namespace OwnFile
