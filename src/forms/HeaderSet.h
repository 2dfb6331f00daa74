#pragma once
#include <array>
#include <string>
#include <string_view>

namespace forms {

// One custom header set as the editor shows it: a name and eight slots of a
// switch and a header text (0 User-Agent, 1 Referer, 2 Accept,
// 3 Accept-Language, 4 Accept-Encoding, 5 Accept-Charset, 6 Pragma, 7 free
// text of several header lines). The stored record is 17 fields joined by
// Chr(1): the name, then per slot its switch ("1" or "0") and its text; the
// free text's lines are joined by CR LF (see common/CustomHeader.h).
struct HeaderSet {
    static constexpr int kSlots = 8;

    std::string name;
    std::array<bool, kSlots> on{};
    std::array<std::string, kSlots> text{};

    // A record read back; missing fields are empty, a switch is on only for
    // exactly "1".
    static HeaderSet FromRecord(std::string_view record);
    // The record of this set. Chr(1) and Chr(2) would shift or split the
    // record's fields and a line break would end a request header line
    // early, so they are dropped from the name and the one-line slots; the
    // free text is cut into lines at CR, LF or CR LF, blank lines left out,
    // and joined by CR LF.
    std::string ToRecord() const;
};

} // namespace forms
