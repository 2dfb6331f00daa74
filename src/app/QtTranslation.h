#pragma once
#include <QtCore/QString>

#include <filesystem>
#include <string>
#include <vector>

class QCoreApplication;
class QTranslator;

namespace app {

// Qt's own texts (the file and folder choosers, standard buttons, the
// context menu of a text field) in the language the program's interface
// texts are shown in: Qt's catalogue for the language of the program's
// translation table (see InterfaceTexts), installed on `application`, which
// owns it. Returns it, or nullptr when the program shows its English
// defaults or Qt has no catalogue for that language.
QTranslator* InstallQtTranslation(QCoreApplication& application);
// The same with the places given: the folder of the program's tables, the
// user's languages, and the folder of Qt's catalogues.
QTranslator* InstallQtTranslation(QCoreApplication& application,
                                  const std::filesystem::path& tablesFolder,
                                  const std::vector<std::string>& languages,
                                  const QString& qtCatalogues);

} // namespace app
