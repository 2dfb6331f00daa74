// The URL extractor window's controls as data: one row per control in the
// order they are made, read by one builder.

#include "extract/ui/MainWindow.h"

#include "runtime/ui/ControlTable.h"
#include "runtime/ui/ProjectPictures.h"

namespace {

using K = rt::ControlKind;
using enum rt::ControlFlag;
// Builds the extractor window's controls from one constant table, then sets the state the table
// does not carry. buildControls passes kTable to rt::BuildControls with a hook that supplies the
// window's own classes for three kinds of control, and moves the results into controls_. Only
// after that does it reach single controls through accessors such as RadioButton1(), so initial
// values and icons have to come after the loop. The four letters here are combined in each row to
// say which window edges the control is locked to.
constexpr unsigned L = rt::LockToLeft, T = rt::LockToTop, R = rt::LockToRight, B = rt::LockToBottom;

// "P1" the list page of PagePanel1, "P2" the edit page. The extracted-URL
// list has a heading row and drags its rows out and into a new order; the
// captioned buttons stand on the project's button face.
// clang-format off
const rt::ControlRow kTable[] = {
    {"PagePanel1", K::Panel, "", 9, 0, 551, 254, nullptr, 0, "", 0, 2, "", L|T|R|B},
    {"EditField1", K::Area, "P2", 13, 14, 543, 176, nullptr, 0, "System", 0, 0, "", L|T|R|B},
    {"BevelButton6", K::Bevel, "P2", 20, 196, 70, 22, "URLサーチ", 0, "Osaka", 10, 0, "編集フィールドの中からURLを検索します", L|B, -1, -1, "back.pct"},
    {"EditField2", K::Edit, "P2", 95, 196, 307, 22, "", Disabled, "System", 12, 0, "", L|R|B},
    {"StaticText3", K::Label, "P2", 408, 202, 148, 16, "(ここに検索したい語句を入力)", 0, "System", 10, 0, "", R|B},
    {"StaticText5", K::Label, "P2", 397, 224, 125, 22, "バイト以内にあるURL", 0, "System", 10, 0, "", L|B},
    {"EditField3", K::Edit, "P2", 346, 221, 43, 22, "100", 0, "System", 12, 0, "", L|B},
    {"CheckBox3", K::Check, "P2", 188, 222, 154, 20, "条件サーチ：検索語句の前後", 0, "System", 10, 0, "", L|B},
    {"RadioButton1", K::Radio, "P2", 106, 222, 80, 20, "URLサーチ", 0, "System", 10, 0, "", L|B},
    {"RadioButton2", K::Radio, "P2", 20, 222, 82, 20, "語句サーチ", 0, "System", 10, 0, "", L|B},
    {"ListBox1", K::List, "P1", 13, 14, 543, 232, nullptr, Heading|MultiSelect|DragRows, "Osaka", 10, 0, "", L|T|R|B},
    {"BevelButton1", K::Bevel, "", 453, 254, 45, 22, "リスト", Toggle, "Osaka", 10, 0, "URLリストを表示します", R|B, -1, -1, "back.pct"},
    {"BevelButton2", K::Bevel, "", 497, 254, 45, 22, "編集", Toggle, "Osaka", 10, 0, "ドロップされたテキストなどを編集できます", R|B, -1, -1, "back.pct"},
    {"BevelButton3", K::Bevel, "", 451, 471, 50, 22, "抽出", Menu, "Osaka", 10, 0, "WEB又はテキストファイルからURLを抽出します", R|B, -1, -1, "back.pct"},
    {"BevelButton4", K::Bevel, "", 351, 471, 50, 22, "保存", Disabled|Menu, "Osaka", 10, 0, "抽出されたURLリストを書き出します", R|B, -1, -1, "back.pct"},
    {"BevelButton5", K::Bevel, "", 193, 460, 45, 22, "更新", 0, "Osaka", 10, 0, "URL抽出リストを更新します", L|B, -1, -1, "back.pct"},
    {"StaticText2", K::Label, "", 9, 258, 129, 16, "項目数：", 0, "Osaka", 10, 0, "", L|B},
    {"BevelButton7", K::Bevel, "", 105, 460, 45, 22, "削除", 0, "Osaka", 10, 0, "抽出したURLを削除します", L|B, -1, -1, "back.pct"},
    {"BevelButton8", K::Bevel, "", 374, 426, 76, 22, "ブラウザ表示", 0, "Osaka", 10, 0, "選択されたURLをブラウザで表示します", R|B, -1, -1, "back.pct"},
    {"BevelButton9", K::Bevel, "", 449, 426, 90, 22, "ダウンロード登録", 0, "Osaka", 10, 0, "URLリストをダウンロードウィンドウに\r登録します", R|B, -1, -1, "back.pct"},
    {"BevelButton10", K::Bevel, "", 533, 471, 22, 22, "", 0, "Osaka", 10, 0, "ブラウザからのクイックURL抽出", R|B},
    {"BevelButton11", K::Bevel, "", 401, 471, 50, 22, "設定", Menu, "Osaka", 10, 0, "環境設定ウィンドウを開きます", R|B, -1, -1, "back.pct"},
    {"BevelButton12", K::Bevel, "", 508, 471, 22, 22, "", 0, "Osaka", 10, 0, "クイック設定", R|B},
    {"BevelButton13", K::Bevel, "", 149, 460, 45, 22, "確定", 0, "Osaka", 10, 0, "URLリストを現在表示されている状態に確定します", L|B, -1, -1, "back.pct"},
};
// clang-format on

} // namespace

void MainWindow::buildControls() {
    rt::ControlTableHooks hooks;
    // The hook answers null for panels, bevels, labels, checks and radios. RadioButton1 and
    // BevelButton10 are used further down all the same, so null has to leave the making of the
    // control to the table builder.
    hooks.make = [](const rt::ControlRow& r,
                    rt::Container& parent) -> std::unique_ptr<rt::Control> {
        if (r.kind == rt::ControlKind::Area) {
            // The field is held as its concrete type until SetStyled has been called; the return
            // then converts it to a plain rt::Control. mesop_textsyokika later sets font, size and
            // colour on this field's selection.
            auto t = std::make_unique<urlEditfield_A>(parent, r.left, r.top, r.width, r.height);
            t->SetStyled(true);
            return t;
        }
        if (r.kind == rt::ControlKind::Edit)
            return std::make_unique<allEditfield>(parent, r.left, r.top, r.width, r.height);
        // ListBox1 has to be a SelListBox, since the list code works on it through that type.
        if (r.kind == rt::ControlKind::List)
            return std::make_unique<SelListBox>(parent, r.left, r.top, r.width, r.height, 1);
        return nullptr;
    };
    // The reference lets each owning pointer be moved out of the returned collection; a unique_ptr
    // cannot be copied.
    for (auto& c : rt::BuildControls(*this, kTable, hooks))
        controls_.push_back(std::move(c));
    // Matches BevelButton6, whose caption in the table is also "URLサーチ", and the state
    // ListBox1_Change restores when no row is selected.
    RadioButton1().SetValue(true);
    // The one-touch button shows the chosen browser's badge once the window
    // opens; until then Safari's.
    BevelButton10().SetIcon(rt::ProjectPictures::Icon("SF.pct"));
    // Like BevelButton10, this button has an empty caption and no "back.pct" in its row, so the
    // icon is what tells the user what it is.
    BevelButton12().SetIcon(rt::ProjectPictures::Icon("Epref.pct"));
    toolbar_ = std::make_unique<rt::Toolbar>(*this);
}
