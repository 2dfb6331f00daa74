#include "multi/MultiPresetFile.h"

#include "multi/MultiSettingsBlock.h"
#include "multi/MultiWindowState.h"
#include "runtime/SaveFile.h"
#include "runtime/TextInputStream.h"

namespace MultiPresetFile {

std::string FileName(int index) {
    return "MDLpref" + std::to_string(index);
}

std::string Compose(const MultiWindowState& state, const std::string& name) {
    std::string text = MultiSettingsBlock::Escape(name) + "\n";
    for (const std::string& line : MultiSettingsBlock::Compose(state))
        text += line + "\n";
    return text;
}

Loaded Apply(MultiWindowState& state, const std::string& text) {
    const std::vector<std::string> lines = MultiSettingsBlock::Lines(text);
    Loaded loaded;
    loaded.name = MultiSettingsBlock::Unescape(MultiSettingsBlock::LineAt(lines, 0));
    loaded.cookies = MultiSettingsBlock::Apply(state, lines, 1);
    return loaded;
}

bool Save(const MultiWindowState& state, const std::string& name, int index,
          const SettingsFolder::Resolution& folder) {
    // A negative index would otherwise name a file such as MDLpref-1.
    if (folder.Locked || index < 0)
        return false;
    return rt::WriteWholeFile(folder.Folder.Child(FileName(index)), Compose(state, name), true);
}

ReadResult Load(int index, const SettingsFolder::Resolution& folder, std::string& text) {
    const rt::FolderItem file = folder.Folder.Child(FileName(index));
    // Checked apart from the failures below, so the caller can tell an unused preset from an
    // unreadable one.
    if (!file.Exists())
        return ReadResult::Missing;
    if (file.Directory())
        return ReadResult::Failed;
    SettingsFolder::TightenFile(file);
    std::unique_ptr<rt::TextInputStream> in = file.OpenAsTextFile();
    if (!in)
        return ReadResult::Failed;
    text = in->ReadAll();
    in->Close();
    return ReadResult::Read;
}

} // namespace MultiPresetFile
