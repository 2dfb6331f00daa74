#include "extract/ListSave.h"

#include "runtime/SaveFile.h"
#include "runtime/StandardFolders.h"
#include "runtime/Thread.h"

namespace myglobal {

rt::FolderItem MG_ListSaveFolder() {
    return rt::SpecialFolder::Documents();
}

bool mesog_hozon(const std::vector<std::string>& rows, const rt::FolderItem& file) {
    if (rows.empty())
        return true;
    // Written aside and renamed over the target: a locked folder or a full
    // disk leaves neither a half-written list nor a damaged older file.
    rt::SaveFile out(file);
    if (!out.IsOpen())
        return false;
    for (const auto& row : rows) {
        if (!out.Write(row) || !out.Write("\n"))
            return false;
        rt::yieldToLoop();
    }
    return out.Commit();
}

bool MG_hozon(const std::vector<std::string>& rows, const rt::FolderItem& file) {
    return mesog_hozon(rows, file);
}

} // namespace myglobal
