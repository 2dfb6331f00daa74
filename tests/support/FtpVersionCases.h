#pragma once
#include "support/FtpServer.h"
#include "support/ItemEndings.h"
#include "support/OwnFileEndings.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

// An ftp download that the program's crash cut off, started again while the
// server holds the same file or another: the rows that the curl engine, both
// download windows and the program itself run. The first run gets the first
// version (kFtpSize bytes, MDTM FtpServer::kFirstTime) up to `held` bytes,
// and the server holds the rest back until the "crash"; the part stays on
// disk with whatever the run noted on it.
namespace bm::test {

inline constexpr std::size_t kFtpSize = 100000;
inline constexpr std::uint64_t kFtpSeed = 61;
inline constexpr long long kFtpPart = 40000;

struct FtpChangeRow {
    const char* name;
    // The bytes the first run got before the crash.
    long long held;
    // The file the server holds at the restart: its length, the seed of its
    // bytes (kFtpSeed for the first version's) and MDTM's time ("" for a
    // server that knows no MDTM).
    std::size_t size;
    std::uint64_t seed;
    const char* modified;
    // Bytes added to the part after the crash, past the server's SIZE.
    std::size_t added;
    // Where the restart's retrievals begin (REST): first, for a part that is
    // to be continued, its last 64 KiB (OverlapProof; from its first byte
    // when it is shorter), -1 for none; then the part's length when it is
    // continued, 0 when the file is written anew, -1: nothing more.
    long long overlapFrom;
    long long askedFrom;

    std::string body() const { return testBytes(size, seed); }
};

inline void PrintTo(const FtpChangeRow& row, std::ostream* os) {
    *os << row.name;
}

inline constexpr long long kFtpWholeOverlap = static_cast<long long>(kFtpSize) - 64 * 1024;

inline const FtpChangeRow kFtpChangeRows[] = {
    {"SameVersion", kFtpPart, kFtpSize, kFtpSeed, FtpServer::kFirstTime, 0, 0, kFtpPart},
    {"SameVersionWhole", kFtpSize, kFtpSize, kFtpSeed, FtpServer::kFirstTime, 0, kFtpWholeOverlap,
     -1},
    // Changed within the second MDTM names and at the same size: only the
    // part's bytes tell.
    {"ChangedUnseenByTimeAndSize", kFtpPart, kFtpSize, 62, FtpServer::kFirstTime, 0, 0, 0},
    {"ChangedUnseenByTimeAndSizeWhole", kFtpSize, kFtpSize, 62, FtpServer::kFirstTime, 0,
     kFtpWholeOverlap, 0},
    {"ChangedSameSize", kFtpPart, kFtpSize, 62, "20240202000000", 0, -1, 0},
    {"ChangedLonger", kFtpPart, kFtpSize + 50000, 62, "20240202000000", 0, -1, 0},
    {"ChangedShorter", kFtpPart, 30000, 62, "20240202000000", 0, -1, 0},
    {"SameBytesNoMDTM", kFtpPart, kFtpSize, kFtpSeed, "", 0, -1, 0},
    {"SameVersionPartLongerThanTheFile", kFtpPart, kFtpSize, kFtpSeed, FtpServer::kFirstTime,
     kFtpSize, -1, 0},
};

// The length of the file at `path`; 0 while there is none.
inline std::uintmax_t FtpPartSize(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(path, ec);
    return ec ? 0 : n;
}

// After the crash: the part at `path` is what the first run got, the row's
// bytes past the server's size are added to it, and the server holds the
// row's file from now on, sent whole.
inline void ChangeAfterTheCrash(const FtpChangeRow& row, FtpServer& ftp, const std::string& path) {
    ASSERT_EQ(FtpPartSize(path), static_cast<std::uintmax_t>(row.held));
    if (row.added > 0)
        std::ofstream(path, std::ios::binary | std::ios::app)
            << testBytes(row.added, kFtpSeed + 100);
    ftp.release();
    ftp.setFile(row.body(), row.modified);
}

// How every row ends: the file at `path` is the server's whole, the restart
// asked for it as the row says, and `history` (when a URL is given) holds
// one line for `url`, "OK".
inline void ExpectTheServersFile(const FtpChangeRow& row, const FtpServer& ftp,
                                 const std::string& path, const std::string& history = "",
                                 const std::string& url = "") {
    EXPECT_TRUE(readFileBytes(path) == row.body())
        << path << " is not the server's file (" << FtpPartSize(path) << " bytes)";
    // Every retrieval after the first run's.
    const std::vector<long long>& all = ftp.retrievedFrom();
    const std::vector<long long> restart(all.begin() + std::min<std::ptrdiff_t>(1, all.size()),
                                         all.end());
    std::vector<long long> asked;
    for (const long long from : {row.overlapFrom, row.askedFrom})
        if (from >= 0)
            asked.push_back(from);
    EXPECT_EQ(restart, asked);
    if (url.empty())
        return;
    const std::vector<std::string> line = HistoryLineOf(history, url);
    ASSERT_EQ(line.size(), 5u) << history;
    EXPECT_EQ(line[1], "OK");
}

// A file of the item's name that no note ties to it (the user's own) under
// the continuing policy, before a server holding kFtpSize bytes of kFtpSeed:
// its last bytes are compared with the server's (a retrieval of that span
// alone) before any REST from its end; a file that is not the server's is
// never written over, and the download takes a numbered name. The rows the
// curl engine and both download windows run.
inline std::string FtpBody() {
    return testBytes(kFtpSize, kFtpSeed);
}

struct FtpUsersFileRow {
    const char* name;
    std::string bytes;
    // The file the server's ends up in, whether f.bin stays as it was, and
    // where the retrievals began.
    const char* resultName;
    bool keptAsItWas;
    std::vector<long long> retrievedFrom;
};

inline void PrintTo(const FtpUsersFileRow& row, std::ostream* os) {
    *os << row.name;
}

inline const FtpUsersFileRow kFtpUsersFileRows[] = {
    {"AnEqualPartIsContinued", FtpBody().substr(0, kFtpPart), "f.bin", false, {0, kFtpPart}},
    {"AnEqualWholeFileIsWholeWithoutMore", FtpBody(), "f.bin", true, {kFtpWholeOverlap}},
    {"OtherBytesTakeANumberedName", testBytes(kFtpPart, kFtpSeed + 1), "f1.bin", true, {0, 0}},
    {"AWholeFileOfOtherBytesTakesANumberedName",
     testBytes(kFtpSize, kFtpSeed + 1),
     "f1.bin",
     true,
     {kFtpWholeOverlap, 0}},
    {"AFileLongerThanTheServersTakesANumberedName", FtpBody() + "tail", "f1.bin", true, {0}},
};

// How a window's row ends: the server's file under the row's name with its
// one "OK" line, f.bin as it was where the row keeps it, nothing else.
inline void ExpectFtpUsersFileEnding(const FtpUsersFileRow& row, const FtpServer& ftp,
                                     const std::string& folder, const std::string& history) {
    const std::string body = FtpBody();
    ExpectOwnFileEnding(folder, history,
                        {.userFileKept = row.keptAsItWas,
                         .userBytes = row.bytes,
                         .written = row.resultName,
                         .body = body,
                         .historyLines = 1});
    EXPECT_EQ(ftp.retrievedFrom(), row.retrievedFrom);
}

} // namespace bm::test
