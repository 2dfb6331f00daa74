#pragma once
#include "runtime/FolderItem.h"

#include <string>
#include <string_view>
#include <vector>

namespace prefs {

// The list files of the settings folder that the preferences window edits
// ("DownloadFolderList", "ProxyList", "RefererList") and the filter sets it
// offers ("FilterPref"): one entry a line, no header, no escape, no encoding
// conversion.
//
// Reading keeps every line of at least one byte, verbatim and in file order;
// lines may end in CR, LF or CR LF. A file that is there but cannot be read
// (its permissions, a folder in its place, bytes that are not UTF-8 text)
// reads as no entries and is kept as it is until a later Read takes it whole
// again (the user repaired it): Write refuses it meanwhile, so that the empty
// list shown in its place never replaces the user's entries. A window that
// showed such a list must itself keep from writing it for as long as it
// shows it, since the file may be repaired meanwhile. Writing replaces the
// file whole through rt::SaveFile (owner-only, as every file of the settings
// folder), one entry a line ending in LF: a failure leaves the old file as it
// was. An entry can hold no line break, since the next
// reading would split it; the editors refuse them at input (OneLine, SplitLines) and the writer
// drops empty entries and any line break left inside one.
class PrefsListFile {
public:
    static constexpr const char* kDownloadFolderList = "DownloadFolderList";
    static constexpr const char* kProxyList = "ProxyList";
    static constexpr const char* kRefererList = "RefererList";
    static constexpr const char* kFilterPref = "FilterPref";

    // The entries of folder/name; none when the file is missing. `failed`
    // (when given) tells a file that exists but cannot be read.
    static std::vector<std::string> Read(const rt::FolderItem& folder, const char* name,
                                         bool* failed = nullptr);
    // Found unreadable by the latest Read of it.
    static bool Kept(const rt::FolderItem& folder, const char* name);
    // False when the file could not be written, or is kept (the old one is
    // then as it was).
    static bool Write(const rt::FolderItem& folder, const char* name,
                      const std::vector<std::string>& entries);
    // The file's bytes for these entries.
    static std::string Format(const std::vector<std::string>& entries);

    // The text without CR and LF.
    static std::string OneLine(std::string_view text);
    // The non-empty lines of a typed or pasted text, split at CR, LF and
    // CR LF.
    static std::vector<std::string> SplitLines(std::string_view text);
};

} // namespace prefs
