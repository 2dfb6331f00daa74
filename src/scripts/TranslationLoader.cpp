/*
 * Turns script files and stored option values into the table of stage texts that the translation
 * runners read. The option values are read into a dictionary, which the caller passes to the
 * rebuild; the rebuild reads the script files, cuts them into stages and applies the options
 * before storing the rows. Since the options are worked into the stored text, a changed option has
 * no effect until the table is rebuilt. The result is shared through Pref->ScriptURLTranslation.
 */
#include "scripts/TranslationLoader.h"

#include "base/myglobal.h"
#include "common/LogModule.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "scripts/ScriptFolder.h"
#include "scripts/ScriptLoader.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"

#include <algorithm>

rt::Dictionary TranslationLoader::MP_ScriptURLTranslationPrefRead() {
    return ReadOptions(SettingsFolder::Resolve().Folder);
}

rt::Dictionary TranslationLoader::ReadOptions(const rt::FolderItem& settingsFolder) {
    rt::Dictionary options;
    const rt::FolderItem file = settingsFolder.Child(kOptionFile);
    if (!file.Exists() || file.Directory())
        return options;
    auto in = file.OpenAsTextFile();
    // A file that is there but cannot be read gives no options, as no file.
    if (!in)
        return options;
    int count = 0;
    std::string key;
    std::string value;
    while (!in->EndOfFile()) {
        ++count;
        std::string line = in->ReadLine();
        if (count == 1) {
            key = std::move(line);
        } else if (count == 2) {
            value = std::move(line);
        } else {
            // The third line's own text is dropped; its arrival stores the pair. The lines
            // "a.uscP0", "2" and "-" store "2" under "a.uscP0".
            options[key] = value;
            key.clear();
            count = 0;
        }
        rt::yieldToLoop();
    }
    in->Close();
    return options;
}

void TranslationLoader::MP_ScriptReadURLTranslation(const rt::Dictionary& options) {
    MP_ScriptReadURLTranslation(ScriptFolder::Resolve(), options);
}

void TranslationLoader::MP_ScriptReadURLTranslation(const rt::FolderItem& scriptFolder,
                                                    const rt::Dictionary& options) {
    Table table;
    const rt::FolderItem root = ScriptFolder::Ensure(scriptFolder.Parent(), scriptFolder.Name());
    const rt::FolderItem folder = ScriptFolder::Ensure(root, ScriptFolder::kURLTranslation);
    if (!folder.IsValid()) {
        LogModule::MG_ErrorLogPrint(kErrorText);
        // The table is still empty here, so the old scripts are dropped and no URL is claimed
        // until a later load succeeds.
        myglobal::Pref->ScriptURLTranslation = std::move(table);
        return;
    }
    const int count = folder.Count();
    for (int i = 1; i <= count; ++i) {
        const rt::FolderItem item = folder.Item(i);
        const std::string name = item.Name();
        if (rt::EndsWithCI(name, ".usc") && item.Exists()) {
            std::string text;
            if (!ScriptLoader::ReadScriptFile(item, text)) {
                LogModule::MG_ErrorLogPrint(kErrorText);
                break;
            }
            std::vector<std::string> stages = CutStages(text);
            if (stages.size() > static_cast<std::size_t>(kMaxStages)) {
                std::string message = kErrorText;
                message.append(" ").append(name).append(" : ");
                message.append(std::to_string(stages.size())).append(" stages, ");
                message.append(std::to_string(kMaxStages)).append(" used");
                LogModule::MG_ErrorLogPrint(message);
                // A row has 11 cells and the first holds the name, so an eleventh stage would be
                // written past its end.
                stages.resize(kMaxStages);
            }
            // The reference survives the yields below because the table is local and grows only
            // for the next file. Cells without a stage stay empty, which the runners take as
            // nothing to run.
            auto& row = table.emplace_back();
            row[0] = name;
            for (std::size_t k = 0; k < stages.size(); ++k) {
                row[k + 1] = ApplyOptions(std::move(stages[k]), name, options);
                rt::yieldToLoop();
            }
        }
        rt::yieldToLoop();
    }
    myglobal::Pref->ScriptURLTranslation = std::move(table);
}

// The cut removes just the separator, so text after it on the same line opens the next stage.
// "A//-Split-" gives "A" and an empty second stage.
std::vector<std::string> TranslationLoader::CutStages(std::string_view text) {
    std::vector<std::string> stages;
    const std::string_view sep(kSplit);
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(sep, from);
        if (at == std::string_view::npos) {
            stages.emplace_back(text.substr(from));
            return stages;
        }
        stages.emplace_back(text.substr(from, at - from));
        from = at + sep.size();
    }
}

// With "2" stored under "a.uscP1", "//OPTION:P1,2//" is deleted from the stages of a.usc, while
// "//OPTION:P1,3//" stays and keeps its line a comment.
std::string TranslationLoader::ApplyOptions(std::string stage, const std::string& fileName,
                                            const rt::Dictionary& options) {
    for (int i = 0; i <= 4; ++i) {
        const std::string index = std::to_string(i);
        const std::string popupKey = fileName + "P" + index;
        if (options.HasKey(popupKey))
            stage = rt::ReplaceAllB(
                stage, "//OPTION:P" + index + "," + options.Value(popupKey) + "//", "");
        const std::string checkKey = fileName + "C" + index;
        if (options.HasKey(checkKey))
            stage = rt::ReplaceAllB(
                stage, "//OPTION:C" + index + "," + options.Value(checkKey) + "//", "");
        const std::string textKey = fileName + "T" + index;
        if (options.HasKey(textKey)) {
            const std::string marker = "//OPTION:T" + index + "//";
            // The longer marker has to go first: deleting the bare one before it would leave a
            // loose "TEXT//" in the script and no place for the value.
            stage = rt::ReplaceAllB(stage, marker + "TEXT//", OneLine(options.Value(textKey)));
            stage = rt::ReplaceAllB(stage, marker, "");
        }
        rt::yieldToLoop();
    }
    return stage;
}

std::string TranslationLoader::OneLine(std::string_view value) {
    // A search that finds nothing gives npos, the largest size, so min picks the earliest break
    // and substr keeps the whole value when there is none.
    std::size_t end = value.find_first_of("\r\n");
    for (const std::string_view separator : {"\xE2\x80\xA8", "\xE2\x80\xA9"})
        end = std::min(end, value.find(separator));
    return std::string(value.substr(0, end));
}
