/*
 * Divides a download into five byte ranges and checks that a server's answer delivers the range
 * asked for.
 */
#include "single/SegmentPlan.h"

#include "net/HeaderFields.h"

#include <cmath>

SegmentPlan SegmentPlan::For(double size) {
    SegmentPlan p;
    p.size = size;
    // A size of 1000003 gives 200000.6, so chunk is 200001; segment 4 then starts at byte 800005
    // and holds the remaining 199998.
    p.chunk = std::round(size / kSegments);
    const double c = p.chunk;
    for (int i = 0; i < kSegments; ++i) {
        p.planned[i] = i < 4 ? c : size - 4 * c - 4;
        p.start[i] = i * c + 1;
        p.first[i] = i == 0 ? 0 : i * c + 1;
        p.length[i] = i == 0 ? c + 1 : i < 4 ? c : size - 4 * c - 1;
    }
    return p;
}

bool SegmentPlan::RangeServed(std::string_view head, double from, double size) {
    // The status line of the answer: "HTTP/1.x 206 ...".
    const std::size_t space = head.find(' ');
    // Any HTTP version passes, as the code is read after the first space.
    if (!head.starts_with("HTTP/") || space == std::string_view::npos ||
        head.substr(space + 1, 3) != "206")
        return false;
    const HeaderFields::Range range = HeaderFields::ContentRange(head);
    if (!range.found || range.first != from)
        return false;
    return size <= 0 || range.total == size;
}
