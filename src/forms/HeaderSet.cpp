/*
 * Converts a header set to and from one string of fields, filtering the texts on the way out so
 * that the fields still line up when read back.
 */
#include "forms/HeaderSet.h"

#include "common/HeaderValue.h"
#include "runtime/Text.h"

#include <vector>

namespace forms {

namespace {

constexpr std::string_view kSep = "\x01";

std::string withoutSeparators(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\x01' && c != '\x02')
            out.push_back(c);
    return out;
}

} // namespace

HeaderSet HeaderSet::FromRecord(std::string_view record) {
    const std::vector<std::string> fields = rt::SplitFieldsB(record, kSep);
    // Field numbers count from 1, and a number past the end gives an empty text, so a short record
    // still loads.
    auto field = [&](std::size_t n) {
        return n <= fields.size() ? fields[n - 1] : std::string();
    };
    HeaderSet set;
    set.name = field(1);
    for (int k = 0; k < kSlots; ++k) {
        // Slot k has its switch in field 2 + 2k and its text in field 3 + 2k, so slot 7 reads
        // fields 16 and 17.
        set.on[static_cast<std::size_t>(k)] = field(2 + 2 * static_cast<std::size_t>(k)) == "1";
        set.text[static_cast<std::size_t>(k)] = field(3 + 2 * static_cast<std::size_t>(k));
    }
    return set;
}

std::string HeaderSet::ToRecord() const {
    std::string r = myglobal::StripHeaderBreaks(withoutSeparators(name));
    for (int k = 0; k < kSlots; ++k) {
        const auto i = static_cast<std::size_t>(k);
        r += kSep;
        r += on[i] ? "1" : "0";
        r += kSep;
        const std::string clean = withoutSeparators(text[i]);
        r += k == kSlots - 1 ? myglobal::CleanHeaderLines(clean)
                             : myglobal::StripHeaderBreaks(clean);
    }
    return r;
}

} // namespace forms
