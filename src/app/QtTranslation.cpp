/*
 * Loads Qt's own translation to match the interface language. The short overload supplies the
 * standard places and calls the long one, which picks the language, loads the catalogue and
 * installs it.
 */
#include "app/QtTranslation.h"

#include "common/InterfaceTexts.h"
#include "runtime/StandardFolders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QTranslator>

#include <algorithm>
#include <memory>

namespace app {

QTranslator* InstallQtTranslation(QCoreApplication& application) {
    return InstallQtTranslation(
        application, rt::SpecialFolder::ApplicationFolder().Child("translations").Path(),
        InterfaceTexts::UserLanguages(), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QTranslator* InstallQtTranslation(QCoreApplication& application,
                                  const std::filesystem::path& tablesFolder,
                                  const std::vector<std::string>& languages,
                                  const QString& qtCatalogues) {
    std::string language = InterfaceTexts::TableLanguage("", tablesFolder, languages);
    if (language.empty())
        return nullptr;
    // Qt's catalogue names use underscores, so "ja-JP" has to become "ja_JP" before loading.
    std::replace(language.begin(), language.end(), '-', '_');
    // Held by unique_ptr so that a failed load deletes it instead of leaving it with the
    // application.
    auto translator = std::make_unique<QTranslator>(&application);
    // "qtbase_ja_JP" falls back to "qtbase_ja" by itself.
    if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(language),
                          qtCatalogues))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    // The application is the parent and deletes it from here on; keeping ownership would delete it
    // twice.
    return translator.release();
}

} // namespace app
