// The custom header editor against a settings folder of its own: register,
// change-save and delete write the file and say so only when it was written.
#include "forms/ui/HeaderWindow.h"

#include "common/CustomHeader.h"
#include "common/ui/allEditfield.h"
#include "forms/HeaderSet.h"
#include "runtime/FolderItem.h"
#include "runtime/Text.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TestDialogs.h"
#include "runtime/ui/TextArea.h"
#include "support/ScopedPref.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using forms::ui::HeaderWindow;
using Strings = std::vector<std::string>;

class HeaderWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        saved = HeaderWindow::Defaults();
        HeaderWindow::Defaults().Folder = [this] {
            return SettingsFolder::Resolution{rt::FolderItem(dir.path().toStdString()), locked,
                                              false};
        };
        HeaderWindow::Defaults().PrefsRefresh = [this] {
            ++refreshes;
        };
    }
    void TearDown() override {
        HeaderWindow::Release();
        HeaderWindow::Defaults() = saved;
    }
    HeaderWindow& open() {
        HeaderWindow& w = HeaderWindow::Instance();
        rt::SaveScreenshot(w, "HeaderWindow");
        return w;
    }
    void writeFile(const std::string& bytes) {
        QFile f(dir.path() + "/CustomHeader");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    Strings fileLines() const {
        QFile f(dir.path() + "/CustomHeader");
        if (!f.open(QIODevice::ReadOnly))
            return {"(none)"};
        const QByteArray all = f.readAll();
        Strings lines;
        std::string line;
        for (char c : all) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line.push_back(c);
            }
        }
        return lines;
    }
    // Presses the button and returns the message it showed.
    std::string press(rt::PushButton& b) {
        dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
        const std::size_t before = dialogs.Questions().size();
        b.Push();
        return dialogs.Questions().size() > before ? dialogs.Questions().back().text : "(none)";
    }

    QTemporaryDir dir;
    bool locked = false;
    int refreshes = 0;
    HeaderWindow::Services saved;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
};

TEST_F(HeaderWindowTest, RegisterChangeAndDeleteRewriteTheFile) {
    HeaderWindow& w = open();
    ASSERT_EQ(w.PopupMenu1().ListCount(), 1);
    EXPECT_EQ(w.PopupMenu1().Text(), "デフォルト");
    EXPECT_EQ(w.EditField2(3).Text(), "Accept-Language: ja,en-us");
    // The built-in set can be neither changed nor deleted.
    w.EditField2(2).SetText("Accept: text/html");
    EXPECT_FALSE(w.PushButton2().Enabled());
    EXPECT_EQ(press(w.PushButton3()), "削除できません");

    w.EditField3().SetText("first");
    w.EditField1().SetText("X-One: 1\rX-Two: 2");
    w.CheckBox2().SetValue(true);
    EXPECT_EQ(press(w.PushButton4()), "登録しました");
    EXPECT_EQ(w.PopupMenu1().ListIndex(), 1);
    EXPECT_FALSE(w.PushButton2().Enabled());
    Strings lines = fileLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(myglobal::kCustomHeaderDefault));
    const forms::HeaderSet stored =
        forms::HeaderSet::FromRecord(rt::ReplaceAllB(lines[1], "\x02", "\r\n"));
    EXPECT_EQ(stored.name, "first");
    EXPECT_EQ(stored.text[2], "Accept: text/html");
    EXPECT_EQ(stored.text[7], "X-One: 1\r\nX-Two: 2");
    EXPECT_TRUE(stored.on[7]);

    w.EditField3().SetText("");
    EXPECT_EQ(press(w.PushButton4()), "登録しました");
    EXPECT_EQ(w.PopupMenu1().ListCount(), 3);
    EXPECT_EQ(w.PopupMenu1().List(2), "");

    // Change-save of set 1 under a new name.
    w.PopupMenu1().SetListIndex(1);
    EXPECT_EQ(w.EditField1().Text(), "X-One: 1\rX-Two: 2");
    w.EditField3().SetText("renamed");
    EXPECT_TRUE(w.PushButton2().Enabled());
    EXPECT_EQ(press(w.PushButton2()), "保存しました");
    EXPECT_EQ(w.PopupMenu1().List(1), "renamed");
    EXPECT_FALSE(w.PushButton2().Enabled());

    // Deleting set 1 while set 2 is the active one: that set moves up to 1
    // and stays the active one.
    pref->CustomHeaderSelect = 2;
    EXPECT_EQ(press(w.PushButton3()), "削除しました");
    EXPECT_EQ(pref->CustomHeaderSelect, 1);
    EXPECT_EQ(w.PopupMenu1().ListIndex(), 0);
    EXPECT_EQ(fileLines().size(), 2u);

    w.PushButton1().Push();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(HeaderWindow::Existing(), nullptr);
}

TEST_F(HeaderWindowTest, ALockedFolderNeverReportsASave) {
    forms::HeaderSet a;
    a.name = "A";
    const std::string file =
        std::string(myglobal::kCustomHeaderDefault) + "\n" + a.ToRecord() + "\n";
    writeFile(file);
    locked = true;
    HeaderWindow& w = open();
    w.EditField3().SetText("x");
    EXPECT_EQ(press(w.PushButton4()), "登録できませんでした");
    EXPECT_EQ(w.PopupMenu1().ListCount(), 2) << "a set not written is not listed";
    w.PopupMenu1().SetListIndex(1);
    w.EditField3().SetText("y");
    EXPECT_EQ(press(w.PushButton2()), "保存できませんでした");
    EXPECT_EQ(press(w.PushButton3()), "削除できませんでした");
    EXPECT_EQ(fileLines(), (Strings{std::string(myglobal::kCustomHeaderDefault), a.ToRecord()}));
}

TEST_F(HeaderWindowTest, OpensOnTheActiveSetOrTheBuiltInOne) {
    forms::HeaderSet a;
    a.name = "A";
    a.on[0] = true;
    writeFile("\n" + a.ToRecord() + "\n");
    pref->CustomHeaderSelect = 1;
    {
        HeaderWindow& w = open();
        EXPECT_EQ(w.PopupMenu1().ListIndex(), 1);
        EXPECT_EQ(w.EditField3().Text(), "A");
        EXPECT_FALSE(w.CheckBox1(1).Value());
        // Opening again brings the same window with its edits.
        w.EditField3().SetText("edited");
        EXPECT_EQ(&HeaderWindow::Instance(), &w);
        EXPECT_EQ(w.EditField3().Text(), "edited");
        // "デフォルト" resets the lines, not the name, and counts as an edit.
        w.PushButton5().Push();
        EXPECT_EQ(w.EditField2(3).Text(), "Accept-Language: en-us");
        EXPECT_TRUE(w.CheckBox1(1).Value());
        EXPECT_TRUE(w.PushButton2().Enabled());
    }
    HeaderWindow::Release();
    pref->CustomHeaderSelect = 7;
    HeaderWindow& w = open();
    EXPECT_EQ(w.PopupMenu1().ListIndex(), 0);
    EXPECT_EQ(w.EditField3().Text(), "デフォルト");
}

// A set of the user's own on line 1 (an older file, or one edited by hand)
// survives the first save: it moves to a new last line, and the active set's
// number goes with it.
TEST_F(HeaderWindowTest, AUsersSetOnLineOneMovesToTheEndAndStaysActive) {
    forms::HeaderSet mine;
    mine.name = "mine";
    mine.on[0] = true;
    mine.text[2] = "Accept: text/plain";
    writeFile(mine.ToRecord() + "\n");
    pref->CustomHeaderSelect = 0;
    HeaderWindow& w = open();
    ASSERT_EQ(w.PopupMenu1().Text(), "mine");

    w.EditField3().SetText("new");
    EXPECT_EQ(press(w.PushButton4()), "登録しました");
    const Strings lines = fileLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(myglobal::kCustomHeaderDefault));
    EXPECT_EQ(forms::HeaderSet::FromRecord(lines[1]).name, "new");
    EXPECT_EQ(lines[2], mine.ToRecord());
    EXPECT_EQ(pref->CustomHeaderSelect, 2);
    ASSERT_EQ(w.PopupMenu1().ListCount(), 3);
    EXPECT_EQ(w.PopupMenu1().List(0), "デフォルト");
    EXPECT_EQ(w.PopupMenu1().List(2), "mine");
    EXPECT_EQ(w.PopupMenu1().ListIndex(), 1) << "the registered set is shown";
    EXPECT_EQ(w.EditField3().Text(), "new");
}

// Without a preferences window to list the sets, the editor's close box
// leaves no number that names no set.
TEST_F(HeaderWindowTest, TheCloseBoxResetsANumberPastTheSets) {
    forms::HeaderSet a;
    a.name = "A";
    writeFile("\n" + a.ToRecord() + "\n");
    static const struct {
        const char* name;
        int stored;
        int after;
    } cases[] = {{"PastTheEnd", 5, 0}, {"Negative", -1, 0}, {"Valid", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pref->CustomHeaderSelect = c.stored;
        HeaderWindow& w = open();
        ASSERT_TRUE(w.Close());
        EXPECT_EQ(pref->CustomHeaderSelect, c.after);
        HeaderWindow::Release();
    }
}

// A save that fails leaves everything as it was: the sets in memory and in
// the popup, the active set's number and the preferences window. The next
// save that succeeds writes the sets as they were, the failed change not
// among them, and the active number still names the set it named.
TEST_F(HeaderWindowTest, AFailedSaveLeavesTheSetsAndTheActiveNumberAsTheyWere) {
    static const struct {
        const char* name;
        int button; // 4 register, 2 change-save, 3 delete
        const char* failed;
    } cases[] = {
        {"Register", 4, "登録できませんでした"},
        {"ChangeSave", 2, "保存できませんでした"},
        {"Delete", 3, "削除できませんでした"},
    };
    std::string file;
    for (const char* n : {"A", "B", "C"}) {
        forms::HeaderSet s;
        s.name = n;
        file += s.ToRecord() + "\n";
    }
    int told = 0;
    HeaderWindow::Defaults().SetsChanged = [&told](const std::function<int(int)>&) {
        ++told;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(std::string(myglobal::kCustomHeaderDefault) + "\n" + file);
        pref->CustomHeaderSelect = 2;
        told = 0;
        locked = false;
        HeaderWindow& w = open();
        ASSERT_EQ(w.PopupMenu1().ListCount(), 4);
        w.PopupMenu1().SetListIndex(1);
        w.EditField3().SetText("A2");
        const Strings before = w.p_CustomHeader;

        locked = true;
        rt::PushButton& b = c.button == 4   ? w.PushButton4()
                            : c.button == 2 ? w.PushButton2()
                                            : w.PushButton3();
        EXPECT_EQ(press(b), c.failed);
        EXPECT_EQ(w.p_CustomHeader, before);
        EXPECT_EQ(w.PopupMenu1().ListCount(), 4);
        EXPECT_EQ(w.PopupMenu1().List(1), "A");
        EXPECT_EQ(pref->CustomHeaderSelect, 2);
        EXPECT_EQ(told, 0) << "the preferences window is told of no change";

        locked = false;
        w.EditField3().SetText("D");
        EXPECT_EQ(press(w.PushButton4()), "登録しました");
        Strings names;
        for (const std::string& line : fileLines())
            names.push_back(forms::HeaderSet::FromRecord(line).name);
        EXPECT_EQ(names, (Strings{"デフォルト", "A", "B", "C", "D"}));
        const std::size_t active = static_cast<std::size_t>(pref->CustomHeaderSelect);
        EXPECT_EQ(active < names.size() ? names[active] : "(none)", "B");
        HeaderWindow::Release();
    }
}

// A failure while registering or while showing a set is caught and
// reported; the window stays open.
TEST_F(HeaderWindowTest, FailuresInRegisterAndShowingASetAreReported) {
    bool fail = false;
    const auto folder = HeaderWindow::Defaults().Folder;
    HeaderWindow::Defaults().Folder = [&fail, folder] {
        if (fail)
            throw std::runtime_error("no folder");
        return folder();
    };
    HeaderWindow& w = open();
    fail = true;
    EXPECT_EQ(press(w.PushButton4()), "Error <HeaderWindow HeaderSave>");
    EXPECT_FALSE(w.IsClosed());

    // The shown set's name differs from the one MP_ListSelect puts back.
    w.EditField3().SetText("edited");
    w.EditField3().TextChange = [] {
        throw std::runtime_error("control failed");
    };
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    const std::size_t before = dialogs.Questions().size();
    w.MP_ListSelect(0);
    ASSERT_EQ(dialogs.Questions().size(), before + 1);
    EXPECT_EQ(dialogs.Questions().back().text, "Error<HeaderWindow MP_ListSelect>");
    EXPECT_FALSE(w.IsClosed());
}

// A "CustomHeader" that is there but cannot be read lists no set. The
// opening says so, as the preferences do for their lists, and so does every
// change the editor then refuses: register, change-save and delete each say
// why nothing is saved, and none writes over the file.
struct UnreadableHeaderFile {
    const char* name;
    bool skipAsRoot; // root reads a file of mode 000 all the same
    void (*spoil)(const QString& path);
};

const UnreadableHeaderFile kUnreadableHeaderFiles[] = {
    {"DirectoryInPlace", false,
     [](const QString& path) {
         ASSERT_TRUE(QDir().mkpath(path));
     }},
    {"Mode000", true,
     [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(myglobal::kCustomHeaderDefault.data(),
                 static_cast<qint64>(myglobal::kCustomHeaderDefault.size()));
         f.close();
         ASSERT_TRUE(f.setPermissions({}));
     }},
};

class HeaderWindowUnreadable : public HeaderWindowTest,
                               public ::testing::WithParamInterface<UnreadableHeaderFile> {};

TEST_P(HeaderWindowUnreadable, EveryRefusedChangeSaysWhyAndTheFileStays) {
    if (GetParam().skipAsRoot && ::geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 000";
    const QString path = dir.path() + "/CustomHeader";
    GetParam().spoil(path);
    const QFileInfo before(path);
    const auto says = [](const std::string& text) {
        return text.find("CustomHeader") != std::string::npos &&
               text.find("読み込め") != std::string::npos;
    };
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    HeaderWindow& w = open();
    const std::string opening =
        dialogs.Questions().empty() ? "(none)" : dialogs.Questions().back().text;
    EXPECT_TRUE(says(opening)) << "the opening says " << opening;
    EXPECT_EQ(w.PopupMenu1().ListCount(), 0);

    const struct {
        const char* name;
        std::function<void()> edit;
        rt::PushButton& button;
    } changes[] = {
        {"Register", [&] { w.EditField3().SetText("new set"); }, w.PushButton4()},
        {"ChangeSave", [&] { w.EditField2(2).SetText("Accept: text/html"); }, w.PushButton2()},
        {"Delete", [] {}, w.PushButton3()},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        change.edit();
        const std::string said = press(change.button);
        EXPECT_TRUE(says(said)) << said;
        EXPECT_EQ(w.PopupMenu1().ListCount(), 0) << "a set was listed";
    }
    const QFileInfo after(path);
    EXPECT_EQ(after.isDir(), before.isDir());
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.permissions(), before.permissions());
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

INSTANTIATE_TEST_SUITE_P(Files, HeaderWindowUnreadable, ::testing::ValuesIn(kUnreadableHeaderFiles),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
