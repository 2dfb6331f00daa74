#pragma once
#include "runtime/Dictionary.h"
#include "runtime/FolderItem.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

class prefa;

// The script library: the user script files of the folder "Script" (see
// ScriptFolder), read at start-up into the lists of Pref. Six kinds are plain
// lists of whole script texts, loaded here once per run; the seventh, URL
// translation, has options and stages (TranslationLoader).
//
// A list entry is the whole text of one ".usc" file (any letter case) of the
// kind's sub-folder, without its UTF-8 byte-order mark, in the folder's
// listing order (by name). A file without the mark is taken as UTF-8 when it
// is, else converted from the Japanese encoding it is guessed to be in, as
// every outside text entering the program.
//
// A script's name is its entry's text before the first ";", less its first
// byte (line 1 of a script file reads "'name;..."). Every user of the lists
// selects a script by comparing this name without regard to ASCII letter
// case; the first entry of the list that matches wins.
class ScriptLoader {
public:
    struct Kind {
        const char* folder;
        std::vector<std::string> prefa::*list;
        const char* errorText;
    };
    // The six kinds in loading order: "DLRegist", "Reload", "DLFolder",
    // "Referer", "ListAdd" (into ScriptExtractor), "Extractor" (into
    // ScriptMainExtractor).
    static const std::array<Kind, 6>& Kinds();

    // App.MP_ScriptRead: the six kinds, then the translation options (into
    // `options`, replaced as a whole) and the translation scripts. The first
    // form takes the folders the program resolves (ScriptFolder,
    // SettingsFolder).
    static void MP_ScriptRead(rt::Dictionary& options);
    static void MP_ScriptRead(const rt::FolderItem& scriptFolder,
                              const rt::FolderItem& settingsFolder, rt::Dictionary& options);

    // The six kind loaders: each creates "Script" and its sub-folder when
    // missing and appends the sub-folder's scripts to its list. A file that
    // cannot be read ends its kind's loading (the entries read before stay)
    // with the kind's error-log line ("Script読込エラー<DLRegist>" and so on),
    // as does a sub-folder that cannot be had; the other kinds load
    // regardless.
    static void MP_ScriptReadDLtouroku(const rt::FolderItem& scriptFolder);
    static void MP_ScriptReadReload(const rt::FolderItem& scriptFolder);
    static void MP_ScriptReadDLFolder(const rt::FolderItem& scriptFolder);
    static void MP_ScriptReadReferer(const rt::FolderItem& scriptFolder);
    static void MP_ScriptReadExtractor(const rt::FolderItem& scriptFolder);
    static void MP_ScriptReadMainExtractor(const rt::FolderItem& scriptFolder);
    static void ReadKind(const rt::FolderItem& scriptFolder, const Kind& kind);

    // The text without a leading UTF-8 byte-order mark (EF BB BF).
    static std::string MP_BOMdelete(std::string text);

    // The whole text of a ".usc" file, without its mark, as UTF-8. False when
    // the file cannot be read.
    static bool ReadScriptFile(const rt::FolderItem& file, std::string& text);

    // The script name of an entry (see above).
    static std::string ScriptName(std::string_view entry);
    // The index of the first entry whose name equals `name` (ASCII letter
    // case ignored), or -1. Gives way to the event loop after each entry that
    // does not match.
    static int FindByName(const std::vector<std::string>& entries, std::string_view name);
};
