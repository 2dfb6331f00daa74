#pragma once
#include <string>
#include <string_view>
#include <vector>

// The option declaration a URL translation script carries (one comment line
// of its header, see ScriptList): the popups, labels, check boxes and text
// fields the option panel shows for it, as the script's author wrote them.
//
//   K<d>:x,y:w,h:content:flag:help;   repeated, every item closed by ";"
//
// Items are cut at ";" and fields at ":", byte-wise; a declaration without
// any ";" declares nothing. K is the kind letter P (popup), S (label), C
// (check box) or T (text field), any letter case; another first character
// declares nothing and the next item is read. The second byte is the member
// index: a digit 0 to 4, a non-digit (or none) 0, and 5 to 9 end the
// declaration (that item and the later ones are not read). x, y place the
// control from the top-left corner of the panel, w, h size it; each number
// is the decimal number its part begins with (a sign allowed), 0 otherwise.
// content: a popup's rows separated by ","; a label's text; a check box's
// caption, on by default, or after a leading "," off by default; a text
// field's default text. flag "1" masks a text field. help is the tip.
struct ScriptOption {
    char kind = 'P'; // 'P', 'S', 'C' or 'T'
    int index = 0;   // 0 to 4
    int x = 0, y = 0, width = 0, height = 0;
    std::string content;
    bool password = false; // text fields only
    std::string help;
    // Kind P: the rows (an empty content gives one empty row).
    std::vector<std::string> rows;
    // Kind C: the caption and the state by default.
    std::string caption;
    bool on = false;
};

class ScriptOptionDeclaration {
public:
    static constexpr int kMembers = 5;
    // The items in declaration order; a member declared twice appears twice
    // (the later one wins when the panel is built).
    static std::vector<ScriptOption> Parse(std::string_view declaration);
    // The whole number a text begins with, 0 when it begins with none.
    static int Number(std::string_view text);
};
