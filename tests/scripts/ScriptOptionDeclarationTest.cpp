/*
 * Checks how declaration text is turned into script options, one table row for each rule of the
 * syntax. A row's text goes through ScriptOptionDeclaration::Parse, describe() flattens the
 * returned vector to one line, and that line is compared with the row's expected text. A new rule
 * therefore needs only a new row, while a change to the format in describe() also means changing
 * the expected strings that show it.
 */
#include "scripts/ScriptOptionDeclaration.h"

#include <gtest/gtest.h>

namespace {

// One option as text: kind, index, place and size, what the kind takes from
// the content, and the tip after "?".
std::string describe(const std::vector<ScriptOption>& options) {
    // An empty list stays "", which is what the rows that declare nothing expect.
    std::string out;
    for (const ScriptOption& o : options) {
        if (!out.empty())
            out += "; ";
        // The kind is a character joined to a std::string, so this builds text instead of adding
        // numbers: "P0:0,0:100,20:a,b;" starts as "P0@0,0,100,20 ".
        out += o.kind + std::to_string(o.index) + "@" + std::to_string(o.x) + "," +
               std::to_string(o.y) + "," + std::to_string(o.width) + "," +
               std::to_string(o.height) + " ";
        switch (o.kind) {
        case 'P':
            // The row count in brackets tells one empty row from no row at all: "P1:0,0:1,1:;"
            // gives "(1)".
            for (std::size_t r = 0; r < o.rows.size(); ++r)
                out += (r ? "|" : "") + o.rows[r];
            out += "(" + std::to_string(o.rows.size()) + ")";
            break;
        case 'C':
            out += o.caption + (o.on ? "+" : "-");
            break;
        case 'T':
            out += o.content + (o.password ? "*" : "");
            break;
        default:
            out += o.content;
        }
        if (!o.help.empty())
            out += "?" + o.help;
    }
    return out;
}

struct Case {
    const char* name;
    const char* declaration;
    const char* expected;
};

// Index 7 or 9 ends the whole parse but keeps what came before it: S0, S1, P7, T0 gives S0 and S1.
// X9 ends it too, although an unknown letter alone, as in Q0, only skips its own item. Numbers
// stop at the first character that does not fit, so "12px,3.5" reads as 12 and 3.
const Case kDeclarationCases[] = {
    {"NoSemicolonDeclaresNothing", "P0:0,0:100,20:a,b", ""},
    {"OneItemClosedBySemicolon", "P0:0,0:100,20:a,b;", "P0@0,0,100,20 a|b(2)"},
    {"Empty", "", ""},
    {"OnlySemicolons", ";;", ""},
    {"IndexSevenFirstEndsAtOnce", "P7:0,0:100,20:a;P0:0,0:1,1:b;", ""},
    {"IndexSevenThirdKeepsTheFirstTwo", "S0:0,0:1,1:x;S1:0,0:1,1:y;P7:0,0:100,20:a;T0:0,0:1,1:z;",
     "S0@0,0,1,1 x; S1@0,0,1,1 y"},
    {"OtherLetterWithIndexNineEnds", "X9:0,0:10,10:a;P0:0,0:100,20:a;", ""},
    {"OtherLetterIsSkipped", "Q0:0,0:10,10:a;P0:0,0:100,20:a;", "P0@0,0,100,20 a(1)"},
    {"OnlyOneDigitIsRead", "P12:0,0:100,20:a;", "P1@0,0,100,20 a(1)"},
    {"ALetterIndexIsZero", "Pa:0,0:100,20:a;", "P0@0,0,100,20 a(1)"},
    {"LowerCaseKind", "p0:0,0:100,20:a;", "P0@0,0,100,20 a(1)"},
    {"BlankFirstCharacterIsSkipped", "P0:0,0:1,1:a; T1:0,0:1,1:b;", "P0@0,0,1,1 a(1)"},
    {"PlaceWithoutCommaAndNoSize", "S0:5::x;", "S0@5,0,0,0 x"},
    {"NegativePlaceAndNumbersWithTails", "S0:-5,-7x:12px,3.5:x;", "S0@-5,-7,12,3 x"},
    {"EmptyPopupRowsStay", "P0:0,0:1,1:a,,b;P1:0,0:1,1:;", "P0@0,0,1,1 a||b(3); P1@0,0,1,1 (1)"},
    {"CheckBoxOnByDefault", "C0:0,0:1,1:Keep;", "C0@0,0,1,1 Keep+"},
    {"CheckBoxOffAfterALeadingComma", "C0:0,0:1,1:,Skip;", "C0@0,0,1,1 Skip-"},
    {"CheckBoxCaptionEndsAtAComma", "C0:0,0:1,1:Keep,Other;", "C0@0,0,1,1 Keep+"},
    {"CheckBoxWithoutContent", "C2:0,0:1,1:;", "C2@0,0,1,1 -"},
    {"TextFieldMaskedOnlyForFlagOne", "T0:0,0:1,1:a,b:1:tip;T1:0,0:1,1:c:2;",
     "T0@0,0,1,1 a,b*?tip; T1@0,0,1,1 c"},
    {"FieldsPastTheSixthAreIgnored", "S0:0,0:1,1:x::help:more;", "S0@0,0,1,1 x?help"},
    {"ARepeatedMemberIsListedAgain", "T1:0,0:1,1:a;T1:2,2:3,3:b:1;", "T1@0,0,1,1 a; T1@2,2,3,3 b*"},
    {"TheExampleDeclaration",
     "S0:0,4:60,20:Size;P0:64,2:120,20:small,medium,large::Picture size;C0:0,30:220,20:Keep "
     "the file name;C1:0,52:220,20:,Skip thumbnails;T0:64,78:150,22:images::Folder name;",
     "S0@0,4,60,20 Size; P0@64,2,120,20 small|medium|large(3)?Picture size; "
     "C0@0,30,220,20 Keep the file name+; C1@0,52,220,20 Skip thumbnails-; "
     "T0@64,78,150,22 images?Folder name"},
};

class ScriptOptionDeclarationTest : public ::testing::TestWithParam<Case> {};

TEST_P(ScriptOptionDeclarationTest, Parses) {
    EXPECT_EQ(describe(ScriptOptionDeclaration::Parse(GetParam().declaration)),
              GetParam().expected);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Declarations, ScriptOptionDeclarationTest,
                         ::testing::ValuesIn(kDeclarationCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
