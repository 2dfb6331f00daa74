#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace myNTFCF {

// The fields of one text, read in order in a single pass: NthField(n) gives
// exactly what MG_nthField(text, sep, n) gives, and CountFields() what
// MG_countFields(text, sep) gives, but the cursor remembers where field n
// starts, so a loop over n = 1, 2, ... CountFields() reads the text once
// instead of once per field. Going back to an earlier field starts again from
// the beginning. The cursor keeps its own copy of the text and separator.
//
// Like the module functions, it gives way to the event loop after every
// occurrence of the separator it passes.
class FieldCursor {
public:
    FieldCursor(std::string text, std::string sep);

    std::string NthField(int n);
    // The same field as a view into the cursor's copy of the text, valid
    // while the cursor lives; the whole text for n < 1.
    std::string_view NthFieldView(int n);
    int CountFields();

    const std::string& Text() const { return text_; }

private:
    // The byte offset of the occurrence that ends field field_, searched once.
    std::size_t fieldEnd();

    std::string text_;
    std::string sep_;
    int field_ = 1;         // the field whose start is known
    std::size_t start_ = 0; // its first byte
    std::size_t end_ = 0;   // the occurrence after it, when endKnown_
    bool endKnown_ = false;
    int count_ = 0; // 0 until counted
};

} // namespace myNTFCF
