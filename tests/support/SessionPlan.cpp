/*
 * Draws a whole test session from one seed and answers questions about it. MakeSessionPlan takes
 * every choice from a single SessionRandom stream in a fixed order, so a seed always gives the
 * same plan, and a draw added, removed or moved changes everything drawn after it. File bytes come
 * from Mix instead, keyed by seed, family, item and version, so asking for them takes no draw from
 * the stream. The name, path and URL functions let a request or a file name be traced back to its
 * item or family, and Describe prints the plan for whoever reads a run.
 */
#include "support/SessionPlan.h"

#include "support/TestFiles.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace bm::test {

SessionRandom::SessionRandom(std::uint64_t seed) : state_(seed) {}

// splitmix64: every seed, 0 included, gives a full-quality stream.
std::uint64_t SessionRandom::Next() {
    // The increment is odd, so the state passes through all 2^64 values before it repeats. The
    // unsigned overflow here and in the products is intended and well defined.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Both ends are included: Between(0, 99) takes the next value modulo 100. The width hi - lo + 1
// must fit an int.
int SessionRandom::Between(int lo, int hi) {
    // An empty or one-value range takes no draw, so the number of draws a plan uses depends on the
    // ranges it asks for.
    if (hi <= lo)
        return lo;
    return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
}

bool SessionRandom::Chance(int percent) {
    // Between yields 0 to 99, so 0 percent never holds and 100 always does. One draw is used
    // either way.
    return Between(0, 99) < percent;
}

// Besides the description, these words form the first part of an item's path, so changing one
// changes the URLs of the session.
const char* AnswerName(Answer a) {
    switch (a) {
    case Answer::Ok:
        return "ok";
    case Answer::NoValidators:
        return "plain";
    case Answer::Changed:
        return "changed";
    case Answer::Cut:
        return "cut";
    case Answer::NotFound:
        return "missing";
    case Answer::Redirect:
        return "redirect";
    case Answer::Slow:
        return "slow";
    }
    return "?";
}

const char* SlowEndName(SlowEnd e) {
    switch (e) {
    case SlowEnd::Release:
        return "release";
    case SlowEnd::StopItem:
        return "stop its slot";
    case SlowEnd::StopAll:
        return "stop the window";
    case SlowEnd::TimeOut:
        return "time-out";
    case SlowEnd::Restart:
        return "restart the window";
    }
    return "?";
}

const char* RangeAnswerName(RangeAnswer a) {
    switch (a) {
    case RangeAnswer::Honoured:
        return "honoured";
    case RangeAnswer::Whole:
        return "answered whole";
    case RangeAnswer::WholeByClose:
        return "answered whole until the close";
    case RangeAnswer::RefusedInside:
        return "refused inside the file (416)";
    case RangeAnswer::Short:
        return "answered with a short part";
    }
    return "?";
}

const char* ChangeDuringCheckName(ChangeDuringCheck c) {
    switch (c) {
    case ChangeDuringCheck::None:
        return "none";
    case ChangeDuringCheck::Grow:
        return "grows";
    case ChangeDuringCheck::Cut:
        return "is cut to half";
    case ChangeDuringCheck::Edit:
        return "is written within the bytes compared";
    }
    return "?";
}

const char* AfterRunName(AfterRun a) {
    switch (a) {
    case AfterRun::Nothing:
        return "nothing";
    case AfterRun::StartAgain:
        return "start again";
    case AfterRun::Restart:
        return "restart the window";
    }
    return "?";
}

const char* SessionFolderName(SessionFolder f) {
    switch (f) {
    case SessionFolder::Local:
        return "the test's own";
    case SessionFolder::NoAttributes:
        return "a FUSE share without attributes";
    case SessionFolder::LostOnRename:
        return "a FUSE folder that loses attributes on a rename";
    case SessionFolder::SecondView:
        return "two views of a share without attributes, the second with whole seconds";
    }
    return "?";
}

// Family 0 is "a.bin", 1 is "b.bin". The result is a letter only for 0 to 25; plans use 12
// families at most, up to "l.bin".
std::string FamilyName(int family) {
    return std::string(1, static_cast<char>('a' + family)) + ".bin";
}

// The inverse of FamilyName, widened to accept one leading "~" and digits after the letter:
// "~b12.bin" gives 1, as "b.bin" does, while "bc.bin" gives -1.
int FamilyOfName(const std::string& name) {
    std::string stem = name;
    if (stem.starts_with("~"))
        stem.erase(0, 1);
    if (!stem.ends_with(".bin"))
        return -1;
    stem.resize(stem.size() - 4);
    // The name ".bin" leaves an empty stem here, which must be turned away before its first
    // character is read.
    if (stem.size() < 1 || stem[0] < 'a' || stem[0] > 'z')
        return -1;
    for (std::size_t i = 1; i < stem.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(stem[i])))
            return -1;
    return stem[0] - 'a';
}

std::string SessionItem::Name() const {
    return FamilyName(family);
}

// The name the download is saved under, which for a redirect is that of the address it leads to.
std::string SessionItem::TargetName() const {
    return answer == Answer::Redirect ? FamilyName(redirectFamily) : Name();
}

// Item 7 of family 2, answered Cut, has the path "/cut7/c.bin". Many items share a file name, so
// it is the id that keeps their paths apart.
std::string SessionItem::Path() const {
    return "/" + std::string(AnswerName(answer)) + std::to_string(id) + "/" + Name();
}

// Empty for an item that is not redirected. No answer is named "store", so a target's path cannot
// equal any item's own path.
std::string SessionItem::TargetPath() const {
    if (answer != Answer::Redirect)
        return {};
    return "/store" + std::to_string(id) + "/" + TargetName();
}

namespace {

// Makes one seed from two numbers and runs it through the generator once, so that neighbouring
// keys, such as two versions of an item, give unrelated bytes. The order of the arguments matters.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
    SessionRandom r(a * 0x100000001B3ull ^ (b + 0x632BE59BD9B4E019ull));
    return r.Next();
}

// Every family's files begin with these bytes, and no file type's signature.
const std::string kHeadMark = "BM-SESSION-HEAD\n";

} // namespace

// All bodies of a family share their first kFamilyHead bytes and differ after them by item and
// version, so files of one name can be told apart only past the head. The item's size must be at
// least kFamilyHead, or the unsigned subtraction below wraps.
std::string SessionPlan::Body(const SessionItem& item, int version) const {
    // The head of the name its file is saved under: a redirect's target's.
    const int family = item.answer == Answer::Redirect ? item.redirectFamily : item.family;
    const std::string head =
        kHeadMark + testBytes(kFamilyHead - kHeadMark.size(),
                              Mix(seed, 1000 + static_cast<std::uint64_t>(family)));
    // The key is id * 16 + version, so versions must stay below 16: item 3 at version 16 would get
    // 64, the key of item 4 at version 0. With ids up to 60 these keys stay under 1000, where the
    // keys of the heads begin.
    const std::uint64_t own =
        Mix(seed, static_cast<std::uint64_t>(item.id) * 16 + static_cast<std::uint64_t>(version));
    return head + testBytes(item.size - kFamilyHead, own, kFamilyHead);
}

// The bytes of the file the user already has under this name, a beginning of the family's shared
// head, or empty when the plan has no such file.
std::string SessionPlan::UserFile(int family) const {
    const auto it = userFiles.find(family);
    if (it == userFiles.end())
        return {};
    SessionItem any;
    any.family = family;
    any.size = kFamilyHead;
    // With a size of just the head, no bytes of an item's own are asked for, so the version passed
    // does not matter. Lengths are drawn from 1 up, so there is a last byte to change for a noted
    // file, and the exclusive or with a non-zero value is certain to change it.
    std::string bytes = Body(any, 1).substr(0, it->second);
    // An older release's file: not the first bytes of the family's files.
    if (userFileNoted.count(family))
        bytes.back() = static_cast<char>(bytes.back() ^ 0x5A);
    return bytes;
}

// Finds an item by its own path or its redirect's target. The test for an empty target keeps an
// empty path from matching every item without a redirect. The pointer is into `items` and lasts
// only while that vector is left unchanged.
const SessionItem* SessionPlan::ItemOfPath(const std::string& path) const {
    for (const SessionItem& item : items)
        if (item.Path() == path || (!item.TargetPath().empty() && item.TargetPath() == path))
            return &item;
    return nullptr;
}

const SessionItem* SessionPlan::ItemOfURL(const std::string& url) const {
    const std::size_t scheme = url.find("://");
    // The search starts past "://", as its own slashes would otherwise be taken for the start of
    // the path. A URL without a scheme or without a path gives null.
    const std::size_t slash = scheme == std::string::npos ? scheme : url.find('/', scheme + 3);
    return slash == std::string::npos ? nullptr : ItemOfPath(url.substr(slash));
}

// Policy 0 is a real choice, so only a negative value falls back to the window's policy.
int SessionPlan::PolicyOf(const SessionItem& item) const {
    return item.policy >= 0 ? item.policy : windows[static_cast<std::size_t>(item.window)].policy;
}

// Prints an item's settings only where they take effect: cut counts, change counts and slow ends
// are drawn for every item, whatever its answer.
std::string SessionPlan::Describe() const {
    std::ostringstream out;
    out << "session " << seed << "\n";
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const SessionWindowPlan& p = windows[w];
        out << "  window " << w << ": " << (p.single ? "single" : "multi") << ", "
            << (p.curl ? "curl" : "socket") << ", slots " << p.slotCount << ", retries "
            << p.retries << ", policy " << p.policy;
        if (p.single)
            out << (p.split ? ", split" : ", one connection");
        out << ", restart " << (p.savedQueue ? "from the saved queue" : "by queuing anew") << "\n";
    }
    for (const auto& [family, length] : userFiles)
        out << "  user's file " << FamilyName(family) << ": " << length << " bytes"
            << (userFileNoted.count(family) ? ", noted with a version and no item" : "") << "\n";
    for (const SessionItem& item : items) {
        out << "  item " << item.id << " " << item.Path() << " (window " << item.window << ", "
            << item.size << " bytes";
        if (item.policy >= 0)
            out << ", own policy " << item.policy;
        // The validators are two bits: 1 for ETag, 2 for Last-Modified, 3 for both.
        if (item.validators & 1)
            out << ", ETag";
        if (item.validators & 2)
            out << ", Last-Modified";
        if (item.answer == Answer::Cut)
            out << ", cut " << item.cutTries << " times";
        if (item.answer == Answer::Changed)
            out << ", changes after " << item.changeAfter;
        if (item.answer == Answer::Redirect)
            out << ", to " << item.TargetPath();
        if (item.answer == Answer::Slow)
            out << ", then " << SlowEndName(item.slowEnd) << " after " << item.slowDelay;
        if (item.ranges != RangeAnswer::Honoured)
            out << ", ranges " << RangeAnswerName(item.ranges);
        out << ", priority " << item.priority << ")\n";
    }
    out << "  stop all after " << stopAllAfter << " (0: never), then " << AfterRunName(afterStop)
        << "; at the end " << AfterRunName(atEnd);
    if (windows.size() > 1)
        out << "; second window after " << secondWindowAfter;
    out << "\n";
    out << "  folder (where drawn): " << SessionFolderName(folder)
        << (renameStoppedPart ? "; a stopped part renamed" : "")
        << (deleteStore ? "; the notes store deleted at the first slow item" : "") << "\n";
    if (changeDuringCheck != ChangeDuringCheck::None)
        out << "  the first user's file checked " << ChangeDuringCheckName(changeDuringCheck)
            << " during the check\n";
    return out.str();
}

SessionPlan MakeSessionPlan(std::uint64_t seed, SessionKind kind) {
    SessionRandom r(seed);
    SessionPlan plan;
    plan.seed = seed;
    // Captures the generator by reference, so each window continues the one stream. A copy would
    // give every window the same draws.
    const auto window = [&r](bool single) {
        SessionWindowPlan p;
        p.single = single;
        p.curl = r.Chance(30);
        static const int kSlots[] = {1, 1, 2, 3, 4, 4, 5, 6, 8, 10};
        // One slot and four slots stand twice in the table, so each comes up in 20 percent of
        // multi windows, the other counts in 10. A single window takes no draw here.
        p.slotCount = single ? 1 : kSlots[r.Between(0, 9)];
        p.retries = r.Between(0, 2);
        p.policy = r.Between(0, 3);
        p.split = single && r.Chance(70);
        p.savedQueue = r.Chance(60);
        return p;
    };
    const bool twoSingle = kind == SessionKind::TwoSingle;
    plan.windows.push_back(window(kind == SessionKind::Single || twoSingle));
    if (kind == SessionKind::Both) {
        plan.windows.push_back(window(true));
    } else if (twoSingle) {
        // The single windows share the program's settings: one set for both.
        plan.windows.front().split = true;
        // Copied rather than drawn, so the second window matches the first in every setting, the
        // forced split included.
        plan.windows.push_back(plan.windows.front());
    } else if (kind == SessionKind::Multi && r.Chance(20)) {
        plan.windows.push_back(window(false));
    }
    const int n = kind == SessionKind::Multi                 ? r.Between(10, 60)
                  : kind == SessionKind::Single || twoSingle ? r.Between(10, 30)
                                                             : r.Between(12, 40);
    // Few names for many items make same-name clashes common: 60 items share 2 to 12 names, 10
    // items exactly 2.
    int families = std::clamp(r.Between(2, n / 5), 2, 12);
    // The two single windows split files of one name at once.
    if (twoSingle)
        families = 2;
    for (int i = 1; i <= n; ++i) {
        SessionItem item;
        item.id = i;
        // The limits below are cumulative: 35 percent Ok, 15 NoValidators, 8 Changed, 12 Cut, 8
        // NotFound, 10 Redirect and 12 Slow. A roll of 60 is past 58 and under 70, so it means
        // Cut.
        const int roll = r.Between(0, 99);
        item.answer = roll < 35   ? Answer::Ok
                      : roll < 50 ? Answer::NoValidators
                      : roll < 58 ? Answer::Changed
                      : roll < 70 ? Answer::Cut
                      : roll < 78 ? Answer::NotFound
                      : roll < 88 ? Answer::Redirect
                                  : Answer::Slow;
        item.family = r.Between(0, families - 1);
        item.policy = r.Chance(25) ? r.Between(0, 3) : -1;
        item.window = plan.windows.size() > 1 && r.Chance(35) ? 1 : 0;
        const SessionWindowPlan& w = plan.windows[static_cast<std::size_t>(item.window)];
        // Only items of a split single window can be big. For other windows the condition ends
        // early and takes no draw.
        const bool big = w.single && w.split && r.Chance(twoSingle ? 45 : 20);
        // A slow item is long enough to be held part way.
        item.size = static_cast<std::size_t>(
            big ? r.Between(520000, 700000)
                : r.Between(item.answer == Answer::Slow ? 12000 : 3000, 60000));
        // A Changed item gets at least one validator, so that its change shows in the response
        // headers. NoValidators takes no draw.
        item.validators = item.answer == Answer::NoValidators ? 0
                          : item.answer == Answer::Changed    ? r.Between(1, 3)
                                                              : r.Between(0, 3);
        // A quarter of the items get 99 cuts, far beyond the two retries a window has at most; the
        // others get 1 to 3.
        item.cutTries = r.Chance(25) ? 99 : r.Between(1, 3);
        item.changeAfter = r.Between(1, 2);
        // The second draw may land on the item's own family again, so with two families three
        // redirects in four keep the name.
        item.redirectFamily = r.Chance(50) ? item.family : r.Between(0, families - 1);
        const int end = r.Between(0, 99);
        // Shares before the two replacements below: 25 percent Release, 20 StopItem, 15 StopAll,
        // 25 TimeOut, 15 Restart. In a single window StopItem's share moves to StopAll, making 35.
        item.slowEnd = end < 25   ? SlowEnd::Release
                       : end < 45 ? SlowEnd::StopItem
                       : end < 60 ? SlowEnd::StopAll
                       : end < 85 ? SlowEnd::TimeOut
                                  : SlowEnd::Restart;
        // The single-download window has no slot of its own to stop, and
        // curl's time-out runs on the real clock.
        if (item.slowEnd == SlowEnd::StopItem && w.single)
            item.slowEnd = SlowEnd::StopAll;
        if (item.slowEnd == SlowEnd::TimeOut && w.curl)
            item.slowEnd = SlowEnd::Release;
        item.slowDelay = r.Between(0, 4);
        item.priority = r.Between(0, 1000000);
        plan.items.push_back(item);
    }
    // A length never exceeds the shared head, so the file is a true beginning of any body of its
    // family unless it is later noted.
    for (int f = 0; f < families; ++f)
        if (r.Chance(30))
            plan.userFiles[f] =
                static_cast<std::size_t>(r.Between(1, static_cast<int>(kFamilyHead)));
    plan.stopAllAfter = r.Chance(25) ? r.Between(1, std::max(1, n / 2)) : 0;
    // Drawn even when the session never stops all, so later draws do not depend on that choice.
    const int afterStop = r.Between(0, 9);
    plan.afterStop = afterStop < 6   ? AfterRun::StartAgain
                     : afterStop < 8 ? AfterRun::Restart
                                     : AfterRun::Nothing;
    const int atEnd = r.Between(0, 3);
    plan.atEnd = atEnd < 2   ? AfterRun::Nothing
                 : atEnd < 3 ? AfterRun::StartAgain
                             : AfterRun::Restart;
    plan.secondWindowAfter = r.Between(0, std::max(0, n / 3));
    if (twoSingle)
        plan.secondWindowAfter = 0;
    // Drawn last, so that every earlier draw of a seed stays as it was.
    plan.folder = static_cast<SessionFolder>(r.Between(0, 3));
    plan.renameStoppedPart = r.Chance(50);
    plan.deleteStore = r.Chance(40);
    // What the server and the user's files do to a check of a file's last
    // bytes, drawn after all the above: ranges answered otherwise than
    // asked, a user's file noted with a version and no item, a user's file
    // changed during the check.
    for (SessionItem& item : plan.items) {
        // Drawn before the answer is looked at, so slow items use up a draw too. Of the others, 8
        // percent get Whole, 4 WholeByClose, 6 RefusedInside and 6 Short; a value of 13 means
        // RefusedInside.
        const int ranges = r.Between(0, 99);
        if (item.answer != Answer::Slow && ranges < 24)
            item.ranges = ranges < 8    ? RangeAnswer::Whole
                          : ranges < 12 ? RangeAnswer::WholeByClose
                          : ranges < 18 ? RangeAnswer::RefusedInside
                                        : RangeAnswer::Short;
        // A body ended by its close and cut half way is a whole body to any
        // client: no such item is cut.
        if (item.ranges == RangeAnswer::WholeByClose && item.answer == Answer::Cut)
            item.ranges = RangeAnswer::Whole;
    }
    for (const auto& [family, length] : plan.userFiles)
        if (r.Chance(35))
            plan.userFileNoted.insert(family);
    // Drawn whether or not the plan has a user's file. A new draw belongs after this one, where it
    // leaves the plans of existing seeds otherwise as they are.
    const int change = r.Between(0, 99);
    plan.changeDuringCheck = change < 60   ? ChangeDuringCheck::None
                             : change < 75 ? ChangeDuringCheck::Grow
                             : change < 88 ? ChangeDuringCheck::Cut
                                           : ChangeDuringCheck::Edit;
    return plan;
}

} // namespace bm::test
