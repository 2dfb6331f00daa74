#pragma once
#include "support/SessionPlan.h"

#include <map>
#include <string>
#include <vector>

// What must hold after every download session, whatever the order in which
// its transfers ended, checked against what each item may end with: the
// bytes the server sends it (each version of a changed file), the user's
// files as placed, and the history and queue the windows leave.
//
// - One final history line per item: the multi-download window also logs
//   each failed try that is tried again, so an item's last line is its final
//   one; an item has at most one "OK" line, and none follows it. A complete
//   item's last line is "OK", a failed one's an error; an item that did not
//   end (waiting, stopped) has no "OK" line. An item skipped under "don't
//   download" is complete with no line of its own (its last line is then a
//   failed earlier try's, if any), which is allowed only where a file of its
//   name can have been there (the user's, or another item's of the same
//   name).
// - An "OK" line names a file in the folder holding exactly that item's whole
//   bytes (one version's). Two items' "OK" lines name one file only when the
//   later item replaced the earlier one's whole file under policy 2, the
//   user's choice to overwrite: the file then holds the later item's bytes.
// - The user's files are as placed, unless the item whose "OK" line last
//   names one replaced it under policy 2 or continued it under policy 0
//   (a user's file is the first bytes its family's files share, a
//   download begun earlier, so continuing it gives the item's whole file;
//   one noted with a version and no item holds other bytes, and nothing
//   continues it), or an item that did not complete continued it under
//   policy 0: it is then that item's part, longer, the first bytes of its
//   whole file and beginning with the user's.
// - Nothing else is left, no file holds bytes of two items: any other file
//   is the resumable part of one item that did not complete (the first bytes
//   of one of its versions, under a name of its own family), at most one per
//   item; a part written aside to replace a file once whole (its note
//   `user.brackenmoore.replaces`) only for an item that did not fail for
//   good (a failure takes it away); a segment folder "~name" only for such an
//   item's split download, its segment files the first bytes of their
//   ranges. An empty file is never left.
namespace bm::test {

// Where an item stands when the session is over.
enum class ItemEnd {
    Complete,
    Failed,
    Stopped,
    Waiting,
    // Downloading or about to try again: a session never ends so.
    Busy,
    // No longer queued: the single-download window drops an item once it
    // has ended, complete, failed or skipped.
    Gone,
};
const char* ItemEndName(ItemEnd e);

struct SessionOutcome {
    std::string folder;
    std::string history;
    // By item id; an item never queued is absent.
    std::map<int, ItemEnd> ends;
    // Parts the user renamed to a name of another family's during the
    // session, and user's files the user changed while a download checked
    // them: by name, the bytes they held then. They are the user's files
    // from then on, kept as they are but where an item replaced one under
    // policy 2 or, where they are the first bytes of its file, continued it
    // under policy 0.
    std::map<std::string, std::string> renamed;
};

// Every property that does not hold, one text each; none when all hold.
// History lines are matched to items by their URL's path.
std::vector<std::string> CheckSession(const SessionPlan& plan, const SessionOutcome& outcome);

// Whose bytes `bytes` are, for a person reading a failure: an item's whole
// file, its first bytes, two items' bytes joined, the user's file...
std::string DescribeBytes(const SessionPlan& plan, const std::string& bytes);

} // namespace bm::test
