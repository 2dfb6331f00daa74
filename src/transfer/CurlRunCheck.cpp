#include "transfer/CurlRunCheck.h"

#include "net/BegunVersion.h"
#include "net/DownloadErrors.h"
#include "runtime/Text.h"
#include "transfer/CurlHeaders.h"

#include <optional>

namespace {

using namespace DownloadErrors;

// A Content-Range value, "bytes 100-199/1000" or "bytes */1000"; first and
// last are -1 for the second form, total -1 when it is "*" or missing.
struct ContentRange {
    bool found = false;
    double first = -1;
    double last = -1;
    double total = -1;
};

bool isNumber(std::string_view s) {
    if (s.empty())
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The answer curl kept (CurlHeaders::LastAnswer) among the heads it wrote;
// none when they hold no answer.
std::optional<CurlHeaders::Response> lastAnswer(const std::string& heads) {
    CurlHeaders parsed;
    parsed.Feed(heads);
    parsed.Finish();
    const int index = parsed.LastAnswer();
    if (index < 0)
        return std::nullopt;
    return parsed.Blocks()[static_cast<std::size_t>(index)];
}

ContentRange contentRange(std::string_view value) {
    ContentRange r;
    if (!rt::StartsWithCI(value, "bytes"))
        return r;
    value.remove_prefix(5);
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    const std::size_t slash = value.find('/');
    if (slash == std::string_view::npos)
        return r;
    const std::string_view span = value.substr(0, slash);
    const std::string_view total = value.substr(slash + 1);
    if (isNumber(total))
        r.total = rt::Val(total);
    if (span == "*") {
        r.found = true;
        return r;
    }
    const std::size_t dash = span.find('-');
    if (dash == std::string_view::npos || !isNumber(span.substr(0, dash)) ||
        !isNumber(span.substr(dash + 1)))
        return r;
    r.first = rt::Val(span.substr(0, dash));
    r.last = rt::Val(span.substr(dash + 1));
    r.found = true;
    return r;
}

CurlRunCheck::Verdict fail(int code, int status, int lastStatus) {
    CurlRunCheck::Verdict v;
    v.code = code;
    v.status = status;
    v.lastStatus = lastStatus;
    return v;
}

} // namespace

int CurlRunCheck::CodeOfStatus(int status) {
    switch (status) {
    case 400:
        return Status400;
    case 401:
        return AuthorizationFailed;
    case 403:
        return Status403;
    case 404:
        return Status404;
    case 416:
        return SameNameOrRange;
    default:
        return BadStatus;
    }
}

CurlRunCheck::ExitFailure CurlRunCheck::OfExit(int exitCode) {
    switch (exitCode) {
    case -1:
        return {FolderUnusable, 0};
    case 3:
        return {BadURL, 0};
    case 9:
        return {Status403, 403};
    case 23:
        return {FileUnusable, 0};
    case 28:
        return {TimeOut, 0};
    case 33:
    case 36:
        return {BadStatus, 0};
    case 47:
        return {TooManyRedirects, 0};
    case 67:
        return {AuthorizationFailed, 0};
    case 78:
        return {Status404, 404};
    default:
        return {SocketError, 0};
    }
}

std::string CurlRunCheck::WrittenVersion(const std::string& heads, int exitCode,
                                         const std::string& ifRange) {
    const std::optional<CurlHeaders::Response> last = lastAnswer(heads);
    if (!last || exitCode == 33)
        return ifRange;
    if (last->status == 206 && !ifRange.empty())
        return ifRange;
    return last->RangeValidator();
}

bool CurlRunCheck::PartOfAnotherVersion(const std::string& heads, const std::string& version) {
    const std::optional<CurlHeaders::Response> last = lastAnswer(heads);
    return last && last->status == 206 &&
           BegunVersion::OtherVersion(last->RangeValidator(), version);
}

CurlRunCheck::OverlapVerdict CurlRunCheck::JudgeOverlap(const OverlapRun& run) {
    using Kind = OverlapVerdict::Kind;
    auto verdict = [](Kind kind, int code = 0, int status = 0) {
        OverlapVerdict v;
        v.kind = kind;
        v.code = code;
        v.status = status;
        return v;
    };
    // An ftp server's file ends before the range begins.
    if (!run.http && run.exitCode == 36)
        return verdict(Kind::Different);
    const std::optional<CurlHeaders::Response> last = lastAnswer(run.heads);
    const int status = last ? last->status : 0;
    if (run.exitCode == 22) {
        // Past the end of the server's file: the file on disk is not the
        // server's, neither whole nor to be continued.
        if (status == 416)
            return verdict(Kind::Failed, BadStatus, status);
        const int code = CodeOfStatus(status);
        return verdict(Kind::Failed, code, code == AuthorizationFailed ? 0 : status);
    }
    // curl 63: an answer announced longer than the range, refused unread.
    if (run.exitCode != 0 && !(run.http && run.exitCode == 63 && last)) {
        const ExitFailure f = OfExit(run.exitCode);
        return verdict(Kind::Failed, f.code, f.status);
    }
    if (!run.http)
        return verdict(Kind::Range);
    if (!last)
        return verdict(Kind::Failed, BadURL, 0);
    if (status >= 300 && status <= 399)
        return verdict(Kind::Failed, run.redirectsForbidden ? RedirectRefused : BadURL, 0);
    if (status < 200 || status > 299)
        return verdict(Kind::Failed, BadStatus, status);
    const ContentRange range = contentRange(last->Value("Content-Range"));
    if (status == 206 && BegunVersion::OtherVersion(last->RangeValidator(), run.version))
        return verdict(Kind::Failed, BadStatus, status);
    const bool asked = status == 206 && range.found && range.first == run.from;
    if (asked && range.last == run.held - 1 && run.exitCode == 0) {
        OverlapVerdict v = verdict(Kind::Range);
        v.validator = last->RangeValidator();
        v.total = range.total;
        return v;
    }
    // A server that grants no range answers with its whole file (200, or a
    // part from the first byte), which is written anew as for any resume it
    // does not grant.
    if (status == 200 ||
        (status == 206 && range.found && range.first == 0 && range.last == range.total - 1))
        return verdict(Kind::Whole, 0, status);
    // A part of the range that ends before the file does at the last byte
    // of the server's file: that file is shorter than the one on disk. One
    // that ends before the end the server names for its own is a part of
    // the server's choosing, which proves nothing (the socket engine refuses
    // it too).
    if (asked && range.last < run.held - 1 && run.exitCode == 0 && range.total > 0 &&
        range.last == range.total - 1)
        return verdict(Kind::Different);
    // A part that does not say where it begins, or begins or ends
    // elsewhere, cannot be believed.
    return verdict(Kind::Failed, BadStatus, status);
}

CurlRunCheck::Verdict CurlRunCheck::Judge(const Run& run) {
    Verdict v = judged(run);
    if (!v.ok && run.segment && run.http) {
        const std::optional<CurlHeaders::Response> last = lastAnswer(run.heads);
        v.untrusted = last && last->LengthInvalid();
    }
    return v;
}

CurlRunCheck::Verdict CurlRunCheck::judged(const Run& run) {
    const std::optional<CurlHeaders::Response> answer = lastAnswer(run.heads);
    const CurlHeaders::Response* last = answer ? &*answer : nullptr;
    const int status = last ? last->status : 0;

    if (run.exitCode == 22) {
        if (status == 416 && run.resumed && run.fileExists && run.fileLength > 0) {
            if (contentRange(last->Value("Content-Range")).total == run.fileLength &&
                !BegunVersion::OtherVersion(last->RangeValidator(), run.ifRange)) {
                Verdict v;
                v.ok = true;
                v.lastStatus = status;
                return v;
            }
            return fail(BadStatus, status, status);
        }
        const int code = CodeOfStatus(status);
        return fail(code, code == AuthorizationFailed ? 0 : status, status);
    }
    if (run.exitCode == 33 && run.resumed && !run.segment) {
        const bool whole = !run.http || status == 200 ||
                           (status == 206 && contentRange(last->Value("Content-Range")).first == 0);
        if (whole) {
            Verdict v = fail(0, 0, status);
            v.anew = true;
            return v;
        }
        return fail(BadStatus, status, status);
    }
    if (run.exitCode == 33 && run.segment && run.held > 0) {
        // The answer does not begin where the segment goes on (the whole
        // file, as a changed file is answered for its If-Range, or a part
        // from elsewhere): curl wrote nothing of it, and the bytes on disk
        // may be of a version the server no longer sends.
        Verdict v = fail(BadStatus, status, status);
        v.otherBytes = status == 200 || status == 206;
        return v;
    }
    if (run.exitCode != 0) {
        const ExitFailure f = OfExit(run.exitCode);
        return fail(f.code, f.status, status);
    }
    if (run.http && run.resumed && !run.segment && status == 200 &&
        BegunVersion::OtherVersion(last->RangeValidator(), run.ifRange)) {
        // curl takes a whole answer as long as the file it continues for
        // one "already downloaded" and writes nothing; of another version,
        // it leaves the old bytes: the file is fetched again, written anew.
        Verdict v = fail(0, 0, status);
        v.anew = true;
        return v;
    }

    if (run.http) {
        if (!last)
            return fail(BadURL, 0, status);
        if (status >= 300 && status <= 399)
            return fail(run.redirectsForbidden ? RedirectRefused : BadURL, 0, status);
        if (status < 200 || status > 299)
            return fail(BadStatus, status, status);
    }
    if (!run.fileExists)
        return fail(FileUnusable, 0, status);

    double expected = -1;
    if (run.http && run.segment) {
        const ContentRange range = contentRange(last->Value("Content-Range"));
        if (status != 206 || !range.found || range.first != run.rangeFirst ||
            (run.rangeLast >= 0 && range.last != run.rangeLast) ||
            BegunVersion::OtherVersion(last->RangeValidator(), run.ifRange)) {
            Verdict v = fail(BadStatus, status, status);
            v.otherBytes = status == 200 || status == 206;
            return v;
        }
        expected = run.held + range.last - range.first + 1;
    } else if (run.http && status == 206) {
        // A part of a fresh request must begin at the first byte; one that
        // continued the file begins at its end, or curl would have refused it.
        const ContentRange range = contentRange(last->Value("Content-Range"));
        if (range.found && !run.resumed && range.first != 0)
            return fail(BadStatus, status, status);
        // Every request asks for the rest of the file: a part that ends
        // elsewhere is a span of the server's choosing, and what curl
        // appended of it no part of the file.
        if (range.found && (range.first > range.last || range.last != range.total - 1)) {
            Verdict v = fail(BadStatus, status, status);
            v.otherSpan = run.resumed;
            return v;
        }
        expected = range.found         ? range.total
                   : last->HasLength() ? rt::Val(last->Value("Content-Length"))
                                       : -1;
        // curl writes as many bytes as the Content-Length announces; those
        // past the part's last byte are no part of the file.
        if (range.found && run.fileLength > expected) {
            Verdict v;
            v.ok = true;
            v.lastStatus = status;
            v.cutTo = expected;
            return v;
        }
    } else if (run.http && last->HasLength()) {
        expected = rt::Val(last->Value("Content-Length"));
    } else if (run.probedLength > 0) {
        expected = run.probedLength;
    }
    if (expected >= 0 && run.fileLength != expected)
        return fail(SocketError, 0, status);

    Verdict v;
    v.ok = true;
    v.lastStatus = status;
    return v;
}
