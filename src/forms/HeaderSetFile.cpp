#include "forms/HeaderSetFile.h"

#include "common/CustomHeader.h"
#include "runtime/SaveFile.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"

namespace forms {

std::string HeaderSetFile::Encode(const std::vector<std::string>& records) {
    std::string out;
    for (const std::string& record : records) {
        for (char c : rt::ReplaceAllB(record, "\r\n", "\x02"))
            if (c != '\r' && c != '\n')
                out.push_back(c);
        out.push_back('\n');
        rt::yieldToLoop();
    }
    return out;
}

bool HeaderSetFile::Save(std::vector<std::string>& records,
                         const SettingsFolder::Resolution& folder) {
    if (folder.Locked)
        return false;
    rt::FolderItem dir = folder.Folder;
    if (!dir.Directory() && !dir.CreateAsFolder())
        return false;
    if (records.empty())
        records.emplace_back();
    records.front() = myglobal::kCustomHeaderDefault;
    return rt::WriteWholeFile(dir.Child("CustomHeader"), Encode(records), true);
}

} // namespace forms
