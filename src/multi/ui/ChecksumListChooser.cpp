/*
 * Asks the user for a checksum list in an open dialog and returns it as a text stream, or nullptr
 * after a cancel or a folder.
 */
#include "multi/ui/ChecksumListChooser.h"

#include "app/FileTypes.h"
#include "runtime/FolderItem.h"
#include "runtime/ui/Dialogs.h"

#include <optional>
#include <string>

std::unique_ptr<rt::TextInputStream> ChooseChecksumListFile(QWidget* parent) {
    rt::Dialogs::OpenFileRequest request;
    // With no registered "crc/text" type, the dialog still opens, with no type entry.
    if (const FileTypes::FileType* type = FileTypes::Find("crc/text"))
        request.types.push_back({type->name, type->extensions});
    request.prompt = "CRCリストを選択してください";
    request.title = "CRCリスト読込";
    request.parent = parent;
    const std::optional<std::string> path = rt::Dialogs::Current().ChooseOpenFile(request);
    if (!path)
        return nullptr;
    const rt::FolderItem file(*path);
    if (file.Directory())
        return nullptr;
    return file.OpenAsTextFile();
}
