#pragma once
#include "settings/SettingsFolder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Custom header sets: named presets of eight request header lines, each with
// an on/off switch, kept one set a line in the file "CustomHeader" of the
// settings folder (written by the header-set editor). A set is 17 fields
// separated by Chr(1): the name, then for each slot its switch ("1" on, "0"
// off) and its header line. Slots: 0 User-Agent, 1 Referer, 2 Accept,
// 3 Accept-Language, 4 Accept-Encoding, 5 Accept-Charset, 6 Pragma, 7 free
// text (header lines joined by CR LF, stored in the file as Chr(2)). The
// texts of slots 0 and 1 are placeholders: requests send the program's own
// User-Agent and Referer there.
namespace myglobal {

// The built-in default set "デフォルト" (slots 0 to 3 on, 4 to 7 off), set 0
// whenever the file's first line is empty; the editor writes it as the first
// line every time it saves. Every field is followed by Chr(1) but the last,
// empty one.
inline constexpr std::string_view kCustomHeaderDefault = "デフォルト\x01"
                                                         "1\x01"
                                                         "User-Agent: [ User Setting ]\x01"
                                                         "1\x01"
                                                         "Referer: [ User Setting ]\x01"
                                                         "1\x01"
                                                         "Accept: */*\x01"
                                                         "1\x01"
                                                         "Accept-Language: ja,en-us\x01"
                                                         "0\x01"
                                                         "Accept-Encoding: gzip,deflate\x01"
                                                         "0\x01"
                                                         "Accept-Charset: ISO-8859-1,utf-8\x01"
                                                         "0\x01"
                                                         "Pragma: no-cache\x01"
                                                         "0\x01";

// Replaces list with the sets of "CustomHeader", one element a line in file
// order (empty lines included), each Chr(2) turned back into CR LF; an empty
// first element becomes the default set. A missing file is created empty (an
// empty file reads as one empty line, so the default set stands alone).
//
// False only when the settings folder is locked: the file is then read if it
// exists but not created, and the running program hears of it through
// MG_SettingsLocked (it reports S_ErrorText::Error_Startup and quits; during
// start-up the caller does that). A file that cannot be created or read
// gives the message box "Error <MG_CustomHeaderRead>" (MG_MsgBox) and leaves
// in list what was read by then, without the default set.
bool MG_CustomHeaderRead(std::vector<std::string>& list);
// The same with the settings folder given (tests, tools).
bool MG_CustomHeaderRead(std::vector<std::string>& list, const SettingsFolder::Resolution& folder);

// The header set to keep chosen once the sets have been read: `select` when
// it names one of `sets`, and also when `sets` is empty (the file could not
// be read, and a readable one always gives the built-in set at least), so
// that an unreadable file never loses the choice; else the built-in set, 0.
int32_t MG_CustomHeaderChoice(int32_t select, const std::vector<std::string>& sets);

// Loads set number Pref->CustomHeaderSelect into Pref->CustomHeader(0..7)
// (field 3 + 2k of the set) and Pref->CustomHeaderUse(0..7) (the whole
// number at the start of field 2 + 2k, 0 when there is none); fields past
// the end of a short set are empty. A number outside the sets read leaves
// both arrays as they were. The header lines are stored without CR, LF or
// NUL, and the free-text slot as non-blank lines joined by CR LF (see
// CleanHeaderLines), since the request builder writes them verbatim.
// The result is that of MG_CustomHeaderRead. A failure of its own (an
// exception) gives the message box "Error <MG_CustomHeaderSet>".
bool MG_CustomHeaderSet();
bool MG_CustomHeaderSet(const SettingsFolder::Resolution& folder);

} // namespace myglobal
