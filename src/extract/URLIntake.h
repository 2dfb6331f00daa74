#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The steps both download windows take with URL text handed to their queue
// (typed, pasted, dropped, imported or sent by other windows), before each
// window makes its own items: line splitting, cleaning, scheme repair,
// sequence expansion and URL translation at intake.
namespace URLIntake {

// Text with CR LF and LF turned into CR, the program's line break.
std::string ToProgramLineBreaks(const std::string& text);

// One line of typed or pasted text as the URL it holds: NUL bytes removed,
// blanks trimmed, and cut at an ideographic space (U+3000), which ends a URL
// in Japanese text as a blank at its end does ("http://h/a.zip　次" gives
// "http://h/a.zip"); one in front of the URL is trimmed.
std::string TypedURL(std::string_view text);

// The lines of text (CR, LF or CR LF between lines), each converted from a
// guessed Japanese encoding to UTF-8 and taken as TypedURL. Empty lines stay
// in the result; the caller skips them.
std::vector<std::string> Lines(const std::string& text);

// The URL to queue for a line: "http:", "https:" and "ftp:" URLs as they are,
// a "ttp:" URL with "h" put in front (letter case ignored); "" for any other
// text.
std::string SchemeRule(const std::string& url);

// The URLs one cleaned line gives: the line (or the text a list script left
// of it, with the entries the script put into `list`) through sequence
// expansion (myglobal::MG_MakeRenbanList, mode 0, Shift inverting
// Pref.Renbantenkai), then each entry through the scheme rule; entries it
// refuses are dropped. With dropFolderURL, a line that was not expanded and
// ends in "/" names a folder, not a file, and gives nothing.
std::vector<std::string> ExpandLine(const std::string& line, std::vector<std::string> list = {},
                                    bool dropFolderURL = false);

// URL translation of one line at intake. Only a URL the scheme rule accepts is
// translated ("ttp:" repaired first); other text is not queued, and another
// scheme is never rewritten to "http://" (an ftp URL stays an ftp URL). The
// translation result (one URL, or several separated by CR with their file
// names likewise in fileName, or "" when a page fetch adds the items later)
// goes to `add`, each line with its own file name. `referer` is the working
// referer; the translation may replace it. Returns whether `add` made an
// item.
using Translate =
    std::function<std::string(const std::string& url, std::string& fileName, std::string& referer)>;
using Add = std::function<bool(const std::string& url, const std::string& referer,
                               const std::string& fileName)>;
bool TranslateLine(const std::string& line, std::string& referer, const Translate& translate,
                   const Add& add);

// The step a download window's intake takes after each item it queued: it
// raises ItemQueued, then gives the event loop a turn. Tests hold the calling
// thread in ItemQueued.
void ItemStep();
inline std::function<void()> ItemQueued;

} // namespace URLIntake
