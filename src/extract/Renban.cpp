#include "extract/Renban.h"

#include "base/myglobal.h"
#include "extract/RomanRenban.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

namespace {

long long g_entryLimit = Renban::kDefaultEntryLimit;

std::function<bool()>& shiftReader() {
    static std::function<bool()> reader;
    return reader;
}

constexpr long long kMaxCount = std::numeric_limits<long long>::max();
constexpr std::int64_t kMaxNumber = std::numeric_limits<std::int32_t>::max();

long long saturatingAdd(long long a, long long b) {
    return a > kMaxCount - b ? kMaxCount : a + b;
}
long long saturatingMul(long long a, long long b) {
    if (a == 0 || b == 0)
        return 0;
    return a > kMaxCount / b ? kMaxCount : a * b;
}

struct Range {
    std::string prefix;
    std::string start;
    std::string end;
    std::string suffix;
};

// The first "[" ... "]" of text when the text between holds "-". A "]" in
// front of the first "[" closes nothing.
std::optional<Range> firstRange(const std::string& text) {
    const auto open = text.find('[');
    if (open == std::string::npos)
        return std::nullopt;
    const auto close = text.find(']', open + 1);
    if (close == std::string::npos)
        return std::nullopt;
    std::string inner;
    for (std::size_t i = open + 1; i < close; ++i) {
        if (text[i] != ' ' && text[i] != '\t')
            inner += text[i];
    }
    const auto dash = inner.find('-');
    if (dash == std::string::npos)
        return std::nullopt;
    const auto dash2 = inner.find('-', dash + 1);
    Range r;
    r.prefix = text.substr(0, open);
    r.start = inner.substr(0, dash);
    r.end =
        inner.substr(dash + 1, dash2 == std::string::npos ? std::string::npos : dash2 - dash - 1);
    r.suffix = text.substr(close + 1);
    return r;
}

bool isNumberRange(const Range& r) {
    return r.start.empty() || static_cast<unsigned char>(r.start[0]) <= '9';
}

// The decimal number at the head of the text, 0 when there is none; numbers
// past the 32-bit range are taken as its largest value.
std::int64_t numberAtHead(const std::string& s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '+')
        ++i;
    std::int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > kMaxNumber)
            return kMaxNumber;
    }
    return v;
}

long long entryCount(const Range& r) {
    if (!isNumberRange(r))
        return RomanRenban::MG_RomaRenbanCount(r.start, r.end);
    const std::int64_t a = numberAtHead(r.start);
    const std::int64_t b = numberAtHead(r.end);
    return b < a ? 0 : b - a + 1;
}

void expandNumbers(const Range& r, std::vector<std::string>& out, bool fill) {
    const std::int64_t a = numberAtHead(r.start);
    const std::int64_t b = numberAtHead(r.end);
    const std::size_t endDigits = std::to_string(b).size();
    std::string prefix = r.prefix;
    // Zeros written in front of the start beyond the end's digit count stay
    // in every entry, filled or not. They are single bytes, so byte and
    // character positions agree up to the first other character.
    if (r.start.size() > endDigits) {
        std::size_t characters = 0;
        for (std::size_t i = 0; i < r.start.size(); ++i) {
            if ((static_cast<unsigned char>(r.start[i]) & 0xC0) != 0x80)
                ++characters;
        }
        for (std::size_t i = 0; characters > endDigits && i < characters - endDigits; ++i) {
            if (r.start[i] != '0')
                break;
            prefix += '0';
            rt::yieldToLoop();
        }
    }
    for (std::int64_t v = a; v <= b; ++v) {
        std::string digits = std::to_string(v);
        if (fill && digits.size() < endDigits)
            digits.insert(0, endDigits - digits.size(), '0');
        out.push_back(prefix + digits + r.suffix);
        rt::yieldToLoop();
    }
}

void expand(const Range& r, std::vector<std::string>& out, bool fill) {
    if (isNumberRange(r))
        expandNumbers(r, out, fill);
    else
        RomanRenban::MG_RomaRenban(out, r.start, r.end, r.prefix, r.suffix, fill);
}

} // namespace

long long Renban::EntryLimit() {
    return g_entryLimit;
}

void Renban::SetEntryLimit(long long limit) {
    g_entryLimit = limit;
}

void Renban::SetShiftKeyReader(std::function<bool()> reader) {
    shiftReader() = std::move(reader);
}

bool Renban::ShiftKeyDown() {
    return shiftReader() ? shiftReader()() : false;
}

namespace {
Renban::Capture*& innermostCapture() {
    static Renban::Capture* capture = nullptr;
    return capture;
}
} // namespace

Renban::Capture::Capture() : previous_(innermostCapture()) {
    innermostCapture() = this;
}

Renban::Capture::~Capture() {
    innermostCapture() = previous_;
}

void Renban::Report(const std::string& text) {
    if (Capture* capture = innermostCapture()) {
        if (std::find(capture->messages_.begin(), capture->messages_.end(), text) ==
            capture->messages_.end())
            capture->messages_.push_back(text);
        return;
    }
    Message(text);
}

std::string Renban::TooManyText(long long limit) {
    return "連番URLの展開数が上限の" + std::to_string(limit) + "件を超えるため、展開しません";
}

namespace myglobal {

std::string MG_MakeRenbanList(const std::string& url, std::vector<std::string>& list, int mode) {
    try {
        const prefa* pref = Pref;
        const bool fill = mode == 0 ? (pref ? pref->RenbanAddZero : 0) == 0 : mode == 1;
        const int setting = pref ? pref->Renbantenkai : 0;
        const bool on = Renban::ShiftKeyDown() ? setting != 1 : setting != 0;
        if (!on)
            return url;
        const auto first = firstRange(url);
        if (!first)
            return url;

        long long opens = 0, closes = 0;
        for (char c : url) {
            opens += c == '[';
            closes += c == ']';
        }
        const long long passes = opens == closes ? opens : 0;

        // Every pass expands one more range of the entries made from url, so
        // their number is the product of the ranges that will be expanded.
        long long total = entryCount(*first);
        if (passes >= 2) {
            std::string rest = first->suffix;
            for (long long k = 1; k < passes; ++k) {
                const auto next = firstRange(rest);
                if (!next)
                    break;
                total = saturatingMul(total, entryCount(*next));
                rest = next->suffix;
            }
        }
        if (total > Renban::EntryLimit()) {
            Renban::Report(Renban::TooManyText(Renban::EntryLimit()));
            return url;
        }

        expand(*first, list, fill);
        if (passes >= 2) {
            for (long long k = 0; k < passes; ++k)
                MP_MakeRenbanList(list, fill);
        }
        return "";
    } catch (const std::exception&) {
        Renban::Report("Error<MG_MRList>");
        return url;
    }
}

void MP_MakeRenbanList(std::vector<std::string>& list, bool fill) {
    try {
        const std::size_t bound = list.size();
        long long growth = 0;
        for (std::size_t i = 0; i < bound; ++i) {
            if (const auto r = firstRange(list[i]))
                growth = saturatingAdd(growth, entryCount(*r));
        }
        if (growth > Renban::EntryLimit()) {
            Renban::Report(Renban::TooManyText(Renban::EntryLimit()));
            rt::yieldToLoop();
            return;
        }
        // Removing an expanded entry and appending its expansion, entry by
        // entry, leaves the others in their order followed by every
        // expansion in walk order; building that list aside costs one pass
        // instead of one shift of the list per removal, and a failure leaves
        // the list as it was.
        std::vector<std::string> kept;
        std::vector<std::string> added;
        kept.reserve(bound);
        for (std::size_t i = 0; i < bound; ++i) {
            if (const auto r = firstRange(list[i]))
                expand(*r, added, fill);
            else
                kept.push_back(list[i]);
            rt::yieldToLoop();
        }
        kept.insert(kept.end(), std::make_move_iterator(added.begin()),
                    std::make_move_iterator(added.end()));
        list = std::move(kept);
    } catch (const std::exception&) {
        Renban::Report("Error<MP_MRList>");
    }
    rt::yieldToLoop();
}

} // namespace myglobal
