/*
 * Runs modal questions (message boxes, confirmations, file and folder choosers, popup menus)
 * without a user. A test constructs a TestDialogs, queues answers, calls the static Dialogs
 * functions or a ContextualMenu, then compares the returned values with the recorded questions and
 * errors. The double takes effect by being constructed and stops answering when destroyed, so its
 * scope decides which calls it serves. Answers must be queued before the call that uses them,
 * because a question without a usable answer returns Cancel at once.
 */
#include "runtime/ui/ContextualMenu.h"
#include "runtime/ui/TestDialogs.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

namespace {

using rt::Dialogs;
using rt::TestDialogs;
using Kind = TestDialogs::Kind;

TEST(Dialogs, AMessageBoxIsAnsweredFromTheScriptAndRecorded) {
    TestDialogs dialogs;
    QWidget window;
    // Answers are used in the order they were queued: No goes to the save question, OK to the
    // plain error box after it.
    dialogs.AnswerMessage(Dialogs::Answer::No);
    dialogs.AnswerMessage(Dialogs::Answer::OK);
    EXPECT_EQ(Dialogs::MsgBox("リストを保存しますか?", Dialogs::Buttons::YesNoCancel, "保存",
                              Dialogs::Icon::Question, &window),
              Dialogs::Answer::No);
    // With text alone the default buttons apply. They have to include OK, or the queued answer
    // would be refused and Errors() would not be empty below.
    Dialogs::MsgBox("Error<MG_linklist>");
    ASSERT_EQ(dialogs.Questions().size(), 2u);
    const auto& q = dialogs.Questions()[0];
    EXPECT_EQ(q.kind, Kind::Message);
    EXPECT_EQ(q.text, "リストを保存しますか?");
    EXPECT_EQ(q.title, "保存");
    // The record holds the captions as shown, in button order. The extra parentheses keep the
    // commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(q.choices, (std::vector<std::string>{"はい", "いいえ", "キャンセル"}));
    EXPECT_EQ(q.parent, &window);
    EXPECT_EQ(dialogs.Questions()[1].text, "Error<MG_linklist>");
    EXPECT_TRUE(dialogs.Errors().empty());
    EXPECT_EQ(dialogs.PendingAnswers(), 0u);
}

TEST(Dialogs, AConfirmationShowsItsOwnCaptions) {
    TestDialogs dialogs;
    dialogs.AnswerConfirmation(Dialogs::Choice::Alternate);
    // No cancel caption is set, yet the third recorded choice is キャンセル, so that one comes from a
    // default. Setting alternateCaption is what makes Alternate a valid answer.
    Dialogs::Confirmation c;
    c.message = "ダウンロード中の項目があります。";
    c.actionCaption = "終了";
    c.alternateCaption = "保存して終了";
    EXPECT_EQ(Dialogs::Confirm(c), Dialogs::Choice::Alternate);
    EXPECT_EQ(dialogs.Questions().at(0).choices,
              (std::vector<std::string>{"終了", "保存して終了", "キャンセル"}));
}

TEST(Dialogs, ChoosersAnswerAPathOrNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    TestDialogs dialogs;
    dialogs.AnswerFolder(folder);
    // A queued nullopt plays the user dismissing the chooser. It counts as an answer, so the
    // result is empty and no error is recorded, unlike a question that finds no answer.
    dialogs.AnswerFolder(std::nullopt);
    dialogs.AnswerOpenFile(folder + "/list.crc");
    dialogs.AnswerSaveFile(folder + "/URLlist.txt");

    auto chosen = Dialogs::SelectFolder("保存先を選択してください", "保存先", "/tmp", "選択");
    ASSERT_TRUE(chosen.has_value());
    // The path was queued without a trailing slash and comes back with one, which marks it as a
    // folder.
    EXPECT_EQ(chosen->AbsolutePath(), folder + "/");
    EXPECT_FALSE(Dialogs::SelectFolder("保存先を選択してください").has_value());
    auto open = Dialogs::GetOpenFile({{"CRC", {"crc", "md5"}}, {"すべて", {}}});
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->Name(), "list.crc");
    auto save = Dialogs::GetSaveFile("URLリストの保存", "URLlist.txt", folder);
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(save->AbsolutePath(), folder + "/URLlist.txt");

    const auto& q = dialogs.Questions();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].kind, Kind::Folder);
    EXPECT_EQ(q[0].text, "保存先を選択してください");
    EXPECT_EQ(q[0].title, "保存先");
    EXPECT_EQ(q[2].kind, Kind::OpenFile);
    // For an open chooser the recorded choices are the filter names without their extensions; for
    // a save chooser, below, they hold the suggested file name.
    EXPECT_EQ(q[2].choices, (std::vector<std::string>{"CRC", "すべて"}));
    EXPECT_EQ(q[3].kind, Kind::SaveFile);
    EXPECT_EQ(q[3].choices, (std::vector<std::string>{"URLlist.txt"}));
    EXPECT_TRUE(dialogs.Errors().empty());
}

// Every way a script can fail to answer: the question is answered Cancel at
// once, and the failure is on record for the test to see.
TEST(Dialogs, AQuestionTheScriptCannotAnswerFailsInsteadOfBlocking) {
    struct Row {
        const char* name;
        std::function<void(TestDialogs&)> script;
    };
    const Row rows[] = {
        {"no answer left",
         [](TestDialogs&) {
         }},
        {"an answer of another kind",
         [](TestDialogs& d) {
             d.AnswerFolder(std::string("/tmp"));
         }},
        {"a button the box does not have",
         [](TestDialogs& d) {
             d.AnswerMessage(Dialogs::Answer::Yes);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own double, so an answer left unused by one row cannot reach the next.
        TestDialogs dialogs;
        std::vector<std::string> raised;
        // Must be set before the question is asked, since the failure is reported during the
        // MsgBox call itself.
        dialogs.Failed = [&](const std::string& e) {
            raised.push_back(e);
        };
        row.script(dialogs);
        EXPECT_EQ(Dialogs::MsgBox("続けますか?", Dialogs::Buttons::OKCancel),
                  Dialogs::Answer::Cancel);
        ASSERT_EQ(dialogs.Errors().size(), 1u);
        EXPECT_NE(dialogs.Errors()[0].find("続けますか?"), std::string::npos);
        // The callback and Errors() must carry the same strings, so a failure is seen whichever of
        // the two a test watches.
        EXPECT_EQ(raised, dialogs.Errors());
        EXPECT_EQ(dialogs.Questions().size(), 1u);
    }

    TestDialogs dialogs;
    dialogs.AnswerConfirmation(Dialogs::Choice::Alternate);
    Dialogs::Confirmation c;
    // alternateCaption stays unset, so the queued Alternate matches no button and the call falls
    // back to Cancel with the first error.
    c.message = "削除しますか?";
    EXPECT_EQ(Dialogs::Confirm(c), Dialogs::Choice::Cancel) << "there is no alternate button";
    // No folder answer was ever queued, so this call adds the second error.
    EXPECT_EQ(Dialogs::SelectFolder("保存先").has_value(), false);
    EXPECT_EQ(dialogs.Errors().size(), 2u);
}

TEST(Dialogs, OverridesNestAndTheInnermostAnswers) {
    TestDialogs outer;
    outer.AnswerMessage(Dialogs::Answer::Retry);
    {
        // Both doubles are alive here and the later one takes the question. When the block ends
        // the outer one answers again, and getting Retry then shows that its queue was not touched
        // in between.
        TestDialogs inner;
        inner.AnswerMessage(Dialogs::Answer::Ignore);
        EXPECT_EQ(Dialogs::MsgBox("x", Dialogs::Buttons::AbortRetryIgnore),
                  Dialogs::Answer::Ignore);
    }
    EXPECT_EQ(Dialogs::MsgBox("x", Dialogs::Buttons::AbortRetryIgnore), Dialogs::Answer::Retry);
    EXPECT_TRUE(outer.Errors().empty());
}

TEST(Dialogs, WithoutADoubleTheHeadlessPlatformAnswersCancelAtOnce) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "a real dialog would wait for a user";
    // Confirms that no double is still installed, so the calls below really reach the system
    // implementation.
    ASSERT_EQ(&Dialogs::Current(), &Dialogs::System());
    EXPECT_EQ(Dialogs::MsgBox("?", Dialogs::Buttons::YesNo), Dialogs::Answer::Cancel);
    EXPECT_FALSE(Dialogs::SelectFolder("保存先").has_value());
    rt::ContextualMenu menu;
    // The row matters: an empty menu returns "" without asking anything, which would prove nothing
    // about the platform.
    menu.AddRow("コピー");
    EXPECT_EQ(menu.Open(), "");
}

// Gives each test a fresh menu of two rows around a separator, with the double already installed
// and every raised action collected in a list.
class ContextualMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        menu.AddRow("URLをコピー");
        menu.AddSeparator();
        menu.AddRow("削除");
        menu.Action = [this](const std::string& text) {
            actions.push_back(text);
        };
    }
    TestDialogs dialogs;
    rt::ContextualMenu menu;
    std::vector<std::string> actions;
};

TEST_F(ContextualMenuTest, OpenRaisesActionWithTheRowPicked) {
    QWidget control;
    dialogs.AnswerPopupMenu("削除");
    dialogs.AnswerPopupMenu(std::nullopt);
    EXPECT_EQ(menu.Open(10, 20, &control), "削除");
    EXPECT_EQ(menu.Open(), "");
    // Only the pick raises Action; the dismissed second menu returns "" and adds nothing. The
    // separator is likewise absent from the choices checked next.
    EXPECT_EQ(actions, std::vector<std::string>{"削除"});
    EXPECT_EQ(dialogs.Questions().at(0).choices, (std::vector<std::string>{"URLをコピー", "削除"}));
    EXPECT_EQ(dialogs.Questions().at(0).parent, &control);
    EXPECT_TRUE(dialogs.Errors().empty());
}

TEST_F(ContextualMenuTest, ARowThatIsDisabledOrAbsentCannotBePicked) {
    // Separators count in the index: URLをコピー is 0, the separator 1 and 削除 2.
    menu.Row(2)->SetEnabled(false);
    dialogs.AnswerPopupMenu("削除");
    dialogs.AnswerPopupMenu("貼り付け");
    EXPECT_EQ(menu.Open(), "");
    EXPECT_EQ(menu.Open(), "");
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(dialogs.Errors().size(), 2u);
}

TEST_F(ContextualMenuTest, DeleteAllRowsEmptiesTheMenuAndAnEmptyMenuAsksNothing) {
    // No answer is queued, so if the empty menu did ask, the question would show up in the record.
    menu.DeleteAllRows();
    EXPECT_EQ(menu.Count(), 0);
    EXPECT_EQ(menu.Open(), "");
    EXPECT_TRUE(dialogs.Questions().empty());
}

TEST_F(ContextualMenuTest, TheConstructAndActionPairOfAControl) {
    QWidget control;
    auto submenu = std::make_unique<rt::MenuItem>("encode", "エンコード");
    submenu->Append(std::make_unique<rt::MenuItem>("utf8", "UTF-8"));
    submenu->Append(std::make_unique<rt::MenuItem>("sjis", "Shift_JIS"));
    // Moves the captured submenu into the menu, so this handler can run only once; a second run
    // would append a null pointer.
    auto construct = [&](rt::ContextualMenu& base, int x, int y) {
        EXPECT_EQ(x, 5);
        EXPECT_EQ(y, 7);
        base.AddRow("コピー");
        base.Append(std::move(submenu));
        return true;
    };
    std::string pickedName;
    auto action = [&](rt::MenuItem& item) {
        pickedName = item.Name();
        return true;
    };
    // The script picks by visible text, and the row sits inside the submenu, so the lookup has to
    // descend into nested items. The action handler then receives that nested item, whose name is
    // sjis rather than its caption.
    dialogs.AnswerPopupMenu("Shift_JIS");
    EXPECT_TRUE(rt::ContextualMenu::Show(&control, 5, 7, construct, action));
    EXPECT_EQ(pickedName, "sjis");

    // A construct event that declines shows nothing and asks nothing.
    EXPECT_FALSE(rt::ContextualMenu::Show(
        &control, 0, 0,
        [](rt::ContextualMenu& base, int, int) {
            base.AddRow("x");
            return false;
        },
        action));
    // Still the one question from the first Show, although the declining handler had already added
    // a row.
    EXPECT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_TRUE(dialogs.Errors().empty());
}

} // namespace
