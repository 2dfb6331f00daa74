#include "intake/ChatLinkLines.h"

#include "base/myglobal.h"

namespace intake {

namespace {

bool isStop(unsigned char c) {
    switch (c) {
    case ' ':
    case '\r':
    case '"':
    case '>':
    case '<':
    case ')':
    case '(':
    case '\n':
    case 23:
    case '\v':
    case ',':
    case '\t':
        return true;
    default:
        return c > 127;
    }
}

} // namespace

std::vector<int> ChatLinkLines::Arrive(const std::string& line) {
    // The ring fills from entry 0 and then drops its oldest entry.
    bool placed = false;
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
    static const std::string scheme = "http://";
    std::vector<std::string> urls;
    std::size_t from = 0;
    for (;;) {
        const std::size_t start = line.find(scheme, from);
        if (start == std::string::npos)
            break;
        std::size_t end = start + scheme.size();
        while (end < line.size() && !isStop(static_cast<unsigned char>(line[end])))
            ++end;
        urls.push_back(line.substr(start, end - start));
        if (end >= line.size())
            break;
        from = end;
    }
    return urls;
}

} // namespace intake
