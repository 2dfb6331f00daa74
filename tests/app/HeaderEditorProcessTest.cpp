// The built program with its windows worked as a user works them (the window
// driver): a "CustomHeader" that cannot be read (a folder in its place). The
// header editor, opened from the preferences' "編集", says so when it opens
// and again when "登録", "変更保存" or "削除" is pressed, and the folder
// stays as it was. (The offscreen platform shows no message box: the program
// writes the box's text to its error output.)
#include "app/DriverClient.h"
#include "app/ProgramProcess.h"
#include "runtime/FolderItem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace header_editor_process_test {

constexpr const char* kEditor = "Custom Header";
constexpr const char* kPreferences = "#PushButton11";
constexpr const char* kOpening = "設定ファイルを読み込めませんでした（CustomHeader）";
constexpr const char* kRefused = "CustomHeaderを読み込めなかったため";

class HeaderEditorProcess : public app_test::ProgramProcessTest {
protected:
    // How often the program has said `text` so far.
    int said(const std::string& text) const {
        const QByteArray needle = QByteArray::fromStdString(text);
        int n = 0;
        for (qsizetype at = firstErrors.indexOf(needle); at >= 0;
             at = firstErrors.indexOf(needle, at + 1))
            ++n;
        return n;
    }
};

TEST_F(HeaderEditorProcess, AnUnreadableFileIsSaidAtTheOpeningAndAtEveryChange) {
    const rt::FolderItem settings = home.SettingsFolder();
    ASSERT_TRUE(rt::FolderItem(settings).CreateAsFolder());
    const std::string headers = settings.Child("CustomHeader").Path().string();
    ASSERT_TRUE(std::filesystem::create_directory(headers));
    app_test::DriverClient driver;
    ASSERT_NO_FATAL_FAILURE(startDriven(driver));
    const Run handed = run({"--uamw", "http://127.0.0.1:9/a.zip"});
    ASSERT_EQ(handed.exitCode, 0) << handed.errors;
    ASSERT_TRUE(driver({"wait-window", "RevevUzovavuduz"}).ok) << firstErrors.toStdString();

    ASSERT_TRUE(driver({"menu", "RevevUzovavuduz", "menu_pref"}).ok);
    ASSERT_TRUE(driver({"wait-window", kPreferences}).ok) << "no preferences window";
    // "編集" is on the page "特殊".
    ASSERT_TRUE(driver({"tab", kPreferences, "TabPanel1", "4"}).ok);
    ASSERT_TRUE(driver({"press", kPreferences, "PushButton11"}).ok);
    ASSERT_TRUE(driver({"wait-window", kEditor}).ok) << "no header editor";
    EXPECT_TRUE(firstSaw(kOpening)) << firstErrors.toStdString();

    const struct {
        const char* name;
        const char* field;
        const char* text;
        const char* button;
    } changes[] = {
        {"Register", "EditField3", "new set", "PushButton4"},
        {"ChangeSave", "EditField3", "renamed set", "PushButton2"},
        {"Delete", nullptr, nullptr, "PushButton3"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        const int before = said(kRefused);
        if (change.field) {
            ASSERT_TRUE(driver({"set", kEditor, change.field, change.text}).ok);
        }
        ASSERT_TRUE(driver({"press", kEditor, change.button}).ok);
        EXPECT_TRUE(bm::test::spinUntil([&] { return said(kRefused) > before; }, 30000))
            << "the editor says nothing:\n"
            << firstErrors.toStdString();
    }
    EXPECT_TRUE(std::filesystem::is_directory(headers));
}

} // namespace header_editor_process_test
