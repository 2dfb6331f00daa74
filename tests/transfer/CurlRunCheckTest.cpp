/*
 * Checks how a finished curl run is judged from its exit code, the answer heads it received and
 * the length of the file it left. The first table builds a Run for each row, passes it to Judge
 * and compares the Verdict: complete, failed with a code and status, to be fetched anew, or with
 * bytes to drop. The next test follows which version the file on disk has after a run, the value a
 * later resume sends as its If-Range. The last table judges a request for bytes already held, made
 * before a file is continued.
 */
#include "transfer/CurlRunCheck.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

using Run = CurlRunCheck::Run;

// Announces 100 bytes, which the rows set against the file length: 100 is whole, while 60 after
// exit code 0 is cut short and gives code 17.
constexpr const char* k200 = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";

// Leaves resumed, segment and the other switches at their defaults, so a row sets just what makes
// it differ. The file counts as existing even with length 0; a row without one has to clear
// fileExists.
Run whole(int exitCode, const std::string& heads, double fileLength) {
    Run r;
    r.exitCode = exitCode;
    r.heads = heads;
    r.fileExists = true;
    r.fileLength = fileLength;
    return r;
}

// Byte positions are inclusive, so 1001 to 2000 is 1000 bytes, and a last of -1 means up to the
// end of the file. fileLength is that of the segment's own file, not of the whole download. Rows
// for runs that curl ended with an error overwrite the exit code 0.
Run segment(const std::string& heads, double first, double last, double fileLength) {
    Run r = whole(0, heads, fileLength);
    r.segment = true;
    r.rangeFirst = first;
    r.rangeLast = last;
    return r;
}

// Segment 1001-2000 answered with that part, named by `validatorLines`, for a
// run that asked for the version "v1".
Run partOfVersion(const std::string& validatorLines) {
    // Range and length are right here, 1001 to 2000 and 1000 bytes, so the validator lines alone
    // decide the verdict.
    Run r = segment("HTTP/1.1 206 Partial Content\r\n" + validatorLines +
                        "Content-Range: bytes 1001-2000/5000\r\n\r\n",
                    1001, 2000, 1000);
    r.ifRange = "\"v1\"";
    return r;
}

// An ftp run that ended with curl's `exitCode` before writing anything.
Run ftpFailure(int exitCode) {
    // Ftp leaves no heads, so the exit code is all there is to judge by: 78 gives the code 9 and
    // status 404 that a missing http file gets, 9 gives 8 and 403, and 67 gives 14.
    Run r = whole(exitCode, "", 0);
    r.http = false;
    r.fileExists = false;
    return r;
}

struct Row {
    const char* name;
    // A function rather than a Run, so that a row can adjust fields after calling whole() or
    // segment(), and is built when its test runs.
    std::function<Run()> run;
    bool ok;
    // Not compared when ok or anew is set; those rows carry 0.
    int code;
    // The http status handed on with some failures, else 0: a 404 gives code 9 with 404, but a 401
    // gives code 14 with 0.
    int status;
    // A segment's answer held other bytes of the file than its range.
    bool otherBytes = false;
    // Fetched again, written anew.
    bool anew = false;
    // What a segment's run wrote cannot be believed.
    bool untrusted = false;
    // What a resume appended is to be taken off.
    bool otherSpan = false;
    // The length the file is cut to; -1: none.
    double cutTo = -1;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// The values after the status are positional: otherBytes, anew, untrusted, otherSpan, cutTo. A new
// flag put between them would shift the rows that spell these out.
const Row kRows[] = {
    {"WholeFile", [] { return whole(0, k200, 100); }, true, 0, 0},
    {"FileShorterThanAnnounced", [] { return whole(0, k200, 60); }, false, 17, 0},
    // curl decodes a chunked answer whatever length it announces beside it.
    {"ChunkedBesideALength",
     [] {
         return whole(0,
                      "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n",
                      60);
     },
     true, 0, 0},

    {"FileMissing",
     [] {
         // Exit code and heads report success but nothing is on disk, which gets the same code 4
         // as curl's write error 23.
         Run r = whole(0, k200, 0);
         r.fileExists = false;
         return r;
     },
     false, 4, 0},
    {"AfterARedirect",
     [] { return whole(0, "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n" + std::string(k200), 100); },
     true, 0, 0},
    {"ServerErrorOnTheDownload",
     [] { return whole(22, "HTTP/1.1 500 Internal Server Error\r\n\r\n", 0); }, false, 5, 500},
    {"NotFoundOnTheDownload", [] { return whole(22, "HTTP/2 404\r\n\r\n", 0); }, false, 9, 404},
    {"ForbiddenOnTheDownload", [] { return whole(22, "HTTP/1.1 403 Forbidden\r\n\r\n", 0); }, false,
     8, 403},
    {"BadRequestOnTheDownload", [] { return whole(22, "HTTP/1.1 400 Bad Request\r\n\r\n", 0); },
     false, 7, 400},
    {"CredentialsRefusedOnTheDownload",
     [] { return whole(22, "HTTP/1.1 401 Unauthorized\r\n\r\n", 0); }, false, 14, 0},
    {"ResumeOfAWholeFile",
     [] {
         // curl exits with 22 for the 416, yet the total after the slash is 100 and the file holds
         // 100 bytes. Nothing was left to fetch, so the run is ok.
         Run r = whole(22,
                       "HTTP/1.1 416 Requested Range Not Satisfiable\r\n"
                       "Content-Range: bytes */100\r\n\r\n",
                       100);
         r.resumed = true;
         return r;
     },
     true, 0, 0},
    // A 416 that names another version than the one the file was continued
    // for says nothing about this file being whole.
    {"ResumeOfAFileAsLongAsAnotherVersion",
     [] {
         Run r = whole(22,
                       "HTTP/1.1 416 Requested Range Not Satisfiable\r\nETag: \"v2\"\r\n"
                       "Content-Range: bytes */100\r\n\r\n",
                       100);
         r.resumed = true;
         r.ifRange = "\"v1\"";
         return r;
     },
     false, 5, 416},
    {"ResumeOfALongerFile",
     [] {
         Run r = whole(22,
                       "HTTP/1.1 416 Requested Range Not Satisfiable\r\n"
                       "Content-Range: bytes */100\r\n\r\n",
                       150);
         r.resumed = true;
         return r;
     },
     false, 5, 416},
    {"ResumedToTheEnd",
     [] {
         Run r = whole(0, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 40-99/100\r\n\r\n",
                       100);
         r.resumed = true;
         return r;
     },
     true, 0, 0},
    // A part must run to the file's last byte; bytes curl wrote past it
    // (a Content-Length longer than the part) are cut off.
    {"ResumedWithAPartEndingBeforeTheLastByte",
     [] {
         // The file length agrees with the part, 79 + 1 = 80, but the total is 100. This is not
         // the rest of the file, so otherSpan has the appended bytes taken off.
         Run r =
             whole(0, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 40-79/100\r\n\r\n", 80);
         r.resumed = true;
         return r;
     },
     false, 5, 206, false, false, false, true},
    {"ResumedWithAPartEndingPastTheTotal",
     [] {
         Run r = whole(0, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 40-129/100\r\n\r\n",
                       130);
         r.resumed = true;
         return r;
     },
     false, 5, 206, false, false, false, true},
    {"ResumedWithALengthPastThePart",
     [] {
         // 40 held bytes and a Content-Length of 3060 make 3100 on disk. The part ends at byte 99,
         // so the file is cut to 99 + 1 = 100 and still counts as complete.
         Run r = whole(0,
                       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 40-99/100\r\n"
                       "Content-Length: 3060\r\n\r\n",
                       3100);
         r.resumed = true;
         return r;
     },
     true, 0, 0, false, false, false, false, 100},
    {"ResumedButCutShort",
     [] {
         // The right range, but 90 of 100 bytes came. otherSpan stays false because these bytes
         // belong where they are; code 17 reports the missing rest.
         Run r =
             whole(0, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 40-99/100\r\n\r\n", 90);
         r.resumed = true;
         return r;
     },
     false, 17, 0},
    {"ConnectionRefused", [] { return whole(7, "", 0); }, false, 17, 0},
    {"HostUnknown", [] { return whole(6, "", 0); }, false, 17, 0},
    {"AnswerCutShort", [] { return whole(18, k200, 40); }, false, 17, 0},
    {"DiskFull", [] { return whole(23, k200, 40); }, false, 4, 0},
    {"TimedOut", [] { return whole(28, "", 0); }, false, 11, 0},
    {"RedirectLoop", [] { return whole(47, "", 0); }, false, 16, 0},
    {"ResumeAnsweredWhole",
     [] {
         // Exit code 33 is curl's report that the range was not honoured. The 200 shows that the
         // server sends the file from its start, so the verdict is anew instead of an error.
         Run r = whole(33, k200, 40);
         r.resumed = true;
         return r;
     },
     false, 0, 0, false, true},
    // curl takes a whole answer as long as the file it continues for one
    // "already downloaded" and writes nothing: of the file's own version it
    // is, of another it is fetched again.
    {"ResumeAnsweredWholeAsLongAsTheFile",
     [] {
         Run r = whole(0, "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 100\r\n\r\n", 100);
         r.resumed = true;
         r.ifRange = "\"v1\"";
         return r;
     },
     true, 0, 0},
    {"ResumeAnsweredWholeWithAnotherVersionAsLongAsTheFile",
     [] {
         // Lengths and exit code are those of the row before; the tag v2 against v1 alone turns ok
         // into anew.
         Run r = whole(0, "HTTP/1.1 200 OK\r\nETag: \"v2\"\r\nContent-Length: 100\r\n\r\n", 100);
         r.resumed = true;
         r.ifRange = "\"v1\"";
         return r;
     },
     false, 0, 0, false, true},
    {"ResumeAnsweredFromTheFirstByte",
     [] {
         // A 206 whose range 0-99/100 covers the file from its first byte to its last counts like
         // a 200, so it leads to anew too.
         Run r = whole(33,
                       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/100\r\n"
                       "Content-Length: 100\r\n\r\n",
                       40);
         r.resumed = true;
         return r;
     },
     false, 0, 0, false, true},
    {"ResumeAnsweredWithoutContentRange",
     [] {
         Run r = whole(33, "HTTP/1.1 206 Partial Content\r\nContent-Length: 100\r\n\r\n", 40);
         r.resumed = true;
         return r;
     },
     false, 5, 206},
    {"ResumeAnsweredFromAnotherByte",
     [] {
         // The part starts at 10, neither at the 40 bytes held nor at the first byte. It is no
         // whole answer, so the 206 is reported as a failure.
         Run r = whole(33,
                       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10-99/100\r\n"
                       "Content-Length: 90\r\n\r\n",
                       40);
         r.resumed = true;
         return r;
     },
     false, 5, 206},
    {"FtpResumeRefused",
     [] {
         Run r = whole(33, "", 40);
         r.resumed = true;
         r.http = false;
         return r;
     },
     false, 0, 0, false, true},
    {"ResumePastTheEndOfTheFile", [] { return whole(36, "", 40); }, false, 5, 0},
    {"FreshRequestAnsweredWithAPartFromElsewhere",
     [] {
         // The 90 bytes match both Content-Length and range, but a request for the whole file
         // needs byte 0. A check of the length alone would accept a file that lacks its first 10
         // bytes.
         return whole(0,
                      "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10-99/100\r\n"
                      "Content-Length: 90\r\n\r\n",
                      90);
     },
     false, 5, 206},
    {"FreshRequestAnsweredWithAPartWithoutContentRange",
     [] { return whole(0, "HTTP/1.1 206 Partial Content\r\nContent-Length: 100\r\n\r\n", 60); },
     false, 17, 0},
    {"CurlCouldNotStart", [] { return whole(-1, "", 0); }, false, 3, 0},
    {"RedirectNotFollowed",
     [] {
         // Exit code 0 and 150 bytes on disk look like success, but the last head is a 302, so
         // what was written is not the download.
         Run r = whole(0, "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", 150);
         r.redirectsForbidden = true;
         return r;
     },
     false, 13, 0},
    {"NoAnswerAtAll", [] { return whole(0, "", 0); }, false, 2, 0},
    {"NoLengthAnnounced", [] { return whole(0, "HTTP/1.1 200 OK\r\n\r\n", 12345); }, true, 0, 0},
    {"NoLengthButTheProbeKnewOne",
     [] {
         // With no length in the answer the probed 100 takes its place, and 50 bytes are too few.
         // In the row above neither is known and 12345 bytes are accepted.
         Run r = whole(0, "HTTP/1.1 200 OK\r\n\r\n", 50);
         r.probedLength = 100;
         return r;
     },
     false, 17, 0},
    // An ftp server's refusals, which write no heads: its "no such file",
    // a folder it will not enter, and a login it refuses.
    {"FtpFileMissing", [] { return ftpFailure(78); }, false, 9, 404},
    {"FtpFolderRefused", [] { return ftpFailure(9); }, false, 8, 403},
    {"FtpLoginRefused", [] { return ftpFailure(67); }, false, 14, 0},
    {"FtpHasNoStatus",
     [] {
         // With http left on, empty heads would give code 2, as in NoAnswerAtAll.
         Run r = whole(0, "", 10);
         r.http = false;
         return r;
     },
     true, 0, 0},
    {"FirstSegment",
     [] {
         return segment("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1000/5000\r\n\r\n",
                        0, 1000, 1001);
     },
     true, 0, 0},
    {"LastSegmentToTheEnd",
     [] {
         // With -1 as the last byte the end comes from the answer: 4001 to 4999 is 999 bytes.
         return segment(
             "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4001-4999/5000\r\n\r\n", 4001,
             -1, 999);
     },
     true, 0, 0},
    {"SegmentAnsweredWithTheWholeFile",
     [] { return segment("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n", 1001, 2000, 5000); },
     false, 5, 200, true},
    {"SegmentAnsweredWithAnotherRange",
     [] {
         // 1001 bytes fit the answered range 1000-2000, but it starts one byte before the 1001
         // asked for. Put in the segment's place, the bytes would be shifted by one, hence
         // otherBytes.
         return segment(
             "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-2000/5000\r\n\r\n", 1001,
             2000, 1001);
     },
     false, 5, 206, true},
    {"SegmentOfAnotherVersion", [] { return partOfVersion("ETag: \"v2\"\r\n"); }, false, 5, 206,
     true},
    {"SegmentOfItsVersion", [] { return partOfVersion("ETag: \"v1\"\r\n"); }, true, 0, 0},
    // A part named by its date alone, where the probe's answer had a tag:
    // nothing tells that it is another version.
    {"SegmentNamedOtherwiseThanItsWhole",
     [] {
         return partOfVersion("Last-Modified: Thu, 17 Dec 2026 09:11:00 GMT\r\n"
                              "Date: Thu, 17 Dec 2026 10:00:00 GMT\r\n");
     },
     true, 0, 0},
    // Refusals that carry none of the file's bytes say nothing of its
    // version.
    {"SegmentAnsweredWithNoContent",
     [] { return segment("HTTP/1.1 204 No Content\r\n\r\n", 1001, 2000, 0); }, false, 5, 204},
    {"SegmentRefusedWithAnUnknownStatus",
     [] {
         Run r = segment("HTTP/1.1 429 Too Many Requests\r\n\r\n", 1001, 2000, 0);
         r.exitCode = 22;
         return r;
     },
     false, 5, 429},
    // A segment continued after the 300 bytes its file held.
    {"ContinuedSegment",
     [] {
         // The range starts after the held bytes: 1301 to 2000 is 700, and with the 300 held the
         // file has to be 1000 long.
         Run r =
             segment("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1301-2000/5000\r\n\r\n",
                     1301, 2000, 1000);
         r.held = 300;
         return r;
     },
     true, 0, 0},
    {"ContinuedSegmentAnsweredWithTheWholeFile",
     [] {
         // On the resume of a whole file, exit code 33 with a 200 means anew; a segment gets code
         // 5 with otherBytes instead.
         Run r = segment("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n", 1301, 2000, 300);
         r.exitCode = 33;
         r.held = 300;
         return r;
     },
     false, 5, 200, true},
    {"SegmentOfALengthThatCannotBeKnown",
     [] {
         // The two Content-Length values, 5 and 6, contradict each other, so untrusted is set. An
         // ordinary cut leaves it false, as in the next row with 700 of 1000 bytes.
         Run r = segment("HTTP/1.1 206 Partial Content\r\nContent-Length: 5\r\n"
                         "Content-Length: 6\r\nContent-Range: bytes 1001-2000/5000\r\n\r\n",
                         1001, 2000, 5);
         r.exitCode = 18;
         return r;
     },
     false, 17, 0, false, false, true},
    {"SegmentCutShort",
     [] {
         return segment(
             "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1001-2000/5000\r\n\r\n", 1001,
             2000, 700);
     },
     false, 17, 0},
};

class CurlRunCheckTable : public ::testing::TestWithParam<Row> {};

TEST_P(CurlRunCheckTable, OnlyAWholeAnswerIsComplete) {
    const Row& row = GetParam();
    const CurlRunCheck::Verdict v = CurlRunCheck::Judge(row.run());
    EXPECT_EQ(v.ok, row.ok);
    EXPECT_EQ(v.anew, row.anew);
    // Code and status are compared for plain failures only. The flags and cutTo are compared for
    // every row, so one set by mistake fails the test too.
    if (!row.ok && !row.anew) {
        EXPECT_EQ(v.code, row.code);
        EXPECT_EQ(v.status, row.status);
    }
    EXPECT_EQ(v.otherBytes, row.otherBytes);
    EXPECT_EQ(v.untrusted, row.untrusted);
    EXPECT_EQ(v.otherSpan, row.otherSpan);
    EXPECT_EQ(v.cutTo, row.cutTo);
}

INSTANTIATE_TEST_SUITE_P(Table, CurlRunCheckTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The version a whole file's run leaves on disk, which the file's next resume
// names in its If-Range.
TEST(CurlRunCheck, TheVersionOnDiskAfterARun) {
    const std::string v1 = "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 9\r\n\r\n";
    // The rest after 4 held bytes, tagged v2. Added under an If-Range of v1 it leaves the version
    // at v1, as the file's first bytes are of v1; with no If-Range its own tag counts.
    const std::string v2Rest = "HTTP/1.1 206 Partial Content\r\nETag: \"v2\"\r\n"
                               "Content-Range: bytes 4-8/9\r\n\r\n";
    const std::string v2Whole = "HTTP/1.1 200 OK\r\nETag: \"v2\"\r\n\r\n";
    // The redirect has a tag of its own, r, so that taking the first head instead of the last
    // would show.
    const std::string moved = "HTTP/1.1 302 Found\r\nETag: \"r\"\r\nLocation: /b\r\n\r\n";
    const struct {
        const char* name;
        std::string heads;
        int exitCode;
        std::string ifRange;
        // Empty when nothing can be named, as after a weak tag, which If-Range must not use.
        std::string version;
    } rows[] = {
        {"a fresh file holds its answer's", v1, 0, "", "\"v1\""},
        {"a cut one too", v1, 18, "", "\"v1\""},
        {"the last answer after a redirect", moved + v1, 0, "", "\"v1\""},
        {"a weak tag names nothing", "HTTP/1.1 200 OK\r\nETag: W/\"w\"\r\n\r\n", 0, "", ""},
        {"a part adds to the version named", v2Rest, 0, "\"v1\"", "\"v1\""},
        {"a part that named none takes its own", v2Rest, 0, "", "\"v2\""},
        {"a whole answer refused by the resume writes nothing", v2Whole, 33, "\"v1\"", "\"v1\""},
        {"a whole answer written names its own", v2Whole, 0, "\"v1\"", "\"v2\""},
        {"no answer at all leaves the file as it was", "", 7, "\"v1\"", "\"v1\""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CurlRunCheck::WrittenVersion(row.heads, row.exitCode, row.ifRange), row.version)
            << row.name;
}

} // namespace

namespace {

// The request for a file's last bytes before a continue: bytes 1000-1999 of
// a file 2000 bytes long, continued for version "v1".
using Kind = CurlRunCheck::OverlapVerdict::Kind;

// One answer to the overlap request and the Kind expected for it. code and status matter for
// Failed, validator and total for Range.
struct OverlapRow {
    const char* name;
    int exitCode;
    std::string heads;
    bool http;
    Kind kind;
    int code = 0;
    int status = 0;
    const char* validator = "";
    double total = -1;
};
void PrintTo(const OverlapRow& row, std::ostream* os) {
    *os << row.name;
}

// The Content-Length stays 1000 even for a span of another size, such as 1000-1499, so the rows
// differ by Content-Range, tag and exit code.
std::string part(const std::string& span, const std::string& lines = "ETag: \"v1\"\r\n") {
    return "HTTP/1.1 206 Partial Content\r\n" + lines + "Content-Range: bytes " + span +
           "\r\nContent-Length: 1000\r\n\r\n";
}

// The total tells two early ends apart: 1000-1499/1500 stops at the server's last byte, so its
// file is shorter than the 2000 held, while 1000-1499/300000 is just an unsuitable part. Exit code
// 63 is curl's file size limit, met when far more than the range is on its way.
const OverlapRow kOverlapRows[] = {
    {"TheRangeAskedIsComparedWithItsVersionAndTotal", 0, part("1000-1999/5000"), true, Kind::Range,
     0, 0, "\"v1\"", 5000},
    {"TheRangeToTheServersLastByteNamesTheFileWhole", 0, part("1000-1999/2000"), true, Kind::Range,
     0, 0, "\"v1\"", 2000},
    {"APartEndingEarlySaysTheServersFileIsShorter", 0, part("1000-1499/1500"), true,
     Kind::Different},
    // A part that ends early of a file the server says is longer: a part of
    // its choosing, which says nothing of the file on disk.
    {"APartEndingBeforeTheServersEndLeavesTheFile", 0, part("1000-1499/300000"), true, Kind::Failed,
     5, 206},
    {"APartEndingEarlyOfNoNamedLengthLeavesTheFile", 0, part("1000-1499/*"), true, Kind::Failed, 5,
     206},
    {"AWholeAnswerIsWrittenAnew", 63, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n", true,
     Kind::Whole},
    {"APartFromTheFirstByteToTheLastIsWrittenAnew", 63, part("0-4999/5000"), true, Kind::Whole},
    {"APartOfAnotherVersionLeavesTheFile", 0, part("1000-1999/5000", "ETag: \"v2\"\r\n"), true,
     Kind::Failed, 5, 206},
    {"APartFromElsewhereLeavesTheFile", 0, part("500-1499/5000"), true, Kind::Failed, 5, 206},
    {"APartNamingNoRangeLeavesTheFile", 0,
     "HTTP/1.1 206 Partial Content\r\nContent-Length: 1000\r\n\r\n", true, Kind::Failed, 5, 206},
    {"PastTheServersEndLeavesTheFile", 22,
     "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */900\r\n\r\n", true, Kind::Failed,
     5, 416},
    {"AMissingFileIsTheItemsError", 22, "HTTP/1.1 404 Not Found\r\n\r\n", true, Kind::Failed, 9,
     404},
    {"ATimeOutIsTheItemsError", 28, "", true, Kind::Failed, 11},
    {"AnFtpRangeIsCompared", 0, "", false, Kind::Range},
    {"AnFtpFileEndingBeforeTheRangeIsAnother", 36, "", false, Kind::Different},
    {"AnFtpRefusalIsTheItemsError", 78, "", false, Kind::Failed, 9, 404},
};

class CurlRunCheckOverlap : public ::testing::TestWithParam<OverlapRow> {};

TEST_P(CurlRunCheckOverlap, JudgesTheAnswerAsTheSocketEngineDoes) {
    const OverlapRow& row = GetParam();
    CurlRunCheck::OverlapRun run;
    run.exitCode = row.exitCode;
    run.heads = row.heads;
    run.http = row.http;
    // Asks for bytes 1000 to 1999, the last 1000 of the 2000 held. The spans in the rows are read
    // against these numbers: 500-1499 starts too early, and 1000-1999/2000 shows that the server's
    // file ends there too.
    run.from = 1000;
    run.held = 2000;
    run.version = "\"v1\"";
    const CurlRunCheck::OverlapVerdict v = CurlRunCheck::JudgeOverlap(run);
    EXPECT_EQ(v.kind, row.kind);
    if (row.kind == Kind::Failed) {
        EXPECT_EQ(v.code, row.code);
        EXPECT_EQ(v.status, row.status);
    }
    // An ftp range has no heads to take these from, so its row expects an empty validator and a
    // total of -1.
    if (row.kind == Kind::Range) {
        EXPECT_EQ(v.validator, row.validator);
        EXPECT_EQ(v.total, row.total);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CurlRunCheckOverlap, ::testing::ValuesIn(kOverlapRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
