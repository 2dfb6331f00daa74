// The scrap pad's controls as data: one row per control in the order they
// are made (which is also the keyboard focus order of the generator page),
// read by one builder.

#include "intake/ui/ScrapWindow.h"

#include "runtime/ui/ControlTable.h"
#include "runtime/ui/ProjectPictures.h"
#include "runtime/ui/Separator.h"

#include <QtGui/QIcon>

namespace {

using K = rt::ControlKind;
using enum rt::ControlFlag;
// The anchors end each row's fixed part and decide what a resize does to it. In the bottom row of
// the URL List page, StaticText1 (14 to 152) has L|R|B and takes up the extra width, while
// PopupMenu1 from 162 on has R|B and moves with the right edge.
constexpr unsigned L = rt::LockToLeft, T = rt::LockToTop, R = rt::LockToRight, B = rt::LockToBottom;

// Where the URL list goes.
constexpr const char* kSendTo = "マルチDLへ\nシングルDLへ\nURL抽出ウインドウへ";

// "P1" to "P3" the pages of PagePanel1. The page buttons toggle; the step
// marks and the arrows stand centred over their fields.
// clang-format off
const rt::ControlRow kTable[] = {
    {"PagePanel1", K::Panel, "", -1, 36, 523, 325, nullptr, 0, "", 0, 3, "", L|T|R|B},
    {"BevelButton1", K::Bevel, "", 13, 9, 100, 22, "URL List", Toggle, "Osaka", 12, 0, "URLリスト", L|T, -1, -1, "back.pct"},
    {"BevelButton2", K::Bevel, "", 111, 9, 100, 22, "TextEdit", Toggle, "Osaka", 12, 0, "テキストエディタ", L|T, -1, -1, "back.pct"},
    {"BevelButton4", K::Bevel, "", 210, 9, 100, 22, "URL Generator", Toggle, "Osaka", 12, 0, "連番URL生成", L|T, -1, -1, "back.pct"},
    // The URL List page.
    {"ListBox1", K::List, "P1", 14, 39, 493, 280, "URL List", Heading|MultiSelect|DragRows, "Osaka", 10, 0, "", L|T|R|B},
    {"StaticText1", K::Label, "P1", 14, 330, 138, 18, "リスト項目数: ", AlignLeft, "Osaka", 10, 0, "", L|R|B},
    {"PopupMenu1", K::Popup, "P1", 162, 331, 129, 20, kSendTo, 0, "Osaka", 10, 0, "", R|B},
    {"BevelButton10", K::Bevel, "P1", 315, 330, 90, 22, "全削除", 0, "Osaka", 10, 0, "リストのURLを全て削除します", R|B, -1, -1, "back.pct"},
    {"BevelButton9", K::Bevel, "P1", 417, 330, 90, 22, "URL登録", 0, "Osaka", 10, 0, "URLリストをダウンロードウィンドウに\r登録したり、抽出ウインドウへ登録します", R|B, -1, -1, "back.pct"},
    // The TextEdit page.
    {"EditField2", K::Area, "P2", 14, 39, 493, 280, nullptr, 0, "Osaka", 10, 0, "", L|T|R|B},
    {"PushButton1", K::Push, "P2", 14, 330, 79, 20, "URL抽出", 0, "Osaka", 10, 0, "", L|B},
    {"BevelButton11", K::Bevel, "P2", 315, 330, 90, 22, "全削除", 0, "Osaka", 10, 0, "リストのURLを全て削除します", R|B, -1, -1, "back.pct"},
    {"BevelButton3", K::Bevel, "P2", 417, 330, 90, 22, "書き出し...", 0, "Osaka", 10, 0, "URLリストをファイルに書き出します", R|B, -1, -1, "back.pct"},
    // The URL Generator page.
    {"StaticText3", K::Label, "P3", 42, 42, 187, 18, "連番前URL :", AlignLeft, "Osaka", 12, 0, "", L|T},
    {"StaticText8", K::Label, "P3", 7, 67, 33, 20, "(1)", AlignCentre, "System", 0, 0, "", L|T},
    {"allEditfield2", K::Edit, "P3", 40, 63, 466, 22, nullptr, 0, "Osaka", 12, 0, "", L|T|R},
    {"StaticText4", K::Label, "P3", 40, 97, 84, 18, "連番開始 :", AlignLeft, "Osaka", 12, 0, "", L|T},
    {"StaticText5", K::Label, "P3", 160, 97, 84, 18, "連番終了 :", AlignLeft, "Osaka", 12, 0, "", L|T},
    {"StaticText14", K::Label, "P3", 267, 97, 239, 18, "( 0 - 100 形式と a - zzz 形式に対応)", AlignLeft, "Osaka", 12, 0, "", L|T|R},
    {"StaticText9", K::Label, "P3", 8, 125, 33, 20, "(2)", AlignCentre, "System", 0, 0, "", L|T},
    {"allEditfield3", K::Edit, "P3", 40, 121, 84, 22, nullptr, 0, "Osaka", 12, 0, "", L|T},
    {"Separator1", K::Line, "P3", 130, 123, 23, 18, nullptr, 0, "", 0, 0, "", L|T},
    {"allEditfield4", K::Edit, "P3", 160, 121, 84, 22, nullptr, 0, "Osaka", 12, 0, "", L|T},
    {"CheckBox1", K::Check, "P3", 267, 122, 100, 20, "桁揃え", 0, "Osaka", 12, 0, "桁揃えをすると\r0-10 なら 00 , 01 , 02...となります\ra-zz なら aa , ab , ac...となります", L|T},
    {"StaticText7", K::Label, "P3", 42, 155, 187, 18, "連番後URL（ない場合は空白に） :", AlignLeft, "Osaka", 12, 0, "", L|T},
    {"StaticText10", K::Label, "P3", 7, 180, 33, 20, "(3)", AlignCentre, "System", 0, 0, "", L|T},
    {"allEditfield5", K::Edit, "P3", 40, 178, 466, 22, nullptr, 0, "Osaka", 12, 0, "", L|T|R},
    {"StaticText12", K::Label, "P3", 141, 207, 239, 30, "↓↓↓↓", AlignCentre, "System", 20, 0, "", L|T|R},
    {"StaticText6", K::Label, "P3", 40, 219, 133, 18, "連番生成URL :", AlignLeft, "Osaka", 12, 0, "", L|T},
    {"StaticText11", K::Label, "P3", 7, 247, 33, 20, "(4)", AlignCentre, "System", 0, 0, "", L|T},
    {"allEditfield1", K::Edit, "P3", 40, 243, 466, 22, nullptr, 0, "Osaka", 12, 0, "", L|T|R},
    {"StaticText13", K::Label, "P3", 40, 271, 133, 18, "生成先 :", AlignLeft, "Osaka", 12, 0, "", L|T},
    {"RadioButton1", K::Radio, "P3", 40, 294, 108, 20, "URL List", 0, "Osaka", 12, 0, "", L|T},
    {"RadioButton2", K::Radio, "P3", 160, 294, 108, 20, "TextEdit", 0, "Osaka", 12, 0, "", L|T},
    {"PushButton2", K::Push, "P3", 378, 318, 128, 20, "連番URL生成", 0, "Osaka", 12, 0, "", T|R},
};
// clang-format on

} // namespace

// Runs once, from the constructor, and has to come before wire(): the accessors look a control up
// by its table name and dereference the result unchecked. Renaming a row therefore means renaming
// the string in its accessor too.
void ScrapWindow::buildControls() {
    rt::ControlTableHooks hooks;
    // Makes the kinds that need a class of the application rather than a plain rt one. ctl() casts
    // with static_cast, so the class made here must be the one the accessor names; a mismatch
    // compiles and is undefined behaviour at run time. The return type is spelled out because the
    // branches return different pointer types.
    hooks.make = [](const rt::ControlRow& r,
                    rt::Container& parent) -> std::unique_ptr<rt::Control> {
        switch (r.kind) {
        case rt::ControlKind::Area: {
            // Row positions count from the window's top left, also for controls on a page:
            // BevelButton10 at 330 with height 22 ends at 352, inside the panel's bottom edge of
            // 36 + 325 = 361.
            auto t = std::make_unique<ContextTextArea>(parent, r.left, r.top, r.width, r.height);
            t->SetStyled(true);
            return t;
        }
        case rt::ControlKind::Edit:
            return std::make_unique<allEditfield>(parent, r.left, r.top, r.width, r.height);
        case rt::ControlKind::List:
            return std::make_unique<SelListBox>(parent, r.left, r.top, r.width, r.height, 1);
        // Null leaves the row to BuildControls itself; panels, buttons, labels, the popup, the
        // check box, the radio buttons and the line come this way.
        default:
            return nullptr;
        }
    };
    // The window takes ownership here. Left in the returned collection, the controls would be
    // destroyed when the loop ends. As members they also go before the base window does.
    for (auto& c : rt::BuildControls(*this, kTable, hooks))
        controls_.push_back(std::move(c));
    // Sets by hand the button state switchPage(0, BevelButton1()) would leave; the panel's own
    // value is not touched here.
    BevelButton1().SetValue(true);
    // Must follow the build, since the table dresses all three page buttons with "back.pct".
    rt::ProjectPictures::Dress(BevelButton1(), "back2.pct");
    // Generated URLs go to the list unless the user picks RadioButton2, the text page.
    RadioButton1().SetValue(true);
    // No TextChange handler is attached until wire() runs, so the button's starting state has to
    // be set here, while the generator's fields are still empty.
    PushButton2().SetEnabled(false);
    PushButton2().SetDefault(true);
}
