#pragma once
#include "net/OverlapProof.h"
#include "support/VersionedFile.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// A server's file in numbered versions (versionBytes) named by one kind of
// validator, as the resume rows of both windows and the split meet them: no
// validator at all, a weak entity tag (never sent in If-Range), a date only
// (Last-Modified, whole seconds) or a strong entity tag. A changed file of
// the first three keeps its name (the same weak tag, a change within the
// same second): only its bytes tell it from the first version. A strong tag
// names each version ("v<version>").
namespace bm::test {

enum class Validator { None, WeakTag, Date, StrongTag };

// One row: the validator, and whether the server's file has changed (at the
// same size) between the stop that left the part and the start again.
struct ValidatorRow {
    const char* name;
    Validator validator;
    bool changed;
};
inline void PrintTo(const ValidatorRow& row, std::ostream* os) {
    *os << row.name;
}

inline constexpr ValidatorRow kValidatorRows[] = {
    {"NoVersionSameBytes", Validator::None, false},
    {"NoVersionOtherBytes", Validator::None, true},
    {"WeakTagSameBytes", Validator::WeakTag, false},
    {"WeakTagOtherBytes", Validator::WeakTag, true},
    {"DateOnlySameBytes", Validator::Date, false},
    {"DateOnlyOtherBytes", Validator::Date, true},
    {"StrongTagSameBytes", Validator::StrongTag, false},
    {"StrongTagOtherBytes", Validator::StrongTag, true},
};

// Whether a part of a file that the server names thus is continued only
// after the overlap: only a strong tag the part's notes name vouches for its
// bytes.
inline bool ComparedFirst(Validator v) {
    return v != Validator::StrongTag;
}

// The version a range request names for `version` of the file, as the
// program reads the server's answer (HeaderFields::RangeValidator): none for
// no validator and for a weak tag.
inline std::string RangeName(Validator kind, int version) {
    switch (kind) {
    case Validator::Date:
        return "Thu, 17 Dec 2026 09:00:00 GMT";
    case Validator::StrongTag:
        return "\"v" + std::to_string(version) + "\"";
    default:
        return {};
    }
}

// The answer to `request` of the server whose file is `version` of `size`
// bytes, named by `kind`; a range whose If-Range does not name the file's
// version is answered whole, as servers do.
inline VersionedAnswer ValidatorAnswer(const std::string& request, Validator kind, int version,
                                       std::size_t size) {
    const std::string name = RangeName(kind, version);
    std::string headers;
    switch (kind) {
    case Validator::None:
        break;
    case Validator::WeakTag:
        headers = "ETag: W/\"w\"\r\n";
        break;
    case Validator::Date:
        headers = "Last-Modified: " + name + "\r\nDate: Thu, 17 Dec 2026 10:00:00 GMT\r\n";
        break;
    case Validator::StrongTag:
        headers = "ETag: " + name + "\r\n";
        break;
    }
    std::string asked = request;
    const std::size_t ifRange = asked.find("\r\nIf-Range: ");
    if (ifRange != std::string::npos) {
        const std::size_t from = ifRange + 12;
        if (asked.substr(from, asked.find("\r\n", from) - from) != name) {
            const std::size_t at = asked.find("\r\nRange: ");
            if (at != std::string::npos)
                asked.erase(at, asked.find("\r\n", at + 2) - at);
        }
    }
    return rangedAnswer(asked, versionBytes(version, size), headers);
}

// The ranges ("a-" or "a-b") of the requests from the `from`th on, in order.
inline std::vector<std::string> RangesAsked(const std::vector<std::string>& requests,
                                            std::size_t from = 0) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < requests.size(); ++i) {
        const std::size_t at = requests[i].find("\r\nRange: bytes=");
        if (at != std::string::npos)
            out.push_back(requests[i].substr(at + 15, requests[i].find("\r\n", at + 2) - at - 15));
    }
    return out;
}

// The one range a start again asks for to continue a part of `held` bytes
// that begins at byte `start` of the file, up to byte `last` ("" for the
// file's end): from the part's end, or from the overlap before it; none at
// all when the server's strong tag shows the file changed (the part is begun
// anew from the first answer).
inline std::vector<std::string> RangesExpected(const ValidatorRow& row, std::uintmax_t start,
                                               std::uintmax_t held, const std::string& last = "") {
    if (row.validator == Validator::StrongTag && row.changed)
        return {};
    const std::uintmax_t from =
        ComparedFirst(row.validator)
            ? static_cast<std::uintmax_t>(OverlapProof::From(static_cast<std::int64_t>(held)))
            : held;
    return {std::to_string(start + from) + "-" + last};
}

} // namespace bm::test
