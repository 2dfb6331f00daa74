/*
 * Walks a text field by field, remembering the start of the current field and the separator that
 * ends it. NthFieldView moves the cursor and fieldEnd searches for a separator at most once per
 * field. Whatever changes start_ must clear endKnown_, or the end of another field would be used.
 */
#include "common/FieldCursor.h"

#include "common/myNTFCF.h"
#include "runtime/Thread.h"

#include <utility>

namespace myNTFCF {

namespace {
constexpr std::size_t npos = std::string_view::npos;
}

FieldCursor::FieldCursor(std::string text, std::string sep)
    : text_(std::move(text)), sep_(std::move(sep)) {}

std::size_t FieldCursor::fieldEnd() {
    if (!endKnown_) {
        // An empty separator never occurs.
        end_ = sep_.empty() ? npos : std::string_view(text_).find(sep_, start_);
        endKnown_ = true;
        if (end_ != npos)
            rt::yieldToLoop();
    }
    return end_;
}

std::string_view FieldCursor::NthFieldView(int n) {
    const std::string_view s(text_);
    if (n < 1)
        return s;
    if (n < field_) {
        field_ = 1;
        start_ = 0;
        endKnown_ = false;
    }
    while (field_ < n) {
        const std::size_t at = fieldEnd();
        // The cursor stays on the last field here, so asking for that field next needs no new
        // search.
        if (at == npos)
            return {};
        start_ = at + sep_.size();
        ++field_;
        endKnown_ = false;
    }
    const std::size_t at = fieldEnd();
    return at == npos ? s.substr(start_) : s.substr(start_, at - start_);
}

std::string FieldCursor::NthField(int n) {
    return std::string(NthFieldView(n));
}

int FieldCursor::CountFields() {
    if (count_ == 0)
        count_ = MG_countFields(text_, sep_);
    return count_;
}

} // namespace myNTFCF
