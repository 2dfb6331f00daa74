// The search bar of the extractor's text page offscreen: what each press
// selects, its messages, the width field and the mode buttons.
#include "extract/ui/MainWindow.h"

#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "common/ui/TestInput.h"
#include "runtime/ui/TestDialogs.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

namespace {

// Drives the single extractor window through its text page: textPage fills the text area, a test
// sets the mode button and presses search, and the result is read from the selection, from
// p_Search or from the dialogs that were raised. Search position and width live in the window
// between presses, so the presses within one test depend on their order.
class MainWindowSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const rt::FolderItem list = rt::FolderItem(dir_.path().toStdString()).Child("URLlist.txt");
        MainWindow::ListFileLocation = [list] {
            return list;
        };
        pref->ClickableURL = 1;
        myglobal::g_stop = false;
    }
    void TearDown() override {
        // Windows are closed while the list file hook still points into the temporary folder. The
        // wait afterwards has a condition that never holds, so it only lets pending events run.
        while (rt::WindowCount() > 0)
            rt::WindowAt(0)->Close();
        bm::test::spinUntil([] { return false; }, 30);
        MainWindow::ListFileLocation = nullptr;
    }
    MainWindow& textPage(const std::string& text) {
        MainWindow& w = MainWindow::Instance();
        w.BevelButton2().SetValue(true);
        w.BevelButton2_Action();
        w.EditField1().SetText(text);
        return w;
    }
    // Takes the text of every recorded dialog without looking at its kind, in the order shown.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& q : dialogs.Questions())
            out.push_back(q.text);
        return out;
    }

    QTemporaryDir dir_;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
};

TEST_F(MainWindowSearchTest, PressesSelectTheirHits) {
    MainWindow& w = textPage("a HTTP://x.jp/a. b \"http://y/\" ことhttp://z/ある");
    struct Press {
        const char* mode; // "url", "word", "near"
        const char* word;
        const char* selected;
    };
    const Press presses[] = {
        {"url", "", "HTTP://x.jp/a."}, {"url", "", "http://y/"}, {"url", "", "http://z/"},
        {"url", "", "HTTP://x.jp/a."}, {"word", "b", "b"},       {"word", "こと", "こと"},
        {"url", "", "HTTP://x.jp/a."},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(std::string(p.mode) + " " + p.word);
        // Setting the mode that is already on must not restart the search, or the second press
        // would select the first URL again.
        const bool url = std::string(p.mode) == "url";
        (url ? w.RadioButton1() : w.RadioButton2()).SetValue(true);
        if (!url)
            w.EditField2().SetText(p.word);
        w.BevelButton6_Action();
        EXPECT_EQ(w.EditField1().SelText(), p.selected);
    }
    EXPECT_FALSE(w.EditField1().URL_OFF) << "clickable URLs come back after the search";
    EXPECT_TRUE(messages().empty());
}

TEST_F(MainWindowSearchTest, MessagesAndTheWidthField) {
    MainWindow& w = textPage("nothing here");
    // One answer for each of the four searches below, queued beforehand because a message is
    // answered while the press is still running.
    for (int i = 0; i < 4; ++i)
        dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    w.RadioButton1().SetValue(true);
    w.BevelButton6_Action();
    w.CheckBox3().SetValue(true);
    w.EditField2().SetText("");
    w.BevelButton6_Action();
    w.RadioButton2().SetValue(true);
    w.BevelButton6_Action();
    w.EditField2().SetText("absent");
    // Return in the word field starts the same search as the button, which gives the fourth
    // message.
    w.EditField2_KeyDown("\r");
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"見つかりませんでした", "条件検索語句を入力して下さい",
                                        "検索語句を入力して下さい", "見つかりませんでした"}));

    w.RadioButton1().SetValue(true);
    // 50 is taken over at once; 10 leaves the stored width at 50. A 5 still in the field when
    // search is pressed puts both field and stored width back to 100.
    w.EditField3().SetText("50");
    EXPECT_EQ(w.p_Search.kensakubyte, 50);
    w.EditField3().SetText("10");
    EXPECT_EQ(w.p_Search.kensakubyte, 50);
    w.EditField3().SetText("5");
    w.CheckBox3().SetValue(false);
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    w.BevelButton6_Action();
    EXPECT_EQ(w.EditField3().Text(), "100");
    EXPECT_EQ(w.p_Search.kensakubyte, 100);
}

TEST_F(MainWindowSearchTest, ModeButtonsEnableTheirFields) {
    MainWindow& w = textPage("");
    w.RadioButton2().SetValue(true);
    EXPECT_EQ(w.BevelButton6().Caption(), "語句サーチ");
    EXPECT_TRUE(w.EditField2().Enabled());
    EXPECT_FALSE(w.CheckBox3().Enabled());
    EXPECT_FALSE(w.EditField3().Enabled());
    // Values left over from an earlier search, so that the zero and false checked below can only
    // come from the change to URL mode.
    w.p_Search.joukeniti = 7;
    w.p_Search.junkan = true;
    w.RadioButton1().SetValue(true);
    EXPECT_EQ(w.BevelButton6().Caption(), "URLサーチ");
    EXPECT_FALSE(w.EditField2().Enabled());
    EXPECT_TRUE(w.CheckBox3().Enabled());
    EXPECT_TRUE(w.EditField3().Enabled());
    EXPECT_EQ(w.p_Search.joukeniti, 0);
    EXPECT_FALSE(w.p_Search.junkan);
}

// A contextual click in either search field shows the window's edit menu,
// bound to that field, in place of the toolkit's own menu; the row chosen
// acts on the field clicked.
TEST_F(MainWindowSearchTest, SearchFieldsShowTheWindowsEditMenu) {
    InterfaceTexts::SetTable("", {});
    MainWindow& w = textPage("text");
    w.Show();
    w.qtWindow()->activateWindow();
    ASSERT_TRUE(bm::test::spinUntil([&] { return QApplication::activeWindow() == w.qtWindow(); }));
    struct Field {
        const char* name;
        bool wordMode; // the word field takes clicks in the word search only
        rt::TextField* field;
    };
    const Field fields[] = {
        {"search word", true, &w.EditField2()},
        {"width", false, &w.EditField3()},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        (f.wordMode ? w.RadioButton2() : w.RadioButton1()).SetValue(true);
        f.field->SetText("hello");
        // Start 0 and length 5 cover the whole of "hello", so Cut has something to take and must
        // leave the field empty.
        f.field->SetSelStart(0);
        f.field->SetSelLength(5);
        // With nothing on the clipboard the menu has no Paste row, as the expected choices show.
        bm::test::setClipboard(std::nullopt);
        const std::size_t asked = dialogs.Questions().size();
        dialogs.AnswerPopupMenu("Cut");
        bm::test::clickThroughWindow(f.field->widget(), Qt::RightButton);
        ASSERT_EQ(dialogs.Questions().size(), asked + 1) << "the edit menu was shown";
        EXPECT_EQ(dialogs.Questions().back().kind, rt::TestDialogs::Kind::PopupMenu);
        EXPECT_EQ(dialogs.Questions().back().choices,
                  (std::vector<std::string>{"Cut", "Copy", "Delete", "Select All"}));
        EXPECT_EQ(f.field->Text(), "") << "the chosen row acted on the clicked field";
    }
    EXPECT_TRUE(dialogs.Errors().empty());
    InterfaceTexts::Reset();
}

} // namespace
