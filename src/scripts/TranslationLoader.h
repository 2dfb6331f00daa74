#pragma once
#include "runtime/Dictionary.h"
#include "runtime/FolderItem.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The URL translation scripts: the option values the script windows store,
// and the translation table Pref->ScriptURLTranslation that the translation
// runners read (one row per ".usc" file of "Script/URLTranslation", in
// listing order; column 0 the file name, columns 1 to 10 the stages).
//
// A script's text (without its byte-order mark) is cut at every
// "//-Split-", byte-wise, into its stages: the text before the first
// separator is stage 1, an empty text or one without separator one stage.
// Each stage then gets the script's option markers applied, for option index
// i from 0 to 4, with F the file name and v the value stored under the key
// F + kind letter + i:
//   "//OPTION:Pi,v//" and "//OPTION:Ci,v//" are deleted (the marked lines of
//   the chosen popup row or check-box state become live code);
//   "//OPTION:Ti//TEXT//" is replaced by v, then the remaining "//OPTION:Ti//"
//   are deleted.
// An option without a stored value touches nothing. Matching is byte-exact.
// A text value is inserted as the user typed it (that is the feature: it
// becomes script text), but only its first line: a line break would let it
// end the comment or string it stands in and run as code of its own.
class TranslationLoader {
public:
    static constexpr int kMaxStages = 10;
    static constexpr const char* kSplit = "//-Split-";
    static constexpr const char* kOptionFile = "ScriptURLTranslation";
    static constexpr const char* kErrorText = "System Error - Script読込エラー<URLTranslation>";

    using Table = std::vector<std::array<std::string, 11>>;

    // App.MP_ScriptURLTranslationPrefRead: the option values file of the
    // settings folder as a new dictionary. The file holds groups of three
    // lines (key, value, an ignored separator); a group counts once its third
    // line is read, so an incomplete last group is dropped; a later group
    // replaces an earlier one of the same key. No file: no options.
    static rt::Dictionary MP_ScriptURLTranslationPrefRead();
    static rt::Dictionary ReadOptions(const rt::FolderItem& settingsFolder);

    // App.MP_ScriptReadURLTranslation: rebuilds the table from the files
    // present now with `options`. The new table is built aside and put in
    // place whole, so a translation running on a cooperative thread meanwhile
    // reads either the old table or the new one. Stages past the tenth are
    // dropped with the error-log line naming the file, and loading goes on. A
    // file that cannot be read ends the loading with the error-log line; the
    // rows built before it form the table.
    static void MP_ScriptReadURLTranslation(const rt::Dictionary& options);
    static void MP_ScriptReadURLTranslation(const rt::FolderItem& scriptFolder,
                                            const rt::Dictionary& options);

    // The stages of a text, all of them (callers keep the first ten).
    static std::vector<std::string> CutStages(std::string_view text);
    // One stage of file `fileName` with its option markers applied.
    static std::string ApplyOptions(std::string stage, const std::string& fileName,
                                    const rt::Dictionary& options);
    // A text option's value as it is inserted: up to its first line break
    // (CR, LF, or the line separators U+2028 and U+2029 of JavaScript).
    static std::string OneLine(std::string_view value);
};
