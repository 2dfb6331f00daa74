#pragma once
#include "runtime/FolderItem.h"

#include <string>
#include <vector>

// The scrap pad's text page without its controls: picking "http://" URLs out
// of free text, and writing the text to a file.
namespace ScrapPad {

// A byte that ends a URL found in text: blank, CR, LF, TAB, vertical tab,
// 23, double quote, "<", ">", "(", ")", "," and every byte above 127.
bool IsURLTerminator(unsigned char byte);

// Every URL of the text in order, found byte for byte: each starts at an
// "http://" (letter case counts) and runs up to the next terminator or the
// end of the text. No filter, no repair, no test for repeats.
std::vector<std::string> ListUpURLs(const std::string& text);

// Writes the text page's text (lines joined by CR, as the text area gives
// them) to file as UTF-8 with LF line ends, nothing added at the end; an
// existing file is replaced. Written aside and renamed over the target, so a
// failure leaves no part of a file: false then.
bool SaveText(const std::string& text, const rt::FolderItem& file);

inline constexpr const char* kSavePrompt = "Generated URL保存";
inline constexpr const char* kSaveSuggestedName = "GeneratedURL.txt";

} // namespace ScrapPad
