/*
 * Turns the option line of a script into ScriptOption records by cutting at three levels: ";"
 * between items, ":" between fields and "," within a field. Parse does the cutting, with fields
 * counted from 1, and leaves the numbers to Number. Malformed input raises no error: a missing
 * number reads as 0, and an item of unknown kind is passed over.
 */
#include "scripts/ScriptOptionDeclaration.h"

#include "common/myNTFCF.h"

#include <limits>

using myNTFCF::MG_countFields;
using myNTFCF::MG_nthField;

int ScriptOptionDeclaration::Number(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    // The cap is applied after each digit, so value stays small enough for long long however many
    // digits follow. "-12px" gives -12, as the loop stops at the first non-digit.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Places far outside any window: kept in range rather than wrapped.
        if (value > std::numeric_limits<int>::max())
            value = std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -value : value);
}

std::vector<ScriptOption> ScriptOptionDeclaration::Parse(std::string_view declaration) {
    std::vector<ScriptOption> options;
    const int items = MG_countFields(declaration, ";");
    if (items <= 1)
        return options;
    for (int j = 1; j <= items; ++j) {
        const std::string item = MG_nthField(declaration, ";", j);
        int index = 0;
        if (item.size() >= 2 && item[1] >= '0' && item[1] <= '9')
            index = item[1] - '0';
        // Tested before the kind letter, so an item such as "X7" ends the parsing although its
        // letter declares nothing.
        if (index >= kMembers)
            break;
        // Besides skipping empty items, this guards the read of item[0] below.
        if (item.empty())
            continue;
        // Clearing bit 0x20 makes an ASCII letter upper case: 'p' (0x70) becomes 'P' (0x50).
        const char letter = static_cast<char>(item[0] & ~0x20);
        if (letter != 'P' && letter != 'S' && letter != 'C' && letter != 'T')
            continue;
        ScriptOption o;
        o.kind = letter;
        o.index = index;
        const std::string place = MG_nthField(item, ":", 2);
        const std::string size = MG_nthField(item, ":", 3);
        o.x = Number(MG_nthField(place, ",", 1));
        o.y = Number(MG_nthField(place, ",", 2));
        o.width = Number(MG_nthField(size, ",", 1));
        o.height = Number(MG_nthField(size, ",", 2));
        o.content = MG_nthField(item, ":", 4);
        o.password = MG_nthField(item, ":", 5) == "1";
        o.help = MG_nthField(item, ":", 6);
        if (letter == 'P') {
            const int rows = MG_countFields(o.content, ",");
            for (int r = 1; r <= rows; ++r)
                o.rows.push_back(MG_nthField(o.content, ",", r));
        } else if (letter == 'C') {
            const std::string first = MG_nthField(o.content, ",", 1);
            o.on = !first.empty();
            o.caption = o.on ? first : MG_nthField(o.content, ",", 2);
        }
        options.push_back(std::move(o));
    }
    return options;
}
