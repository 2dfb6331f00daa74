#pragma once
#include <string>
#include <string_view>

// The cleaning of a file name taken from the last part of a URL, switched on
// by Pref.GuessFileName = 1 (the engines' MP_FileNameGuess): each of "=", ":",
// "<", ">", "/", "¥", "*", "?" and the double quote becomes one space, so
// "get.php?id=5" gives "get.php id 5". Nothing is removed and no length limit
// applies. Pure.
class FileNameGuess {
public:
    // `name` cleaned when `guessSetting` is 1, else unchanged.
    static std::string Clean(std::string_view name, int guessSetting);
};
