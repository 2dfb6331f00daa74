#pragma once
#include "single/SegmentPlan.h"
#include "support/ScriptedServer.h"
#include "support/VersionedFile.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace bm::test {

// A server of version 1 of a file of `size` bytes that answers ranges as
// servers do, except the request for the last segment of its split download
// (the range the single-download window asks for last) while `refuse` holds:
// that one gets `answer` (the whole file when empty), and only once the
// segment files 0 to 3 in `segments` (the "~" folder of the download) are
// whole on disk, so that the refusal comes after the other segments have
// finished.
inline ServerCase RefusedLastSegment(std::size_t size, const std::string& segments,
                                     std::string answer,
                                     std::shared_ptr<std::atomic<bool>> refuse) {
    const SegmentPlan plan = SegmentPlan::For(static_cast<double>(size));
    const std::string lastRange =
        "\r\nRange: bytes=" + std::to_string(static_cast<long long>(plan.first[4])) + "-\r\n";
    auto refused = [lastRange, refuse](const std::string& request) {
        return *refuse && request.find(lastRange) != std::string::npos;
    };
    ServerCase site;
    site.respond = [size, answer, refused](const std::string& request) {
        if (refused(request) && !answer.empty())
            return std::vector<std::string>{answer};
        const VersionedAnswer a =
            versionedFileAnswer(refused(request) ? "GET / HTTP/1.1\r\n\r\n" : request, 1, size);
        return std::vector<std::string>{a.head, a.body};
    };
    site.holdWhile = [segments, plan, refused](const std::string& request) {
        if (!refused(request))
            return false;
        for (int i = 0; i < 4; ++i) {
            std::error_code ec;
            if (std::filesystem::file_size(segments + "/segment" + std::to_string(i), ec) !=
                static_cast<std::uintmax_t>(plan.length[static_cast<std::size_t>(i)]))
                return true;
        }
        return false;
    };
    return site;
}

} // namespace bm::test
