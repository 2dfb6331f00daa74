/*
 * Drives the controls both from code and through their Qt widgets, and checks which events reach
 * the handlers, how often and with what values. Handlers are plain function members of a control,
 * so a test assigns one that records into a local and then acts. User input is imitated by sending
 * Qt events or clicking the underlying button, which calls the handlers before the sending call
 * returns; spinUntil is needed where showing, activating or painting takes time. Gallery serves
 * the tests of fonts and positions, and tables of cases run one check over many kinds of control.
 */
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/Canvas.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/ControlArray.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Fonts.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/PagePanel.h"
#include "runtime/ui/Placard.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/ProgressBar.h"
#include "runtime/ui/ProgressWheel.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/RadioButton.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/Separator.h"
#include "runtime/ui/Slider.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/TextArea.h"
#include "runtime/ui/TextField.h"
#include "runtime/ui/Toolbar.h"
#include "runtime/ui/Window.h"
#include "support/Spin.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QRawFont>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using bm::test::spinUntil;

// One window holding every kind of control, with the captions of the
// program's windows.
struct Gallery {
    // Members are built in the order they are declared, so the window has to come first and each
    // group or panel before the controls placed in it. Destruction runs the other way, and the
    // controls go before their window.
    rt::Window w{640, 470};
    rt::Toolbar toolbar{w};
    rt::PushButton start{w, 10, 10, 150, 26, "ダウンロード開始"};
    rt::BevelButton folder{w, 170, 10, 130, 26, "保存先フォルダ"};
    rt::DisclosureTriangle triangle{w, 310, 12, 20, 20};
    rt::StaticText label{w, 340, 14, 180, 20, "保存先フォルダ:"};
    rt::ProgressWheel wheel{w, 530, 12, 20, 20};
    rt::TextField field{w, 10, 46, 300, 24};
    rt::PopupMenu popup{w, 320, 46, 150, 26};
    rt::CheckBox sound{w, 480, 48, 150, 22, "終了音を鳴らす"};
    rt::Separator line{w, 10, 80, 620, 4};
    rt::GroupBox group{w, 10, 90, 300, 110, "ダウンロード後処理"};
    rt::RadioButton overwrite{group, 20, 115, 280, 22, "上書きする"};
    rt::RadioButton rename{group, 20, 140, 280, 22, "名前を変えて保存"};
    rt::CheckBox openFolder{group, 20, 165, 280, 22, "ダウンロードフォルダを開く"};
    rt::TextArea urls{w, 320, 90, 310, 110};
    rt::ProgressBar bar{w, 10, 210, 300, 14};
    rt::Slider slider{w, 320, 206, 310, 22};
    rt::TabPanel tabs{w, 10, 235, 400, 150, {"リスト", "進行状況", "設定"}};
    // The position is counted from the window's content and not from the page: the panel starts at
    // 10,235, so 25,280 lies 15 right of and 45 below its corner.
    rt::CheckBox tabCheck{tabs.Page(0), 25, 280, 250, 22, "全てDL後にURLをリストから削除"};
    rt::StaticText tabLabel{tabs.Page(1), 25, 280, 250, 20, "進行状況のページ"};
    rt::PagePanel pages{w, 420, 235, 210, 150, 2};
    rt::StaticText pageLabel{pages.Page(0), 430, 245, 190, 40, "ページ 1: 待機中のURLはありません"};
    rt::Canvas canvas{pages.Page(0), 430, 295, 190, 80};
    rt::StaticText hiddenPageLabel{pages.Page(1), 430, 245, 190, 20, "ページ 2"};
    rt::StaticText status{w, 10, 400, 620, 20, "ダウンロード完了: 3/10 (残り時間 約 2 分)"};
    // At the size and place the settings and progress pages give them.
    rt::CheckBox oneByOne{w, 10, 425, 200, 21, "DL後に一つずつURLをリストから削除"};
    rt::PushButton choose{w, 220, 427, 50, 14, "選択..."};
    rt::StaticText fileName{w, 280, 425, 300, 20, "ファイル名: 動画ファイル_第1話.mp4"};
    rt::PushButton stop{w, 590, 425, 40, 18, "中止"};

    Gallery() {
        w.SetTitle("コントロール一覧");
        folder.SetHasMenu(rt::BevelButton::MenuOnArrow);
        folder.AddRow("書類");
        folder.AddRow("デスクトップ");
        triangle.SetValue(true);
        field.SetText("ファイル名.zip");
        popup.AddRows({"最大 1", "最大 2", "最大 3"});
        // Added rows come unchosen and leave the text empty, which the glyph test would reject.
        popup.SetListIndex(1);
        sound.SetValue(true);
        overwrite.SetValue(true);
        urls.SetText("URLリスト\rhttp://example.jp/ファイル1.zip\rhttp://example.jp/ファイル2.zip");
        bar.SetValue(40);
        slider.SetValue(70);
        label.SetBold(true);
        status.SetTextColor(0x993300);
        status.SetMultiline(true);
        // The list type is spelled out because the three addresses have different types and none
        // could be deduced.
        for (rt::Control* c : std::initializer_list<rt::Control*>{&oneByOne, &fileName, &stop}) {
            c->SetTextFont("Osaka");
            c->SetTextSize(10);
        }
        choose.SetTextFont("System");
        choose.SetTextSize(10);
        pageLabel.SetMultiline(true);
        // The handler keeps this, so a Gallery must stay at the address where it was built.
        canvas.Paint = [this](QPainter& g) {
            g.fillRect(canvas.widget()->rect(), QColor(0xdd, 0xee, 0xff));
            g.drawText(canvas.widget()->rect(), Qt::AlignCenter, QStringLiteral("キャンバス"));
        };
        auto extract =
            std::make_unique<rt::ToolButton>("ToolExtractor", rt::ToolButton::StyleDropDown);
        // The item is set up before the move below, which hands it to the toolbar and leaves the
        // pointer empty.
        extract->SetCaption("抽出");
        extract->AddDropDownRow("Webから抽出");
        toolbar.Append(std::move(extract));
        toolbar.Append(
            std::make_unique<rt::ToolButton>("ToolSep1", rt::ToolButton::StyleSeparator));
        auto reload = std::make_unique<rt::ToolButton>("ToolReload");
        reload->SetCaption("更新");
        toolbar.Append(std::move(reload));
    }
};

TEST(ControlGallery, JapaneseCaptionsUseAFontThatHasTheirGlyphs) {
    Gallery g;
    g.w.Show();
    // The picture is taken only once the window is up.
    ASSERT_TRUE(spinUntil([&] { return g.w.qtWindow()->isVisible(); }));
    rt::SaveScreenshot(g.w, "control-gallery");

    struct Shown {
        const char* what;
        // Refers to a member of the Gallery, which must outlive the table, while the text is a
        // copy.
        const rt::Control& control;
        std::string text;
    };
    const Shown shown[] = {
        {"push button", g.start, g.start.Caption()},
        {"bevel button", g.folder, g.folder.Caption()},
        {"label", g.label, g.label.Text()},
        {"text field", g.field, g.field.Text()},
        {"popup", g.popup, g.popup.Text()},
        {"check box", g.sound, g.sound.Caption()},
        {"group box", g.group, g.group.Caption()},
        {"radio button", g.rename, g.rename.Caption()},
        {"text area", g.urls, g.urls.Text()},
        {"tab panel", g.tabs, g.tabs.Caption(1)},
        {"check box on a tab", g.tabCheck, g.tabCheck.Caption()},
        {"label on a page", g.pageLabel, g.pageLabel.Text()},
    };
    EXPECT_FALSE(rt::japaneseFontFamily().isEmpty());
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.what);
        const QFont font = s.control.widget()->font();
        const QFontMetrics metrics(font);
        // Asks for the physical font that serves Japanese, so that both the metrics and the glyph
        // table can be questioned about each character.
        const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Japanese);
        ASSERT_TRUE(raw.isValid());
        const QString text = QString::fromStdString(s.text);
        // With an empty caption the loop below would check nothing and still pass.
        ASSERT_FALSE(text.isEmpty());
        for (const uint ucs4 : text.toUcs4()) {
            // Kana, kanji and Japanese punctuation start at U+3000; Latin letters, digits and the
            // like below it are not what this test is about.
            if (ucs4 < 0x3000)
                continue;
            EXPECT_TRUE(metrics.inFontUcs4(ucs4)) << "U+" << std::hex << ucs4;
            EXPECT_TRUE(raw.supportsCharacter(ucs4)) << "U+" << std::hex << ucs4;
        }
    }
}

TEST(ControlGallery, InterfaceFontNamesMapToTheJapaneseFamily) {
    for (const char* name : {"Osaka", "System", "SmallSystem", ""}) {
        SCOPED_TRACE(name);
        const QFont f = rt::uiFont(name, 10);
        EXPECT_EQ(f.family(), rt::japaneseFontFamily());
        EXPECT_EQ(f.pixelSize(), 10) << "the class library's points were pixels";
    }
    // Size 0 sets no size of its own, so QFontInfo is asked for the size really in use, which has
    // to be positive.
    EXPECT_GT(QFontInfo(rt::uiFont("Osaka", 0)).pixelSize(), 0);
    EXPECT_EQ(rt::uiFont("NoSuchFontAnywhere", 12).family(), rt::japaneseFontFamily());
}

TEST(ControlGallery, ControlsOnPagesAndInGroupsKeepWindowCoordinates) {
    Gallery g;
    g.w.Show();
    // One control in a group box, one on a tab page, one on the page in front and one on the page
    // behind.
    const rt::Control* placed[] = {&g.overwrite, &g.tabCheck, &g.pageLabel, &g.hiddenPageLabel};
    for (const rt::Control* c : placed) {
        SCOPED_TRACE(c->widget()->metaObject()->className());
        // Adds up the offsets of all parents in between, which must come to the window position
        // the control reports.
        const QPoint inContent = c->widget()->mapTo(g.w.content(), QPoint(0, 0));
        EXPECT_EQ(inContent, QPoint(c->Left(), c->Top()));
    }
    EXPECT_EQ(g.tabCheck.Left(), 25);
    EXPECT_EQ(g.tabCheck.Top(), 280);
    EXPECT_EQ(g.hiddenPageLabel.Top(), 245);
    EXPECT_TRUE(g.hiddenPageLabel.Visible());
    // Visible is the control's own setting and stays true; Qt's answer also counts the page, which
    // is not in front.
    EXPECT_FALSE(g.hiddenPageLabel.widget()->isVisible());
}

// Setting a value in code raises the control's event inside the call, once;
// the same value again raises nothing; a guard flag set around the call lets
// the handler tell it apart.
struct CodeSetCase {
    const char* name;
    std::function<std::unique_ptr<rt::Control>(rt::Window&)> make;
    // Puts the handler into whichever event member reports this control's value: Action, Change,
    // TextChange or ValueChanged.
    std::function<void(rt::Control&, std::function<void()>)> bind;
    std::function<void(rt::Control&, int)> set; // sets value number n (0 is the initial one)
};

// The cast is unchecked, so each row must name the very type that its own make function creates.
template <typename T> T& as(rt::Control& c) {
    return static_cast<T&>(c);
}

const CodeSetCase kCodeSetCases[] = {
    {"CheckBoxValue", [](rt::Window& w) { return std::make_unique<rt::CheckBox>(w, 0, 0, 50, 20); },
     [](rt::Control& c, std::function<void()> h) { as<rt::CheckBox>(c).Action = h; },
     [](rt::Control& c, int n) {
         // Value 1 is on and value 2 off again, so the step from 1 to 2 is a real change for a
         // control with two states.
         as<rt::CheckBox>(c).SetValue(n % 2 == 1);
     }},
    {"PopupMenuListIndex",
     [](rt::Window& w) {
         auto p = std::make_unique<rt::PopupMenu>(w, 0, 0, 80, 20);
         p->AddRows({"一", "二", "三"});
         // Chooses the starting row before any handler is bound, so this change is not counted.
         p->SetListIndex(0);
         return p;
     },
     [](rt::Control& c, std::function<void()> h) { as<rt::PopupMenu>(c).Change = h; },
     [](rt::Control& c, int n) {
         as<rt::PopupMenu>(c).SetListIndex(n);
     }},
    {"TextFieldText",
     [](rt::Window& w) { return std::make_unique<rt::TextField>(w, 0, 0, 80, 20); },
     [](rt::Control& c, std::function<void()> h) { as<rt::TextField>(c).TextChange = h; },
     [](rt::Control& c, int n) {
         // Each number gives a text of its own, such as 値1 and 値2, so only repeating a number sets
         // an equal text.
         as<rt::TextField>(c).SetText(n ? "値" + std::to_string(n) : "");
     }},
    {"TextAreaText", [](rt::Window& w) { return std::make_unique<rt::TextArea>(w, 0, 0, 80, 60); },
     [](rt::Control& c, std::function<void()> h) { as<rt::TextArea>(c).TextChange = h; },
     [](rt::Control& c, int n) {
         as<rt::TextArea>(c).SetText(n ? "行\r" + std::to_string(n) : "");
     }},
    {"RadioButtonValue",
     [](rt::Window& w) { return std::make_unique<rt::RadioButton>(w, 0, 0, 50, 20); },
     [](rt::Control& c, std::function<void()> h) { as<rt::RadioButton>(c).Action = h; },
     // Action comes with switching on; switching off in between is silent.
     [](rt::Control& c, int n) {
         // At value 2 the button is already on from value 1, and switching it on again would
         // change nothing. Going off first makes the next line a change, while value 1 set twice
         // skips this and stays silent.
         if (n > 1)
             as<rt::RadioButton>(c).SetValue(false);
         as<rt::RadioButton>(c).SetValue(n > 0);
     }},
    {"SliderValue", [](rt::Window& w) { return std::make_unique<rt::Slider>(w, 0, 0, 100, 20); },
     [](rt::Control& c, std::function<void()> h) { as<rt::Slider>(c).ValueChanged = h; },
     [](rt::Control& c, int n) {
         as<rt::Slider>(c).SetValue(n * 10);
     }},
    {"DisclosureTriangleValue",
     [](rt::Window& w) { return std::make_unique<rt::DisclosureTriangle>(w, 0, 0, 20, 20); },
     [](rt::Control& c, std::function<void()> h) { as<rt::DisclosureTriangle>(c).Action = h; },
     [](rt::Control& c, int n) {
         as<rt::DisclosureTriangle>(c).SetValue(n % 2 == 1);
     }},
    {"PagePanelValue",
     [](rt::Window& w) { return std::make_unique<rt::PagePanel>(w, 0, 0, 100, 100, 3); },
     [](rt::Control& c, std::function<void()> h) { as<rt::PagePanel>(c).Change = h; },
     [](rt::Control& c, int n) {
         as<rt::PagePanel>(c).SetValue(n);
     }},
    {"TabPanelValue",
     [](rt::Window& w) {
         // Three pages are needed, as the test goes from page 0 to 1 and then to 2.
         return std::make_unique<rt::TabPanel>(w, 0, 0, 200, 100,
                                               std::vector<std::string>{"一", "二", "三"});
     },
     [](rt::Control& c, std::function<void()> h) { as<rt::TabPanel>(c).Change = h; },
     [](rt::Control& c, int n) {
         as<rt::TabPanel>(c).SetValue(n);
     }},
};

class CodeSetRaisesEvent : public ::testing::TestWithParam<CodeSetCase> {};

TEST_P(CodeSetRaisesEvent, OnceInsideTheCallAndNotForTheSameValue) {
    const CodeSetCase& row = GetParam();
    rt::Window w;
    auto control = row.make(w);
    int raised = 0, ignored = 0;
    bool loading = false;
    // One handler feeds both counters and the flag decides which. The flag is down again straight
    // after the call, so an event raised later would land in raised and fail the last check.
    row.bind(*control, [&] { ++(loading ? ignored : raised); });

    row.set(*control, 1);
    EXPECT_EQ(raised, 1);
    row.set(*control, 1);
    EXPECT_EQ(raised, 1) << "the same value again";

    loading = true;
    row.set(*control, 2);
    loading = false;
    EXPECT_EQ(ignored, 1);
    EXPECT_EQ(raised, 1);
}

INSTANTIATE_TEST_SUITE_P(Controls, CodeSetRaisesEvent, ::testing::ValuesIn(kCodeSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PopupMenu, RowsComeUnchosenAndRemovingThemRaisesNoChange) {
    rt::Window w;
    rt::PopupMenu p(w, 0, 0, 100, 20);
    int changes = 0;
    p.Change = [&] {
        ++changes;
    };
    p.AddRow("最大 1");
    p.AddRows({"最大 2", "最大 3"});
    EXPECT_EQ(p.ListIndex(), -1);
    EXPECT_EQ(p.Text(), "");
    EXPECT_EQ(p.ListCount(), 3);
    EXPECT_EQ(p.List(2), "最大 3");
    // An index past the last row reads as an empty string.
    EXPECT_EQ(p.List(3), "");
    EXPECT_EQ(changes, 0);

    p.SetRowTag(1, "2");
    EXPECT_EQ(p.RowTag(1), "2");
    p.SetListIndex(2);
    EXPECT_EQ(changes, 1);
    // Removing the row above the chosen one shifts the index from 2 to 1 with the same text still
    // chosen. That is no new choice, so no event is raised.
    p.RemoveRow(0);
    EXPECT_EQ(p.ListIndex(), 1) << "the chosen row moved up";
    EXPECT_EQ(p.Text(), "最大 3");
    p.RemoveRow(1);
    EXPECT_EQ(p.ListIndex(), -1) << "the chosen row went";
    p.SetListIndex(0);
    // Only the two calls of SetListIndex have counted so far; the two removals, one of them of the
    // chosen row, added nothing.
    EXPECT_EQ(changes, 2);
    p.DeleteAllRows();
    EXPECT_EQ(p.ListIndex(), -1);
    EXPECT_EQ(changes, 2);
}

TEST(PopupMenu, OutOfRangeChoosesNoneAndTheUserIsToldApartFromCode) {
    rt::Window w;
    rt::PopupMenu p(w, 0, 0, 100, 20);
    p.AddRows({"一", "二"});
    p.SetListIndex(1);
    std::vector<bool> fromCode;
    p.Change = [&] {
        // The origin is asked for inside the handler, while the change is being reported.
        fromCode.push_back(p.ChangeFromCode());
    };
    // There are two rows, so 5 clears the choice, which is itself a change from code. Setting 0 is
    // the second one, and the Down key then moves from 0 to 1 as the user's.
    p.SetListIndex(5);
    EXPECT_EQ(p.ListIndex(), -1);
    p.SetListIndex(0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(p.widget(), &down);
    EXPECT_EQ(p.ListIndex(), 1);
    EXPECT_EQ(fromCode, (std::vector<bool>{true, true, false}));
}

struct KeyCase {
    const char* name;
    int qtKey;
    QString text;
    // What the handler is given, which can differ from Qt's text: Enter comes as 0x03 although Qt
    // says a carriage return, Left and Down as 0x1C and 0x1F although Qt has no text for them, and
    // Ctrl+C as the plain letter.
    std::string expected;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

const KeyCase kKeys[] = {
    {"Return", Qt::Key_Return, QStringLiteral("\r"), "\r"},
    {"Enter", Qt::Key_Enter, QStringLiteral("\r"), "\x03"},
    {"Backspace", Qt::Key_Backspace, QStringLiteral("\b"), "\x08"},
    {"Escape", Qt::Key_Escape, QStringLiteral("\x1b"), "\x1b"},
    {"Left", Qt::Key_Left, QString(), "\x1c"},
    {"Down", Qt::Key_Down, QString(), "\x1f"},
    {"Letter", Qt::Key_A, QStringLiteral("a"), "a"},
    {"Kana", Qt::Key_unknown, QStringLiteral("あ"), "あ"},
    {"CtrlC", Qt::Key_C, QStringLiteral("\x03"), "c", Qt::ControlModifier},
};

class TextFieldKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TextFieldKeys, KeyDownSeesTheKeyFirstAndTrueSwallowsIt) {
    const KeyCase& k = GetParam();
    rt::Window w;
    rt::TextField f(w, 0, 0, 100, 20);
    f.SetText("ab");
    std::vector<std::string> seen;
    f.KeyDown = [&](const std::string& key) {
        seen.push_back(key);
        // True ends the key here, before the field has acted on it.
        return true;
    };
    QKeyEvent press(QEvent::KeyPress, k.qtKey, k.modifiers, k.text);
    // Delivered directly to the widget, so the window need be neither shown nor active.
    QApplication::sendEvent(f.widget(), &press);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], k.expected);
    EXPECT_EQ(f.Text(), "ab") << "swallowed";
}

INSTANTIATE_TEST_SUITE_P(Controls, TextFieldKeys, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextField, AKeyNotSwallowedReachesTheField) {
    rt::Window w;
    rt::TextField f(w, 0, 0, 100, 20);
    int changes = 0;
    f.TextChange = [&] {
        ++changes;
    };
    f.KeyDown = [](const std::string&) {
        return false;
    };
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("漢"));
    // With false returned the field handles the key itself, and typed text raises TextChange just
    // as text set from code does.
    QApplication::sendEvent(f.widget(), &press);
    EXPECT_EQ(f.Text(), "漢");
    EXPECT_EQ(changes, 1);
}

TEST(TextField, SelectionCountsCharactersNotUtf16Units) {
    rt::Window w;
    rt::TextField f(w, 0, 0, 100, 20);
    // U+20BB7 lies outside the BMP: two UTF-16 units, one character.
    f.SetText("𠮷野家のURL");
    // Counted in characters, 野 is at 1 and 家 at 2. In UTF-16 units the first would be at 2,
    // because the character before it takes two, so a mix-up of the counts would select the wrong
    // text.
    f.SetSelStart(1);
    f.SetSelLength(2);
    EXPECT_EQ(f.SelStart(), 1);
    EXPECT_EQ(f.SelLength(), 2);
    EXPECT_EQ(f.SelText(), "野家");
    f.SetSelText("屋");
    EXPECT_EQ(f.Text(), "𠮷屋のURL");
    // The insertion point ends up behind the new character: start 1 plus one character inserted.
    EXPECT_EQ(f.SelStart(), 2);
    EXPECT_EQ(f.SelLength(), 0);
}

TEST(TextField, LimitPasswordAndReadOnly) {
    rt::Window w;
    rt::TextField f(w, 0, 0, 100, 20);
    f.SetLimitText(3);
    // The limit holds for text set from code too, and keeps the first three characters.
    f.SetText("123456");
    EXPECT_EQ(f.Text(), "123");
    f.SetPassword(true);
    // Which character masks the text depends on the style, so the test asks for three equal ones
    // and then that they are not the text itself.
    EXPECT_EQ(static_cast<QLineEdit*>(f.widget())->displayText(),
              QString(3, static_cast<QLineEdit*>(f.widget())->displayText().at(0)));
    EXPECT_NE(static_cast<QLineEdit*>(f.widget())->displayText(), QStringLiteral("123"));
    f.SetReadOnly(true);
    f.SetSelStart(0);
    f.SetSelLength(1);
    // Replaces the one selected character, turning 123 into 923 and staying within the limit of
    // three.
    f.SetSelText("9");
    EXPECT_EQ(f.Text(), "923") << "code replaces the selection of a read-only field";
}

TEST(TextArea, LinesUseCrAndSelectionCountsALineBreakAsOne) {
    rt::Window w;
    rt::TextArea a(w, 0, 0, 200, 100);
    // CR LF and a lone LF both become a single CR.
    a.SetText("一行目\r\n二行目\n三行目");
    EXPECT_EQ(a.Text(), "一行目\r二行目\r三行目");
    // The first line has three characters and its break counts as one, so the second line starts
    // at 4.
    a.SetSelStart(4);
    a.SetSelLength(3);
    EXPECT_EQ(a.SelText(), "二行目");
    int changes = 0;
    a.TextChange = [&] {
        ++changes;
    };
    // Nothing breaks the line by itself: the new text brings its own CR to become a fourth line.
    a.AppendText("\r四行目");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(a.Text(), "一行目\r二行目\r三行目\r四行目");
    EXPECT_EQ(a.LineCount(), 4);
    a.SetSelStart(0);
    a.SetSelLength(1);
    a.SetSelTextColor(0xff0000);
    a.SetSelBold(true);
    EXPECT_EQ(changes, 1) << "styles are no text change";
}

TEST(CheckBox, AClickRaisesActionOnce) {
    rt::Window w;
    rt::CheckBox c(w, 0, 0, 100, 20, "確認");
    int actions = 0;
    c.Action = [&] {
        ++actions;
    };
    // click runs the button's own handling as a user's click would, so the box both flips and
    // reports.
    static_cast<QAbstractButton*>(c.widget())->click();
    EXPECT_TRUE(c.Value());
    EXPECT_EQ(actions, 1);
}

TEST(RadioButton, ButtonsOfOneContainerExcludeEachOther) {
    rt::Window w;
    rt::RadioButton a(w, 0, 0, 100, 20, "A"), b(w, 0, 20, 100, 20, "B");
    rt::GroupBox g(w, 0, 50, 200, 100);
    rt::RadioButton c(g, 10, 70, 100, 20, "C");
    a.SetValue(true);
    c.SetValue(true);
    // Switched on last, so that it meets one button already on beside it and one in the group box:
    // the first has to go off and the second to stay.
    b.SetValue(true);
    EXPECT_FALSE(a.Value());
    EXPECT_TRUE(b.Value());
    EXPECT_TRUE(c.Value()) << "another container";
    // Code may switch off the chosen button and leave its container with none on.
    b.SetValue(false);
    EXPECT_FALSE(b.Value());
}

TEST(BevelButton, ChoosingAMenuRowSetsMenuValueAndRaisesAction) {
    rt::Window w;
    rt::BevelButton b(w, 0, 0, 100, 24, "設定");
    b.SetHasMenu(rt::BevelButton::MenuOnClick);
    b.AddRow("抽出...");
    b.AddRow("-");
    b.AddRow("ダウンロード...");
    std::vector<int> chosen;
    b.Action = [&] {
        chosen.push_back(b.MenuValue());
    };
    QMenu* menu = static_cast<QToolButton*>(b.widget())->menu();
    ASSERT_NE(menu, nullptr);
    // The "-" row takes a place in the menu as well, so the third row is action 2 and MenuValue 2.
    ASSERT_EQ(menu->actions().size(), 3);
    menu->actions().at(2)->trigger();
    EXPECT_EQ(chosen, std::vector<int>{2});
    b.DeleteAllRows();
    // Without rows nothing can be chosen, so the value left from the click falls back to -1.
    EXPECT_EQ(b.MenuValue(), -1);
    EXPECT_EQ(b.RowCount(), 0);
}

TEST(BevelButton, AToggleFlipsValueOnClickButNotActionOnCodeSet) {
    rt::Window w;
    rt::BevelButton b(w, 0, 0, 40, 40);
    b.SetButtonType(rt::BevelButton::TypeToggles);
    int actions = 0;
    b.Action = [&] {
        ++actions;
    };
    static_cast<QAbstractButton*>(b.widget())->click();
    EXPECT_TRUE(b.Value());
    EXPECT_EQ(actions, 1);
    // Unlike a check box, a bevel button keeps silent when code changes its value; its Action
    // stands for a click only.
    b.SetValue(false);
    EXPECT_FALSE(b.Value());
    EXPECT_EQ(actions, 1);
}

TEST(PushButton, ReturnAndEscapeReachTheDefaultAndCancelButtons) {
    rt::Window w;
    rt::TextField field(w, 0, 0, 100, 20);
    rt::PushButton ok(w, 0, 30, 80, 20, "OK"), cancel(w, 90, 30, 80, 20, "キャンセル");
    ok.SetDefault(true);
    cancel.SetCancel(true);
    std::vector<std::string> pushed;
    ok.Action = [&] {
        pushed.push_back("ok");
    };
    cancel.Action = [&] {
        pushed.push_back("cancel");
    };
    w.Show();
    for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // The keys go to the text field and not to a button, as when the user is typing: Return
        // and Enter must both find the default button from there, and Escape the cancel button.
        QApplication::sendEvent(field.widget(), &press);
    }
    EXPECT_EQ(pushed, (std::vector<std::string>{"ok", "cancel", "ok"}));
    // A disabled button keeps its role as the default, but Return must no longer push it, so the
    // list stays at three.
    ok.SetEnabled(false);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field.widget(), &press);
    EXPECT_EQ(pushed.size(), 3u) << "a disabled default button";
}

TEST(ControlArray, OneHandlerReceivesTheMembersIndex) {
    rt::Window w;
    rt::ControlArray<rt::PushButton> stop;
    for (int i = 0; i < 3; ++i)
        stop.Emplace(w, 10, 10 + 30 * i, 40, 18, "中止");
    std::vector<int> got;
    // Takes a pointer to the event member and one handler for all the members; the member's index
    // is put in front of the event's own arguments.
    stop.Bind(&rt::PushButton::Action, [&](int index) { got.push_back(index); });
    // The two values after the index are the position of the click, and the handler's answer goes
    // back to the caller.
    stop.Bind(&rt::Control::MouseDown, [&](int index, int, int) { return index == 1; });
    stop(2).Push();
    stop(0).Push();
    EXPECT_EQ(got, (std::vector<int>{2, 0}));
    EXPECT_EQ(stop(1).Index(), 1);
    EXPECT_TRUE(stop(1).MouseDown(0, 0));
    EXPECT_FALSE(stop(0).MouseDown(0, 0));
}

TEST(Control, MouseDownTrueTakesTheClickAndBringsMouseUp) {
    rt::Window w;
    rt::CheckBox c(w, 10, 10, 100, 20, "クリック");
    std::vector<std::string> seen;
    bool take = true;
    c.MouseDown = [&](int x, int y) {
        seen.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        // Read through the reference at each press, so changing the variable between clicks
        // changes the answer.
        return take;
    };
    c.MouseUp = [&](int x, int y) {
        seen.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    };
    w.Show();
    auto click = [&](QPoint at) {
        // The position is in the widget's own coordinates, which are also what the handlers
        // receive. The press reports the left button as held and the release below reports none.
        QMouseEvent press(QEvent::MouseButtonPress, at, c.widget()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c.widget(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, c.widget()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(c.widget(), &release);
    };
    click(QPoint(5, 6));
    EXPECT_EQ(seen, (std::vector<std::string>{"down 5,6", "up 5,6"}));
    EXPECT_FALSE(c.Value()) << "the box never saw the click";
    take = false;
    click(QPoint(7, 8));
    // The refused press goes on to the check box, which flips. MouseUp is not called for it, so
    // the press stays the last entry.
    EXPECT_EQ(seen.back(), "down 7,8");
    EXPECT_TRUE(c.Value());
}

TEST(Control, FocusEventsFollowTheKeyboardFocus) {
    rt::Window w;
    rt::TextField a(w, 0, 0, 100, 20), b(w, 0, 30, 100, 20);
    std::vector<std::string> log;
    a.GotFocus = [&] {
        log.push_back("a+");
    };
    a.LostFocus = [&] {
        log.push_back("a-");
    };
    b.GotFocus = [&] {
        log.push_back("b+");
    };
    b.LostFocus = [&] {
        log.push_back("b-");
    };
    w.Show();
    w.qtWindow()->activateWindow();
    // Qt gives the keyboard focus only within the active window, and activation may take a while.
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == w.qtWindow(); }));
    a.SetFocus();
    ASSERT_TRUE(spinUntil([&] { return a.HasFocus(); }));
    // Drops what the first focus change logged, so that only the move from a to b is compared.
    log.clear();
    b.SetFocus();
    ASSERT_TRUE(spinUntil([&] { return log.size() >= 2; }));
    // The old control is told of its loss before the new one hears of its gain.
    EXPECT_EQ(log, (std::vector<std::string>{"a-", "b+"}));
    EXPECT_EQ(w.FocusedControl(), &b);
}

TEST(Control, AnAcceptedDropGoesToDropObjectInsteadOfTheWidget) {
    rt::Window w;
    rt::TextField field(w, 0, 0, 200, 20);
    // Names links as a kind of data the field takes; the drag below offers nothing else.
    field.AcceptURLDrop();
    std::vector<std::string> got;
    field.DropObject = [&](rt::DragItem& item, int) {
        got.push_back(item.URL());
    };
    w.Show();
    // Both drag events only point to this object, so it has to live until the drop has been
    // handled.
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.jp/動画.mp4"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &link, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field.widget(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &link, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field.widget(), &drop);
    ASSERT_EQ(got.size(), 1u);
    // Compared as parsed addresses, since the Japanese part of the name may be written
    // percent-encoded or plain.
    EXPECT_EQ(QUrl(QString::fromStdString(got[0])),
              QUrl(QStringLiteral("https://example.jp/動画.mp4")));
    EXPECT_EQ(field.Text(), "") << "the field did not insert the link itself";
}

TEST(Control, FindByNameAndIndexAndFromTheWidget) {
    rt::Window w;
    rt::PushButton a(w, 0, 0, 10, 10), b(w, 0, 0, 10, 10);
    a.SetName("PushButton2");
    a.SetIndex(0);
    b.SetName("PushButton2");
    b.SetIndex(1);
    EXPECT_EQ(w.FindControl("PushButton2", 1), &b);
    // Without an index the name alone decides, and of the two the one made first, with index 0, is
    // found.
    EXPECT_EQ(w.FindControl("PushButton2"), &a);
    EXPECT_EQ(w.FindControl("nothing"), nullptr);
    EXPECT_EQ(rt::Control::ForWidget(b.widget()), &b);
    EXPECT_EQ(a.Window(), &w);
    {
        rt::Label gone(w, 0, 0, 10, 10);
        // The control counts from its construction to the end of the block; its destructor takes
        // it off the window's list.
        EXPECT_EQ(w.ControlCount(), 3);
    }
    EXPECT_EQ(w.ControlCount(), 2);
}

TEST(Control, AControlOutlivingItsWindowIsLeftAlone) {
    auto w = std::make_unique<rt::Window>();
    rt::PushButton b(*w, 0, 0, 10, 10);
    // Ends the window while b still exists. The Qt widget goes with its window, so b has to forget
    // both, and its own destructor runs later with nothing left to delete.
    w.reset();
    EXPECT_EQ(b.Window(), nullptr);
    EXPECT_EQ(b.widget(), nullptr);
}

TEST(Control, HelpTagVisibleAndEnabledAreTheControlsOwn) {
    rt::Window w;
    rt::GroupBox g(w, 0, 0, 200, 100);
    rt::CheckBox c(g, 10, 20, 100, 20);
    c.SetHelpTag("ヒント");
    EXPECT_EQ(c.widget()->toolTip(), QStringLiteral("ヒント"));
    g.SetEnabled(false);
    g.SetVisible(false);
    // Enabled and Visible answer with the control's own settings, which the group's changes do not
    // touch. Only the Qt widget shows the combined state.
    EXPECT_TRUE(c.Enabled());
    EXPECT_TRUE(c.Visible());
    EXPECT_FALSE(c.widget()->isEnabled()) << "the group disables what it holds";
    c.SetVisible(false);
    EXPECT_FALSE(c.Visible());
}

TEST(Placard, HoldsControlsAtWindowCoordinatesAndHidesThemWithItself) {
    rt::Window w(300, 300);
    rt::Placard p(w, 33, 57, 200, 100);
    rt::CheckBox c(p, 43, 67, 100, 20);
    EXPECT_EQ(c.Left(), 43);
    EXPECT_EQ(c.Top(), 67);
    EXPECT_EQ(c.widget()->parentWidget(), p.widget());
    // The window position less the corner of the placard: 43 - 33 and 67 - 57 both give 10.
    EXPECT_EQ(c.widget()->pos(), QPoint(10, 10));
    p.SetEnabled(false);
    EXPECT_FALSE(c.widget()->isEnabled());
    p.SetVisible(false);
    EXPECT_TRUE(c.Visible());
    EXPECT_FALSE(c.widget()->isVisibleTo(w.content()));
}

TEST(ProgressBar, MaximumZeroIsBusyAndValuesAreClamped) {
    rt::Window w;
    rt::ProgressBar bar(w, 0, 0, 100, 12);
    bar.SetMaximum(0);
    // Qt draws a bar whose minimum and maximum are both 0 as busy.
    EXPECT_EQ(static_cast<QProgressBar*>(bar.widget())->maximum(), 0);
    bar.SetMaximum(100);
    bar.SetValue(150);
    // Only the bar on screen stops at the maximum; the control still answers with the 150 it was
    // given.
    EXPECT_EQ(static_cast<QProgressBar*>(bar.widget())->value(), 100);
    EXPECT_EQ(bar.Value(), 150);
}

// A bar on screen paints a run's many reports at a pace, not one paint a
// report, and ends showing the last of them.
TEST(ProgressBar, OnScreenPaintsItsReportsAtAPace) {
    rt::Window w;
    rt::ProgressBar bar(w, 0, 0, 300, 12);
    auto* widget = static_cast<QProgressBar*>(bar.widget());
    // The bar's paints, and the value the last of them showed.
    struct PaintCount : QObject {
        int paints = 0;
        int shown = -1;
        // Runs ahead of the widget's own handling, so the value read here is the one about to be
        // painted. Returning false lets the event go on; true would suppress the paint.
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                ++paints;
                shown = static_cast<QProgressBar*>(o)->value();
            }
            return false;
        }
    } count;
    widget->installEventFilter(&count);
    w.Show();
    ASSERT_TRUE(bm::test::spinUntil([&] { return count.paints > 0; })) << "never painted";
    bar.SetMaximum(1000);
    // The widget may take over a new maximum later than the call, so the test lets that settle
    // before it sets the count back.
    ASSERT_TRUE(bm::test::spinUntil([&] { return widget->maximum() == 1000; }));
    count.paints = 0;
    // No event loop turns between the reports: a paint among them can only
    // come from inside one of them.
    for (int v = 1; v <= 1000; ++v)
        bar.SetValue(v);
    EXPECT_EQ(count.paints, 0) << "painted inside the reports";
    // Once events run again, the paint must show the last report and not one from the middle of
    // the run.
    ASSERT_TRUE(bm::test::spinUntil([&] { return count.shown == 1000; }))
        << "the last report never painted (the bar last showed " << count.shown << ")";
    EXPECT_EQ(widget->maximum(), 1000);
    // The counter is declared after the bar and so is destroyed before it; it stops watching while
    // both still exist.
    widget->removeEventFilter(&count);
}

TEST(ProgressWheel, SpinsOnlyWhileShown) {
    rt::Window w;
    rt::ChasingArrows arrows(w, 0, 0, 16, 16);
    w.Show();
    EXPECT_TRUE(spinUntil([&] { return arrows.Spinning(); }));
    arrows.SetVisible(false);
    // Read straight after the call, with no wait: hiding has to stop the animation at once.
    EXPECT_FALSE(arrows.Spinning());
}

TEST(Toolbar, ItemsRaiseActionByNameAndKeepTheContentSize) {
    rt::Window w(300, 200);
    rt::Toolbar bar(w);
    auto item = std::make_unique<rt::ToolButton>("ToolExtractor", rt::ToolButton::StyleDropDown);
    item->AddDropDownRow("Webから抽出");
    item->AddDropDownRow("ファイルから抽出");
    // Append takes over the item and returns a reference to it, as the pointer is empty after the
    // move.
    rt::ToolButton& extract = bar.Append(std::move(item));
    bar.Append(std::make_unique<rt::ToolButton>("ToolSep1", rt::ToolButton::StyleSeparator));
    rt::ToolButton& reload = bar.Append(std::make_unique<rt::ToolButton>("ToolReload"));
    reload.SetCaption("更新");
    std::vector<std::string> got;
    bar.Action = [&](const std::string& name) {
        got.push_back(name);
    };
    bar.DropDownMenuAction = [&](const std::string& name, const std::string& row) {
        got.push_back(name + ":" + row);
    };
    w.Show();
    EXPECT_EQ(w.Width(), 300);
    EXPECT_EQ(w.Height(), 200);
    // The size given to the window is that of its content; the toolbar takes its space in
    // addition.
    EXPECT_EQ(w.content()->size(), QSize(300, 200));
    reload.qtButton()->click();
    // Choosing a row reports the item's name and the row's text through DropDownMenuAction,
    // whereas the plain click above goes to Action with the name alone.
    extract.qtButton()->menu()->actions().at(1)->trigger();
    EXPECT_EQ(got, (std::vector<std::string>{"ToolReload", "ToolExtractor:ファイルから抽出"}));
    EXPECT_EQ(reload.qtButton()->text(), QStringLiteral("更新"));
    EXPECT_EQ(bar.FindItem("ToolSep1")->Style(), rt::ToolButton::StyleSeparator);
}

} // namespace
