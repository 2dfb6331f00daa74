#include "support/SessionServer.h"

#include "single/SegmentPlan.h"
#include "support/VersionedFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <tuple>

namespace bm::test {

// Shared with the server's thread, which asks at every hold whether it still
// holds.
struct SessionServer::Gates {
    mutable std::mutex mutex;
    bool all = false;
    std::set<int> let;
    std::set<int> released;
    // Tries that ended, by item.
    std::map<int, int> tries;
    // By request: where in the file its answer began and how many body
    // bytes it sent before it held the rest.
    std::map<std::string, std::pair<std::size_t, std::size_t>> sentBeforeHold;

    bool Let(int id) const {
        std::lock_guard lock(mutex);
        return all || let.count(id) > 0;
    }
    bool Released(int id) const {
        std::lock_guard lock(mutex);
        return all || released.count(id) > 0;
    }
    int Tries(int id) const {
        std::lock_guard lock(mutex);
        const auto it = tries.find(id);
        return it == tries.end() ? 0 : it->second;
    }
};

namespace {

std::string headerOf(const std::string& request, const std::string& name) {
    const std::size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + 4 + name.size();
    return request.substr(from, request.find("\r\n", from) - from);
}

std::string withoutHeader(std::string request, const std::string& name) {
    const std::size_t at = request.find("\r\n" + name + ": ");
    if (at != std::string::npos)
        request.erase(at, request.find("\r\n", at + 2) - at);
    return request;
}

// Whether an answer whose head is `head` continues a segment of a split
// download of the item from where an earlier answer stopped: such an answer
// is never cut, so that the segments, which run side by side, all come
// whole within the try (were they cut again and again, which of them ends
// the item first would be the system's choice).
bool continuesASegment(const SessionItem& item, const std::string& head) {
    if (static_cast<double>(item.size) <= SegmentPlan::kSplitAbove)
        return false;
    const std::string range = "\r\nContent-Range: bytes ";
    const std::size_t at = head.find(range);
    if (at == std::string::npos)
        return false;
    const double from = std::strtod(head.c_str() + at + range.size(), nullptr);
    const SegmentPlan plan = SegmentPlan::For(static_cast<double>(item.size));
    return std::find(plan.first.begin(), plan.first.end(), from) == plan.first.end();
}

std::string targetOf(const std::string& request) {
    const std::size_t sp = request.find(' ');
    if (sp == std::string::npos)
        return {};
    const std::size_t sp2 = request.find(' ', sp + 1);
    return request.substr(sp + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp - 1);
}

} // namespace

SessionServer::SessionServer(const SessionPlan& plan)
    : plan_(plan), gates_(std::make_shared<Gates>()) {
    for (const SessionItem& item : plan.items) {
        server_.setRoute(item.Path(), caseFor(item));
        if (!item.TargetPath().empty())
            server_.setRoute(item.TargetPath(), caseFor(item));
    }
}

std::string SessionServer::Url(const SessionItem& item) const {
    return "http://127.0.0.1:" + std::to_string(port()) + item.Path();
}

ServerCase SessionServer::caseFor(const SessionItem& item) {
    ServerCase c;
    c.name = item.Path();
    const int id = item.id;
    const std::shared_ptr<Gates> gates = gates_;
    const SessionPlan& plan = plan_;
    const int port = server_.port();
    c.holdWhile = [gates, id](const std::string&) {
        return !gates->Let(id);
    };
    c.holdRestWhile = [gates, id] {
        return !gates->Released(id);
    };
    c.respond = [gates, &plan, item, port](const std::string& request) -> std::vector<std::string> {
        const bool head = request.starts_with("HEAD ");
        const bool atTarget = targetOf(request) == item.TargetPath();
        if (item.answer == Answer::Redirect && !atTarget)
            return {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(port) +
                    item.TargetPath() + "\r\nContent-Length: 0\r\n\r\n"};
        if (item.answer == Answer::NotFound)
            return {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
        // By the item's tries, not by its requests: the segments of a split
        // download ask in an order the system picks.
        const int n = gates->Tries(item.id);
        const int version = item.answer == Answer::Changed && n >= item.changeAfter ? 2 : 1;
        std::string validators;
        const std::string etag =
            "\"" + std::to_string(item.id) + "v" + std::to_string(version) + "\"";
        char date[64];
        std::snprintf(date, sizeof date, "Thu, 17 Dec 2026 %02d:%02d:07 GMT", 8 + version,
                      item.id % 60);
        if (item.validators & 1)
            validators += "ETag: " + etag + "\r\n";
        if (item.validators & 2)
            validators += "Last-Modified: " + std::string(date) + "\r\n";
        validators += "Content-Type: application/octet-stream\r\n";
        // A range of another version than the one named is answered whole,
        // as servers honour If-Range; so is one naming a version where the
        // server names none.
        std::string asked = request;
        const std::string ifRange = headerOf(request, "If-Range");
        if (!ifRange.empty() && !((item.validators & 1) && ifRange == etag) &&
            !((item.validators & 2) && ifRange == date))
            asked = withoutHeader(asked, "Range");
        const std::string body = plan.Body(item, version);
        VersionedAnswer a = rangedAnswer(asked, body, validators);
        // A server that answers ranges otherwise than asked.
        const std::string range = headerOf(asked, "Range");
        if (!head && range.starts_with("bytes=") && item.ranges != RangeAnswer::Honoured) {
            const std::size_t first = std::strtoull(range.c_str() + 6, nullptr, 10);
            const std::string size = std::to_string(body.size());
            switch (item.ranges) {
            case RangeAnswer::Honoured:
                break;
            case RangeAnswer::Whole:
                a = rangedAnswer(withoutHeader(asked, "Range"), body, validators);
                break;
            case RangeAnswer::WholeByClose:
                a = {"HTTP/1.1 200 OK\r\n" + validators + "Connection: close\r\n\r\n", body};
                break;
            case RangeAnswer::RefusedInside:
                if (first > 0)
                    a = {"HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Range: bytes */" +
                             size + "\r\nContent-Length: 0\r\n" + validators + "\r\n",
                         {}};
                break;
            case RangeAnswer::Short:
                if (first < body.size()) {
                    const std::size_t last = std::min(body.size() - 1, first + 999);
                    a = {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                             std::to_string(first) + "-" + std::to_string(last) + "/" + size +
                             "\r\nContent-Length: " + std::to_string(last - first + 1) + "\r\n" +
                             validators + "\r\n",
                         body.substr(first, last - first + 1)};
                }
                break;
            }
        }
        if (head || a.body.size() < 2)
            return {a.head + a.body};
        if (item.answer == Answer::Cut && n < item.cutTries && !continuesASegment(item, a.head))
            return {a.head + a.body.substr(0, a.body.size() / 2)};
        // A slow answer holds its rest once enough has gone for the client
        // to have written some of it past the first bytes every file of
        // its name shares.
        const std::size_t first = std::max<std::size_t>(a.body.size() / 2, kSlowFirstPart);
        if (item.answer == Answer::Slow && !gates->Released(item.id) && a.body.size() > first + 1) {
            std::size_t from = 0;
            const std::string range = "\r\nContent-Range: bytes ";
            if (const std::size_t at = a.head.find(range); at != std::string::npos)
                from = std::strtoull(a.head.c_str() + at + range.size(), nullptr, 10);
            {
                std::lock_guard lock(gates->mutex);
                gates->sentBeforeHold[request] = {from, first};
            }
            return {a.head + a.body.substr(0, first), a.body.substr(first)};
        }
        return {a.head + a.body};
    };
    return c;
}

void SessionServer::LetGo(int id) {
    std::lock_guard lock(gates_->mutex);
    gates_->let.insert(id);
}

void SessionServer::Hold(int id) {
    std::lock_guard lock(gates_->mutex);
    gates_->let.erase(id);
    ++gates_->tries[id];
}

void SessionServer::ReleaseSlow(int id) {
    std::lock_guard lock(gates_->mutex);
    gates_->released.insert(id);
}

void SessionServer::LetEverythingGo() {
    std::lock_guard lock(gates_->mutex);
    gates_->all = true;
}

int SessionServer::ItemOfRequest(const std::string& request) const {
    const SessionItem* item = plan_.ItemOfPath(targetOf(request));
    return item ? item->id : 0;
}

SessionServer::Now SessionServer::Look() const {
    const ScriptedServer::Connections c = server_.connectionsNow();
    Now now;
    now.open = c.open;
    now.allHeld = static_cast<int>(c.held.size()) == c.open;
    for (const ScriptedServer::Held& h : c.held) {
        const int id = ItemOfRequest(h.request);
        if (id == 0) {
            ++now.strangers;
            continue;
        }
        HeldItem& item = now.items[id];
        (h.partWay ? item.partWay : item.waiting) += 1;
        const std::string range = headerOf(h.request, "Range");
        const bool bounded = range.starts_with("bytes=") && !range.ends_with("-");
        // Segments but the last end where the next begins; the last asks for
        // the rest of the file.
        bool look = false;
        if (bounded) {
            const std::size_t dash = range.find('-');
            const double end = std::strtod(range.c_str() + dash + 1, nullptr);
            const SessionItem& planned = plan_.items[static_cast<std::size_t>(id - 1)];
            const SessionWindowPlan& window =
                plan_.windows[static_cast<std::size_t>(planned.window)];
            const SegmentPlan segments = SegmentPlan::For(static_cast<double>(planned.size));
            look = !(window.single && window.split &&
                     static_cast<double>(planned.size) > SegmentPlan::kSplitAbove);
            if (!look) {
                look = true;
                for (int i = 1; i < SegmentPlan::kSegments; ++i)
                    look = look && end + 1 != segments.first[static_cast<std::size_t>(i)];
            }
        }
        item.segment = item.segment || (bounded && !look);
        if (!h.partWay)
            continue;
        PartWay part;
        part.look = look;
        {
            std::lock_guard lock(gates_->mutex);
            const auto sent = gates_->sentBeforeHold.find(h.request);
            if (sent != gates_->sentBeforeHold.end())
                std::tie(part.from, part.sent) = sent->second;
        }
        part.segment = bounded && !look ? 0 : -1;
        item.parts.push_back(part);
    }
    // Which segment each held download of a split one is: the one its first
    // byte lies in (the last segment may ask for the rest of the file).
    for (auto& [id, item] : now.items) {
        if (!item.segment)
            continue;
        const SegmentPlan plan = SegmentPlan::For(
            static_cast<double>(plan_.items[static_cast<std::size_t>(id - 1)].size));
        for (PartWay& part : item.parts) {
            if (part.look)
                continue;
            part.segment = 0;
            for (int i = 0; i < SegmentPlan::kSegments; ++i)
                if (static_cast<double>(part.from) >= plan.first[static_cast<std::size_t>(i)])
                    part.segment = i;
        }
    }
    return now;
}

} // namespace bm::test
