#pragma once
#include "net/FileNotes.h"
#include "net/OwnFile.h"
#include "support/OwnFileEndings.h"
#include "support/ScriptedServer.h"
#include "support/TestFiles.h"
#include "support/VersionedFile.h"

#include <QtCore/QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Two items whose files share one name: "/a/f.bin" and "/b/f.bin", of one
// size and other bytes, served with ranges, named by versions or by none.
// What the tests of another item's file share in both download windows and
// the program itself: the served pair, a file another process holds, and
// what the folder and the history hold at the end.
namespace bm::test {

class TwoItemsOneName {
public:
    TwoItemsOneName(std::size_t size, bool versions) : size_(size), versions_(versions) {}

    // The bytes of item 'a' or 'b' as the server sends them now, and its
    // URL on `server`.
    std::string Body(char item) const {
        const int version = item == 'a' ? aVersion->load() : 2;
        return versions_ ? versionBytes(version, size_) : testBytes(size_, 50 + version);
    }
    static std::string URL(const ScriptedServer& server, char item) {
        return "http://127.0.0.1:" + std::to_string(server.port()) + "/" + std::string(1, item) +
               "/f.bin";
    }

    // How item 'a''s downloads are answered: its first one cut right after
    // the head (`cutFirst`), and every one holding back what follows its
    // first `heldAfter` body bytes while `held` says so.
    bool cutFirst = false;
    // Or cut after its first `cutFirstAfter` body bytes (0: not cut).
    std::size_t cutFirstAfter = 0;
    // The version item 'a''s file is in now (1 at first, 2 is 'b''s).
    std::shared_ptr<std::atomic<int>> aVersion = std::make_shared<std::atomic<int>>(1);
    std::size_t heldAfter = 0;
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);

    // Serves both items on `server`.
    void Serve(ScriptedServer& server) {
        for (const char item : {'a', 'b'}) {
            ServerCase c;
            c.respond = [this, item, answered = std::make_shared<std::atomic<int>>(0)](
                            const std::string& request) -> std::vector<std::string> {
                const VersionedAnswer a =
                    versions_ ? versionedFileAnswer(request, item == 'a' ? aVersion->load() : 2,
                                                    size_)
                              : rangedAnswer(request, Body(item));
                const bool look = request.starts_with("HEAD ");
                if (item == 'a' && !look && (cutFirst || cutFirstAfter > 0) && (*answered)++ == 0)
                    return {a.head + a.body.substr(0, cutFirstAfter)};
                if (item == 'a' && heldAfter > 0 && a.body.size() > heldAfter)
                    return {a.head + a.body.substr(0, heldAfter), a.body.substr(heldAfter)};
                return {a.head + a.body};
            };
            if (item == 'a')
                c.holdRestWhile = [held = held] { return held->load(); };
            server.setRoute("/" + std::string(1, item) + "/f.bin", c);
        }
    }

private:
    std::size_t size_;
    bool versions_;
};

// The download folder as on a file system that keeps no extended
// attributes (FAT, many network shares): the files' notes live in the
// program's store, for as long as this lives.
class NoAttributes {
public:
    explicit NoAttributes(bool on) : on_(on) {
        if (on_)
            FileNotes::SetAttributesKeptForTests(false);
    }
    ~NoAttributes() {
        if (on_)
            FileNotes::SetAttributesKeptForTests(true);
    }
    NoAttributes(const NoAttributes&) = delete;
    NoAttributes& operator=(const NoAttributes&) = delete;

private:
    bool on_;
};

// The download folder's volume taken away (`folder` gone) while the program
// notes a file on another that keeps no attributes either (`elsewhere`), and
// brought back; what the program reads of the notes from here is what the
// disk holds.
inline void VolumeAwayAndBack(const std::string& folder, const std::string& elsewhere) {
    std::filesystem::rename(folder, folder + ".away");
    std::filesystem::create_directories(elsewhere);
    const rt::FolderItem other(elsewhere + "/g.bin");
    ASSERT_TRUE(writeFileBytes(other.Path().string(), "g"));
    ASSERT_TRUE(OwnFile::Begin(other, OwnFile::KeyOf("http://elsewhere/g.bin"), "g.bin"));
    FileNotes::LetGo(other);
    std::filesystem::rename(folder + ".away", folder);
    FileNotes::SetStoreForTests({});
}

// A file that another process (another copy of the program) has locked for
// writing as long as this lives.
class LockedByAnotherProcess {
public:
    explicit LockedByAnotherProcess(const std::string& path) {
        process_.start("flock", {"-x", QString::fromStdString(path), "sleep", "120"});
        process_.waitForStarted();
    }
    ~LockedByAnotherProcess() {
        process_.kill();
        process_.waitForFinished();
    }
    LockedByAnotherProcess(const LockedByAnotherProcess&) = delete;
    LockedByAnotherProcess& operator=(const LockedByAnotherProcess&) = delete;

private:
    QProcess process_;
};

// How a folder of items whose files share a name ends: each file named
// holding the bytes of item 'a' or 'b' or the user's ('u'), and nothing else
// there; one "OK" line naming each file its item completed (a file named
// twice was completed by one item, then replaced by the other's whole
// download under the overwriting policy), and no other.
struct ItemsEnding {
    std::vector<std::pair<std::string, char>> files;
    std::vector<std::pair<std::string, char>> okLines;
};

// The file the last "OK" line naming `url` names holds `bytes` now: an item
// counted complete on bytes of its own, at the time it was.
inline void ExpectOkFileHolds(const std::string& folder, const std::string& history,
                              const std::string& url, const std::string& bytes) {
    const std::size_t tail = history.rfind("\t" + url + "\t");
    ASSERT_NE(tail, std::string::npos) << "no line of " << url << ":\n" << history;
    const std::size_t start = history.rfind('\n', tail) + 1;
    const std::string line = history.substr(start, tail - start);
    const std::size_t ok = line.find("\tOK\t");
    ASSERT_NE(ok, std::string::npos) << line;
    const std::string name = line.substr(ok + 4);
    EXPECT_TRUE(readFileBytes(folder + "/" + name) == bytes)
        << name << ", counted complete for " << url << ", does not hold its bytes";
}

inline void ExpectItemsEnding(const std::string& folder, const std::string& history,
                              const std::map<char, std::string>& bytes,
                              const std::map<char, std::string>& urls, const ItemsEnding& end) {
    std::vector<std::string> names;
    for (const auto& [name, item] : end.files) {
        EXPECT_TRUE(readFileBytes(folder + "/" + name) == bytes.at(item))
            << name << " does not hold " << item << "'s bytes whole";
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(EntriesIn(folder), names) << "something else is left";
    std::size_t oks = 0;
    for (std::size_t at = history.find("\tOK"); at != std::string::npos;
         at = history.find("\tOK", at + 1))
        ++oks;
    EXPECT_EQ(oks, end.okLines.size()) << history;
    for (const auto& [name, item] : end.okLines)
        EXPECT_NE(history.find("\tOK\t" + name + "\t" + urls.at(item) + "\t"), std::string::npos)
            << "no OK line of " << item << " naming " << name << ":\n"
            << history;
}

} // namespace bm::test
