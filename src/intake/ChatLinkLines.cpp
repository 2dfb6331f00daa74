/*
 * Arrive updates a small ring of recent lines and the rows still growing; AddRow then copies the
 * ring into a new row as its starting context.
 */
#include "intake/ChatLinkLines.h"

#include "base/myglobal.h"
#include "net/URLListup.h"

namespace intake {

std::vector<int> ChatLinkLines::Arrive(const std::string& line) {
    // The ring fills from entry 0 and then drops its oldest entry.
    bool placed = false;
    // An empty entry counts as free, so an empty line takes no lasting place here, though growing
    // rows still count it below.
    for (std::string& entry : ring_)
        if (entry.empty()) {
            entry = line;
            placed = true;
            break;
        }
    if (!placed) {
        for (int i = 0; i + 1 < kRing; ++i)
            ring_[static_cast<std::size_t>(i)] = ring_[static_cast<std::size_t>(i + 1)];
        ring_[kRing - 1] = line;
    }
    std::vector<int> grown;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        Row& row = rows_[r];
        if (row.later < kLaterLines) {
            row.context += line + myglobal::CL;
            ++row.later;
            grown.push_back(static_cast<int>(r));
        }
    }
    return grown;
}

// Call after Arrive for the same line: the context then ends with it. The returned reference holds
// only until the next AddRow, which may reallocate rows_.
const ChatLinkLines::Row& ChatLinkLines::AddRow(const std::string& line, const std::string& url) {
    Row row;
    row.line = line;
    row.url = url;
    for (const std::string& entry : ring_)
        if (!entry.empty())
            row.context += entry + myglobal::CL;
    rows_.push_back(std::move(row));
    return rows_.back();
}

std::vector<std::string> ChatLinkLines::URLs(const std::string& line) {
    return URLListup::Every(line);
}

} // namespace intake
