#pragma once
#include <string>
#include <vector>

// The scrap pad's sequence-URL generator without its controls: the pattern
// built from the four part fields and its expansion into one URL per value.
// The expansion is the program's own (myglobal::MG_MakeRenbanList), with its
// number and letter runs, several ranges, the expansion switch (inverted
// while Shift is held) and its limit on the number of entries.
namespace URLGenerator {

// MP_RenbanPreviw: prefix + "[" + first + "-" + last + "]" + suffix while
// first or last is not empty, else prefix + suffix; no part is trimmed or
// checked.
std::string Pattern(const std::string& prefix, const std::string& first, const std::string& last,
                    const std::string& suffix);

// Whether the generate button is on for a pattern: it holds "[" and "]",
// in any order.
bool CanGenerate(const std::string& pattern);

// The URLs of the pattern, in ascending order of value; with fill ("桁揃え")
// every value is written as wide as the last value ("01" ... "10",
// "aa" ... "zz"). Empty when the pattern does not expand (no range, no "-",
// a first value above the last, expansion switched off, or more entries
// than the expansion allows).
std::vector<std::string> Generate(const std::string& pattern, bool fill);

// The URLs as the text page receives them: joined by CR, none after the last.
std::string TextOf(const std::vector<std::string>& urls);

} // namespace URLGenerator
