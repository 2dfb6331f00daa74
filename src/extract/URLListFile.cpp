#include "extract/URLListFile.h"

#include "common/myNTFCF.h"
#include "extract/LinkStore.h"
#include "runtime/SaveFile.h"
#include "runtime/Thread.h"

namespace URLListFile {

std::string Compose(const std::vector<std::string>& rows, const rt::URLDictionary& dict) {
    std::string out;
    for (const std::string& row : rows) {
        out += row;
        if (dict.HasKey(row)) {
            out += URLALL::kOriginSeparator;
            out += myNTFCF::MG_nthField(dict.Value(row), URLALL::kOriginSeparator, 1);
        }
        out += '\n';
        rt::yieldToLoop();
    }
    return out;
}

bool Save(const rt::FolderItem& file, const std::vector<std::string>& rows,
          const rt::URLDictionary& dict) {
    // The whole text is made first, so rows changed during the yields of a
    // long list never end up half in the file.
    return rt::WriteWholeFile(file, Compose(rows, dict), true);
}

std::vector<std::string> Parse(const std::string& bytes, rt::URLDictionary& dict) {
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        const std::string row = myNTFCF::MG_nthField(line, URLALL::kOriginSeparator, 1);
        dict[row] = myNTFCF::MG_nthField(line, URLALL::kOriginSeparator, 2);
        rows.push_back(row);
        at = end;
        if (at < bytes.size() && bytes[at] == '\r')
            ++at;
        if (at < bytes.size() && bytes[at] == '\n' && (at == end || bytes[at - 1] == '\r'))
            ++at;
        rt::yieldToLoop();
    }
    return rows;
}

void Confirm(const std::vector<std::string>& rows, rt::URLDictionary& dict) {
    rt::URLDictionary kept;
    for (const std::string& row : rows) {
        if (dict.HasKey(row) && !kept.HasKey(row))
            kept[row] = dict.Value(row);
        rt::yieldToLoop();
    }
    dict.Clear();
    for (std::int64_t i = 0; i < kept.Count(); ++i)
        dict[kept.Key(i)] = kept.Item(i);
}

} // namespace URLListFile
