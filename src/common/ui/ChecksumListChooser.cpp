/*
 * Shows an open-file dialog over the parent window and turns the chosen path into a text stream
 * that the caller owns; a null result does not tell a cancelled dialog from a failed opening.
 */
#include "common/ui/ChecksumListChooser.h"

#include "runtime/FolderItem.h"

#include <optional>
#include <string>
#include <utility>

std::unique_ptr<rt::TextInputStream>
ChooseChecksumListFile(QWidget* parent, std::vector<rt::Dialogs::FileType> types) {
    rt::Dialogs::OpenFileRequest request;
    request.types = std::move(types);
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
