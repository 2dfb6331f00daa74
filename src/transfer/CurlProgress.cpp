/*
 * Keeps the latest reading of a progress meter that arrives in pieces. Feed gathers bytes in
 * pending_ until a CR or LF, endLine replaces current_ if the line looks like a meter line, and
 * ReadLine parses it without touching any state, building on SizeText, SpeedText and Bytes.
 * BytesOfText goes the other way, from a shown amount back to bytes.
 */
#include "transfer/CurlProgress.h"

#include "runtime/Text.h"

#include <cmath>
#include <vector>

namespace {

// A meter update is about 80 bytes; text that runs much longer without a line
// end is no meter line, and only its end can still become one.
constexpr std::size_t kMaxLineBytes = 1024;

// Multipliers of curl's unit letters, which count in 1024s.
double unitFactor(char c) {
    switch (c) {
    case 'K':
    case 'k':
        return 1024.0;
    case 'M':
    case 'm':
        return 1024.0 * 1024;
    case 'G':
    case 'g':
        return 1024.0 * 1024 * 1024;
    case 'T':
    case 't':
        return 1024.0 * 1024 * 1024 * 1024;
    case 'P':
    case 'p':
        return 1024.0 * 1024 * 1024 * 1024 * 1024;
    default:
        // Zero tells the callers that the character is no unit letter.
        return 0;
    }
}

std::string wholeNumber(double v) {
    return std::to_string(static_cast<long long>(v));
}

// Fields of `line` cut at every single blank; fields[k - 1] is field k.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> out;
    while (true) {
        const std::size_t at = line.find(' ');
        out.push_back(line.substr(0, at));
        if (at == std::string_view::npos)
            return out;
        line.remove_prefix(at + 1);
    }
}

std::string_view field(const std::vector<std::string_view>& fields, std::size_t k) {
    return k >= 1 && k <= fields.size() ? fields[k - 1] : std::string_view();
}

bool isMeterLine(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first != std::string_view::npos && line[first] >= '0' && line[first] <= '9';
}

} // namespace

void CurlProgress::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            endLine();
            continue;
        }
        // At 1024 bytes the first 512 go and the last 512 stay, so memory is bounded while the end
        // of the text can still form a line.
        if (pending_.size() >= kMaxLineBytes)
            pending_.erase(0, pending_.size() - kMaxLineBytes / 2);
        pending_ += c;
    }
}

void CurlProgress::endLine() {
    if (isMeterLine(pending_)) {
        current_ = ReadLine(pending_);
        hasReading_ = true;
    }
    pending_.clear();
}

void CurlProgress::Reset() {
    pending_.clear();
    current_ = Reading{};
    hasReading_ = false;
}

CurlProgress::Reading CurlProgress::ReadLine(std::string_view raw) {
    std::string line(raw);
    // Each pass turns two blanks into one: 8 become 4, then 2, then 1. A run of 9 would leave an
    // extra blank and shift the columns after it.
    for (int pass = 0; pass < 3; ++pass)
        line = rt::ReplaceAllB(line, "  ", " ");
    line = rt::Uppercase(line);
    // The leading blank makes field 1 empty whether the line starts with "100" or " 45", so column
    // k is field k + 1: the received amount, column 4, is field 5.
    if (line.empty() || line.front() != ' ')
        line.insert(line.begin(), ' ');
    const std::vector<std::string_view> f = fieldsOf(line);

    Reading r;
    r.percent = static_cast<int>(rt::Val(field(f, 2)));
    r.received = SizeText(field(f, 5));
    const std::string total = SizeText(field(f, 3));
    r.sizes = r.received + " / " + total;
    r.speed = SpeedText(field(f, 8));
    r.timeLeft = std::string(field(f, 12));
    r.receivedBytes = Bytes(field(f, 5));
    r.totalBytes = Bytes(field(f, 3));
    return r;
}

std::string CurlProgress::SizeText(std::string_view column) {
    if (!column.empty() && unitFactor(column.back()) > 0) {
        std::string out(column);
        out.back() = static_cast<char>(std::toupper(static_cast<unsigned char>(out.back())));
        return out + "B";
    }
    // 1025 bytes show as "2KB"; rounding up keeps a small amount from showing as "0KB".
    return wholeNumber(std::ceil(rt::Val(column) / 1024.0)) + "KB";
}

std::string CurlProgress::SpeedText(std::string_view column) {
    return SizeText(column) + "/s";
}

double CurlProgress::Bytes(std::string_view column) {
    if (!column.empty()) {
        const double factor = unitFactor(column.back());
        if (factor > 0)
            return rt::Val(column.substr(0, column.size() - 1)) * factor;
    }
    return rt::Val(column);
}

double CurlProgress::BytesOfText(std::string_view text) {
    if (text.size() < 2 || (text.back() != 'B' && text.back() != 'b'))
        return 0;
    // "560KB" loses its B, K gives 1024, and 560 x 1024 is 573440; "900B" gives 0, as the
    // character before its B is no unit letter.
    text.remove_suffix(1);
    const double factor = unitFactor(text.back());
    if (factor == 0)
        return 0;
    return rt::Val(text.substr(0, text.size() - 1)) * factor;
}
