// The scrap pad's controls as data: one row per control in the order they
// are made (which is also the keyboard focus order of the generator page),
// read by one builder.

#include "intake/ui/ScrapWindow.h"

#include "runtime/ui/ControlTable.h"
#include "runtime/ui/ProjectPictures.h"
#include "runtime/ui/Separator.h"

#include <QtGui/QIcon>

namespace {

enum class K { Panel, Page, List, Label, Popup, Bevel, TextArea, Push, Field, Check, Radio, Rule };
enum Lock : unsigned { L = 1, T = 2, R = 4, B = 8 };

struct Spec {
    const char* name;
    K kind;
    int page; // -1 the window, else the page of PagePanel1
    int left, top, width, height;
    unsigned locks;
    const char* caption;
    const char* helpTag;
    const char* font;
    int size;
};

// clang-format off
const Spec kTable[] = {
    {"PagePanel1",    K::Panel,   -1, -1,  36,  523, 325, L|T|R|B, "", "", "", 0},
    {"BevelButton1",  K::Page,    -1, 13,  9,   100, 22,  L|T, "URL List", "URLリスト", "Osaka", 12},
    {"BevelButton2",  K::Page,    -1, 111, 9,   100, 22,  L|T, "TextEdit", "テキストエディタ", "Osaka", 12},
    {"BevelButton4",  K::Page,    -1, 210, 9,   100, 22,  L|T, "URL Generator", "連番URL生成", "Osaka", 12},
    // The URL List page.
    {"ListBox1",      K::List,     0, 14,  39,  493, 280, L|T|R|B, "URL List", "", "Osaka", 10},
    {"StaticText1",   K::Label,    0, 14,  330, 138, 18,  L|R|B, "リスト項目数: ", "", "Osaka", 10},
    {"PopupMenu1",    K::Popup,    0, 162, 331, 129, 20,  R|B, "", "", "Osaka", 10},
    {"BevelButton10", K::Bevel,    0, 315, 330, 90,  22,  R|B, "全削除", "リストのURLを全て削除します", "Osaka", 10},
    {"BevelButton9",  K::Bevel,    0, 417, 330, 90,  22,  R|B, "URL登録", "URLリストをダウンロードウィンドウに\r登録したり、抽出ウインドウへ登録します", "Osaka", 10},
    // The TextEdit page.
    {"EditField2",    K::TextArea, 1, 14,  39,  493, 280, L|T|R|B, "", "", "Osaka", 10},
    {"PushButton1",   K::Push,     1, 14,  330, 79,  20,  L|B, "URL抽出", "", "Osaka", 10},
    {"BevelButton11", K::Bevel,    1, 315, 330, 90,  22,  R|B, "全削除", "リストのURLを全て削除します", "Osaka", 10},
    {"BevelButton3",  K::Bevel,    1, 417, 330, 90,  22,  R|B, "書き出し...", "URLリストをファイルに書き出します", "Osaka", 10},
    // The URL Generator page.
    {"StaticText3",   K::Label,    2, 42,  42,  187, 18,  L|T, "連番前URL :", "", "Osaka", 12},
    {"StaticText8",   K::Label,    2, 7,   67,  33,  20,  L|T, "(1)", "", "System", 0},
    {"allEditfield2", K::Field,    2, 40,  63,  466, 22,  L|T|R, "", "", "Osaka", 12},
    {"StaticText4",   K::Label,    2, 40,  97,  84,  18,  L|T, "連番開始 :", "", "Osaka", 12},
    {"StaticText5",   K::Label,    2, 160, 97,  84,  18,  L|T, "連番終了 :", "", "Osaka", 12},
    {"StaticText14",  K::Label,    2, 267, 97,  239, 18,  L|T|R, "( 0 - 100 形式と a - zzz 形式に対応)", "", "Osaka", 12},
    {"StaticText9",   K::Label,    2, 8,   125, 33,  20,  L|T, "(2)", "", "System", 0},
    {"allEditfield3", K::Field,    2, 40,  121, 84,  22,  L|T, "", "", "Osaka", 12},
    {"Separator1",    K::Rule,     2, 130, 123, 23,  18,  L|T, "", "", "", 0},
    {"allEditfield4", K::Field,    2, 160, 121, 84,  22,  L|T, "", "", "Osaka", 12},
    {"CheckBox1",     K::Check,    2, 267, 122, 100, 20,  L|T, "桁揃え", "桁揃えをすると\r0-10 なら 00 , 01 , 02...となります\ra-zz なら aa , ab , ac...となります", "Osaka", 12},
    {"StaticText7",   K::Label,    2, 42,  155, 187, 18,  L|T, "連番後URL（ない場合は空白に） :", "", "Osaka", 12},
    {"StaticText10",  K::Label,    2, 7,   180, 33,  20,  L|T, "(3)", "", "System", 0},
    {"allEditfield5", K::Field,    2, 40,  178, 466, 22,  L|T|R, "", "", "Osaka", 12},
    {"StaticText12",  K::Label,    2, 141, 207, 239, 30,  L|T|R, "↓↓↓↓", "", "System", 20},
    {"StaticText6",   K::Label,    2, 40,  219, 133, 18,  L|T, "連番生成URL :", "", "Osaka", 12},
    {"StaticText11",  K::Label,    2, 7,   247, 33,  20,  L|T, "(4)", "", "System", 0},
    {"allEditfield1", K::Field,    2, 40,  243, 466, 22,  L|T|R, "", "", "Osaka", 12},
    {"StaticText13",  K::Label,    2, 40,  271, 133, 18,  L|T, "生成先 :", "", "Osaka", 12},
    {"RadioButton1",  K::Radio,    2, 40,  294, 108, 20,  L|T, "URL List", "", "Osaka", 12},
    {"RadioButton2",  K::Radio,    2, 160, 294, 108, 20,  L|T, "TextEdit", "", "Osaka", 12},
    {"PushButton2",   K::Push,     2, 378, 318, 128, 20,  T|R, "連番URL生成", "", "Osaka", 12},
};
// clang-format on

// The step marks and the arrows stand centred over their fields.
bool centred(const std::string& name) {
    return name == "StaticText8" || name == "StaticText9" || name == "StaticText10" ||
           name == "StaticText11" || name == "StaticText12";
}

// Our kinds as the builder's, in the order of K.
constexpr rt::ControlKind kKinds[] = {
    rt::ControlKind::Panel, rt::ControlKind::Bevel, rt::ControlKind::List,  rt::ControlKind::Label,
    rt::ControlKind::Popup, rt::ControlKind::Bevel, rt::ControlKind::Area,  rt::ControlKind::Push,
    rt::ControlKind::Edit,  rt::ControlKind::Check, rt::ControlKind::Radio, rt::ControlKind::Line,
};

unsigned flagsOf(const Spec& s) {
    switch (s.kind) {
    case K::Page: // page buttons toggle
        return rt::Toggle;
    case K::List:
        return rt::Heading | rt::MultiSelect | rt::DragRows;
    case K::Label:
        return centred(s.name) ? rt::AlignCentre : rt::AlignLeft;
    default:
        return 0;
    }
}

} // namespace

void ScrapWindow::buildControls() {
    std::vector<rt::ControlRow> rows;
    for (const Spec& s : kTable) {
        rt::ControlRow r{s.name,
                         kKinds[static_cast<int>(s.kind)],
                         "",
                         s.left,
                         s.top,
                         s.width,
                         s.height,
                         s.caption,
                         flagsOf(s),
                         s.font,
                         double(s.size)};
        r.help = s.helpTag;
        r.locks = s.locks;
        r.page = s.page;
        r.extra = s.kind == K::Panel ? 3 : 1;
        if (s.kind == K::Field)
            r.text = nullptr;
        if (s.kind == K::Popup)
            r.text = "マルチDLへ\nシングルDLへ\nURL抽出ウインドウへ";
        if (r.kind == rt::ControlKind::Bevel)
            r.picture = "back.pct";
        rows.push_back(r);
    }
    rt::ControlTableHooks hooks;
    hooks.make = [](const rt::ControlRow& r,
                    rt::Container& parent) -> std::unique_ptr<rt::Control> {
        switch (r.kind) {
        case rt::ControlKind::Area: {
            auto t = std::make_unique<ContextTextArea>(parent, r.left, r.top, r.width, r.height);
            t->SetStyled(true);
            return t;
        }
        case rt::ControlKind::Edit:
            return std::make_unique<allEditfield>(parent, r.left, r.top, r.width, r.height);
        case rt::ControlKind::List:
            return std::make_unique<SelListBox>(parent, r.left, r.top, r.width, r.height, 1);
        default:
            return nullptr;
        }
    };
    // The pad's buttons never take the keyboard focus (the page buttons'
    // icons follow the page shown: switchPage).
    hooks.finish = [](std::size_t, const rt::ControlRow& r, rt::Control& c) {
        if (r.kind == rt::ControlKind::Bevel)
            c.widget()->setFocusPolicy(Qt::NoFocus);
    };
    for (auto& c : rt::BuildControls(*this, rows, hooks))
        controls_.push_back(std::move(c));
    BevelButton1().SetValue(true);
    rt::ProjectPictures::Dress(BevelButton1(), "back2.pct");
    RadioButton1().SetValue(true);
    PushButton2().SetEnabled(false);
    PushButton2().SetDefault(true);
}
