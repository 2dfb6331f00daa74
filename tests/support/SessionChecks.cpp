/*
 * Judges the end of a download session: compares the history, the items' final states and the
 * files in the folder with what the plan allows. CheckSession runs one Checker through four
 * passes; readHistory must come first, because the later ones look up its `lines` and `oks`. Each
 * pass adds readable messages to `failures` and goes on, so one run reports several problems
 * together. File contents are matched against the bodies the plan can produce for each item, and
 * DescribeBytes turns unexpected contents into an explanation of where they may come from.
 */
#include "support/SessionChecks.h"

#include "net/FileNotes.h"
#include "runtime/FolderItem.h"
#include "single/SegmentPlan.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace bm::test {

const char* ItemEndName(ItemEnd e) {
    switch (e) {
    case ItemEnd::Complete:
        return "complete";
    case ItemEnd::Failed:
        return "failed";
    case ItemEnd::Stopped:
        return "stopped";
    case ItemEnd::Waiting:
        return "waiting";
    case ItemEnd::Busy:
        return "busy";
    case ItemEnd::Gone:
        return "gone from the queue";
    }
    return "?";
}

namespace {

// The note a part written aside carries (the program's WriteAside), read
// here as any program would see it on the file.
constexpr const char* kReplacesNote = "user.brackenmoore.replaces";

// One history entry without its first field. The result counts as a success by its "OK" prefix
// alone, so text after it does not matter.
struct Line {
    std::string result;
    std::string name;
    std::string url;
    bool ok() const { return result.starts_with("OK"); }
};

// Splits at tabs and keeps empty fields, so positions stay fixed: "a", tab, tab, "b" gives three
// fields, the middle one empty. Even an empty line gives one field.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos)
            return out;
        from = tab + 1;
    }
}

std::size_t CommonPrefix(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Keeps references to the plan and the outcome, and `oks` and the owner lists hold pointers into
// plan.items. Both arguments must therefore outlive the checker, and the items must not be moved
// while it runs.
struct Checker {
    const SessionPlan& plan;
    const SessionOutcome& outcome;
    std::vector<std::string> failures;
    // By item: its lines in order.
    std::map<int, std::vector<Line>> lines;
    // By file name: the OK lines naming it, in the history's order.
    std::map<std::string, std::vector<std::pair<const SessionItem*, Line>>> oks;

    void fail(const std::string& text) { failures.push_back(text); }

    // Ids count from 1 and follow the order of plan.items: item 3 is at index 2. The id is not
    // range-checked.
    const SessionItem& item(int id) const { return plan.items[static_cast<std::size_t>(id - 1)]; }

    // An item without a recorded end counts as Gone, so leaving the queue needs no entry in
    // outcome.ends.
    ItemEnd endOf(const SessionItem& i) const {
        const auto it = outcome.ends.find(i.id);
        return it == outcome.ends.end() ? ItemEnd::Gone : it->second;
    }

    bool ended(const SessionItem& i) const {
        const ItemEnd e = endOf(i);
        return e == ItemEnd::Complete || e == ItemEnd::Failed || e == ItemEnd::Gone;
    }

    bool hasOK(const SessionItem& i) const {
        const auto it = lines.find(i.id);
        return it != lines.end() && std::any_of(it->second.begin(), it->second.end(),
                                                [](const Line& l) { return l.ok(); });
    }

    // Failed for good: the multi-download window shows it so; the single-
    // download window drops it from its queue after an error line.
    bool failedForGood(const SessionItem& i) const {
        const ItemEnd e = endOf(i);
        if (e == ItemEnd::Failed)
            return true;
        const auto it = lines.find(i.id);
        return e == ItemEnd::Gone && it != lines.end() && !it->second.empty() &&
               !it->second.back().ok();
    }

    std::string who(const SessionItem& i) const {
        return "item " + std::to_string(i.id) + " " + i.Path();
    }

    // Versions count from 1, and the bytes must equal one version in full; a mixture of two
    // versions does not pass.
    bool bodyOf(const SessionItem& i, const std::string& bytes) const {
        for (int v = 1; v <= i.Versions(); ++v)
            if (bytes == plan.Body(i, v))
                return true;
        return false;
    }

    // Whether the bytes are a piece of one version starting at offset `from`. The offset is
    // compared with the size first, so the unsigned subtraction cannot wrap. With a body of 10
    // bytes and `from` 4, up to 6 bytes can match; no bytes at all match at any offset within the
    // body.
    bool partOf(const SessionItem& i, const std::string& bytes, std::size_t from = 0) const {
        for (int v = 1; v <= i.Versions(); ++v) {
            const std::string body = plan.Body(i, v);
            if (from <= body.size() && bytes.size() <= body.size() - from &&
                body.compare(from, bytes.size(), bytes) == 0)
                return true;
        }
        return false;
    }

    // Whether a file of the item's name can have been in the folder as the
    // item began: the user's, or another item's of that name.
    bool nameCouldBeTaken(const SessionItem& i) const {
        // A redirected item may take its name from either family, so both are tried; -1 marks the
        // absent second one. Other items count whatever their end, because this only asks whether
        // a clash was possible, not whether it happened.
        for (const int family : {i.family, i.answer == Answer::Redirect ? i.redirectFamily : -1}) {
            if (family < 0)
                continue;
            if (plan.userFiles.count(family) || outcome.renamed.count(FamilyName(family)))
                return true;
            for (const SessionItem& other : plan.items)
                if (other.id != i.id &&
                    (other.family == family ||
                     (other.answer == Answer::Redirect && other.redirectFamily == family)))
                    return true;
        }
        return false;
    }

    // Reads one entry per line, with or without a newline after the last, and skips blank lines.
    // An entry needs at least four fields: the second is the result, the third the file name and
    // the fourth the URL, which alone decides the item it belongs to.
    void readHistory() {
        std::size_t at = 0;
        while (at < outcome.history.size()) {
            std::size_t end = outcome.history.find('\n', at);
            if (end == std::string::npos)
                end = outcome.history.size();
            const std::string text = outcome.history.substr(at, end - at);
            at = end + 1;
            if (text.empty())
                continue;
            const std::vector<std::string> f = Fields(text);
            if (f.size() < 4) {
                fail("a history line of no item: " + text);
                continue;
            }
            const SessionItem* i = plan.ItemOfURL(f[3]);
            if (!i) {
                fail("a history line of no item: " + text);
                continue;
            }
            Line l{f[1], f[2], f[3]};
            // The file's order is kept in both maps, so back() is an item's latest line here and a
            // file name's latest owner in `oks`.
            lines[i->id].push_back(l);
            if (l.ok())
                oks[l.name].emplace_back(i, l);
        }
    }

    void checkLines() {
        for (const SessionItem& i : plan.items) {
            // Indexing creates an empty list for an item without history, so lookups elsewhere
            // that find an entry must still check that it is not empty.
            const std::vector<Line>& mine = lines[i.id];
            const auto okCount =
                std::count_if(mine.begin(), mine.end(), [](const Line& l) { return l.ok(); });
            const ItemEnd end = endOf(i);
            if (okCount > 1)
                fail(who(i) + " has " + std::to_string(okCount) + " \"OK\" lines");
            // Success has to be the last word: an error followed by "OK" passes as a retry, while
            // "OK" followed by an error does not.
            if (okCount > 0 && !mine.back().ok())
                fail(who(i) + " has a line after its \"OK\" line: " + mine.back().result);
            switch (end) {
            case ItemEnd::Complete:
                // Skipped under "don't download": no line of its own, after
                // the lines of the tries that failed before, if any.
                if (okCount > 0 || (plan.PolicyOf(i) == 1 && nameCouldBeTaken(i)))
                    break;
                if (mine.empty())
                    fail(who(i) + " is complete without a history line");
                else
                    fail(who(i) + " is complete, its last history line: " + mine.back().result);
                break;
            case ItemEnd::Failed:
                if (mine.empty())
                    fail(who(i) + " failed without a history line");
                else if (mine.back().ok())
                    fail(who(i) + " failed after its \"OK\" line");
                break;
            case ItemEnd::Gone:
                // Leaving without a line is accepted only where policy 1 could have skipped the
                // item because its name was taken.
                if (mine.empty() && !(plan.PolicyOf(i) == 1 && nameCouldBeTaken(i)))
                    fail(who(i) + " left the queue without a history line");
                break;
            // These items may carry error lines from earlier tries, but an "OK" line contradicts
            // an unfinished end. Busy is a failure by itself, since nothing should be running once
            // the session is over.
            case ItemEnd::Stopped:
            case ItemEnd::Waiting:
            case ItemEnd::Busy:
                if (end == ItemEnd::Busy)
                    fail(who(i) + " is still busy at the end of the session");
                if (okCount > 0)
                    fail(who(i) + " is " + ItemEndName(end) + " after its \"OK\" line");
                break;
            }
        }
    }

    void checkOKFiles() {
        for (const auto& [name, owners] : oks) {
            // Compares neighbours in history order. If item 1 and then item 2 report the same
            // name, item 2 must have policy 2, which replaces the file. Neighbouring lines of the
            // same item are passed over here, as checkLines already reports repeated "OK" lines.
            for (std::size_t k = 1; k < owners.size(); ++k)
                if (owners[k].first != owners[k - 1].first && plan.PolicyOf(*owners[k].first) != 2)
                    fail("\"OK " + name + "\" of " + who(*owners[k - 1].first) + " and of " +
                         who(*owners[k].first) +
                         " (not replacing it under policy 2): one file for two items");
            // Only the latest owner's bytes can still be in the file, so earlier owners are not
            // compared with it.
            const SessionItem& last = *owners.back().first;
            const std::string path = outcome.folder + "/" + name;
            // A name with a slash would lead out of the folder's own level, so it is refused
            // before the contents are read.
            if (name.empty() || name.find('/') != std::string::npos ||
                !std::filesystem::is_regular_file(path)) {
                fail("\"OK " + name + "\" of " + who(last) + " names no file in the folder");
                continue;
            }
            const std::string bytes = readFileBytes(path);
            if (!bodyOf(last, bytes))
                fail("\"OK " + name + "\" of " + who(last) + ": the file holds " +
                     DescribeBytes(plan, bytes));
        }
    }

    // The items that did not complete and may have left a part named `name`.
    std::vector<const SessionItem*> partOwners(const std::string& name, const std::string& bytes,
                                               bool segmentFolder) {
        std::vector<const SessionItem*> out;
        const int family = FamilyOfName(name);
        for (const SessionItem& i : plan.items) {
            // An item that finished has no reason to leave a part, so it cannot excuse a leftover
            // file. The "OK" line and the end are both consulted, because a skipped item can be
            // complete without a line.
            if (hasOK(i) || endOf(i) == ItemEnd::Complete)
                continue;
            if (family != i.family && !(i.answer == Answer::Redirect && family == i.redirectFamily))
                continue;
            // A segment folder is matched by its family only, since its contents are spread over
            // several files that the caller compares one by one. For a plain file the bytes must
            // be the beginning of one of the item's versions.
            if (segmentFolder || partOf(i, bytes))
                out.push_back(&i);
        }
        return out;
    }

    // Looks for one item that explains the whole folder. `fit` starts with every possible owner
    // and shrinks with each segment file, so segments that each suit a different item end with
    // nobody left. The result is added to `parts`, which checkFolder uses to count what each item
    // left.
    void checkSegmentFolder(const std::filesystem::path& folder, std::map<int, int>& parts) {
        const std::string name = folder.filename().string();
        std::vector<const SessionItem*> owners = partOwners(name, "", true);
        std::error_code ec;
        std::vector<const SessionItem*> fit = owners;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            const std::string segment = e.path().filename().string();
            // Accepts exactly segment0 to segment4. The length test comes before the digit is
            // read, so index 7 exists, and the digit then serves as the index into the plan's
            // ranges.
            if (!e.is_regular_file() || !segment.starts_with("segment") || segment.size() != 8 ||
                segment[7] < '0' || segment[7] > '4') {
                fail(name + "/" + segment + " is left behind");
                continue;
            }
            const std::string bytes = readFileBytes(e.path().string());
            const int index = segment[7] - '0';
            // Each segment is compared at the start of its own range: segment3 must match the body
            // from p.first[3] on. A segment still short matches by the bytes it has, and an empty
            // one rules out only items whose body ends before that offset.
            std::erase_if(fit, [&](const SessionItem* i) {
                const SegmentPlan p = SegmentPlan::For(static_cast<double>(i->size));
                return !partOf(*i, bytes,
                               static_cast<std::size_t>(p.first[static_cast<std::size_t>(index)]));
            });
            if (fit.empty()) {
                fail(name + "/" + segment + " is left behind: the segment holds " +
                     DescribeBytes(plan, bytes) +
                     " (at its range of no item that did not complete)");
                // Stops here so that the same folder is not reported a second time by the check
                // after the loop.
                return;
            }
        }
        if (fit.empty())
            fail(name + " is left behind: no item that did not complete downloads it");
        else if (fit.size() == 1)
            ++parts[fit.front()->id];
    }

    // Accounts for every entry in the folder. A file is tried in turn as one the user renamed, the
    // user's untouched file, a file named by an "OK" line, a user's file being resumed, and last a
    // part of an unfinished item. The order matters, because an earlier case ends the entry with
    // `continue` and the later ones rely on it being ruled out.
    void checkFolder() {
        std::set<std::string> named;
        for (const auto& [name, owners] : oks)
            named.insert(name);
        std::map<int, int> parts;
        std::map<int, std::vector<std::string>> partNames;
        std::error_code ec;
        // Done from the expected names, since the walk through the folder below cannot notice a
        // file that is missing.
        for (const auto& [family, length] : plan.userFiles) {
            const std::string name = FamilyName(family);
            const std::string path = outcome.folder + "/" + name;
            if (!std::filesystem::exists(path))
                fail("the user's file " + name + " is gone");
        }
        for (const auto& [name, bytes] : outcome.renamed)
            if (!std::filesystem::exists(outcome.folder + "/" + name))
                fail("the part the user renamed to " + name + " is gone");
        for (const auto& e : std::filesystem::directory_iterator(outcome.folder, ec)) {
            const std::string name = e.path().filename().string();
            // The program's own notes, where the folder keeps no attributes.
            if (name == FileNotes::kStoreFileName)
                continue;
            if (e.is_directory()) {
                // The leading tilde marks a segment folder; any other folder is unexpected.
                if (name.starts_with("~"))
                    checkSegmentFolder(e.path(), parts);
                else
                    fail("the folder " + name + " is left behind");
                continue;
            }
            const std::string bytes = readFileBytes(e.path().string());
            if (const auto renamed = outcome.renamed.find(name); renamed != outcome.renamed.end()) {
                // The user's now: as it was, replaced whole under policy 2
                // (the "OK" line's file is checked above), or, where its
                // bytes are the first of an item's file, continued under
                // policy 0 as a download begun earlier.
                if (bytes == renamed->second)
                    continue;
                // Strictly longer, with the old contents intact at the front: bytes were appended
                // and none of the user's were changed.
                const bool itsFirstBytes =
                    bytes.size() > renamed->second.size() && bytes.starts_with(renamed->second);
                if (named.count(name)) {
                    // Judged by the latest item to report this name, whose policy decides whether
                    // the user's contents could be replaced or only extended.
                    const SessionItem& last = *oks[name].back().first;
                    const int policy = plan.PolicyOf(last);
                    if (policy != 2 && !(policy == 0 && itsFirstBytes))
                        fail("the part the user renamed to " + name + " was written over by " +
                             who(last) + " under policy " + std::to_string(policy));
                    continue;
                }
                // No "OK" line covers the file, so an unfinished item has to explain the change:
                // its family must match the name, its body must begin with these bytes, and it
                // must run under policy 0. An appended file without such an item is still a
                // failure.
                std::vector<const SessionItem*> resumers = partOwners(name, bytes, false);
                std::erase_if(resumers, [&](const SessionItem* i) {
                    return plan.PolicyOf(*i) != 0 || !itsFirstBytes;
                });
                if (resumers.empty()) {
                    fail("the part the user renamed to " + name + " was changed: it holds " +
                         DescribeBytes(plan, bytes));
                } else if (resumers.size() == 1) {
                    ++parts[resumers.front()->id];
                    partNames[resumers.front()->id].push_back(name);
                }
                continue;
            }
            const int family = FamilyOfName(name);
            // The exact family name is required, because a name that differs can still belong to
            // the same family without being the file the user put there.
            const bool userFile =
                family >= 0 && plan.userFiles.count(family) && name == FamilyName(family);
            if (userFile && bytes == plan.UserFile(family))
                continue;
            if (named.count(name)) {
                if (userFile) {
                    // Continued under policy 0 only where it holds the
                    // first bytes of the file (a download begun earlier).
                    const SessionItem& last = *oks[name].back().first;
                    const int policy = plan.PolicyOf(last);
                    if (policy != 2 && !(policy == 0 && bytes.starts_with(plan.UserFile(family))))
                        fail("the user's file " + name + " was changed by " + who(last) +
                             " under policy " + std::to_string(policy));
                }
                // The contents of a file with an "OK" line were already compared with the item's
                // body in checkOKFiles.
                continue;
            }
            if (userFile) {
                // The resuming policy goes on with the user's file as a
                // download begun earlier: an item that did not complete
                // leaves it longer, the first bytes of its own whole file,
                // as its part to go on with.
                std::vector<const SessionItem*> resumers = partOwners(name, bytes, false);
                // If the user's file had 100 bytes, 150 bytes that begin with those 100 can be a
                // resumed download. A file cut to 60 bytes, or one with different first bytes,
                // leaves no resumer and is reported. The untouched 100 bytes were accepted further
                // up.
                std::erase_if(resumers, [&](const SessionItem* i) {
                    return plan.PolicyOf(*i) != 0 || bytes.size() <= plan.UserFile(family).size() ||
                           !bytes.starts_with(plan.UserFile(family));
                });
                if (resumers.empty()) {
                    fail("the user's file " + name + " was changed: it holds " +
                         DescribeBytes(plan, bytes));
                } else if (resumers.size() == 1) {
                    ++parts[resumers.front()->id];
                    partNames[resumers.front()->id].push_back(name);
                }
                continue;
            }
            // Has to come before the search for owners: empty contents are the beginning of every
            // body, so any unfinished item of the family would seem to explain the file.
            if (bytes.empty()) {
                fail("an empty file " + name + " is left behind");
                continue;
            }
            const std::vector<const SessionItem*> owners = partOwners(name, bytes, false);
            if (owners.empty()) {
                fail(name + " is left behind: it holds " + DescribeBytes(plan, bytes));
                continue;
            }
            // Contents alone would pass here, but a part carrying this note may stay only while
            // some possible owner could still go on with it. One candidate that has not failed for
            // good is enough to accept the file.
            if (!rt::FolderItem(e.path().string()).Attribute(kReplacesNote).empty() &&
                std::all_of(owners.begin(), owners.end(),
                            [&](const SessionItem* i) { return failedForGood(*i); }))
                fail(name + ", written aside to replace a file, is left behind by " +
                     who(*owners.front()) + ", which failed");
            // Counted only when the owner is certain, so the total below never blames an item for
            // a file that another may have left.
            if (owners.size() == 1) {
                ++parts[owners.front()->id];
                partNames[owners.front()->id].push_back(name);
            }
        }
        // An unfinished item may leave one part to resume from. Two, such as a plain file and a
        // segment folder that both fit it alone, mean that a later try did not go on with the
        // first.
        for (const auto& [id, count] : parts)
            if (count > 1) {
                std::string names;
                for (const std::string& n : partNames[id])
                    names += " " + n;
                fail(who(item(id)) + " left " + std::to_string(count) + " parts:" + names);
            }
    }
};

} // namespace

// An empty result means the session passed. The three empty braces start the failures and both
// maps empty; only readHistory fills `oks`, so without it every file with an "OK" line would be
// judged as a leftover.
std::vector<std::string> CheckSession(const SessionPlan& plan, const SessionOutcome& outcome) {
    Checker c{plan, outcome, {}, {}, {}};
    c.readHistory();
    c.checkLines();
    c.checkOKFiles();
    c.checkFolder();
    return c.failures;
}

// Explains contents for a failure message by trying the most exact account first: nothing, the
// user's file, an item's whole file, the beginning of one, a join of two, and last a count of the
// matching bytes.
std::string DescribeBytes(const SessionPlan& plan, const std::string& bytes) {
    if (bytes.empty())
        return "nothing";
    for (const auto& [family, length] : plan.userFiles)
        if (bytes == plan.UserFile(family))
            return "the user's file " + FamilyName(family);
    // The item and version whose bytes it begins with, for the longest way.
    const SessionItem* best = nullptr;
    int bestVersion = 1;
    std::size_t common = 0;
    for (const SessionItem& i : plan.items)
        for (int v = 1; v <= i.Versions(); ++v) {
            const std::string body = plan.Body(i, v);
            // A whole match returns at once, even when an earlier item shares a long beginning
            // with these bytes.
            if (bytes == body)
                return "item " + std::to_string(i.id) + "'s whole file" +
                       (i.Versions() > 1 ? " (version " + std::to_string(v) + ")" : "");
            const std::size_t n = CommonPrefix(bytes, body);
            // Strictly greater, so on a tie the earlier item and the lower version are named.
            if (n > common) {
                common = n;
                best = &i;
                bestVersion = v;
            }
        }
    const std::string size = std::to_string(bytes.size()) + " bytes";
    // Not even the first byte agrees with any body, so there is no item to name.
    if (!best)
        return size + " of no item's";
    const std::string first =
        "item " + std::to_string(best->id) + "'s" +
        (best->Versions() > 1 ? " version " + std::to_string(bestVersion) : "");
    // All the bytes match, but they stop before the body ends. Up to kFamilyHead bytes the match
    // is marked as common to the name, since so short a beginning does not single out one item.
    if (common == bytes.size())
        return size + ", the first bytes of " + first +
               (common <= kFamilyHead ? " (common to its name)" : "");
    // Joined from two: whose bytes go on from where the first's end.
    for (const SessionItem& i : plan.items)
        for (int v = 1; v <= i.Versions(); ++v) {
            const std::string body = plan.Body(i, v);
            if (&i == best && v == bestVersion)
                continue;
            // Compares the rest at the same offset, not from the other body's start. With 500
            // bytes of which 300 match the best item, another body must hold the same bytes from
            // 300 to 499. The size test also keeps the offset within that body.
            if (body.size() >= bytes.size() &&
                body.compare(common, bytes.size() - common, bytes, common, std::string::npos) == 0)
                return size + ": " + first + " first " + std::to_string(common) +
                       " bytes, then item " + std::to_string(i.id) + "'s" +
                       (i.Versions() > 1 ? " version " + std::to_string(v) : "") + " from there";
        }
    // Neither one body nor a join of two explains the contents, so only the length of the best
    // match is given.
    return size + ", " + first + " for the first " + std::to_string(common) + " bytes, then others";
}

} // namespace bm::test
