#pragma once
#include "runtime/TextInputStream.h"
#include "runtime/ui/Dialogs.h"

#include <memory>
#include <vector>

class QWidget;

// Asks for a checksum list file ("CRCリスト読込") among files of `types` and
// opens it as text; null when the user cancels, picks a folder or the file
// cannot be opened. Both download windows read checksum lists this way.
std::unique_ptr<rt::TextInputStream>
ChooseChecksumListFile(QWidget* parent, std::vector<rt::Dialogs::FileType> types);
