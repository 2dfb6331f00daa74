/*
 * Checks which language Qt's own dialog texts take under a given locale. A test first calls
 * startUnder, which rewrites the locale variables and asks for a translator, and then saveChooser,
 * which builds a dialog and copies its texts out. The environment and installed translators are
 * shared by the whole process, so TearDown puts both back for the tests that follow.
 */
#include "app/QtTranslation.h"
#include "common/InterfaceTexts.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QTranslator>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The program started under a language: what Qt's own save chooser shows on
// its buttons and beside its name field.
class QtTranslationTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        for (const auto& [name, value] : saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

    // Call it once per test: a second call would record the first call's LANG as the value to
    // restore and overwrite the translator pointer.
    void startUnder(const char* lang) {
        // The first three take precedence over LANG in the usual locale lookup, so a value left
        // from the developer's shell could override lang.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            // qgetenv gives an empty array for an unset variable as well as an empty one; nullopt
            // keeps the two apart for TearDown.
            saved.push_back({name, qEnvironmentVariableIsSet(name)
                                       ? std::optional<QByteArray>(qgetenv(name))
                                       : std::nullopt});
            qunsetenv(name);
        }
        qputenv("LANG", lang);
        // The tables the build puts beside the program, as it reads them.
        translator = app::InstallQtTranslation(
            *QCoreApplication::instance(), BM_BINARY_DIR "/src/translations",
            InterfaceTexts::UserLanguages(), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }

    struct SaveChooser {
        QString accept, cancel, nameLabel;
    };
    // A save chooser as the program makes one ("URLリスト保存").
    static SaveChooser saveChooser() {
        QFileDialog dialog(nullptr, QStringLiteral("URLリスト保存"));
        // A platform dialog would offer no Qt child widgets to search.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        SaveChooser seen;
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        EXPECT_NE(buttons, nullptr);
        // EXPECT_NE records the failure but carries on, so this return prevents a null dereference
        // and leaves the texts empty.
        if (!buttons)
            return seen;
        for (QAbstractButton* b : buttons->buttons()) {
            // Buttons are told apart by role, since their texts change with the language.
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                seen.accept = b->text();
            else if (buttons->buttonRole(b) == QDialogButtonBox::RejectRole)
                seen.cancel = b->text();
        }
        if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel")))
            seen.nameLabel = label->text();
        return seen;
    }

    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
    // Owned by the fixture; null when no translation was installed.
    QTranslator* translator = nullptr;
};

TEST_F(QtTranslationTest, UnderAJapaneseLocaleTheChoosersButtonsAreJapanese) {
    startUnder("ja_JP.UTF-8");
    EXPECT_NE(translator, nullptr) << "Qt's Japanese catalogue (Debian qt6-translations-l10n)";
    const SaveChooser seen = saveChooser();
    EXPECT_EQ(seen.cancel.toStdString(), "キャンセル");
    // A substring is enough, as button texts can carry a mnemonic marker.
    EXPECT_TRUE(seen.accept.contains(QStringLiteral("保存"))) << seen.accept.toStdString();
    EXPECT_TRUE(seen.nameLabel.contains(QStringLiteral("ファイル名")))
        << seen.nameLabel.toStdString();
}

// The program's texts are English there, and Qt's stay English with them.
TEST_F(QtTranslationTest, UnderALanguageWithoutATableQtStaysEnglish) {
    startUnder("de_DE.UTF-8");
    EXPECT_EQ(translator, nullptr);
    const SaveChooser seen = saveChooser();
    EXPECT_EQ(seen.cancel.toStdString(), "Cancel");
    EXPECT_TRUE(seen.accept.contains(QStringLiteral("Save"))) << seen.accept.toStdString();
}

} // namespace
