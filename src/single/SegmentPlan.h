#pragma once
#include <array>
#include <string_view>

// The five byte ranges of a split download of `size` bytes. chunk is size / 5
// rounded to the nearest whole number. The window's plan (`planned`, compared
// with the segment files by the join check) is chunk for segments 0 to 3 and
// size - 4 chunk - 4 for segment 4, and segment i starts at `start` i chunk + 1;
// the files the segments really hold are one byte more than planned for
// segment 0 and three more for segment 4:
//
//   segment 0: bytes 0 .. chunk                    (chunk + 1 bytes)
//   segment i: bytes i chunk + 1 .. (i + 1) chunk  (chunk bytes), i = 1 to 3
//   segment 4: bytes 4 chunk + 1 .. the end        (size - 4 chunk - 1 bytes)
//
// which together cover the file exactly once.
struct SegmentPlan {
    static constexpr int kSegments = 5;
    // A file is split only when it is larger than this.
    static constexpr double kSplitAbove = 512000;

    double size = 0;
    double chunk = 0;
    std::array<double, kSegments> planned{};
    std::array<double, kSegments> start{};
    // The first byte (counted from 0) and the number of bytes of each range.
    std::array<double, kSegments> first{};
    std::array<double, kSegments> length{};

    static SegmentPlan For(double size);

    // Whether the answer whose head is `head` delivers a byte range from
    // `from`: status 206 and a Content-Range that begins at `from` and, when
    // `size` is above 0, states that total.
    static bool RangeServed(std::string_view head, double from, double size);
};
