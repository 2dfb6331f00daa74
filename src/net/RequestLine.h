#pragma once
#include <string>
#include <string_view>

// The request lines in which the probe and the segment socket differ from the
// single-stream socket's request (RequestBuilder). A client builds its request
// with RequestBuilder as a plain HTTP/1.0 GET (or POST, when it sends a form)
// and puts its own first lines in place of the request line; the header lines
// and the body stay as RequestBuilder wrote them.
//
// Numbers are written as whole decimal numbers without sign, grouping or
// fraction; a negative value is written as 0. Pure.
namespace RequestLine {

// `request` with its first line (up to and including the first CR LF) replaced
// by `lines`, which end in CR LF.
std::string Replace(std::string_view request, std::string_view lines);

// The probe's first lines, by the first case that applies:
//   resume:  GET <target> HTTP/1.1, then "Range: bytes=<resumeFrom>-", then
//            "If-Range: <ifRange>" when `ifRange` is not empty; no
//            Connection line, whatever the other switches say;
//   http11:  <method> <target> HTTP/1.1, then "Range: bytes=0-" when
//            zeroRange, then "Connection: Close";
//   else:    <method> <target> HTTP/1.0.
// The method is HEAD when `head`, else POST when `post`, else GET.
std::string Probe(std::string_view target, bool resume, double resumeFrom, bool head, bool post,
                  bool http11, bool zeroRange, std::string_view ifRange = {});

// The Range value of a segment ("bytes=2000-2999"). Segment 0 starts at 0, or
// at the bytes held when resuming; any other segment at `start`, plus the bytes
// held when resuming. The range ends at start + size - 1, except for the final
// segment (not segment 0), whose range is open at the end.
std::string SegmentRange(bool resume, int id, bool finalSegment, double start, double size,
                         double held);

// The segment's first lines: GET <target> HTTP/1.1, then "Range: <range>",
// then "If-Range: <ifRange>" when `ifRange` is not empty.
std::string Segment(std::string_view target, std::string_view range, std::string_view ifRange = {});

} // namespace RequestLine
