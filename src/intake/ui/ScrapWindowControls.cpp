// The scrap pad's controls as data: one row per control in the order they
// are made (which is also the keyboard focus order of the generator page),
// read by one builder.

#include "intake/ui/ScrapWindow.h"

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

} // namespace

void ScrapWindow::buildControls() {
    rt::PagePanel* panel = nullptr;
    for (const Spec& s : kTable) {
        rt::Container& parent = s.page >= 0 && panel
                                    ? static_cast<rt::Container&>(panel->Page(s.page))
                                    : static_cast<rt::Container&>(*this);
        std::unique_ptr<rt::Control> c;
        switch (s.kind) {
        case K::Panel: {
            auto p = std::make_unique<rt::PagePanel>(parent, s.left, s.top, s.width, s.height, 3);
            panel = p.get();
            c = std::move(p);
            break;
        }
        case K::Page:
        case K::Bevel: {
            auto b = std::make_unique<rt::BevelButton>(parent, s.left, s.top, s.width, s.height,
                                                       s.caption);
            // Page buttons toggle; the icons of the page buttons follow the
            // page shown (switchPage).
            if (s.kind == K::Page)
                b->SetButtonType(1);
            rt::ProjectPictures::Dress(*b, "back.pct");
            b->widget()->setFocusPolicy(Qt::NoFocus);
            c = std::move(b);
            break;
        }
        case K::List: {
            auto l = std::make_unique<SelListBox>(parent, s.left, s.top, s.width, s.height, 1);
            l->SetHasHeading(true);
            l->SetHeading(0, s.caption);
            l->SetSelectionType(rt::Listbox::SelectionMultiple);
            l->SetEnableDrag(true);
            l->SetEnableDragReorder(true);
            c = std::move(l);
            break;
        }
        case K::Label: {
            auto t = std::make_unique<rt::StaticText>(parent, s.left, s.top, s.width, s.height,
                                                      s.caption);
            t->SetTextAlign(centred(s.name) ? 2 : 1);
            c = std::move(t);
            break;
        }
        case K::Popup: {
            auto p = std::make_unique<rt::PopupMenu>(parent, s.left, s.top, s.width, s.height);
            p->AddRows({"マルチDLへ", "シングルDLへ", "URL抽出ウインドウへ"});
            p->SetListIndex(0);
            c = std::move(p);
            break;
        }
        case K::TextArea: {
            auto t = std::make_unique<ContextTextArea>(parent, s.left, s.top, s.width, s.height);
            t->SetStyled(true);
            c = std::move(t);
            break;
        }
        case K::Push:
            c = std::make_unique<rt::PushButton>(parent, s.left, s.top, s.width, s.height,
                                                 s.caption);
            break;
        case K::Field:
            c = std::make_unique<allEditfield>(parent, s.left, s.top, s.width, s.height);
            break;
        case K::Check:
            c = std::make_unique<rt::CheckBox>(parent, s.left, s.top, s.width, s.height, s.caption);
            break;
        case K::Radio:
            c = std::make_unique<rt::RadioButton>(parent, s.left, s.top, s.width, s.height,
                                                  s.caption);
            break;
        case K::Rule:
            c = std::make_unique<rt::Separator>(parent, s.left, s.top, s.width, s.height);
            break;
        }
        c->SetName(s.name);
        if (*s.font) {
            c->SetTextFont(s.font);
            if (s.size)
                c->SetTextSize(s.size);
        }
        c->SetLocks(s.locks & L, s.locks & T, s.locks & R, s.locks & B);
        c->SetHelpTag(s.helpTag);
        controls_.push_back(std::move(c));
    }
    BevelButton1().SetValue(true);
    rt::ProjectPictures::Dress(BevelButton1(), "back2.pct");
    RadioButton1().SetValue(true);
    PushButton2().SetEnabled(false);
    PushButton2().SetDefault(true);
}
