/*
 * Turns the state of an option panel into key and value entries and brings them into the settings
 * file beside what other windows wrote there. Record sorts the values of a panel into changed and
 * kept ones; Merge then reads the file afresh, combines it with both sets in Merged and replaces
 * it through Write. The two steps meet only in the keys, so entries meant for the file must be
 * named by Key.
 */
#include "scripts/ScriptOptionStore.h"

#include "runtime/SaveFile.h"
#include "runtime/Thread.h"
#include "scripts/TranslationLoader.h"

// The index is added as one character, so it must lie within 0 to 9; "a.usc", 'P' and 2 give
// "a.uscP2".
std::string ScriptOptionStore::Key(std::string_view fileName, char kind, int index) {
    std::string key(fileName);
    key += kind;
    key += static_cast<char>('0' + index);
    return key;
}

rt::Dictionary ScriptOptionStore::Read(const rt::FolderItem& settingsFolder) {
    return TranslationLoader::ReadOptions(settingsFolder);
}

std::string ScriptOptionStore::Format(const rt::Dictionary& entries) {
    // Values are written without escaping: a line break inside one would shift the lines of the
    // groups after it, which is why Record strips breaks first.
    std::string bytes;
    for (std::int64_t i = 0; i < entries.Count(); ++i) {
        bytes += entries.Key(i);
        bytes += '\n';
        bytes += entries.Item(i);
        bytes += "\n\n";
        rt::yieldToLoop();
    }
    return bytes;
}

bool ScriptOptionStore::Write(const rt::FolderItem& settingsFolder, const rt::Dictionary& entries) {
    rt::FolderItem folder = settingsFolder;
    if (!folder.Exists() && !folder.CreateAsFolder())
        return false;
    return rt::WriteWholeFile(settingsFolder.Child(kFileName), Format(entries), true);
}

rt::Dictionary ScriptOptionStore::Merged(const rt::FolderItem& settingsFolder,
                                         const rt::Dictionary& changed,
                                         const rt::Dictionary& kept) {
    rt::Dictionary entries = Read(settingsFolder);
    // If the file holds A=1, kept holds A=2 and B=3, and changed holds B=4, the result is A=1 and
    // B=4.
    for (std::int64_t i = 0; i < kept.Count(); ++i)
        if (!entries.HasKey(kept.Key(i)))
            entries[kept.Key(i)] = kept.Item(i);
    for (std::int64_t i = 0; i < changed.Count(); ++i)
        entries[changed.Key(i)] = changed.Item(i);
    return entries;
}

bool ScriptOptionStore::Merge(const rt::FolderItem& settingsFolder, const rt::Dictionary& changed,
                              const rt::Dictionary& kept) {
    return Write(settingsFolder, Merged(settingsFolder, changed, kept));
}

namespace {

std::string oneLine(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

} // namespace

void ScriptOptionStore::Record(const Panel& panel, const Panel& built, const std::string& fileName,
                               rt::Dictionary& values, rt::Dictionary& changed,
                               rt::Dictionary& kept) {
    for (int i = 0; i < static_cast<int>(panel.size()); ++i) {
        const Member& m = panel[static_cast<std::size_t>(i)];
        const Member& b = built[static_cast<std::size_t>(i)];
        // Suppose a popup built at row 0 is moved to 2 and then back to 0, with the same
        // dictionaries passed each time. The first call puts 2 into changed; the second must
        // overwrite it with 0, or Merge would still write 2 to the file.
        const auto set = [&](char kind, const std::string& value, bool differs) {
            const std::string key = Key(fileName, kind, i);
            values[key] = value;
            (differs ? changed : kept)[key] = value;
            // A member changed and then set back is the user's value still.
            if (differs)
                kept.Remove(key);
            else if (changed.HasKey(key))
                changed[key] = value;
        };
        // The three tests are independent, so one member can record up to three entries, told
        // apart by their kind letter.
        if (m.popupRows > 0)
            set('P', std::to_string(m.popupIndex), m.popupIndex != b.popupIndex);
        if (!m.checkCaption.empty())
            set('C', m.checkValue ? "1" : "0", m.checkValue != b.checkValue);
        // The comparison takes the text as typed, so a difference in line breaks alone counts as a
        // change although the stored value has none.
        if (m.fieldEnabled)
            set('T', oneLine(m.fieldText), m.fieldText != b.fieldText);
    }
}
