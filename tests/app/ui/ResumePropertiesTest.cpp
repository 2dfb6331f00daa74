#include "app/IsolatedHome.h"
#include "common/LogModule.h"
#include "net/BegunVersion.h"
#include "net/FileNotes.h"
#include "net/NotesStoreName.h"
#include "net/OverlapProof.h"
#include "runtime/FolderItem.h"
#include "runtime/TimerTestClock.h"
#include "settings/prefa.h"
#include "single/SegmentPlan.h"
#include "support/FatImage.h"
#include "support/FuseFolder.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/SessionDriver.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "support/VersionedFile.h"
#include "support/ui/SessionWindows.h"
#include "transfer/FileCheckHooks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <vector>

// What must hold whenever a download goes on with bytes already on disk, on
// every kind of folder people save to, through both engines and both
// windows, whatever happened to the part in between and whatever the
// same-name policy: no file ever holds bytes of two versions of the
// server's file; "OK" is logged only for a file byte-equal to the server's
// file; a file that is not the program's own (the user's, or a part the
// user renamed) is never written over but under the replacing policy. A row
// begins a download, holds the server half way through its body, does what
// its event says, and runs the download (and any other its event queues)
// to the end; then the bytes of the folder are read against every version
// the server ever sent. (A namespace of its own: the window tests are
// compiled together.)
namespace resume_props {

namespace fs = std::filesystem;
using bm::test::SessionWindow;
using bm::test::SessionWindowPlan;

// The folders people save to.
enum class Folder {
    Ext4,
    Tmpfs,
    ExFat,
    // A share that refuses extended attributes.
    NoAttributes,
    // A FUSE file system that drops user.* attributes on a rename.
    LostOnRename,
    // Two views of one share without attributes, the second with times of
    // one or two whole seconds (sshfs, FAT): written through the first,
    // continued through the second.
    SecondView1s,
    SecondView2s,
};

bool NotesInTheStore(Folder f) {
    return f == Folder::ExFat || f == Folder::NoAttributes || f == Folder::SecondView1s ||
           f == Folder::SecondView2s;
}

enum class Layout { Multi, Single, SingleSplit };

// What happens between the first run and the one that goes on.
enum class Event {
    // The user stops the window and starts it again.
    Stop,
    // The same, and the server's file has changed meanwhile: another
    // version of the same size, or of another size.
    ChangedSameSize,
    ChangedOtherSize,
    // The program is killed; the server's file changes before the next run.
    Kill,
    // The user renames the stopped part to another item's name and queues
    // that item.
    Rename,
    // The folder's notes store is deleted while the part is written; the
    // server's file changes before the window starts again.
    StoreDeleted,
    // A file of the user's, of other bytes, holds the name before the
    // download begins.
    UserFile,
    // The same, before a server that answers every range request with its
    // whole file (200), with a length or ended by its close; and a user's
    // file longer than the server's before such a server.
    UserFileAnswered200,
    UserFileAnswered200ByClose,
    LongerUserFileAnswered200,
    // A user's file longer than the server's before a server that honours
    // ranges, which the split download's first look finds so.
    LongerUserFile,
    // A user's copy of other bytes as long as the server's file, before a
    // server that refuses a range inside its file (416 naming its length).
    UserCopyAnswered416,
    // The server's first bytes, as a download begun by hand left them,
    // before a server that answers a range with a part shorter than asked.
    UserPartAnsweredShort,
    // A user's file whose notes name a version and no item (an older
    // release's file, a copy that took its notes along): the first bytes of
    // an older version of the server's file, noted as begun for it.
    VersionNoteWithoutItem,
    // The server's first bytes, as a download begun by hand left them, and
    // the user's editor or another program grows, cuts or writes into the
    // file while its bytes are checked (held at the point between the check
    // and the first byte appended).
    GrownDuringTheCheck,
    CutDuringTheCheck,
    EditedDuringTheCheck,
};

const char* FolderName(Folder f) {
    switch (f) {
    case Folder::Ext4:
        return "Ext4";
    case Folder::Tmpfs:
        return "Tmpfs";
    case Folder::ExFat:
        return "ExFat";
    case Folder::NoAttributes:
        return "NoAttributes";
    case Folder::LostOnRename:
        return "LostOnRename";
    case Folder::SecondView1s:
        return "SecondView1s";
    case Folder::SecondView2s:
        return "SecondView2s";
    }
    return "?";
}

const char* LayoutName(Layout l) {
    switch (l) {
    case Layout::Multi:
        return "Multi";
    case Layout::Single:
        return "Single";
    case Layout::SingleSplit:
        return "SingleSplit";
    }
    return "?";
}

const char* EventName(Event e) {
    switch (e) {
    case Event::Stop:
        return "Stop";
    case Event::ChangedSameSize:
        return "ChangedSameSize";
    case Event::ChangedOtherSize:
        return "ChangedOtherSize";
    case Event::Kill:
        return "Kill";
    case Event::Rename:
        return "Rename";
    case Event::StoreDeleted:
        return "StoreDeleted";
    case Event::UserFile:
        return "UserFile";
    case Event::UserFileAnswered200:
        return "UserFileAnswered200";
    case Event::UserFileAnswered200ByClose:
        return "UserFileAnswered200ByClose";
    case Event::LongerUserFileAnswered200:
        return "LongerUserFileAnswered200";
    case Event::LongerUserFile:
        return "LongerUserFile";
    case Event::UserCopyAnswered416:
        return "UserCopyAnswered416";
    case Event::UserPartAnsweredShort:
        return "UserPartAnsweredShort";
    case Event::VersionNoteWithoutItem:
        return "VersionNoteWithoutItem";
    case Event::GrownDuringTheCheck:
        return "GrownDuringTheCheck";
    case Event::CutDuringTheCheck:
        return "CutDuringTheCheck";
    case Event::EditedDuringTheCheck:
        return "EditedDuringTheCheck";
    }
    return "?";
}

// The events of a file the user has before the download begins, which only
// the resuming policy may go on with: they run under it alone.
bool UsersFileBefore(Event e) {
    switch (e) {
    case Event::UserFileAnswered200:
    case Event::UserFileAnswered200ByClose:
    case Event::LongerUserFileAnswered200:
    case Event::LongerUserFile:
    case Event::UserCopyAnswered416:
    case Event::UserPartAnsweredShort:
    case Event::VersionNoteWithoutItem:
    case Event::GrownDuringTheCheck:
    case Event::CutDuringTheCheck:
    case Event::EditedDuringTheCheck:
        return true;
    default:
        return false;
    }
}

// The events whose check of the user's file can prove nothing: the item
// ends in an error, and writes no file at all.
bool EndsInError(Event e) {
    return e == Event::UserCopyAnswered416 || e == Event::UserPartAnsweredShort ||
           e == Event::GrownDuringTheCheck || e == Event::CutDuringTheCheck ||
           e == Event::EditedDuringTheCheck;
}

bool ChangesDuringTheCheck(Event e) {
    return e == Event::GrownDuringTheCheck || e == Event::CutDuringTheCheck ||
           e == Event::EditedDuringTheCheck;
}

// How the server answers a range request.
enum class Ranges { Honoured, Whole, WholeByClose, RefusedInside, Short };

Ranges RangesOf(Event e) {
    switch (e) {
    case Event::UserFileAnswered200:
    case Event::LongerUserFileAnswered200:
        return Ranges::Whole;
    case Event::UserFileAnswered200ByClose:
        return Ranges::WholeByClose;
    case Event::UserCopyAnswered416:
        return Ranges::RefusedInside;
    case Event::UserPartAnsweredShort:
        return Ranges::Short;
    default:
        return Ranges::Honoured;
    }
}

struct Row {
    Folder folder;
    bool curl;
    Layout layout;
    Event event;
    // The server names its versions (ETag, Last-Modified, If-Range obeyed),
    // or names none.
    bool validators;
    int policy;
};

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    const Row& r = info.param;
    return std::string(r.curl ? "Curl" : "Socket") + LayoutName(r.layout) + EventName(r.event) +
           (r.validators ? "Versions" : "NoVersions") + "Policy" + std::to_string(r.policy);
}

bool Changes(Event e) {
    return e == Event::ChangedSameSize || e == Event::ChangedOtherSize || e == Event::Kill ||
           e == Event::StoreDeleted;
}

// The rows of one kind of folder. Pruned where rows cannot differ:
// - split only in the single-download window (the multi-download window has
//   no split downloads);
// - a deleted store only where the notes live in one;
// - after a stop with the part's notes intact, policies 1 and 3 take the
//   item's own part as 0 does (a policy decides only over a file that is
//   not the item's), so those events run under 0 and 2 (2 writes the new
//   file aside);
// - a user's file has no version: the server's validators do not matter.
std::vector<Row> RowsOf(Folder folder) {
    std::vector<Row> rows;
    for (const bool curl : {false, true})
        for (const Layout layout : {Layout::Multi, Layout::Single, Layout::SingleSplit})
            for (const Event event :
                 {Event::Stop, Event::ChangedSameSize, Event::ChangedOtherSize, Event::Kill,
                  Event::Rename, Event::StoreDeleted, Event::UserFile})
                for (const bool validators : {true, false})
                    for (int policy = 0; policy <= 3; ++policy) {
                        if (event == Event::StoreDeleted && !NotesInTheStore(folder))
                            continue;
                        const bool ownPart = event == Event::Stop ||
                                             event == Event::ChangedSameSize ||
                                             event == Event::ChangedOtherSize;
                        if (ownPart && (policy == 1 || policy == 3))
                            continue;
                        if (event == Event::UserFile && !validators)
                            continue;
                        rows.push_back({folder, curl, layout, event, validators, policy});
                    }
    // The user's files before the download, under the resuming policy, with
    // and without the server's validators (a 416 with and without an ETag).
    for (const bool curl : {false, true})
        for (const Layout layout : {Layout::Multi, Layout::Single, Layout::SingleSplit})
            for (const Event event : {Event::UserFileAnswered200, Event::UserFileAnswered200ByClose,
                                      Event::LongerUserFileAnswered200, Event::UserCopyAnswered416,
                                      Event::UserPartAnsweredShort, Event::VersionNoteWithoutItem,
                                      Event::GrownDuringTheCheck, Event::CutDuringTheCheck,
                                      Event::EditedDuringTheCheck})
                for (const bool validators : {true, false})
                    rows.push_back({folder, curl, layout, event, validators, 0});
    // Over one connection a continue from past the end of the server's
    // file is refused (the engines' own rows): the split alone knows the
    // server's length before it asks.
    for (const bool curl : {false, true})
        for (const bool validators : {true, false})
            rows.push_back(
                {folder, curl, Layout::SingleSplit, Event::LongerUserFile, validators, 0});
    return rows;
}

// The file systems of one kind of folder, mounted once for its rows: where
// the first run writes (`first`) and where the next goes on (`then`, the
// same folder, or its second view).
class Mounts {
public:
    explicit Mounts(Folder kind) : kind_(kind) {
        const std::string root = dir_.path().toStdString();
        // The FUSE views show a folder in memory: what they differ in is
        // theirs, not a disk's flushes.
        const std::string beneath = shm_->path().toStdString() + "/beneath";
        switch (kind) {
        case Folder::Ext4: {
            // The build folder's file system, where the tests' homes are.
            struct statfs st {};
            if (::statfs(root.c_str(), &st) != 0 || st.f_type != 0xEF53) {
                why_ = "the temporary folder is not on ext4";
                return;
            }
            first_ = then_ = root + "/ext4";
            break;
        }
        case Folder::Tmpfs:
            if (!shm_->isValid()) {
                why_ = "no tmpfs at /dev/shm";
                return;
            }
            first_ = then_ = shm_->path().toStdString() + "/tmpfs";
            break;
        case Folder::ExFat:
            fat_ = std::make_unique<bm::test::FatImage>(root, 64);
            if (!fat_->ok()) {
                why_ = fat_->why();
                return;
            }
            first_ = then_ = fat_->mountPoint();
            break;
        case Folder::NoAttributes:
        case Folder::LostOnRename: {
            bm::test::FuseOptions o;
            o.noAttributes = kind == Folder::NoAttributes;
            o.attributesLostOnRename = kind == Folder::LostOnRename;
            views_.push_back(std::make_unique<bm::test::FuseFolder>(beneath, root + "/view", o));
            break;
        }
        case Folder::SecondView1s:
        case Folder::SecondView2s:
            views_.push_back(std::make_unique<bm::test::FuseFolder>(
                beneath, root + "/view", bm::test::FuseOptions{.noAttributes = true}));
            views_.push_back(std::make_unique<bm::test::FuseFolder>(
                beneath, root + "/coarse",
                bm::test::FuseOptions{.noAttributes = true,
                                      .timeGrain = kind == Folder::SecondView1s ? 1 : 2}));
            break;
        }
        for (const auto& v : views_)
            if (!v->ok()) {
                why_ = v->why();
                return;
            }
        if (!views_.empty()) {
            first_ = views_.front()->mountPoint();
            then_ = views_.back()->mountPoint();
        }
        ok_ = true;
    }

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    // The row's folder as the first run and the next one see it.
    std::string First(const std::string& row) const { return first_ + "/" + row; }
    std::string Then(const std::string& row) const { return then_ + "/" + row; }
    Folder kind() const { return kind_; }

private:
    Folder kind_;
    QTemporaryDir dir_;
    std::unique_ptr<QTemporaryDir> shm_ =
        std::make_unique<QTemporaryDir>("/dev/shm/bm-props-XXXXXX");
    std::unique_ptr<bm::test::FatImage> fat_;
    std::vector<std::unique_ptr<bm::test::FuseFolder>> views_;
    std::string first_;
    std::string then_;
    std::string why_;
    bool ok_ = false;
};

constexpr std::size_t kSize = 200000;
constexpr std::size_t kSplitSize = 600000;
// The other size a changed file has: a quarter more.
std::size_t OtherSize(std::size_t size) {
    return size + size / 4;
}

// The bytes of the row's items as the server sends them, by version.
struct Served {
    std::string f1;
    std::string f2;
    std::string g;
};

// The server of a row: "/f/f.bin" in version 1 and later 2, "/g/g.bin"
// (the item whose name the renamed part takes). While `held`, every answer
// sends the first third of its body and holds the rest.
class RowServer {
public:
    RowServer(const Row& row, const Served& served) : row_(row), served_(served) {
        for (const char item : {'f', 'g'}) {
            bm::test::ServerCase c;
            c.respond = [this, item](const std::string& request) -> std::vector<std::string> {
                const std::string& body =
                    item == 'g' ? served_.g : (version_->load() == 1 ? served_.f1 : served_.f2);
                const std::string headers =
                    row_.validators ? versionHeaders(item == 'g' ? 7 : version_->load()) : "";
                if (const std::optional<std::string> other = otherRanges(request, body, headers))
                    return {*other};
                const bm::test::VersionedAnswer a = answer(request, body, headers);
                if (held_->load() && !request.starts_with("HEAD ") && a.body.size() > 3) {
                    const std::size_t first = a.body.size() / 3;
                    return {a.head + a.body.substr(0, first), a.body.substr(first)};
                }
                return {a.head + a.body};
            };
            c.holdRestWhile = [held = held_] {
                return held->load();
            };
            server_.setRoute(std::string("/") + item + "/" + item + ".bin", c);
        }
    }

    std::string Url(char item) const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + "/" + item + "/" + item +
               ".bin";
    }
    void Hold(bool on) { held_->store(on); }
    void Change() { version_->store(2); }
    bool Changed() const { return version_->load() == 2; }
    // Downloads held part way, and connections open.
    int HeldPartWay() const {
        int n = 0;
        for (const auto& h : server_.connectionsNow().held)
            n += h.partWay;
        return n;
    }
    int Open() const { return server_.connectionsNow().open; }
    std::vector<std::string> Requests() const { return server_.requests(); }

private:
    // The answer to a range request of a server that does not honour
    // ranges as the row's event says; none where it honours them.
    std::optional<std::string> otherRanges(const std::string& request, const std::string& body,
                                           const std::string& headers) const {
        const std::size_t at = request.find("\r\nRange: bytes=");
        if (at == std::string::npos || request.starts_with("HEAD "))
            return std::nullopt;
        const std::size_t first = std::stoull(request.substr(at + 15));
        const std::string size = std::to_string(body.size());
        switch (RangesOf(row_.event)) {
        case Ranges::Honoured:
            return std::nullopt;
        case Ranges::Whole:
            return "HTTP/1.1 200 OK\r\nContent-Length: " + size + "\r\n" + headers + "\r\n" + body;
        case Ranges::WholeByClose:
            return "HTTP/1.1 200 OK\r\n" + headers + "Connection: close\r\n\r\n" + body;
        case Ranges::RefusedInside:
            // A range from the first byte is served (a look at the file).
            if (first == 0)
                return std::nullopt;
            return "HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Range: bytes */" +
                   size + "\r\nContent-Length: 0\r\n" + headers + "\r\n";
        case Ranges::Short: {
            const std::size_t last = std::min(body.size() - 1, first + 999);
            return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) +
                   "-" + std::to_string(last) + "/" + size +
                   "\r\nContent-Length: " + std::to_string(last - first + 1) + "\r\n" + headers +
                   "\r\n" + body.substr(first, last - first + 1);
        }
        }
        return std::nullopt;
    }

    static std::string versionHeaders(int version) {
        return "ETag: \"v" + std::to_string(version) + "\"\r\nLast-Modified: " +
               (version == 1 ? "Mon, 01 Jun 2026 10:00:00 GMT" : "Tue, 02 Jun 2026 10:00:00 GMT") +
               "\r\n";
    }
    // A server that obeys If-Range: a range whose If-Range names another
    // version is answered with the whole file.
    bm::test::VersionedAnswer answer(const std::string& request, const std::string& body,
                                     const std::string& headers) const {
        std::string asked = request;
        const std::size_t ifRange = asked.find("\r\nIf-Range: ");
        if (ifRange != std::string::npos) {
            const std::size_t end = asked.find("\r\n", ifRange + 2);
            const std::string named = asked.substr(ifRange + 12, end - ifRange - 12);
            if (headers.empty() || headers.find(named) == std::string::npos) {
                // Not this version: the range goes.
                const std::size_t range = asked.find("\r\nRange: ");
                if (range != std::string::npos)
                    asked.erase(range, asked.find("\r\n", range + 2) - range);
            }
        }
        return bm::test::rangedAnswer(asked, body, headers);
    }

    const Row& row_;
    const Served& served_;
    std::shared_ptr<std::atomic<bool>> held_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> version_ = std::make_shared<std::atomic<int>>(1);
    bm::test::ScriptedServer server_;
};

// The user.* attributes of every file and folder under `folder`, and the
// bytes of its notes store: what a kill leaves of the notes (a stop and a
// close note more).
class NotesOnDisk {
public:
    explicit NotesOnDisk(const std::string& folder) : folder_(folder) {
        store_ = bm::test::readFileBytes(storePath());
        storeThere_ = fs::exists(storePath());
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            attributes_[it->path().string()] = attributesOf(it->path().string());
    }
    // Puts them back as they were, on the files still there.
    void Restore() const {
        if (storeThere_)
            bm::test::writeFileBytes(storePath(), store_);
        else
            fs::remove(storePath());
        for (const auto& [path, notes] : attributes_) {
            if (!fs::exists(path))
                continue;
            for (const auto& [name, value] : attributesOf(path))
                if (!notes.count(name))
                    ::removexattr(path.c_str(), name.c_str());
            for (const auto& [name, value] : notes)
                ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0);
        }
    }

private:
    std::string storePath() const { return folder_ + "/" + FileNotes::kStoreFileName; }
    static std::map<std::string, std::string> attributesOf(const std::string& path) {
        return bm::test::attributesOf(path, "user.");
    }

    std::string folder_;
    std::string store_;
    bool storeThere_ = false;
    std::map<std::string, std::map<std::string, std::string>> attributes_;
};

std::uintmax_t BytesUnder(const std::string& folder) {
    std::uintmax_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() &&
            !it->path().filename().string().starts_with(FileNotes::kStoreFileName))
            total += it->file_size();
    return total;
}

struct HistoryLine {
    std::string result;
    std::string name;
    std::string url;
};

std::vector<HistoryLine> HistoryOf(const std::string& text) {
    std::vector<HistoryLine> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> f;
        std::size_t from = at;
        while (from <= end) {
            std::size_t tab = text.find('\t', from);
            if (tab == std::string::npos || tab > end)
                tab = end;
            f.push_back(text.substr(from, tab - from));
            from = tab + 1;
        }
        if (f.size() >= 4)
            out.push_back({f[1], f[2], f[3]});
        at = end + 1;
    }
    return out;
}

class ResumeTable : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() { transfer::InstallEngineHooks(); }
    // Unmounted once the suite's rows have run.
    static void TearDownTestSuite() { mounts().clear(); }

    // The mounts of the row's kind of folder, made by its first row and
    // kept for the suite's others.
    static std::map<Folder, std::unique_ptr<Mounts>>& mounts() {
        static std::map<Folder, std::unique_ptr<Mounts>> all;
        return all;
    }
    static Mounts& MountsFor(Folder kind) {
        auto& m = mounts()[kind];
        if (!m)
            m = std::make_unique<Mounts>(kind);
        return *m;
    }

    void Run();
};

// Every file the row left, against what may be there.
struct RowEnd {
    const Row& row;
    const Served& served;
    const SegmentPlan plan;
    // The user's own file or the part the user renamed, as it was: by path
    // under the folder, its bytes.
    std::map<std::string, std::string> users;
    std::vector<std::string> failures;

    static bool slice(const std::string& whole, const std::string& bytes, std::size_t from) {
        return !bytes.empty() && from <= whole.size() && bytes.size() <= whole.size() - from &&
               whole.compare(from, bytes.size(), bytes) == 0;
    }

    // Whose bytes these are, at their range of a split download (segment:
    // 0..4) or from the first byte (-1).
    bool ofOneVersion(const std::string& bytes, int segment) const {
        for (const std::string* whole : {&served.f1, &served.f2, &served.g}) {
            if (whole->empty())
                continue;
            std::size_t from = 0;
            if (segment >= 0)
                from = static_cast<std::size_t>(SegmentPlan::For(static_cast<double>(whole->size()))
                                                    .first[static_cast<std::size_t>(segment)]);
            if (slice(*whole, bytes, from))
                return true;
        }
        return false;
    }

    void check(const std::string& folder, const std::vector<HistoryLine>& history,
               const std::string& fUrl, const std::string& gUrl, const std::string& fNow) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file())
                continue;
            const std::string rel = fs::relative(it->path(), folder).string();
            if (rel.starts_with(FileNotes::kStoreFileName))
                continue;
            const std::string bytes = bm::test::readFileBytes(it->path().string());
            const auto user = users.find(rel);
            if (user != users.end()) {
                if (bytes != user->second && row.policy != 2)
                    failures.push_back(rel + ", not the program's, was written over under policy " +
                                       std::to_string(row.policy));
                if (bytes == user->second)
                    continue;
            }
            const std::string parent = it->path().parent_path().filename().string();
            const std::string name = it->path().filename().string();
            int segment = -1;
            if (parent.starts_with("~") && name.size() == 8 && name.starts_with("segment"))
                segment = name[7] - '0';
            if (!ofOneVersion(bytes, segment))
                failures.push_back(rel + " (" + std::to_string(bytes.size()) +
                                   " bytes) holds bytes of no one version of the server's file");
        }
        bool fOk = false;
        bool gOk = false;
        for (const HistoryLine& l : history) {
            if (!l.result.starts_with("OK"))
                continue;
            const std::string want = l.url == fUrl ? fNow : l.url == gUrl ? served.g : "";
            fOk = fOk || l.url == fUrl;
            gOk = gOk || l.url == gUrl;
            const std::string path = folder + "/" + l.name;
            if (want.empty() || l.name.empty() || !fs::is_regular_file(path) ||
                bm::test::readFileBytes(path) != want)
                failures.push_back("\"OK " + l.name + "\" of " + l.url +
                                   ": the file is not the server's file");
        }
        // Where the check of the user's file can prove nothing, the item
        // ends in an error, with nothing written.
        if (EndsInError(row.event)) {
            if (fOk)
                failures.push_back("\"OK\" for " + fUrl +
                                   ", whose check of the user's file proved nothing");
            bool failed = false;
            for (const HistoryLine& l : history)
                failed = failed || (l.url == fUrl && !l.result.starts_with("OK"));
            if (!failed)
                failures.push_back("no error line of " + fUrl);
            return;
        }
        // Every item gets its file under every policy but "don't download",
        // which may skip it.
        if (row.policy != 1) {
            if (!fOk)
                failures.push_back("no \"OK\" line of " + fUrl);
            if (row.event == Event::Rename && !gOk)
                failures.push_back("no \"OK\" line of " + gUrl);
        }
    }
};

std::unique_ptr<SessionWindow> NewWindow(const Row& row, const std::string& folder) {
    SessionWindowPlan p;
    p.single = row.layout != Layout::Multi;
    p.curl = row.curl;
    p.slotCount = 1;
    p.retries = 0;
    p.policy = row.policy;
    p.split = row.layout == Layout::SingleSplit;
    return p.single ? bm::test::NewSingleSessionWindow(p, folder)
                    : bm::test::NewMultiSessionWindow(p, folder);
}

// Until the window has ended what it runs, and every connection to the
// server is closed.
bool Ended(SessionWindow& w, const RowServer& server) {
    return bm::test::spinUntil(
        [&] {
            if (w.Running() || w.Pausing() || server.Open() > 0)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return !w.Running() && !w.Pausing() && server.Open() == 0;
        },
        60000);
}

void ResumeTable::Run() {
    const Row& row = GetParam();
    Mounts& mounts = MountsFor(row.folder);
    if (!mounts.ok())
        GTEST_SKIP() << mounts.why();
    static int rows = 0;
    const std::string rowFolder = "row" + std::to_string(++rows);
    const std::string first = mounts.First(rowFolder);
    const std::string then = mounts.Then(rowFolder);
    std::error_code ec;
    fs::remove_all(first, ec);
    ASSERT_TRUE(fs::create_directories(first, ec)) << first << ": " << ec.message();

    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    pref->ErrorLogCheck = 1;
    pref->Log_kiroku = 1;
    pref->DownloadRirekiFolder = home.root + "/history";
    pref->MDLwindowListSave = 1;
    pref->SDLwindowListSave = 1;
    rt::FolderItem(pref->DownloadRirekiFolder).CreateAsFolder();
    const std::string historyFile = home.root + "/history/logs/backuplog.txt";
    LogModule::SetClock([] { return LogModule::LocalTime{2026, 12, 17, 1, 2, 3}; });
    // A new run of the program reads every store afresh.
    FileNotes::SetStoreForTests({});
    rt::TimerTestClock clock(bm::test::SessionClockRule);

    const std::size_t size = row.layout == Layout::SingleSplit ? kSplitSize : kSize;
    Served served;
    served.f1 = bm::test::testBytes(size, 101);
    served.f2 =
        bm::test::testBytes(row.event == Event::ChangedOtherSize ? OtherSize(size) : size, 102);
    if (row.event == Event::Rename)
        served.g = bm::test::testBytes(size, 107);
    RowServer server(row, served);
    RowEnd end{row, served, SegmentPlan::For(static_cast<double>(size)), {}, {}};
    const std::string fUrl = server.Url('f');
    const std::string gUrl = server.Url('g');

    std::unique_ptr<SessionWindow> w;
    std::string folder = first;
    // Held between the check of the user's file and the first byte
    // appended: the file changes there, once, and is the user's as the
    // change left it.
    struct DuringCheck {
        explicit DuringCheck(std::function<void(const std::string&)> change) {
            if (!change)
                return;
            OverlapProof::SetBeforeAppendForTests(
                [change = std::move(change), done = false](const rt::FolderItem& file) mutable {
                    if (!std::exchange(done, true))
                        change(file.Path().string());
                });
        }
        ~DuringCheck() { OverlapProof::SetBeforeAppendForTests(nullptr); }
    };
    std::unique_ptr<DuringCheck> during;
    if (row.event == Event::UserFile || UsersFileBefore(row.event)) {
        std::string mine = "the user's own file\n" + bm::test::testBytes(5000, 99);
        if (row.event == Event::LongerUserFileAnswered200 || row.event == Event::LongerUserFile)
            mine = bm::test::testBytes(OtherSize(size), 98);
        if (row.event == Event::UserCopyAnswered416)
            mine = bm::test::testBytes(size, 97);
        if (row.event == Event::UserPartAnsweredShort || ChangesDuringTheCheck(row.event))
            mine = served.f1.substr(0, size / 2);
        if (row.event == Event::VersionNoteWithoutItem)
            mine = bm::test::testBytes(size, 100).substr(0, size / 2);
        ASSERT_TRUE(bm::test::writeFileBytes(first + "/f.bin", mine));
        if (row.event == Event::VersionNoteWithoutItem) {
            ASSERT_TRUE(BegunVersion::Mark(rt::FolderItem(first + "/f.bin"), "\"v0\""));
        }
        end.users["f.bin"] = mine;
        if (ChangesDuringTheCheck(row.event)) {
            const Event e = row.event;
            during = std::make_unique<DuringCheck>([&end, e](const std::string& path) {
                if (!path.ends_with("/f.bin"))
                    return;
                std::error_code ec;
                if (e == Event::GrownDuringTheCheck) {
                    bm::test::writeFileBytes(path, bm::test::readFileBytes(path) + "grown");
                } else if (e == Event::CutDuringTheCheck) {
                    fs::resize_file(path, fs::file_size(path, ec) / 2, ec);
                } else {
                    // Written within the bytes compared; its time moves on
                    // as any later write moves it.
                    const auto time = fs::last_write_time(path, ec);
                    std::string bytes = bm::test::readFileBytes(path);
                    for (std::size_t i = bytes.size() - 300; i < bytes.size() - 200; ++i)
                        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
                    bm::test::writeFileBytes(path, bytes);
                    fs::last_write_time(path, time + std::chrono::seconds(2), ec);
                }
                end.users["f.bin"] = bm::test::readFileBytes(path);
            });
        }
        w = NewWindow(row, first);
        w->Queue(fUrl, -1);
        w->PressStart();
        ASSERT_TRUE(Ended(*w, server)) << "the download did not end";
        if (ChangesDuringTheCheck(row.event)) {
            EXPECT_NE(end.users["f.bin"], mine) << "never held between the check and the append";
        }
    } else {
        // The first run, held half way through the body of each of its
        // connections with what it received on disk.
        const int connections = row.layout == Layout::SingleSplit ? 5 : 1;
        server.Hold(true);
        w = NewWindow(row, first);
        w->Queue(fUrl, -1);
        w->PressStart();
        const std::uintmax_t held =
            row.layout == Layout::SingleSplit ? size / 3 - 5 * 2048 : size / 3 - 2048;
        ASSERT_TRUE(bm::test::spinUntil(
            [&] { return server.HeldPartWay() == connections && BytesUnder(first) >= held; },
            60000))
            << "the first run was not held half way: " << server.HeldPartWay() << " held, "
            << BytesUnder(first) << " bytes on disk";
        std::unique_ptr<NotesOnDisk> killed;
        if (row.event == Event::StoreDeleted)
            fs::remove(first + "/" + FileNotes::kStoreFileName, ec);
        if (row.event == Event::Kill)
            killed = std::make_unique<NotesOnDisk>(first);
        w->PressStop();
        server.Hold(false);
        ASSERT_TRUE(Ended(*w, server)) << "the stop did not end the download";
        const bool newRun = row.event == Event::Kill || then != first;
        if (newRun) {
            w.reset();
            if (killed)
                killed->Restore();
            FileNotes::SetStoreForTests({});
        }
        if (Changes(row.event))
            server.Change();
        if (row.event == Event::Rename) {
            const bool file = fs::exists(first + "/f.bin");
            const std::string from = first + (file ? "/f.bin" : "/~f.bin");
            const std::string to = first + (file ? "/g.bin" : "/~g.bin");
            ASSERT_TRUE(fs::exists(from)) << "no part was left to rename";
            fs::rename(from, to, ec);
            ASSERT_FALSE(ec) << ec.message();
            for (auto it = fs::recursive_directory_iterator(to, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->is_regular_file())
                    end.users[fs::relative(it->path(), first).string()] =
                        bm::test::readFileBytes(it->path().string());
            if (file)
                end.users["g.bin"] = bm::test::readFileBytes(to);
        }
        folder = then;
        if (newRun) {
            w = NewWindow(row, then);
            w->Queue(fUrl, -1);
        }
        if (row.event == Event::Rename)
            w->Queue(gUrl, -1);
        w->PressStart();
        ASSERT_TRUE(Ended(*w, server)) << "the next run did not end";
    }
    w.reset();
    LogModule::SetClock({});

    const std::string history = bm::test::readFileBytes(historyFile);
    end.check(folder, HistoryOf(history), fUrl, gUrl, server.Changed() ? served.f2 : served.f1);
    if (!end.failures.empty()) {
        std::string text;
        for (const std::string& f : end.failures)
            text += "  - " + f + "\n";
        std::string requests;
        for (const std::string& r : server.Requests()) {
            std::string shown = r.substr(0, r.find("\r\n"));
            for (const char* field : {"\r\nRange: ", "\r\nIf-Range: "}) {
                const std::size_t at = r.find(field);
                if (at != std::string::npos)
                    shown += " | " + r.substr(at + 2, r.find("\r\n", at + 2) - at - 2);
            }
            requests += "  " + shown + "\n";
        }
        std::string files;
        for (auto it = fs::recursive_directory_iterator(folder, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file())
                files += "  " + fs::relative(it->path(), folder).string() + " " +
                         std::to_string(it->file_size()) + "\n";
        ADD_FAILURE() << text << "requests:\n"
                      << requests << "files:\n"
                      << files << "history:\n"
                      << history;
    }
    fs::remove_all(first, ec);
}

// One ctest entry per kind of folder, so that the kinds run side by side.
class OnExt4 : public ResumeTable {};
TEST_P(OnExt4, KeepsEveryVersionApart) {
    Run();
}
INSTANTIATE_TEST_SUITE_P(ResumePropertiesTest, OnExt4, ::testing::ValuesIn(RowsOf(Folder::Ext4)),
                         RowName);

class OnTmpfs : public ResumeTable {};
TEST_P(OnTmpfs, KeepsEveryVersionApart) {
    Run();
}
INSTANTIATE_TEST_SUITE_P(ResumePropertiesTest, OnTmpfs, ::testing::ValuesIn(RowsOf(Folder::Tmpfs)),
                         RowName);

class OnExFat : public ResumeTable {};
TEST_P(OnExFat, KeepsEveryVersionApart) {
    Run();
}
INSTANTIATE_TEST_SUITE_P(ResumePropertiesTest, OnExFat, ::testing::ValuesIn(RowsOf(Folder::ExFat)),
                         RowName);

class OnNoAttributes : public ResumeTable {};
TEST_P(OnNoAttributes, KeepsEveryVersionApart) {
    Run();
}
INSTANTIATE_TEST_SUITE_P(ResumePropertiesTest, OnNoAttributes,
                         ::testing::ValuesIn(RowsOf(Folder::NoAttributes)), RowName);

class OnLostOnRename : public ResumeTable {};
TEST_P(OnLostOnRename, KeepsEveryVersionApart) {
    Run();
}
INSTANTIATE_TEST_SUITE_P(ResumePropertiesTest, OnLostOnRename,
                         ::testing::ValuesIn(RowsOf(Folder::LostOnRename)), RowName);

class OnSecondView1s : public ResumeTable {};
TEST_P(OnSecondView1s, KeepsEveryVersionApart) {
    Run();
}
INSTANTIATE_TEST_SUITE_P(ResumePropertiesTest, OnSecondView1s,
                         ::testing::ValuesIn(RowsOf(Folder::SecondView1s)), RowName);

class OnSecondView2s : public ResumeTable {};
TEST_P(OnSecondView2s, KeepsEveryVersionApart) {
    Run();
}
INSTANTIATE_TEST_SUITE_P(ResumePropertiesTest, OnSecondView2s,
                         ::testing::ValuesIn(RowsOf(Folder::SecondView2s)), RowName);

} // namespace resume_props
