/*
 * Builds the rows of the script settings windows by opening each script file and picking three
 * values out of its leading lines. Read walks the folder and hands each text to FromText, which
 * takes the lines in order through nextLine. The position `at` carries the place from one nextLine
 * call to the next, so the order of those calls decides which line lands in which field.
 */
#include "scripts/ScriptList.h"

#include "common/myNTFCF.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "scripts/ScriptFolder.h"
#include "scripts/ScriptLoader.h"

namespace {

// The next line of `text` from `at` (CR, LF or CR LF ends it); false at the
// end of the text.
bool nextLine(std::string_view text, std::size_t& at, std::string& line) {
    if (at >= text.size())
        return false;
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos)
        end = text.size();
    line.assign(text.substr(at, end - at));
    at = end;
    // CR is tested before LF, so CR LF counts as one break, while LF CR gives an extra empty line.
    if (at < text.size() && text[at] == '\r')
        ++at;
    if (at < text.size() && text[at] == '\n')
        ++at;
    return true;
}

} // namespace

ScriptListRow ScriptList::FromText(std::string_view text, const std::string& fileName) {
    ScriptListRow row;
    row.fileName = fileName;
    std::size_t at = 0;
    std::string line;
    if (nextLine(text, at, line))
        row.title = myNTFCF::MG_nthField(line, ";", 2);
    // The emptiness test guards substr(1), which throws on an empty string.
    if (nextLine(text, at, line) && !line.empty())
        row.help = line.substr(1);
    while (nextLine(text, at, line)) {
        if (line.empty() || line[0] != '\'')
            break;
        // A line shorter than four bytes simply compares unequal; "'//'P0:1,2" leaves "P0:1,2".
        if (line.compare(0, 4, "'//'") == 0) {
            row.declaration = line.substr(4);
            break;
        }
        rt::yieldToLoop();
    }
    return row;
}

std::vector<ScriptListRow> ScriptList::Read(const rt::FolderItem& scriptFolder) {
    std::vector<ScriptListRow> rows;
    const rt::FolderItem root = ScriptFolder::Ensure(scriptFolder.Parent(), scriptFolder.Name());
    const rt::FolderItem folder = ScriptFolder::Ensure(root, ScriptFolder::kURLTranslation);
    if (!folder.IsValid())
        return rows;
    const int count = folder.Count();
    for (int i = 1; i <= count; ++i) {
        const rt::FolderItem item = folder.Item(i);
        const std::string name = item.Name();
        std::string text;
        if (rt::EndsWithCI(name, ".usc") && item.Exists() && !item.Directory() &&
            ScriptLoader::ReadScriptFile(item, text))
            rows.push_back(FromText(text, name));
        rt::yieldToLoop();
    }
    return rows;
}
