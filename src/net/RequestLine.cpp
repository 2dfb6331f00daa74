/*
 * Builds the opening lines of probe and segment requests as text and swaps them into a finished
 * request. Probe and Segment return blocks in which each line ends in CR LF, so Replace can join
 * them to the kept headers without a separator. SegmentRange makes the value that Segment takes as
 * its range.
 */
#include "net/RequestLine.h"

#include "common/HeaderValue.h"

#include <cmath>

namespace RequestLine {

namespace {

constexpr std::string_view kCRLF = "\r\n";

// Rounds to the nearest whole number, so 1999.6 gives 2000; a NaN fails the comparison and gives
// 0.
std::string number(double v) {
    return std::to_string(v > 0 ? std::llround(v) : 0LL);
}

std::string line(std::string_view method, std::string_view target, std::string_view version) {
    std::string out(method);
    out += ' ';
    out += myglobal::StripHeaderBreaks(target);
    out += ' ';
    out += version;
    out += kCRLF;
    return out;
}

} // namespace

// When the request holds no CR LF, nothing of it is kept and the result is the new lines alone.
std::string Replace(std::string_view request, std::string_view lines) {
    const std::size_t end = request.find(kCRLF);
    std::string out(lines);
    if (end != std::string_view::npos)
        out += request.substr(end + kCRLF.size());
    return out;
}

std::string Probe(std::string_view target, bool resume, double resumeFrom, bool head, bool post,
                  bool http11, bool zeroRange, std::string_view ifRange) {
    if (resume) {
        std::string out = line("GET", target, "HTTP/1.1") + "Range: bytes=" + number(resumeFrom) +
                          "-" + std::string(kCRLF);
        if (!ifRange.empty())
            out += "If-Range: " + myglobal::StripHeaderBreaks(ifRange) + std::string(kCRLF);
        return out;
    }
    const std::string_view method = head ? "HEAD" : post ? "POST" : "GET";
    if (!http11)
        return line(method, target, "HTTP/1.0");
    std::string out = line(method, target, "HTTP/1.1");
    if (zeroRange)
        out += "Range: bytes=0-\r\n";
    out += "Connection: Close\r\n";
    return out;
}

std::string SegmentRange(bool resume, int id, bool finalSegment, double start, double size,
                         double held) {
    // The held bytes move only the start: resuming segment 2 with start 2000, size 1000 and 300
    // held gives "bytes=2300-2999".
    const double from = (id == 0 ? 0 : start) + (resume ? held : 0);
    std::string out = "bytes=" + number(from) + "-";
    if (id == 0 || !finalSegment)
        out += number(start + size - 1);
    return out;
}

std::string Segment(std::string_view target, std::string_view range, std::string_view ifRange) {
    std::string out = line("GET", target, "HTTP/1.1") +
                      "Range: " + myglobal::StripHeaderBreaks(range) + std::string(kCRLF);
    if (!ifRange.empty())
        out += "If-Range: " + myglobal::StripHeaderBreaks(ifRange) + std::string(kCRLF);
    return out;
}

} // namespace RequestLine
