/*
 * Turns a stream of response heads into a list of blocks and answers questions about them. Feed
 * cuts the stream into lines and passes each to endLine, which opens a block, adds a field to it
 * or closes it; Finish must follow the last Feed so that an unended line counts. FirstAnswer and
 * LastAnswer then pick a block by its status, and the Response methods that need HTTP header rules
 * rebuild the head as text for HeaderFields.
 */
#include "transfer/CurlHeaders.h"

#include "net/HeaderFields.h"
#include "runtime/Text.h"

namespace {

bool isInterim(int status) {
    return status >= 100 && status <= 199;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

} // namespace

bool CurlHeaders::Response::Has(std::string_view name) const {
    for (const auto& [n, v] : fields)
        if (rt::EqualsCI(n, name))
            return true;
    return false;
}

std::string CurlHeaders::Response::Value(std::string_view name) const {
    for (const auto& [n, v] : fields)
        if (rt::EqualsCI(n, name))
            return v;
    return {};
}

std::vector<std::string> CurlHeaders::Response::Values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : fields)
        if (rt::EqualsCI(n, name))
            out.push_back(v);
    return out;
}

void CurlHeaders::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        // The count includes line ends and runs across all blocks, so once it reaches the limit
        // later bytes are dropped until Reset.
        if (fed_ >= kMaxBytes)
            return;
        ++fed_;
        // This LF completes a CR that has already ended its line; taken as a second line end it
        // would read as a blank line and close the block right after its status line. The flag is
        // a member, so a pair split between two chunks still counts once.
        if (c == '\n' && lastWasCR_) {
            lastWasCR_ = false;
            continue;
        }
        lastWasCR_ = c == '\r';
        if (c == '\r' || c == '\n')
            endLine();
        else
            line_ += c;
    }
}

void CurlHeaders::Finish() {
    if (!line_.empty())
        endLine();
}

void CurlHeaders::Reset() {
    blocks_.clear();
    line_.clear();
    fed_ = 0;
    inBlock_ = false;
    lastWasCR_ = false;
}

void CurlHeaders::endLine() {
    const std::string line = std::move(line_);
    line_.clear();
    if (rt::StartsWithCI(line, "HTTP/")) {
        Response r;
        r.statusLine = line;
        r.status = StatusOf(line);
        blocks_.push_back(std::move(r));
        inBlock_ = true;
        return;
    }
    if (line.empty()) {
        inBlock_ = false;
        return;
    }
    // A field needs an open block: text after the blank line is ignored, and blocks_.back() below
    // is never called on an empty list.
    if (!inBlock_)
        return;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
        return;
    blocks_.back().fields.emplace_back(
        line.substr(0, colon), std::string(trimmed(std::string_view(line).substr(colon + 1))));
}

int CurlHeaders::FirstAnswer(bool tunnel) const {
    bool connectSkipped = !tunnel;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const int status = blocks_[i].status;
        if (isInterim(status))
            continue;
        if (!connectSkipped) {
            connectSkipped = true;
            // With a tunnel, statuses 200, 302 give index 1, while a lone 407 gives index 0, since
            // the proxy's refusal is then the answer. A 2xx with no block after it is returned
            // too.
            if (status >= 200 && status <= 299 && i + 1 < blocks_.size())
                continue;
        }
        return static_cast<int>(i);
    }
    return -1;
}

int CurlHeaders::LastAnswer() const {
    for (std::size_t i = blocks_.size(); i > 0; --i)
        if (!isInterim(blocks_[i - 1].status))
            return static_cast<int>(i - 1);
    return -1;
}

int CurlHeaders::StatusOf(std::string_view line) {
    if (!rt::StartsWithCI(line, "HTTP/"))
        return 0;
    line.remove_prefix(5);
    std::size_t i = 0;
    while (i < line.size() && (isDigit(line[i]) || line[i] == '.'))
        ++i;
    if (i == 0 || i >= line.size() || line[i] != ' ')
        return 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    // For "HTTP/1.1 200 OK" i is 3 after the version and 4 at the code, giving 200; a fourth
    // digit, as in "2000", gives 0.
    if (i + 3 > line.size() || !isDigit(line[i]) || !isDigit(line[i + 1]) || !isDigit(line[i + 2]))
        return 0;
    if (i + 3 < line.size() && line[i + 3] != ' ')
        return 0;
    return (line[i] - '0') * 100 + (line[i + 1] - '0') * 10 + (line[i + 2] - '0');
}

namespace {

std::string headText(const CurlHeaders::Response& r) {
    std::string head = r.statusLine + "\r\n";
    for (const auto& [name, value] : r.fields)
        head += name + ": " + value + "\r\n";
    return head + "\r\n";
}

} // namespace

std::string CurlHeaders::Response::RangeValidator() const {
    return HeaderFields::RangeValidator(headText(*this));
}

bool CurlHeaders::Response::LengthInvalid() const {
    return HeaderFields::ContentLength(headText(*this)).invalid;
}

bool CurlHeaders::Response::Chunked() const {
    return HeaderFields::Chunked(headText(*this));
}

bool CurlHeaders::Response::HasLength() const {
    return Has("Content-Length") && !Chunked();
}
