#pragma once
#include "settings/SettingsFolder.h"

#include <map>
#include <string>
#include <vector>

struct MultiWindowState;
namespace rt {
class CredentialStore;
}

// The saved state of a multi-download window: "MDLlist_" + the window's
// number in the settings folder. 54 header lines (bounds, the settings of
// MultiSettingsBlock, the chosen preset, the cookie entries, the preset
// name), then one line per queue row holding the fields #0 to #23 of its item
// record, each followed by Chr(0) Chr(1), escaped as MultiSettingsBlock
// escapes texts so that no field can break its line.
//
// The password part of field #9 never goes into the file, nor the password
// written in a URL of field #0 or #7 (URLPassword): the passwords of a
// file's rows are kept in the credential store under the file's name, as
// lines of the item INDEX (for #9) or the field's key INDEX#n (for a URL),
// TAB and the password in Base64. A file of an older version, its passwords
// still in its URLs, reads as it is. The file is written whole through
// rt::SaveFile, readable by its owner only.
//
// A file that was restored into a window stays until that window has saved
// its own state (AfterSave), so a crash between the restore and the next
// save loses nothing; a restored file that another window has meanwhile
// written as its own is left to that window.
namespace MultiListFile {

constexpr int kHeaderLines = 54;
constexpr int kFields = 24;

std::string FileName(const std::string& number);

struct Header {
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
    std::string presetName;
};

struct Composed {
    std::string text;
    // INDEX -> the password of #9, INDEX#n -> the password of URL field n.
    std::map<std::string, std::string> passwords;
};
// The file's text for the rows whose INDEX cells are `indexes`, in order.
Composed Compose(const MultiWindowState& state, const Header& header,
                 const std::vector<std::string>& indexes);

// Writes the file and its credential entry; an empty queue deletes both.
// False when the file could not be written (nothing else changed then).
bool Save(const MultiWindowState& state, const Header& header,
          const std::vector<std::string>& indexes, const std::string& number,
          const SettingsFolder::Resolution& folder, rt::CredentialStore& store);

struct Row {
    std::string index;
    std::string url;
    std::string size;
    std::string statusText;
};
struct Restored {
    Header header;
    std::vector<std::string> cookies;
    std::vector<Row> rows;
};
// Stores a file's text into the state: the settings into the properties,
// p_DLprefNo, every non-empty field of a row line into p_ListInfo under the
// line's INDEX (the passwords put back into #9 and the URLs). Rows saved while
// downloading or converting come back waiting, rows waiting for a retry as
// failed; a row without a status reads as waiting. Returns what the window
// shows: bounds, preset name, cookie entries, one row per line with a URL.
Restored Apply(MultiWindowState& state, const std::string& text,
               const std::map<std::string, std::string>& passwords);

// Reads the file "MDLlist_" + number and its passwords; false when there is
// no such file or it cannot be read.
bool Read(const std::string& number, const SettingsFolder::Resolution& folder,
          rt::CredentialStore& store, std::string& text,
          std::map<std::string, std::string>& passwords);

// Deletes the file and its credential entry.
void Delete(const std::string& number, const SettingsFolder::Resolution& folder,
            rt::CredentialStore& store);

// The file `number` was restored into the window `owner`.
void MarkRestored(const std::string& number, const void* owner);
// The window `owner` has written (or, with an empty queue, deleted) the file
// `written`: a file restored into it that no other window has written since
// is deleted with its credential entry.
void AfterSave(const std::string& written, const void* owner,
               const SettingsFolder::Resolution& folder, rt::CredentialStore& store);
// The window goes; its restored files stay.
void Forget(const void* owner);
// The file `number` belongs to a window that is open: restored into it and
// kept until it saves, or written by it as its own state. Reopening such a
// file would show the same rows in two windows that both save and run them.
bool HeldByOpenWindow(const std::string& number);

} // namespace MultiListFile
