#pragma once
#include <functional>
#include <string>
#include <vector>

// How the scrap pad turns text into rows of its URL list. The scrap pad keeps
// its list simple: only "http:", "ftp:" and repaired "ttp:" lines are rows (no
// https, no other scheme, no text in front of the URL), a row holds its URL
// and nothing else, and the same URL may stand on several rows.
namespace ScrapPad {

// The row for one candidate (a line that did not expand, or one URL of an
// expansion), letter case ignored: "http:" as it is, "ttp:" with "h" put in
// front, "ftp:" as it is; "" for anything else.
std::string SchemeRule(const std::string& candidate);

// The rows one cleaned line gives: its sequence expansion
// (myglobal::MG_MakeRenbanList, mode 0), each entry through the scheme rule;
// a line that does not expand gives nothing when it ends in "/" (a folder,
// not a file), else itself through the scheme rule.
std::vector<std::string> LineURLs(const std::string& line);

// MP_ReadDownloadList's work: the text cut into lines at CR, LF or CR LF,
// each line converted to UTF-8 and trimmed, empty lines skipped, and every
// row of every line handed to `add`, in order. Yields after each URL and
// each line.
void ReadList(const std::string& text, const std::function<void(const std::string&)>& add);

} // namespace ScrapPad
