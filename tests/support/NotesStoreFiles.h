#pragma once
#include "net/NotesStoreName.h"
#include "support/TestFiles.h"

#include <filesystem>
#include <map>
#include <string>

// What the tests do to a folder's notes store, where the folder keeps no
// extended attributes: the folder of every copy's logs and the single store
// of the versions before, all under names that begin with the store's.
namespace bm::test {

// Whether an entry of a download folder is the program's notes store (or a
// log of it moved aside), not a download.
inline bool IsNotesStoreName(const std::string& name) {
    return name.starts_with(FileNotes::kStoreFileName);
}

// The store goes, as the user or a cleaner removes the hidden files.
inline void RemoveNotesStore(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder + "/" + FileNotes::kStoreFolderName, ec);
    std::filesystem::remove(folder + "/" + FileNotes::kStoreFileName, ec);
}

// The store's files as they are now, to be put back as they were (a kill
// leaves what the notes held at its moment; a stop and a close note more).
class NotesStoreSnapshot {
public:
    explicit NotesStoreSnapshot(const std::string& folder) : folder_(folder) {
        const std::string logs = folder + "/" + FileNotes::kStoreFolderName;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(logs, ec))
            if (e.is_regular_file(ec))
                files_[e.path().string()] = readFileBytes(e.path().string());
        const std::string single = folder + "/" + FileNotes::kStoreFileName;
        if (std::filesystem::is_regular_file(single, ec))
            files_[single] = readFileBytes(single);
    }
    void Restore() const {
        RemoveNotesStore(folder_);
        std::error_code ec;
        for (const auto& [path, bytes] : files_) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
            writeFileBytes(path, bytes);
        }
    }

private:
    std::string folder_;
    std::map<std::string, std::string> files_;
};

} // namespace bm::test
