#pragma once
#include "runtime/Dictionary.h"
#include "runtime/FolderItem.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The option values of the URL translation scripts, kept in the file
// "ScriptURLTranslation" of the settings folder: one group of three lines
// per entry (the key, the value, an empty line), no header, UTF-8 as typed.
// The key is the script's file name (".usc" included), a kind letter P
// (popup: the chosen row in decimal, -1 none), C (check box: "1" or "0") or
// T (text field: its text) and the member index 0 to 4. Entries are never
// removed. Reading is TranslationLoader::ReadOptions, which the application
// uses too.
//
// Several windows edit the values (the preferences window, one script window
// per download window), each on its own copy. None rewrites the file from its
// copy: each merges into the file as it is now the entries its user changed
// (which replace what the file holds; a script window, which writes at every
// change, only those the change at hand altered) and the other values of its
// panel (which only fill in keys the file lacks), so that no window puts back
// values another one changed meanwhile. The file is written whole and
// atomically, readable by its owner only (text options may be passwords).
class ScriptOptionStore {
public:
    static constexpr const char* kFileName = "ScriptURLTranslation";

    static std::string Key(std::string_view fileName, char kind, int index);

    static rt::Dictionary Read(const rt::FolderItem& settingsFolder);
    // The file's bytes for these entries, in the dictionary's order.
    static std::string Format(const rt::Dictionary& entries);
    // Replaces the file by `entries`; false when it could not be written (the
    // old file is then kept). The folder is created when missing.
    static bool Write(const rt::FolderItem& settingsFolder, const rt::Dictionary& entries);
    // The file's entries with `changed` set over them and `kept` added where
    // the file has no such key.
    static rt::Dictionary Merged(const rt::FolderItem& settingsFolder,
                                 const rt::Dictionary& changed, const rt::Dictionary& kept = {});
    // Writes Merged back; false when it could not be written.
    static bool Merge(const rt::FolderItem& settingsFolder, const rt::Dictionary& changed,
                      const rt::Dictionary& kept = {});

    // The state of the option panel's members, as recording needs it.
    struct Member {
        int popupRows = 0;
        int popupIndex = -1;
        std::string checkCaption;
        bool checkValue = false;
        bool fieldEnabled = false;
        std::string fieldText;
    };
    using Panel = std::array<Member, 5>;
    // Records the panel under `fileName` into `values`: a popup holding rows,
    // a check box with a caption, an enabled text field (the members a
    // script declared). Each entry also goes into `changed` when its member
    // differs from `built` (the panel as it was built, before the user's
    // changes), else into `kept`. A text value loses its line breaks, which
    // the file cannot carry inside a value.
    static void Record(const Panel& panel, const Panel& built, const std::string& fileName,
                       rt::Dictionary& values, rt::Dictionary& changed, rt::Dictionary& kept);
};
