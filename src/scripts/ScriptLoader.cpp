/*
 * Fills the script lists of Pref from disk and finds entries in them by name. Kinds ties each
 * sub-folder to a list member of prefa and an error text, and ReadKind does the loading for
 * whichever row it is given, passing the files through ReadScriptFile. MP_ScriptRead runs the
 * whole table and then turns to TranslationLoader, options first, because the translation reader
 * is handed them. Pref must exist before a kind is loaded, as ReadKind appends through it.
 */
#include "scripts/ScriptLoader.h"

#include "base/myglobal.h"
#include "common/LogModule.h"
#include "common/TextCharset.h"
#include "common/myNTFCF.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "scripts/ScriptFolder.h"
#include "scripts/TranslationLoader.h"
#include "settings/prefa.h"

// The order of the rows is relied on: the single-kind loaders below pick their row by position, 0
// to 5, so a row moved or inserted here makes them load another kind.
const std::array<ScriptLoader::Kind, 6>& ScriptLoader::Kinds() {
    static const std::array<Kind, 6> kinds{{
        {ScriptFolder::kDLRegist, &prefa::ScriptDLtouroku, "Script読込エラー<DLRegist>"},
        {ScriptFolder::kReload, &prefa::ScriptReload, "Script読込エラー<Reload>"},
        {ScriptFolder::kDLFolder, &prefa::ScriptDLFolder, "Script読込エラー<DLFolder>"},
        {ScriptFolder::kReferer, &prefa::ScriptReferer, "Script読込エラー<Referer>"},
        {ScriptFolder::kListAdd, &prefa::ScriptExtractor, "Script読込エラー<ListAdd>"},
        {ScriptFolder::kExtractor, &prefa::ScriptMainExtractor, "Script読込エラー<Extractor>"},
    }};
    return kinds;
}

void ScriptLoader::MP_ScriptRead(rt::Dictionary& options) {
    const rt::FolderItem scripts = ScriptFolder::Resolve();
    for (const Kind& kind : Kinds())
        ReadKind(scripts, kind);
    options = TranslationLoader::MP_ScriptURLTranslationPrefRead();
    TranslationLoader::MP_ScriptReadURLTranslation(scripts, options);
}

void ScriptLoader::MP_ScriptRead(const rt::FolderItem& scriptFolder,
                                 const rt::FolderItem& settingsFolder, rt::Dictionary& options) {
    for (const Kind& kind : Kinds())
        ReadKind(scriptFolder, kind);
    options = TranslationLoader::ReadOptions(settingsFolder);
    TranslationLoader::MP_ScriptReadURLTranslation(scriptFolder, options);
}

void ScriptLoader::MP_ScriptReadDLtouroku(const rt::FolderItem& scriptFolder) {
    ReadKind(scriptFolder, Kinds()[0]);
}
void ScriptLoader::MP_ScriptReadReload(const rt::FolderItem& scriptFolder) {
    ReadKind(scriptFolder, Kinds()[1]);
}
void ScriptLoader::MP_ScriptReadDLFolder(const rt::FolderItem& scriptFolder) {
    ReadKind(scriptFolder, Kinds()[2]);
}
void ScriptLoader::MP_ScriptReadReferer(const rt::FolderItem& scriptFolder) {
    ReadKind(scriptFolder, Kinds()[3]);
}
void ScriptLoader::MP_ScriptReadExtractor(const rt::FolderItem& scriptFolder) {
    ReadKind(scriptFolder, Kinds()[4]);
}
void ScriptLoader::MP_ScriptReadMainExtractor(const rt::FolderItem& scriptFolder) {
    ReadKind(scriptFolder, Kinds()[5]);
}

// Appends without clearing the list, so a second call for the same kind adds its scripts a second
// time.
void ScriptLoader::ReadKind(const rt::FolderItem& scriptFolder, const Kind& kind) {
    const rt::FolderItem root = ScriptFolder::Ensure(scriptFolder.Parent(), scriptFolder.Name());
    const rt::FolderItem folder = ScriptFolder::Ensure(root, kind.folder);
    if (!folder.IsValid()) {
        LogModule::MG_ErrorLogPrint(kind.errorText);
        return;
    }
    std::vector<std::string>& list = myglobal::Pref->*kind.list;
    const int count = folder.Count();
    for (int i = 1; i <= count; ++i) {
        const rt::FolderItem item = folder.Item(i);
        if (rt::EndsWithCI(item.Name(), ".usc") && item.Exists()) {
            std::string text;
            // ReadScriptFile refuses folders, so a folder named "x.usc" ends the kind's loading
            // here, whereas ScriptList::Read just passes over it.
            if (!ReadScriptFile(item, text)) {
                LogModule::MG_ErrorLogPrint(kind.errorText);
                return;
            }
            list.push_back(std::move(text));
        }
        rt::yieldToLoop();
    }
}

std::string ScriptLoader::MP_BOMdelete(std::string text) {
    // With fewer than three bytes the comparison is merely unequal, and the text comes back
    // unchanged.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    return text;
}

bool ScriptLoader::ReadScriptFile(const rt::FolderItem& file, std::string& text) {
    if (file.Directory())
        return false;
    auto in = file.OpenAsTextFile();
    if (!in)
        return false;
    const std::string raw = in->ReadAll();
    in->Close();
    // The mark is looked for in the raw bytes because MP_BOMdelete takes it away. A marked file is
    // already UTF-8 and skips the conversion, so its encoding is not guessed.
    const bool marked = raw.compare(0, 3, "\xEF\xBB\xBF") == 0;
    text = MP_BOMdelete(raw);
    if (!marked)
        text = myglobal::MG_textconUni(text);
    return true;
}

std::string ScriptLoader::ScriptName(std::string_view entry) {
    const std::string first = myNTFCF::MG_nthField(entry, ";", 1);
    // "'abc;..." gives "abc". An entry that begins with ";" has an empty first field, on which
    // substr(1) would throw.
    return first.empty() ? std::string() : first.substr(1);
}

int ScriptLoader::FindByName(const std::vector<std::string>& entries, std::string_view name) {
    // The list and the name are read again after each yield, so both must outlive the search. The
    // index returned holds only while the list keeps its order.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (rt::EqualsCI(ScriptName(entries[i]), name))
            return static_cast<int>(i);
        rt::yieldToLoop();
    }
    return -1;
}
