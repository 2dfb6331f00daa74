#pragma once
#include <string>

// Whether a curl run did what it was asked, from curl's exit status, the
// response heads it wrote ("-D") and the file it left. A run counts as
// complete only when curl ended without error, the last answer was a success
// of the kind asked for, and the file holds as many bytes as that answer
// announced; anything else is one of the download error codes. Pure.
//
//   curl's exit status            error
//   22 (--fail: HTTP 400 or more) 7 for 400, 14 for 401, 8 for 403, 9 for
//                                 404, 6 for 416, 5 for any other status
//   28 operation timed out        11
//   47 too many redirects         16
//   23 write error (disk full)    4
//   33 resume refused             see below
//   36 resume past the file's end 5
//   3 malformed URL               2
//   78 no such remote file (ftp)  9, with the reason text of a 404
//   9 remote folder refused (ftp) 8, with the reason text of a 403
//   67 login refused (ftp)        14
//   -1 curl could not be started  3 (the folder cannot be entered)
//   any other                     17 (no connection, TLS failure, the
//                                 answer cut short, ...)
//
// The one failure that is a success: a resume of a file that is already
// whole, which the server answers with 416 and a total equal to the file's
// length (and no other version than the one the file was continued for). A
// 416 with another total or version says that the file on disk is not the
// server's: error 5, never "complete".
//
// A resume the server does not grant (curl refuses the answer, exit 33, and
// writes nothing) is run again without resuming when the answer was the
// whole file (200, or a 206 from the first byte): the file is then written
// anew. So is a file that curl takes for "already downloaded" (a whole answer
// as long as the file, nothing written) when that answer is of another
// version than the one the file was continued for. A part that does not say
// where it begins, or begins elsewhere, is error 5 with its status. A
// continued segment's answer that curl refuses so is error 5 with other
// bytes than its range.
class CurlRunCheck {
public:
    struct Run {
        // curl's exit status; -1 when it could not be started.
        int exitCode = 0;
        // What curl wrote with -D; empty for none.
        std::string heads;
        // The URL was an HTTP or HTTPS one (other schemes write no status).
        bool http = true;
        // Asked with -C - (continue the existing file).
        bool resumed = false;
        // Asked for a byte range with -r: from rangeFirst to rangeLast, or to
        // the end when rangeLast is below 0.
        bool segment = false;
        double rangeFirst = 0;
        double rangeLast = -1;
        // A segment continued from its file's end (-C at rangeFirst): the
        // bytes the file held before the run, which the answer follows.
        double held = 0;
        // The version the range must be of (sent as If-Range); "" for any.
        std::string ifRange;
        // Redirects were not followed (no -L).
        bool redirectsForbidden = false;
        // The length the header probe announced; 0 or less when unknown.
        double probedLength = 0;
        // The file after the run.
        bool fileExists = false;
        double fileLength = 0;
    };

    struct Verdict {
        bool ok = false;
        // The download error code when not ok.
        int code = 0;
        // The HTTP status whose reason text goes with the error; 0 for none.
        int status = 0;
        // The status of the last answer, 0 when none was read.
        int lastStatus = 0;
        // A segment's answer held other bytes of the file than its range:
        // the whole file (200), or a part from another place or of another
        // version (206). A failure without them (a 204, an error status)
        // says nothing of the version.
        bool otherBytes = false;
        // Not ok: a segment's answer whose head cannot be believed (its
        // length named twice differently, as the segment socket refuses
        // it): what curl wrote of it is no part of the range to go on from.
        bool untrusted = false;
        // Not ok: the server answered a resume with the whole file, which
        // curl refused; the file is to be fetched again, written anew.
        bool anew = false;
        // Not ok: a resume was answered with a part that does not end at
        // the file's last byte; what curl appended is to be taken off.
        bool otherSpan = false;
        // Ok once the file is cut to this length (curl wrote bytes past the
        // part's last byte, as its Content-Length announced); -1: as it is.
        double cutTo = -1;
    };

    static Verdict Judge(const Run& run);
    // The download error code of an HTTP error status (400 and above), as
    // above.
    static int CodeOfStatus(int status);
    // The download error of a failed curl run by its exit status, as above
    // (22 excepted, which needs the status), and the HTTP status whose
    // reason text goes with it (0 for none): an ftp server's refusals read as
    // the answers of an HTTP server that mean the same.
    struct ExitFailure {
        int code = 0;
        int status = 0;
    };
    static ExitFailure OfExit(int exitCode);
    // The validator (HeaderFields::RangeValidator) of the version a whole
    // file's run left on disk, from the heads curl wrote and its exit status:
    // a part (206) adds to the version the run named in `ifRange` (the part's
    // own when it named none); a run that got no answer, or refused a whole
    // answer to its resume (exit 33), wrote nothing, so the file keeps the
    // version named; any other answer was written whole and names its own.
    static std::string WrittenVersion(const std::string& heads, int exitCode,
                                      const std::string& ifRange);
    // Whether the last answer in the heads is a part (206) of another version
    // than `version` (both validators known and different): what a server
    // that ignores If-Range sends, and what must never stay appended to a
    // file continued for `version`.
    static bool PartOfAnotherVersion(const std::string& heads, const std::string& version);

    // The small range request that comes before a continue its file's notes
    // cannot vouch for (OverlapProof): bytes [from, held) of the file asked
    // for with -r, as the socket engine judges its one request from `from`.
    // An error (no connection, a refusal, a time-out, 416: the server's file
    // ends before the range, a part that does not say where it begins or
    // begins elsewhere, a part of another version than the one the file is
    // continued for) fails the item as a download would, the file as it
    // was; a whole answer (200, a part from the first byte) is the whole
    // file (OverlapProof::WhenWhole); a part of the range that ends early at
    // the last byte of the server's file says that file is shorter than the
    // one on disk, not it, while one that ends before the end the server
    // names is refused as the socket engine refuses it; the range itself is
    // to be compared with the file. An ftp server writes no head: what curl
    // got of the range is compared.
    struct OverlapRun {
        int exitCode = 0;
        std::string heads;
        bool http = true;
        bool redirectsForbidden = false;
        double from = 0;
        double held = 0;
        // The version the file is continued for: a part of another is no
        // part of it.
        std::string version;
    };
    struct OverlapVerdict {
        enum class Kind { Failed, Whole, Different, Range };
        Kind kind = Kind::Failed;
        // Failed: the download error code and the status of its reason;
        // Whole: the answer's status.
        int code = 0;
        int status = 0;
        // Range: the answer's validator, and the length of the server's file
        // (-1 when it names none).
        std::string validator;
        double total = -1;
    };
    static OverlapVerdict JudgeOverlap(const OverlapRun& run);

private:
    // Judge, but for the trust in a segment's bytes.
    static Verdict judged(const Run& run);
};
