#pragma once
#include "runtime/FolderItem.h"
#include "runtime/SaveFile.h"

#include <string>

namespace bm::test {

// While it lives, every rt::SaveFile of a file named `name` (in any folder)
// fails at `stage`: its bytes are not taken, or its rename is refused.
class SaveFault {
public:
    SaveFault(std::string name, rt::SaveFile::Stage stage) {
        rt::SaveFile::SetFault(
            [name = std::move(name), stage](const rt::FolderItem& target, rt::SaveFile::Stage at) {
                return at == stage && target.Name() == name;
            });
    }
    ~SaveFault() { rt::SaveFile::SetFault({}); }
    SaveFault(const SaveFault&) = delete;
    SaveFault& operator=(const SaveFault&) = delete;
};

} // namespace bm::test
