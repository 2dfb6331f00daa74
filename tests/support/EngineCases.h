#pragma once
#include "base/myglobal.h"
#include "net/BegunVersion.h"
#include "net/OverlapProof.h"
#include "net/OwnFile.h"
#include "net/SaveVolume.h"
#include "net/ScriptHooks.h"
#include "net/WriteAside.h"
#include "runtime/FolderItem.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"
#include "support/InterimAnswers.h"
#include "support/NginxServer.h"
#include "support/PeerProcess.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/VersionedFile.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The behaviours that the program's download engines share (the socket
// engine DownloadSocket, the segment socket SpeedDownloadSocket fetching the
// whole file as one range, and the curl engine curlShell), as one table of
// named rows that runs against each: whole files, save-as names, the
// same-name policies with resume, redirects, authorisation, the size limit,
// status errors, TLS, answers cut short and hostile answers. A row names the
// engines it applies to (the segment socket has no save-as name, same-name
// numbering or size limit of its own: its window does that). An engine's test
// file supplies an EngineAdapter and instantiates a TEST_P over EngineCases(),
// with the peers of EngineCasePeers started once for its suite:
//
//   class MyEngine : public bm::test::EngineCaseSuite {};
//   TEST_P(MyEngine, BehavesAsShared) { MyAdapter a; RunEngineCase(a, GetParam(), peers(),
//   folder()); } INSTANTIATE_TEST_SUITE_P(Shared, MyEngine,
//   ::testing::ValuesIn(bm::test::EngineCases()),
//                            bm::test::EngineCaseName);
namespace bm::test {

// One download as a window hands it to an engine.
struct EngineItem {
    std::string url;
    // The download folder (exists).
    std::string folder;
    std::string saveFileName;
    // 0 resume, 1 refuse (error 6), 2 replace, 3 numbered name.
    int sameFileName = 0;
    // Above 0: redirects are refused.
    int redirectKinsi = 0;
    // Basic credentials, sent after a 401.
    std::string authorizationID;
    std::string authorizationPass;
    // Files announced at most this long are refused; 0 none.
    double downloadRestriction = 0;
    int timeOutSeconds = 10;
    // The PEM file of the CA that signed the TLS peer's certificate.
    std::string caFile;
    // The file's size, as the probe before a split download would learn it.
    std::size_t size = 0;
    // A header set in force whose slot holds this line; empty for none.
    std::string headerSetLine;
    // The checksum the item expects of its file (field 17); empty for none.
    // An adapter that is given one installs the program's checksum checker.
    std::string checksum;
    // The item's save-folder rule runs the download-folder script
    // kEngineCaseFolderScript (rule 10), which is loaded and answers no
    // sub-folder; false for no rule.
    bool folderScript = false;
};

// The name of the download-folder script of EngineItem::folderScript.
inline constexpr const char* kEngineCaseFolderScript = "Slow";

// Puts the item's save-folder rule (EngineItem::folderScript) on an engine.
template <typename Engine> void UseFolderScript(Engine& e, const EngineItem& item) {
    if (!item.folderScript)
        return;
    e.DirectorySave = 10;
    e.ScriptSelDLFolder = kEngineCaseFolderScript;
}

// How the engine ended the item.
struct EngineOutcome {
    // A final event (completion or error) came within the adapter's limit.
    bool finished = false;
    bool completed = false;
    // The download error code; -1 after a completion.
    int errorCode = -1;
    // The reason text of the error ("404 Not Found"), "" for none.
    std::string reason;
    // The name of the finished file in the download folder (Completed).
    std::string fileName;
    // The completion says the file was checked against its checksum.
    bool hashChecked = false;
};

// One engine under test.
class EngineAdapter {
public:
    virtual ~EngineAdapter() = default;
    // Runs the item to its end, turning the event loop meanwhile; gives up
    // (finished false) after a generous limit.
    virtual EngineOutcome Run(const EngineItem& item) = 0;
};

// Puts the item's header set line (EngineItem::headerSetLine) in force in an
// engine's header set, in slot 4; nothing when the item has none.
template <typename Engine> void UseHeaderSetLine(Engine& e, const EngineItem& item) {
    if (item.headerSetLine.empty())
        return;
    e.CustomHeaderCheck = true;
    e.CustomHeader[4] = item.headerSetLine;
    e.CustomHeaderUse[4] = true;
}

// The file every successful row downloads, and its content.
inline constexpr const char* kEngineCaseFile = "case.bin";
inline constexpr std::size_t kEngineCaseSize = 300000;
inline constexpr std::uint64_t kEngineCaseSeed = 11;
inline constexpr const char* kEngineCaseUser = "bob";
// Characters a password may hold that a command line would treat specially.
inline constexpr const char* kEngineCasePassword = "s3 cret:$x'\"";

enum class EnginePeer { Plain, Tls, Scripted, ClosedPort };

// The engines a row applies to.
enum EngineKind : unsigned {
    SocketEngine = 1,
    SegmentEngine = 2,
    CurlEngine = 4,
    AllEngines = 7,
};

// What lies in the download folder under the name before the download.
enum class Existing {
    None,
    // The first third of the file (of a scripted row's file: its first
    // quarter).
    Truncated,
    // Other bytes than the file's.
    Other,
    // The first kEngineCasePart bytes of the switching file's first version,
    // noted as begun for that version.
    FirstVersionPart,
    // The whole file, as an earlier download left it.
    Whole,
    // Other bytes than the file's, a quarter of a scripted row's file long,
    // noted as begun for an ftp server's version: left by a download of the
    // same name from an ftp:// URL.
    OtherBegunOverFtp,
    // The whole of the switching file's first version, noted as begun for
    // it, while the server has its second version of the same length.
    FirstVersionWhole,
    // Other bytes than the file's, as long as a scripted row's file: a
    // copy of another version of the server's length.
    OtherOfItsLength,
};

// The switching file of the rows that change the server's file between the
// first look and the range request, and the part of it on disk before.
inline constexpr std::size_t kEngineCaseVersionedSize = 20000;
inline constexpr std::size_t kEngineCasePart = 1000;

struct EngineCase {
    const char* name;
    EnginePeer peer;
    unsigned engines = AllEngines;
    // The path on the peer (ignored for Scripted and ClosedPort).
    std::string path;
    // Item settings beyond the URL and the folder.
    std::string saveFileName{};
    int sameFileName = 0;
    // The existing file is the item's own part written aside to replace
    // this name once whole (left by a stopped or failed try); empty for none.
    std::string itemsPartReplaces{};
    int redirectKinsi = 0;
    bool credentials = false;
    bool wrongPassword = false;
    bool credentialsInURL = false;
    // Added to the file's size to give the size limit; unset: none.
    bool sizeLimit = false;
    double sizeLimitOffset = 0;
    Existing existing = Existing::None;
    // The name the existing file has (the file's own name by default).
    std::string existingName{};
    // Expected: completion with the file under resultName, or the error.
    bool completes = true;
    std::string resultName{};
    int errorCode = -1;
    std::string reason{};
    // For Scripted: what the scripted server answers every connection, and
    // how many bytes of the file an error leaves on disk.
    ServerCase scripted{};
    long long keptBytes = -1;
    // For Scripted rows that complete: the file's size.
    std::size_t scriptedSize = 50000;
    // A name that no file in the folder may have after the run.
    std::string absentName{};
    // A URL of its own (the port written in it) in place of the peer's.
    std::string url{};
    // The server's file changes between the first look and the range
    // request: the run ends with the second version whole, or in an error
    // that leaves the first version's part as it was; never the two joined.
    bool oneVersion = false;
    // A header set line in force (EngineItem::headerSetLine).
    std::string headerSetLine{};
    // For Scripted rows: what is wrong with the requests the server saw, ""
    // when nothing is.
    std::function<std::string(const std::vector<std::string>&)> requestsProblem{};
    // The item's time-out in seconds.
    int timeOutSeconds = 10;
    // For Scripted rows whose server keeps a state: makes its case anew for
    // every run, in place of `scripted`.
    std::function<ServerCase()> freshScripted{};
    // The checksum the item expects (EngineItem::checksum), and whether a
    // completion must say the file was checked against it.
    std::string checksum{};
    bool verified = false;
    // Above 0: the item's download-folder script (EngineItem::folderScript)
    // takes this long on its thread before it answers.
    int folderScriptMs = 0;
    // The download folder is a mount point the fstab names that is not
    // mounted now: its share is away, and the folder the disk beneath it.
    bool folderOnAShareAway = false;
    // The existing file is the item's own part: its notes name the item
    // (else it is the user's, whatever else its notes say).
    bool ownPart = false;
    // The existing file stays byte for byte as it was.
    bool existingKept = false;
    // A completed file is this version of the versioned file
    // (kEngineCaseVersionedSize bytes); 0: the row's own file.
    int resultVersion = 0;
    // Done to the existing file at the point between the check of its
    // bytes and the first byte appended to it (OverlapProof's seam), where
    // the engine is held meanwhile; the file must then stay as it left it.
    std::function<void(const std::string& path)> duringCheck{};
};

inline std::string EngineCaseName(const ::testing::TestParamInfo<EngineCase>& info) {
    return info.param.name;
}

inline void PrintTo(const EngineCase& c, std::ostream* os) {
    *os << c.name;
}

// A head of 100000 bytes announced, 40000 sent, then the connection closed.
inline ServerCase EngineCaseCutShort() {
    ServerCase s;
    s.name = "cut short";
    s.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" +
               testBytes(40000, kEngineCaseSeed)};
    s.cutBodyAfter = 40000;
    return s;
}

// No length announced: the server's close ends the file.
inline ServerCase EngineCaseEndedByClose() {
    ServerCase s;
    s.name = "ended by close";
    s.reply = {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + testBytes(50000, kEngineCaseSeed)};
    return s;
}

// The file and then bytes the server sends past the announced length.
inline ServerCase EngineCaseBytesPastTheLength() {
    ServerCase s;
    s.name = "bytes past the length";
    s.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 50000\r\n\r\n" +
               testBytes(50000, kEngineCaseSeed) + "EXTRA-BYTES"};
    return s;
}

// A file of `size` bytes of the case's stream whose server answers a request
// without Range with the file whole (200) and a range request from byte
// `from` with `toRange(body, from)`: the head and the bytes it sends. A
// server that ignores Range, or answers it wrongly.
inline ServerCase EngineCaseRanges(const std::string& name, std::size_t size,
                                   std::string (*toRange)(const std::string& body,
                                                          long long from)) {
    ServerCase s;
    s.name = name;
    s.respond = [size, toRange](const std::string& request) -> std::vector<std::string> {
        const std::string body = testBytes(size, kEngineCaseSeed);
        constexpr std::string_view kRange = "\r\nRange: bytes=";
        const std::size_t range = request.find(kRange);
        if (range != std::string::npos)
            return {toRange(body, std::atoll(request.c_str() + range + kRange.size()))};
        return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" + body};
    };
    return s;
}

// The versioned file (versionedFileAnswer, `version`) whose server answers
// every range request with `toRange(whole answer's head validators, body,
// from)` instead: a server that refuses ranges inside its file, or answers
// them with a part of its own choosing; `validators` false leaves ETag and
// Last-Modified out of every answer.
inline ServerCase EngineCaseVersionedRanges(const std::string& name, int version, bool validators,
                                            std::string (*toRange)(const std::string& body,
                                                                   long long from)) {
    ServerCase s;
    s.name = name;
    s.respond = [version, validators,
                 toRange](const std::string& request) -> std::vector<std::string> {
        constexpr std::string_view kRange = "\r\nRange: bytes=";
        const std::size_t range = request.find(kRange);
        const std::string body = versionBytes(version, kEngineCaseVersionedSize);
        if (range != std::string::npos && !request.starts_with("HEAD ")) {
            std::string answer = toRange(body, std::atoll(request.c_str() + range + kRange.size()));
            if (validators)
                answer.insert(answer.find("\r\n") + 2,
                              "ETag: \"v" + std::to_string(version) + "\"\r\n");
            return {answer};
        }
        const std::string plain = request.substr(0, request.find("\r\n")) + "\r\n\r\n";
        VersionedAnswer a = versionedFileAnswer(plain, version, kEngineCaseVersionedSize);
        if (!validators)
            a = rangedAnswer(plain, body);
        return {a.head + a.body};
    };
    return s;
}

// A 416 naming the file's own length: what a server that grants no range
// inside its file answers.
inline std::string EngineCaseRefusedRange(const std::string& body, long long) {
    return "HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Range: bytes */" +
           std::to_string(body.size()) + "\r\nContent-Length: 0\r\n\r\n";
}

// A part of the first 1000 bytes asked for, naming the file's length: a
// part of the server's choosing that ends long before the file does.
inline std::string EngineCaseShortPart(const std::string& body, long long from) {
    const auto first = static_cast<std::size_t>(from);
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" +
           std::to_string(first + 999) + "/" + std::to_string(body.size()) +
           "\r\nContent-Length: 1000\r\n\r\n" + body.substr(first, 1000);
}

// What the user's editor or another program does to the file while its
// bytes are checked: it grows, is cut, or is written within the bytes the
// check compares (its time moving on a second, as a later write moves it).
inline void EngineCaseGrow(const std::string& path) {
    writeFileBytes(path, readFileBytes(path) + std::string(100, 'G'));
}
inline void EngineCaseCut(const std::string& path) {
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
}
inline void EngineCaseEdit(const std::string& path) {
    const auto time = std::filesystem::last_write_time(path);
    std::string bytes = readFileBytes(path);
    for (std::size_t i = bytes.size() - 200; i < bytes.size() - 100; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    writeFileBytes(path, bytes);
    std::filesystem::last_write_time(path, time + std::chrono::seconds(1));
}

// The file of a scripted row sent in chunks of 7000 bytes (the last one
// shorter), then the last chunk.
inline ServerCase EngineCaseChunked() {
    ServerCase s;
    s.name = "chunked";
    const std::string body = testBytes(50000, kEngineCaseSeed);
    std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += 7000) {
        const std::string part = body.substr(at, 7000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", part.size());
        reply += std::string(size) + "\r\n" + part + "\r\n";
    }
    s.reply = {reply + "0\r\n\r\n"};
    return s;
}

// A chunked answer that says it is one beside other framing: `head`'s lines,
// then the first `sent` bytes of the scripted row's file in chunks of 7000
// bytes (the last one shorter), then `tail` in place of the rest and the
// last chunk.
inline ServerCase EngineCaseChunkedFraming(const std::string& name, const std::string& head,
                                           std::size_t sent, const std::string& tail) {
    ServerCase s;
    s.name = name;
    const std::string body = testBytes(sent, kEngineCaseSeed);
    std::string reply = "HTTP/1.1 200 OK\r\n" + head + "Transfer-Encoding: chunked\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += 7000) {
        const std::string part = body.substr(at, 7000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", part.size());
        reply += std::string(size) + "\r\n" + part + (at + 7000 < body.size() ? "\r\n" : "");
    }
    s.reply = {reply + tail};
    return s;
}

// The head and half of a 20000-byte body, then silence on an open connection.
inline ServerCase EngineCaseSilentAfterHalf() {
    ServerCase s;
    s.name = "silent after half the body";
    s.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" +
               testBytes(20000, kEngineCaseSeed)};
    s.cutBodyAfter = 10000;
    s.silentAfterCut = true;
    return s;
}

inline ServerCase EngineCaseHead(const std::string& name, const std::string& head) {
    ServerCase s;
    s.name = name;
    s.reply = {head + "\r\n" + testBytes(5000, kEngineCaseSeed)};
    return s;
}

// The request target of a request ("/a" of "GET /a HTTP/1.1").
inline std::string EngineCaseTarget(const std::string& request) {
    const std::size_t from = request.find(' ') + 1;
    return request.substr(from, request.find(' ', from) - from);
}

// The value of a request's header line, "" when it has none.
inline std::string EngineCaseHeader(const std::string& request, const std::string& name) {
    const std::size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + 4 + name.size();
    return request.substr(from, request.find("\r\n", from) - from);
}

// The scripted rows' file (`size` bytes of the seed) as asked for: its head
// alone for HEAD, the part a Range names, else the whole.
inline std::vector<std::string> EngineCaseFile(const std::string& request, std::size_t size) {
    const VersionedAnswer a = rangedAnswer(request, testBytes(size, kEngineCaseSeed));
    return {a.head + a.body};
}

// The scripted rows' file, each answer after the interim ones.
inline ServerCase EngineCaseInterim() {
    ServerCase s;
    s.name = "interim answers";
    s.respond = [](const std::string& request) -> std::vector<std::string> {
        return {kInterimAnswers + EngineCaseFile(request, 50000).front()};
    };
    return s;
}

// A server that refuses HEAD (with `headStatus`) and answers GET with the
// scripted rows' file, as presigned storage URLs and download scripts do;
// with `getStatus` it refuses GET as well. Status 0: the connection is closed
// without an answer.
inline ServerCase EngineCaseRefusedHead(int headStatus, int getStatus = 200) {
    ServerCase s;
    s.name = "HEAD refused " + std::to_string(headStatus);
    s.respond = [headStatus, getStatus](const std::string& request) -> std::vector<std::string> {
        const int status = request.rfind("HEAD ", 0) == 0 ? headStatus : getStatus;
        if (status == 0)
            return {}; // closed without a word
        if (status != 200)
            return {"HTTP/1.1 " + std::to_string(status) +
                    " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
        return EngineCaseFile(request, 50000);
    };
    return s;
}

// A small site on the scripted server: redirects whose Location is written
// as servers write it (a space, bytes past ASCII, a reference to another
// authority without a scheme, another scheme), a file behind Basic
// authorisation, and the files the redirects lead to.
inline ServerCase EngineCaseSite() {
    ServerCase s;
    s.name = "site";
    s.respond = [](const std::string& request) -> std::vector<std::string> {
        const std::string target = EngineCaseTarget(request);
        const std::string host = EngineCaseHeader(request, "Host");
        auto moved = [](const std::string& location) {
            return std::vector<std::string>{"HTTP/1.1 302 Found\r\nLocation: " + location +
                                            "\r\nContent-Length: 0\r\n\r\n"};
        };
        if (target == "/space")
            return moved("http://" + host + "/ok/a b.bin");
        if (target == "/beyond-ascii")
            return moved("/ok/\xE6\x97\xA5.bin");
        if (target == "/network-path")
            return moved("//" + host + "/ok/n.bin");
        if (target == "/file-scheme")
            return moved("file:///etc/passwd");
        if (target == "/ok/a%20b.bin" || target == "/ok/%E6%97%A5.bin" || target == "/ok/n.bin")
            return EngineCaseFile(request, 50000);
        if (target == "/private/p.bin") {
            const std::string pair = std::string(kEngineCaseUser) + ":" + kEngineCasePassword;
            const std::string basic =
                "Basic " + QByteArray(pair.data(), static_cast<qsizetype>(pair.size()))
                               .toBase64()
                               .toStdString();
            if (EngineCaseHeader(request, "Authorization") == basic)
                return EngineCaseFile(request, 50000);
            return {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
                    "realm=\"r\"\r\nContent-Length: 0\r\n\r\n"};
        }
        return {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
    };
    return s;
}

// The file that switches versions (switchingFileAnswer).
inline ServerCase EngineCaseSwitchingFile(bool honoursIfRange) {
    ServerCase s;
    s.name = honoursIfRange ? "switches versions" : "switches versions, ignores If-Range";
    auto replaced = std::make_shared<std::atomic<bool>>(false);
    s.respond = [honoursIfRange, replaced](const std::string& request) -> std::vector<std::string> {
        const VersionedAnswer a =
            switchingFileAnswer(request, kEngineCaseVersionedSize, honoursIfRange, replaced.get());
        return {a.head + a.body};
    };
    return s;
}

// Every range request that continues the part on disk (from its end, or
// from its first byte to compare it whole with the server's, with the rest
// or alone) names the version the part was begun for.
inline std::string EngineCaseRangeNamesTheVersion(const std::vector<std::string>& requests) {
    int ranges = 0;
    for (const std::string& r : requests) {
        const std::string range = EngineCaseHeader(r, "Range");
        if (range != "bytes=" + std::to_string(kEngineCasePart) + "-" && range != "bytes=0-" &&
            range != "bytes=0-" + std::to_string(kEngineCasePart - 1))
            continue;
        ++ranges;
        if (EngineCaseHeader(r, "If-Range") != "\"v1\"")
            return "a range request without the version of the part:\n" + r;
    }
    return ranges > 0 ? "" : "no range request continued the part";
}

// No request carries two Authorization lines.
inline std::string EngineCaseOneAuthorization(const std::vector<std::string>& requests) {
    for (const std::string& r : requests) {
        const std::string lower = QByteArray::fromStdString(r).toLower().toStdString();
        const std::size_t first = lower.find("\r\nauthorization:");
        if (first != std::string::npos &&
            lower.find("\r\nauthorization:", first + 1) != std::string::npos)
            return "two Authorization lines:\n" + r;
    }
    return {};
}

inline const std::vector<EngineCase>& EngineCases() {
    static const std::vector<EngineCase> cases = [] {
        std::vector<EngineCase> v;
        auto add = [&v](EngineCase c) {
            if (c.completes && c.resultName.empty())
                c.resultName = kEngineCaseFile;
            if (c.existing != Existing::None && c.existingName.empty())
                c.existingName =
                    c.peer == EnginePeer::Scripted ? c.path.substr(1) : kEngineCaseFile;
            v.push_back(std::move(c));
        };
        auto fails = [](EngineCase c, int code, std::string reason = {}) {
            c.completes = false;
            c.errorCode = code;
            c.reason = std::move(reason);
            return c;
        };
        add({.name = "WholeFile", .peer = EnginePeer::Plain, .path = "/case.bin"});
        add({.name = "SaveAsName",
             .peer = EnginePeer::Plain,
             .engines = SocketEngine | CurlEngine,
             .path = "/case.bin",
             .saveFileName = "saved copy.bin",
             .resultName = "saved copy.bin"});
        add({.name = "ResumeATruncatedCopy",
             .peer = EnginePeer::Plain,
             .engines = SocketEngine | CurlEngine,
             .path = "/case.bin",
             .sameFileName = 0,
             .existing = Existing::Truncated});
        add(fails({.name = "SameNameRefused",
                   .peer = EnginePeer::Plain,
                   .engines = SocketEngine | CurlEngine,
                   .path = "/case.bin",
                   .sameFileName = 1,
                   .existing = Existing::Other},
                  6));
        add({.name = "SameNameReplaced",
             .peer = EnginePeer::Plain,
             .engines = SocketEngine | CurlEngine,
             .path = "/case.bin",
             .sameFileName = 2,
             .existing = Existing::Other});
        // The old file goes only once the new one is whole: a download cut
        // short leaves it as it was, its part written aside.
        add({.name = "SameNameReplacedLeavesNoNumberedFile",
             .peer = EnginePeer::Plain,
             .engines = SocketEngine | CurlEngine,
             .path = "/case.bin",
             .sameFileName = 2,
             .existing = Existing::Other,
             .absentName = "case1.bin"});
        add(fails({.name = "SameNameReplacedKeepsTheOldFileWhenCutShort",
                   .peer = EnginePeer::Scripted,
                   .engines = SocketEngine | CurlEngine,
                   .path = "/cut.bin",
                   .sameFileName = 2,
                   .existing = Existing::Other,
                   .scripted = EngineCaseCutShort()},
                  17));
        // A retry goes on with the item's part written aside, which its
        // notes name, and still replaces.
        add({.name = "WrittenAsideIsContinuedAndReplaces",
             .peer = EnginePeer::Plain,
             .engines = SocketEngine | CurlEngine,
             .path = "/case.bin",
             .sameFileName = 2,
             .itemsPartReplaces = "case.bin",
             .existing = Existing::Truncated,
             .existingName = "case1.bin",
             .absentName = "case1.bin"});
        add({.name = "SameNameNumbered",
             .peer = EnginePeer::Plain,
             .engines = SocketEngine | CurlEngine,
             .path = "/case.bin",
             .sameFileName = 3,
             .existing = Existing::Other,
             .resultName = "case1.bin"});
        add({.name = "Redirect", .peer = EnginePeer::Plain, .path = "/moved"});
        add({.name = "RedirectChain", .peer = EnginePeer::Plain, .path = "/chain/3"});
        add(fails({.name = "RedirectLoop", .peer = EnginePeer::Plain, .path = "/loop/a"}, 16));
        add(fails({.name = "RedirectRefused",
                   .peer = EnginePeer::Plain,
                   .path = "/moved",
                   .redirectKinsi = 1},
                  13));
        add({.name = "RelativeRedirectOverTls", .peer = EnginePeer::Tls, .path = "/rel/here"});
        add({.name = "Tls", .peer = EnginePeer::Tls, .path = "/case.bin"});
        add(fails({.name = "NotFound", .peer = EnginePeer::Plain, .path = "/gone"}, 9,
                  "404 Not Found"));
        add(fails({.name = "Forbidden", .peer = EnginePeer::Plain, .path = "/forbidden"}, 8,
                  "403 Forbidden"));
        add(fails(
            {.name = "RangeNotSatisfiable", .peer = EnginePeer::Plain, .path = "/range-error"}, 6,
            "416 Requested Range Not Satisfiable"));
        add(fails({.name = "ServerError", .peer = EnginePeer::Plain, .path = "/broken"}, 5,
                  "500 Internal Server Error"));
        // A status without a reason text of its own is named by its number.
        add(fails(
            {.name = "StatusWithoutAReasonText",
             .peer = EnginePeer::Scripted,
             .path = "/busy.bin",
             .scripted = EngineCaseHead("too many requests", "HTTP/1.1 429 Too Many Requests\r\n"
                                                             "Content-Length: 5000\r\n")},
            5, "429"));
        add(fails({.name = "AuthorisationWithoutPassword",
                   .peer = EnginePeer::Plain,
                   .path = "/private/case.bin"},
                  14));
        add({.name = "AuthorisationAfterChallenge",
             .peer = EnginePeer::Plain,
             .path = "/private/case.bin",
             .credentials = true});
        add({.name = "AuthorisationFromTheURL",
             .peer = EnginePeer::Plain,
             .path = "/private/case.bin",
             .credentialsInURL = true});
        add(fails({.name = "AuthorisationWithWrongPassword",
                   .peer = EnginePeer::Plain,
                   .path = "/private/case.bin",
                   .credentials = true,
                   .wrongPassword = true},
                  14));
        add(fails({.name = "SizeLimitRefusesAFileOfItsSize",
                   .peer = EnginePeer::Plain,
                   .engines = SocketEngine | CurlEngine,
                   .path = "/case.bin",
                   .sizeLimit = true,
                   .sizeLimitOffset = 0},
                  12));
        add({.name = "SizeLimitPassesALongerFile",
             .peer = EnginePeer::Plain,
             .engines = SocketEngine | CurlEngine,
             .path = "/case.bin",
             .sizeLimit = true,
             .sizeLimitOffset = -1});
        add(fails({.name = "AnswerCutShort",
                   .peer = EnginePeer::Scripted,
                   .engines = SocketEngine | CurlEngine,
                   .path = "/cut.bin",
                   .scripted = EngineCaseCutShort(),
                   .keptBytes = 40000},
                  17));
        add({.name = "EndedByTheServersClose",
             .peer = EnginePeer::Scripted,
             .engines = SocketEngine | CurlEngine,
             .path = "/close.bin",
             .resultName = "close.bin",
             .scripted = EngineCaseEndedByClose()});
        add(fails({.name = "ClosedPort", .peer = EnginePeer::ClosedPort, .path = "/case.bin"}, 17));
        // Nothing is written on the disk beneath a share that is away.
        add(fails({.name = "FolderOnAShareThatIsAway",
                   .peer = EnginePeer::Plain,
                   .path = "/case.bin",
                   .absentName = kEngineCaseFile,
                   .folderOnAShareAway = true},
                  3));
        // Every body is checked against the item's checksum, however it was
        // framed: a mismatch deletes the file (error 15).
        const std::string scriptedSha1 = sha1Of(testBytes(50000, kEngineCaseSeed));
        add({.name = "ChunkedBodyIsCheckedAgainstItsChecksum",
             .peer = EnginePeer::Scripted,
             .engines = SocketEngine | CurlEngine,
             .path = "/chunked.bin",
             .resultName = "chunked.bin",
             .scripted = EngineCaseChunked(),
             .checksum = scriptedSha1,
             .verified = true});
        // A chunked answer is framed by its chunks alone: a Content-Length
        // beside them announces nothing; a last chunk is a size line of "0"
        // and nothing more, and a chunk's data ends with CR LF. A framing
        // that does not hold is a cut body (error 17) that keeps what came.
        add({.name = "ChunkedBesideALengthIsWhole",
             .peer = EnginePeer::Scripted,
             .engines = SocketEngine | CurlEngine,
             .path = "/chunked.bin",
             .resultName = "chunked.bin",
             .scripted = EngineCaseChunkedFraming("length beside chunks", "Content-Length: 99\r\n",
                                                  50000, "\r\n0\r\n\r\n")});
        const struct {
            const char* name;
            unsigned engines;
            const char* tail;
        } chunkFramings[] = {
            {"ChunkedZeroFollowedByAHexPrefixIsCut", SocketEngine | CurlEngine,
             "\r\n0x10\r\nAAAAAAAAAAAAAAAA\r\n0\r\n\r\n"},
            {"ChunkedDataFollowedByOtherBytesIsCut", SocketEngine | CurlEngine, "XX0\r\n\r\n"},
            // curl itself takes these for the last chunk.
            {"ChunkedZeroFollowedByLettersIsCut", SocketEngine, "\r\n0zz\r\n\r\n"},
            {"ChunkedZeroWithAFractionIsCut", SocketEngine, "\r\n0.5\r\n\r\n"},
        };
        for (const auto& f : chunkFramings)
            add(fails({.name = f.name,
                       .peer = EnginePeer::Scripted,
                       .engines = f.engines,
                       .path = "/chunked.bin",
                       .scripted = EngineCaseChunkedFraming(f.name, "", 21000, f.tail),
                       .keptBytes = 21000},
                      17));
        const struct {
            const char* name;
            EnginePeer peer;
            const char* path;
            ServerCase scripted;
        } framings[] = {
            {"LengthBodyWithAnotherChecksumIsDeleted", EnginePeer::Plain, "/case.bin", {}},
            {"BodyEndedByCloseWithAnotherChecksumIsDeleted", EnginePeer::Scripted, "/close.bin",
             EngineCaseEndedByClose()},
            {"ChunkedBodyWithAnotherChecksumIsDeleted", EnginePeer::Scripted, "/chunked.bin",
             EngineCaseChunked()},
        };
        for (const auto& f : framings)
            add(fails({.name = f.name,
                       .peer = f.peer,
                       .engines = SocketEngine | CurlEngine,
                       .path = f.path,
                       .scripted = f.scripted,
                       .absentName = f.peer == EnginePeer::Plain ? kEngineCaseFile
                                                                 : std::string(f.path).substr(1),
                       .checksum = std::string(40, '0')},
                      15));

        // A resume the server does not grant: a whole answer (200, or a 206
        // from the first byte) is written anew; a part that does not say
        // where it begins, or begins elsewhere, is an error that leaves the
        // part on disk as it was. Never the old part called complete.
        add({.name = "ResumeAnsweredWhole",
             .peer = EnginePeer::Scripted,
             .engines = SocketEngine | CurlEngine,
             .path = "/whole.bin",
             .existing = Existing::Truncated,
             .resultName = "whole.bin",
             .scripted = EngineCaseRanges("ignores Range", 20000,
                                          [](const std::string& body, long long) {
                                              return "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n"
                                                     "\r\n" +
                                                     body;
                                          }),
             .scriptedSize = 20000,
             .ownPart = true});
        add({.name = "ResumeAnsweredFromTheFirstByte",
             .peer = EnginePeer::Scripted,
             .engines = SocketEngine | CurlEngine,
             .path = "/first.bin",
             .existing = Existing::Truncated,
             .resultName = "first.bin",
             .scripted = EngineCaseRanges("206 from byte 0", 20000,
                                          [](const std::string& body, long long) {
                                              return "HTTP/1.1 206 Partial Content\r\n"
                                                     "Content-Range: bytes 0-19999/20000\r\n"
                                                     "Content-Length: 20000\r\n\r\n" +
                                                     body;
                                          }),
             .scriptedSize = 20000,
             .ownPart = true});
        add(fails({.name = "ResumeAnsweredWithoutContentRange",
                   .peer = EnginePeer::Scripted,
                   .engines = SocketEngine | CurlEngine,
                   .path = "/norange.bin",
                   .existing = Existing::Truncated,
                   .scripted = EngineCaseRanges("206 without Content-Range", 20000,
                                                [](const std::string& body, long long) {
                                                    return "HTTP/1.1 206 Partial Content\r\n"
                                                           "Content-Length: 20000\r\n\r\n" +
                                                           body;
                                                }),
                   .keptBytes = 5000,
                   .scriptedSize = 20000},
                  5, "206"));
        add(fails({.name = "ResumeAnsweredFromAnotherByte",
                   .peer = EnginePeer::Scripted,
                   .engines = SocketEngine | CurlEngine,
                   .path = "/elsewhere.bin",
                   .existing = Existing::Truncated,
                   .scripted = EngineCaseRanges("206 from byte 1000", 20000,
                                                [](const std::string& body, long long) {
                                                    return "HTTP/1.1 206 Partial Content\r\n"
                                                           "Content-Range: bytes "
                                                           "1000-19999/20000\r\n"
                                                           "Content-Length: 19000\r\n\r\n" +
                                                           body.substr(1000);
                                                }),
                   .keptBytes = 5000,
                   .scriptedSize = 20000},
                  5, "206"));
        // A part whose Content-Length runs 3000 bytes past its range: the
        // file ends at the range's last byte, never longer than the total.
        add({.name = "ResumeAnsweredWithALengthPastTheRange",
             .peer = EnginePeer::Scripted,
             .engines = SocketEngine | CurlEngine,
             .path = "/past.bin",
             .existing = Existing::Truncated,
             .resultName = "past.bin",
             .scripted = EngineCaseRanges("206 with a length past its range", 20000,
                                          [](const std::string& body, long long from) {
                                              const auto first = static_cast<std::size_t>(from);
                                              return "HTTP/1.1 206 Partial Content\r\n"
                                                     "Content-Range: bytes " +
                                                     std::to_string(first) +
                                                     "-19999/20000\r\nContent-Length: " +
                                                     std::to_string(20000 - first + 3000) +
                                                     "\r\n\r\n" + body.substr(first) +
                                                     std::string(3000, 'J');
                                          }),
             .scriptedSize = 20000,
             .ownPart = true});
        // A resume that the server finds past the end of its file: the file
        // on disk is not the server's, neither complete nor continued.
        add(fails({.name = "ResumeOfALongerFileNotSatisfiable",
                   .peer = EnginePeer::Scripted,
                   .engines = SocketEngine | CurlEngine,
                   .path = "/longer.bin",
                   .existing = Existing::Other,
                   .scripted = EngineCaseRanges("416 past the end", 20000,
                                                [](const std::string&, long long) {
                                                    return std::string(
                                                        "HTTP/1.1 416 Requested Range Not "
                                                        "Satisfiable\r\nContent-Range: bytes "
                                                        "*/20000\r\nContent-Length: 0\r\n\r\n");
                                                }),
                   .scriptedSize = 20000},
                  5, "416 Requested Range Not Satisfiable"));
        // A file already whole on disk is complete without a transfer: the
        // resume is answered 416 with the file's own length. One of another
        // version than the server's, though as long, is never called whole.
        add({.name = "AFileAlreadyWholeIsComplete",
             .peer = EnginePeer::Plain,
             .engines = SocketEngine | CurlEngine,
             .path = "/case.bin",
             .sameFileName = 0,
             .existing = Existing::Whole});
        add({.name = "AWholeFileOfAnotherVersionIsFetchedAnew",
             .peer = EnginePeer::Scripted,
             .engines = SocketEngine | CurlEngine,
             .path = "/v.bin",
             .existing = Existing::FirstVersionWhole,
             .oneVersion = true,
             .freshScripted =
                 [] {
                     ServerCase s;
                     s.name = "second version";
                     s.respond = [](const std::string& request) -> std::vector<std::string> {
                         const VersionedAnswer a =
                             versionedFileAnswer(request, 2, kEngineCaseVersionedSize);
                         return {a.head + a.body};
                     };
                     return s;
                 },
             .ownPart = true});
        // The whole of the first version on disk while the server's file has
        // changed to a second of the same length after the first look: a
        // server that honours If-Range sends the second whole; one that
        // ignores it answers the resume 416 naming the second version, which
        // says nothing about the first being whole.
        for (const bool honours : {true, false})
            add({.name = honours ? "AWholeFileWhileTheFileChangesToAServerThatHonoursIfRange"
                                 : "AWholeFileWhileTheFileChangesToAServerThatIgnoresIfRange",
                 .peer = EnginePeer::Scripted,
                 .engines = SocketEngine | CurlEngine,
                 .path = "/w.bin",
                 .existing = Existing::FirstVersionWhole,
                 .oneVersion = true,
                 .freshScripted = [honours] { return EngineCaseSwitchingFile(honours); },
                 .ownPart = true});
        // Every transfer ends within its time-out: a server that never
        // answers, and one that falls silent in the middle of the body.
        add(fails({.name = "SilentServer",
                   .peer = EnginePeer::Scripted,
                   .path = "/silent.bin",
                   .scripted = {.name = "silent", .idle = true},
                   .timeOutSeconds = 1},
                  11));
        add(fails({.name = "SilentAfterHalfTheBody",
                   .peer = EnginePeer::Scripted,
                   .engines = SocketEngine | CurlEngine,
                   .path = "/half.bin",
                   .scripted = EngineCaseSilentAfterHalf(),
                   .timeOutSeconds = 1},
                  11));
        // Waiting for the item's own download-folder script is no silence of
        // the server: the time-out waits with the transfer.
        add({.name = "ADownloadFolderScriptSlowerThanTheTimeOut",
             .peer = EnginePeer::Plain,
             .path = "/case.bin",
             .timeOutSeconds = 1,
             .folderScriptMs = 2500});
        // Hostile answers: the body ends at the announced length however the
        // reads split; a length that cannot be known, a status that is no
        // three digits and a port past the last are refused.
        // A 200 answer is no segment at all (the segment socket's own tests
        // send a part with bytes past its length).
        add({.name = "BytesPastTheAnnouncedLength",
             .peer = EnginePeer::Scripted,
             .engines = SocketEngine | CurlEngine,
             .path = "/extra.bin",
             .resultName = "extra.bin",
             .scripted = EngineCaseBytesPastTheLength()});
        add(fails({.name = "TwoDifferentLengths",
                   .peer = EnginePeer::Scripted,
                   .engines = SocketEngine | SegmentEngine,
                   .path = "/two.bin",
                   .scripted = EngineCaseHead("two lengths", "HTTP/1.1 200 OK\r\nContent-Length: "
                                                             "5000\r\nContent-Length: 4000\r\n")},
                  5, "ヘッダ Error"));
        add(fails({.name = "NegativeLength",
                   .peer = EnginePeer::Scripted,
                   .engines = SocketEngine | SegmentEngine,
                   .path = "/negative.bin",
                   .scripted = EngineCaseHead("negative length",
                                              "HTTP/1.1 200 OK\r\nContent-Length: -5000\r\n")},
                  5, "ヘッダ Error"));
        add(fails({.name = "StatusNotThreeDigits",
                   .peer = EnginePeer::Scripted,
                   .engines = SocketEngine | SegmentEngine,
                   .path = "/status.bin",
                   .scripted =
                       EngineCaseHead("status 9e9", "HTTP/1.1 9e9 OK\r\nContent-Length: 5000\r\n")},
                  5, "ヘッダ Error"));
        // A refused HEAD is no answer about the file: the GET decides.
        for (const int refused : {403, 404, 405, 0})
            add({.name = refused == 403   ? "AHeadRefusedWith403IsNoAnswerForTheFile"
                         : refused == 404 ? "AHeadRefusedWith404IsNoAnswerForTheFile"
                         : refused == 405 ? "AHeadRefusedWith405IsNoAnswerForTheFile"
                                          : "AHeadClosedWithoutAnAnswerIsNoAnswerForTheFile",
                 .peer = EnginePeer::Scripted,
                 .engines = SocketEngine | CurlEngine,
                 .path = "/signed.bin",
                 .resultName = "signed.bin",
                 .scripted = EngineCaseRefusedHead(refused)});
        add(fails({.name = "AGetRefusedAfterARefusedHeadIsTheError",
                   .peer = EnginePeer::Scripted,
                   .engines = SocketEngine | CurlEngine,
                   .path = "/gone.bin",
                   .scripted = EngineCaseRefusedHead(404, 404)},
                  9, "404 Not Found"));
        // Interim answers before the file are passed over, by the probe as
        // well as by the download.
        add({.name = "InterimAnswersBeforeTheFile",
             .peer = EnginePeer::Scripted,
             .engines = AllEngines,
             .path = "/interim.bin",
             .resultName = "interim.bin",
             .scripted = EngineCaseInterim()});
        add(fails({.name = "PortPastTheLast",
                   .peer = EnginePeer::ClosedPort,
                   .path = "/case.bin",
                   .url = "http://127.0.0.1:99999999999/case.bin"},
                  2));
        // A URL with nothing after its host as written (no port, no path) is
        // no URL to fetch, in every engine: curl, handed it as written, would
        // read it its own way ("http:\\h\@other/x" and "http://h\@other"
        // are other's to curl, h's to every other reader of the URL, its
        // account and cookies h's).
        for (const auto& [name, url] :
             {std::pair{"NothingAfterTheHost", "http://127.0.0.1"},
              std::pair{"BackslashesAfterTheScheme", "http:\\\\127.0.0.1:1\\@127.0.0.1:2/case.bin"},
              std::pair{"NothingAfterTheHostBeforeABackslash", "http://127.0.0.1:1\\@127.0.0.1"}})
            add(fails(
                {.name = name, .peer = EnginePeer::ClosedPort, .path = "/case.bin", .url = url},
                2));
        // Redirects go where the Location says, however the server writes it.
        add({.name = "RedirectToALocationWithASpace",
             .peer = EnginePeer::Scripted,
             .engines = AllEngines,
             .path = "/space",
             .resultName = "a%20b.bin",
             .scripted = EngineCaseSite()});
        add({.name = "RedirectToALocationBeyondASCII",
             .peer = EnginePeer::Scripted,
             .engines = AllEngines,
             .path = "/beyond-ascii",
             .resultName = "%E6%97%A5.bin",
             .scripted = EngineCaseSite()});
        // A URL with bytes past ASCII is asked for with them percent-encoded.
        add({.name = "AURLBeyondASCII",
             .peer = EnginePeer::Scripted,
             .engines = AllEngines,
             .path = "/ok/\xE6\x97\xA5.bin",
             .resultName = "\xE6\x97\xA5.bin",
             .scripted = EngineCaseSite()});
        add({.name = "RedirectToANetworkPathReference",
             .peer = EnginePeer::Scripted,
             .path = "/network-path",
             .resultName = "n.bin",
             .scripted = EngineCaseSite()});
        add(fails({.name = "RedirectToAnotherSchemeIsRefused",
                   .peer = EnginePeer::Scripted,
                   .path = "/file-scheme",
                   .scripted = EngineCaseSite()},
                  2));
        // After a challenge the item's credentials answer it alone, in place
        // of the header set's line the server refused.
        add({.name = "CredentialsAfterAChallengeGoInPlaceOfTheHeaderSetsLine",
             .peer = EnginePeer::Scripted,
             .path = "/private/p.bin",
             .credentials = true,
             .resultName = "p.bin",
             .scripted = EngineCaseSite(),
             .headerSetLine = "Authorization: Bearer set-token",
             .requestsProblem = EngineCaseOneAuthorization});
        // A part on disk begun for the first version, continued while the
        // server's file changes to the second.
        add({.name = "APartContinuedWhileTheFileChangesToAServerThatHonoursIfRange",
             .peer = EnginePeer::Scripted,
             .engines = SocketEngine | CurlEngine,
             .path = "/f.bin",
             .existing = Existing::FirstVersionPart,
             .existingName = "f.bin",
             .oneVersion = true,
             .requestsProblem = EngineCaseRangeNamesTheVersion,
             .freshScripted = [] { return EngineCaseSwitchingFile(true); },
             .ownPart = true});
        add({.name = "APartContinuedWhileTheFileChangesToAServerThatIgnoresIfRange",
             .peer = EnginePeer::Scripted,
             .engines = SocketEngine | CurlEngine,
             .path = "/f.bin",
             .existing = Existing::FirstVersionPart,
             .existingName = "f.bin",
             .oneVersion = true,
             .requestsProblem = EngineCaseRangeNamesTheVersion,
             .freshScripted = [] { return EngineCaseSwitchingFile(false); },
             .ownPart = true});
        // A part begun over ftp, which a server that names no version
        // answers: nothing ties the part to this file, and it is written
        // anew rather than continued.
        add({.name = "APartBegunOverFtpIsWrittenAnewForAServerThatNamesNoVersion",
             .peer = EnginePeer::Scripted,
             .engines = SocketEngine | CurlEngine,
             .path = "/ftp.bin",
             .existing = Existing::OtherBegunOverFtp,
             .resultName = "ftp.bin",
             .scripted = EngineCaseRanges("ranges without a version", 20000,
                                          [](const std::string& body, long long from) {
                                              const std::string first = std::to_string(from);
                                              return "HTTP/1.1 206 Partial Content\r\n"
                                                     "Content-Range: bytes " +
                                                     first + "-19999/20000\r\nContent-Length: " +
                                                     std::to_string(20000 - from) + "\r\n\r\n" +
                                                     body.substr(static_cast<std::size_t>(from));
                                          }),
             .scriptedSize = 20000,
             .ownPart = true});
        // A continue the server answers with its whole file (a 200, with
        // a length or ended by its close, or a part from the first byte):
        // the item's own part is written anew with it (above); a file of
        // the user's, shorter or longer than the server's, stays as it was,
        // and the download takes the numbered name.
        const auto whole200 = [](const std::string& body, long long) {
            return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n" + body;
        };
        const auto whole200ByClose = [](const std::string& body, long long) {
            return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
        };
        const auto wholePart = [](const std::string& body, long long) {
            return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-" +
                   std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) +
                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        };
        const struct {
            const char* name;
            const char* path;
            Existing existing;
            std::string (*toRange)(const std::string&, long long);
        } wholeToUsers[] = {
            {"AUsersPartWhoseContinueIsAnsweredWholeTakesANumberedName", "/u.bin",
             Existing::Truncated, whole200},
            {"AUsersPartWhoseContinueIsAnsweredWholeUntilTheCloseTakesANumberedName", "/uc.bin",
             Existing::Truncated, whole200ByClose},
            {"AUsersLongerFileWhoseContinueIsAnsweredFromTheFirstByteTakesANumberedName", "/uf.bin",
             Existing::Other, wholePart},
            {"AUsersLongerFileWhoseContinueIsAnsweredWholeTakesANumberedName", "/ul.bin",
             Existing::Other, whole200},
            {"AUsersLongerFileWhoseContinueIsAnsweredWholeUntilTheCloseTakesANumberedName",
             "/ulc.bin", Existing::Other, whole200ByClose},
        };
        for (const auto& w : wholeToUsers) {
            const std::string stem = std::string(w.path).substr(1, std::string(w.path).size() - 5);
            add({.name = w.name,
                 .peer = EnginePeer::Scripted,
                 .engines = SocketEngine | CurlEngine,
                 .path = w.path,
                 .existing = w.existing,
                 .resultName = stem + "1.bin",
                 .scripted = EngineCaseRanges(w.name, 20000, w.toRange),
                 .scriptedSize = 20000,
                 .existingKept = true});
        }
        // A file whose notes name a version and no item (an older
        // release's, a copy that took its notes along) is the user's: never
        // written over in place for another version, it stays as it was
        // beside the numbered name.
        for (const Existing existing : {Existing::FirstVersionPart, Existing::FirstVersionWhole})
            add({.name = existing == Existing::FirstVersionPart
                             ? "AUsersPartWithAVersionNoteAndNoItemNoteTakesANumberedName"
                             : "AUsersWholeFileWithAVersionNoteAndNoItemNoteTakesANumberedName",
                 .peer = EnginePeer::Scripted,
                 .engines = SocketEngine | CurlEngine,
                 .path = existing == Existing::FirstVersionPart ? "/vn.bin" : "/vw.bin",
                 .existing = existing,
                 .resultName = existing == Existing::FirstVersionPart ? "vn1.bin" : "vw1.bin",
                 .freshScripted =
                     [] {
                         ServerCase s;
                         s.name = "second version";
                         s.respond = [](const std::string& request) -> std::vector<std::string> {
                             const VersionedAnswer a =
                                 versionedFileAnswer(request, 2, kEngineCaseVersionedSize);
                             return {a.head + a.body};
                         };
                         return s;
                     },
                 .existingKept = true,
                 .resultVersion = 2});
        // A range inside a file of the server's own length cannot honestly
        // be refused: a 416 to the check says nothing of the bytes on disk,
        // which are never called whole so.
        for (const bool validators : {true, false})
            for (const bool own : {false, true})
                add(fails(
                    {.name = own ? (validators ? "TheItemsOwnCopyIsNoWholeFileByA416ToTheCheck"
                                               : "TheItemsOwnCopyIsNoWholeFileByA416ToTheCheck"
                                                 "WithoutValidators")
                                 : (validators ? "AUsersCopyIsNoWholeFileByA416ToTheCheck"
                                               : "AUsersCopyIsNoWholeFileByA416ToTheCheck"
                                                 "WithoutValidators"),
                     .peer = EnginePeer::Scripted,
                     .engines = SocketEngine | CurlEngine,
                     .path = "/r416.bin",
                     .existing = Existing::OtherOfItsLength,
                     .scripted = EngineCaseVersionedRanges("refuses ranges", 1, validators,
                                                           EngineCaseRefusedRange),
                     .scriptedSize = kEngineCaseVersionedSize,
                     .ownPart = own,
                     .existingKept = true},
                    5, "416 Requested Range Not Satisfiable"));
        // A resume from the very end of the item's own whole file, which its
        // notes vouch for, answered 416 with that length: already whole.
        add({.name = "TheItemsOwnWholeFileIsWholeByA416FromItsEnd",
             .peer = EnginePeer::Scripted,
             .engines = SocketEngine | CurlEngine,
             .path = "/w416.bin",
             .existing = Existing::FirstVersionWhole,
             .resultName = "w416.bin",
             .scripted = {.name = "first version",
                          .respond = [](const std::string& request) -> std::vector<std::string> {
                              const VersionedAnswer a =
                                  versionedFileAnswer(request, 1, kEngineCaseVersionedSize);
                              return {a.head + a.body};
                          }},
             .ownPart = true,
             .existingKept = true,
             .resultVersion = 1});
        // A part shorter than the check asked for, of a file the server says
        // is longer: a part of its choosing, refused as any such part, the
        // file as it was.
        add(fails({.name = "AShortPartToTheCheckIsRefused",
                   .peer = EnginePeer::Scripted,
                   .engines = SocketEngine | CurlEngine,
                   .path = "/short.bin",
                   .existing = Existing::Truncated,
                   .scripted = EngineCaseRanges("a short part", 20000, EngineCaseShortPart),
                   .scriptedSize = 20000,
                   .absentName = "short1.bin",
                   .existingKept = true},
                  5, "206"));
        // The file changes while its bytes are checked: it grows, is cut or
        // is written within the bytes compared. Nothing is appended to it,
        // and the item ends in error, the file as the change left it.
        const struct {
            const char* name;
            const char* path;
            void (*change)(const std::string&);
        } changes[] = {
            {"AUsersPartGrownDuringTheCheckIsNotContinued", "/grown.bin", EngineCaseGrow},
            {"AUsersPartCutDuringTheCheckIsNotContinued", "/cut.bin", EngineCaseCut},
            {"AUsersPartWrittenDuringTheCheckIsNotContinued", "/edited.bin", EngineCaseEdit},
        };
        for (const auto& c : changes) {
            const std::string stem = std::string(c.path).substr(1, std::string(c.path).size() - 5);
            add(fails({.name = c.name,
                       .peer = EnginePeer::Scripted,
                       .engines = SocketEngine | CurlEngine,
                       .path = c.path,
                       .existing = Existing::Truncated,
                       .scripted = {.name = "ranges",
                                    .respond =
                                        [](const std::string& request) {
                                            return EngineCaseFile(request, 20000);
                                        }},
                       .scriptedSize = 20000,
                       .absentName = stem + "1.bin",
                       .duringCheck = c.change},
                      4));
        }
        // The item's own part, whose notes vouch for it, grown between the
        // look at its length and its first byte appended.
        add(fails(
            {.name = "TheItemsOwnPartGrownBeforeItsFirstByteIsNotContinued",
             .peer = EnginePeer::Scripted,
             .engines = SocketEngine,
             .path = "/owngrown.bin",
             .existing = Existing::FirstVersionPart,
             .scripted = {.name = "first version",
                          .respond = [](const std::string& request) -> std::vector<std::string> {
                              const VersionedAnswer a =
                                  versionedFileAnswer(request, 1, kEngineCaseVersionedSize);
                              return {a.head + a.body};
                          }},
             .absentName = "owngrown1.bin",
             .ownPart = true,
             .duringCheck = EngineCaseGrow},
            4));
        return v;
    }();
    return cases;
}

// The site of the rows, on a plain and on a TLS server.
inline NginxOptions EngineCaseSite(const TestCertificates* certs) {
    NginxOptions o;
    if (certs) {
        o.certPem = certs->serverPem();
        o.keyPem = certs->serverKey();
        o.http2 = true;
    }
    o.redirect("/moved", 302, "/case.bin");
    o.redirectChain("/chain", 3, "/case.bin");
    o.redirectLoop("/loop/a", "/loop/b");
    // A target that is no absolute path stays relative in the Location.
    o.redirect("/rel/here", 302, "../case.bin");
    o.fixedStatus("/gone", 404);
    o.fixedStatus("/forbidden", 403);
    o.fixedStatus("/range-error", 416);
    o.fixedStatus("/broken", 500);
    o.basicAuth("/private/", kEngineCaseUser, kEngineCasePassword);
    return o;
}

// The servers of the table, started once per suite.
class EngineCasePeers {
public:
    EngineCasePeers() {
        certs_ = std::make_unique<TestCertificates>();
        plain_ = std::make_unique<NginxServer>(EngineCaseSite(nullptr));
        if (certs_->ok())
            tls_ = std::make_unique<NginxServer>(EngineCaseSite(certs_.get()));
        scripted_ = std::make_unique<ScriptedServer>();
        for (NginxServer* s : {plain_.get(), tls_.get()})
            if (s && s->ok())
                writeTestFile(s->root(), kEngineCaseFile, kEngineCaseSize, kEngineCaseSeed);
    }

    // Empty when every peer runs, else why not.
    std::string problem() const {
        if (!certs_->ok())
            return certs_->error();
        if (!plain_->ok())
            return plain_->error();
        if (!tls_ || !tls_->ok())
            return tls_ ? tls_->error() : "no TLS server";
        if (scripted_->port() == 0)
            return "the scripted server does not listen";
        return {};
    }

    NginxServer& plain() const { return *plain_; }
    NginxServer& tls() const { return *tls_; }
    ScriptedServer& scripted() const { return *scripted_; }
    std::string caFile() const { return certs_->caPem(); }

    std::string url(const EngineCase& c) const {
        switch (c.peer) {
        case EnginePeer::Plain:
            return plain_->url(c.path);
        case EnginePeer::Tls:
            return tls_->url(c.path);
        case EnginePeer::Scripted:
            return "http://127.0.0.1:" + std::to_string(scripted_->port()) + c.path;
        case EnginePeer::ClosedPort:
            return "http://127.0.0.1:" + std::to_string(closed_.port()) + c.path;
        }
        return {};
    }

private:
    std::unique_ptr<TestCertificates> certs_;
    std::unique_ptr<NginxServer> plain_;
    std::unique_ptr<NginxServer> tls_;
    std::unique_ptr<ScriptedServer> scripted_;
    RefusingPort closed_;
};

// A fixture for the table: the peers for the whole suite, a fresh download
// folder for each row.
class EngineCaseSuite : public ::testing::TestWithParam<EngineCase> {
protected:
    static void SetUpTestSuite() { peers_ = std::make_unique<EngineCasePeers>(); }
    static void TearDownTestSuite() { peers_.reset(); }

    void SetUp() override {
        ASSERT_EQ(peers_->problem(), "");
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkdir("downloads"));
        peers_->scripted().clear();
    }

    static EngineCasePeers& peers() { return *peers_; }
    std::string folder() const { return dir_.filePath("downloads").toStdString(); }

private:
    static inline std::unique_ptr<EngineCasePeers> peers_;
    QTemporaryDir dir_;
};

// Runs one row against an engine and checks its outcome and the files it
// left in `folder`.
inline void RunEngineCase(EngineAdapter& engine, const EngineCase& c, const EngineCasePeers& peers,
                          const std::string& folder) {
    const std::string whole = testBytes(kEngineCaseSize, kEngineCaseSeed);
    const std::string other = testBytes(kEngineCaseSize / 2, kEngineCaseSeed + 1);
    const std::string existingPath = folder + "/" + c.existingName;
    if (c.existing == Existing::Truncated) {
        const std::string part = c.peer == EnginePeer::Scripted
                                     ? testBytes(c.scriptedSize / 4, kEngineCaseSeed)
                                     : whole.substr(0, kEngineCaseSize / 3);
        ASSERT_TRUE(writeFileBytes(existingPath, part));
    }
    if (c.existing == Existing::Other) {
        ASSERT_TRUE(writeFileBytes(existingPath, other));
    }
    const std::string firstPart =
        versionBytes(1, kEngineCaseVersionedSize).substr(0, kEngineCasePart);
    if (c.existing == Existing::FirstVersionPart) {
        ASSERT_TRUE(writeFileBytes(existingPath, firstPart));
        if (!rt::FolderItem(existingPath).SetAttribute(BegunVersion::kAttribute, "\"v1\""))
            GTEST_SKIP() << "this file system keeps no extended attributes";
    }
    if (c.existing == Existing::OtherBegunOverFtp) {
        ASSERT_TRUE(
            writeFileBytes(existingPath, testBytes(c.scriptedSize / 4, kEngineCaseSeed + 1)));
        if (!rt::FolderItem(existingPath)
                 .SetAttribute(BegunVersion::kAttribute,
                               "ftp:20240101000000:" + std::to_string(c.scriptedSize)))
            GTEST_SKIP() << "this file system keeps no extended attributes";
    }
    if (c.existing == Existing::Whole) {
        ASSERT_TRUE(writeFileBytes(existingPath, c.peer == EnginePeer::Scripted
                                                     ? testBytes(c.scriptedSize, kEngineCaseSeed)
                                                     : whole));
    }
    if (c.existing == Existing::FirstVersionWhole) {
        ASSERT_TRUE(writeFileBytes(existingPath, versionBytes(1, kEngineCaseVersionedSize)));
        if (!rt::FolderItem(existingPath).SetAttribute(BegunVersion::kAttribute, "\"v1\""))
            GTEST_SKIP() << "this file system keeps no extended attributes";
    }
    if (c.existing == Existing::OtherOfItsLength) {
        ASSERT_TRUE(writeFileBytes(existingPath, testBytes(c.scriptedSize, kEngineCaseSeed + 2)));
    }
    const std::string existingBefore = readFileBytes(existingPath);
    if (c.peer == EnginePeer::Scripted)
        peers.scripted().setDefaultCase(c.freshScripted ? c.freshScripted() : c.scripted);

    EngineItem item;
    item.url = c.url.empty() ? peers.url(c) : c.url;
    if (c.ownPart) {
        ASSERT_TRUE(
            OwnFile::Begin(rt::FolderItem(existingPath), OwnFile::KeyOf(item.url), c.existingName));
    }
    // Held between the check and the first byte appended: the change is
    // made there, once, and the engine goes on.
    struct DuringCheck {
        bool done = false;
        std::string left;
        explicit DuringCheck(const EngineCase& c) {
            if (!c.duringCheck)
                return;
            OverlapProof::SetBeforeAppendForTests([this, &c](const rt::FolderItem& file) {
                if (std::exchange(done, true))
                    return;
                c.duringCheck(file.Path().string());
                left = readFileBytes(file.Path().string());
            });
        }
        ~DuringCheck() { OverlapProof::SetBeforeAppendForTests(nullptr); }
    } duringCheck(c);
    if (!c.itemsPartReplaces.empty()) {
        ASSERT_TRUE(OwnFile::Begin(rt::FolderItem(existingPath), OwnFile::KeyOf(item.url),
                                   c.itemsPartReplaces));
        ASSERT_TRUE(WriteAside::Note(rt::FolderItem(existingPath), c.itemsPartReplaces));
    }
    item.size = c.peer == EnginePeer::Scripted ? c.scriptedSize : kEngineCaseSize;
    if (c.credentialsInURL) {
        // User information is written percent-encoded, as in a link.
        const QByteArray pass = QByteArray(kEngineCasePassword).toPercentEncoding();
        item.url.insert(item.url.find("://") + 3,
                        std::string(kEngineCaseUser) + ":" + pass.toStdString() + "@");
    }
    item.folder = folder;
    item.saveFileName = c.saveFileName;
    item.sameFileName = c.sameFileName;
    item.redirectKinsi = c.redirectKinsi;
    if (c.credentials) {
        item.authorizationID = kEngineCaseUser;
        item.authorizationPass = c.wrongPassword ? "wrong" : kEngineCasePassword;
    }
    if (c.sizeLimit)
        item.downloadRestriction = static_cast<double>(kEngineCaseSize) + c.sizeLimitOffset;
    item.caFile = peers.caFile();
    item.headerSetLine = c.headerSetLine;
    item.timeOutSeconds = c.timeOutSeconds;
    item.checksum = c.checksum;
    item.folderScript = c.folderScriptMs > 0;
    struct FolderScript {
        explicit FolderScript(int ms) {
            if (ms <= 0)
                return;
            myglobal::Pref->ScriptDLFolder = {std::string("'") + kEngineCaseFolderScript + ";"};
            ScriptHooks::SetFolderScriptRunner([ms](const std::string&, const std::string&) {
                rt::sleepCurrent(ms);
                return std::string();
            });
        }
        ~FolderScript() { ScriptHooks::SetFolderScriptRunner(nullptr); }
    } folderScript(c.folderScriptMs);
    // The mount tables SaveVolume reads, while the row asks for them.
    struct ShareAway {
        QTemporaryDir tables;
        explicit ShareAway(const std::string& folder) {
            const std::string root = tables.path().toStdString();
            writeFileBytes(root + "/fstab", "share:/export " + folder + " nfs defaults 0 0\n");
            writeFileBytes(root + "/mountinfo", "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
            SaveVolume::SetTablesForTests(root + "/fstab", root + "/mountinfo");
        }
        ~ShareAway() { SaveVolume::SetTablesForTests("", ""); }
    };
    std::optional<ShareAway> shareAway;
    if (c.folderOnAShareAway)
        shareAway.emplace(folder);

    const EngineOutcome out = engine.Run(item);
    ASSERT_TRUE(out.finished) << "no final event";
    if (c.requestsProblem) {
        EXPECT_EQ(c.requestsProblem(peers.scripted().requests()), "");
    }
    if (c.oneVersion) {
        const std::string now = readFileBytes(existingPath);
        if (out.completed) {
            EXPECT_EQ(sha1Of(now), sha1Of(versionBytes(2, kEngineCaseVersionedSize)))
                << "complete, but not the second version whole (" << now.size() << " bytes)";
        } else {
            const std::string before = c.existing == Existing::FirstVersionWhole
                                           ? versionBytes(1, kEngineCaseVersionedSize)
                                           : firstPart;
            EXPECT_TRUE(now == before) << "error " << out.errorCode << ", and the file on disk "
                                       << "changed (" << now.size() << " bytes)";
        }
        return;
    }
    if (c.duringCheck) {
        EXPECT_TRUE(duringCheck.done) << "never held between the check and the first byte";
        EXPECT_TRUE(readFileBytes(existingPath) == duringCheck.left)
            << "the file was written after the change (" << readFileBytes(existingPath).size()
            << " bytes)";
    }
    if (c.existingKept) {
        EXPECT_TRUE(readFileBytes(existingPath) == existingBefore)
            << c.existingName << " was written (" << readFileBytes(existingPath).size()
            << " bytes)";
    }
    if (c.completes) {
        ASSERT_TRUE(out.completed) << "error " << out.errorCode << " " << out.reason;
        EXPECT_EQ(out.fileName, c.resultName);
        const std::string expected =
            c.resultVersion > 0 ? versionBytes(c.resultVersion, kEngineCaseVersionedSize)
            : c.peer == EnginePeer::Scripted ? testBytes(c.scriptedSize, kEngineCaseSeed)
                                             : whole;
        EXPECT_EQ(sha1OfFile(folder + "/" + c.resultName), sha1Of(expected));
        EXPECT_EQ(out.hashChecked, c.verified);
    } else {
        ASSERT_FALSE(out.completed);
        EXPECT_EQ(out.errorCode, c.errorCode);
        EXPECT_EQ(out.reason, c.reason);
        if (c.keptBytes >= 0) {
            EXPECT_EQ(readFileBytes(folder + "/" + c.path.substr(1)),
                      testBytes(static_cast<std::size_t>(c.keptBytes), kEngineCaseSeed));
        }
    }
    if (c.existing == Existing::Other && c.resultName != c.existingName) {
        EXPECT_TRUE(readFileBytes(existingPath) == other) << "the existing file was changed";
    }
    if (!c.absentName.empty()) {
        EXPECT_FALSE(rt::FolderItem(folder + "/" + c.absentName).Exists()) << c.absentName;
    }
}

} // namespace bm::test
