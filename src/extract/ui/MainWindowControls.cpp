// The URL extractor window's controls as data: one row per control in the
// order they are made, read by one builder.

#include "extract/ui/MainWindow.h"

#include "runtime/ui/ProjectPictures.h"

#include <QtGui/QPixmap>

namespace {

enum class K { Panel, TextArea, Field, Label, Check, Radio, List, Bevel };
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
    bool enabled;
    int menu;    // bevel buttons: a pop-up menu
    bool toggle; // bevel buttons: a toggle
    bool icon;   // bevel buttons: the captioned look (x_back)
};

// clang-format off
const Spec kTable[] = {
    {"PagePanel1",   K::Panel,    -1, 9,   0,   551, 254, L|T|R|B, "",   "", "", 0, true, 0, false, false},
    {"EditField1",   K::TextArea,  1, 13,  14,  543, 176, L|T|R|B, "",   "", "System", 0, true, 0, false, false},
    {"BevelButton6", K::Bevel,     1, 20,  196, 70,  22,  L|B, "URLサーチ", "編集フィールドの中からURLを検索します", "Osaka", 10, true, 0, false, true},
    {"EditField2",   K::Field,     1, 95,  196, 307, 22,  L|R|B, "", "", "System", 12, false, 0, false, false},
    {"StaticText3",  K::Label,     1, 408, 202, 148, 16,  R|B, "(ここに検索したい語句を入力)", "", "System", 10, true, 0, false, false},
    {"StaticText5",  K::Label,     1, 397, 224, 125, 22,  L|B, "バイト以内にあるURL", "", "System", 10, true, 0, false, false},
    {"EditField3",   K::Field,     1, 346, 221, 43,  22,  L|B, "100", "", "System", 12, true, 0, false, false},
    {"CheckBox3",    K::Check,     1, 188, 222, 154, 20,  L|B, "条件サーチ：検索語句の前後", "", "System", 10, true, 0, false, false},
    {"RadioButton1", K::Radio,     1, 106, 222, 80,  20,  L|B, "URLサーチ", "", "System", 10, true, 0, false, false},
    {"RadioButton2", K::Radio,     1, 20,  222, 82,  20,  L|B, "語句サーチ", "", "System", 10, true, 0, false, false},
    {"ListBox1",     K::List,      0, 13,  14,  543, 232, L|T|R|B, "", "", "Osaka", 10, true, 0, false, false},
    {"BevelButton1", K::Bevel,    -1, 453, 254, 45,  22,  R|B, "リスト", "URLリストを表示します", "Osaka", 10, true, 0, true, true},
    {"BevelButton2", K::Bevel,    -1, 497, 254, 45,  22,  R|B, "編集", "ドロップされたテキストなどを編集できます", "Osaka", 10, true, 0, true, true},
    {"BevelButton3", K::Bevel,    -1, 451, 471, 50,  22,  R|B, "抽出", "WEB又はテキストファイルからURLを抽出します", "Osaka", 10, true, 1, false, true},
    {"BevelButton4", K::Bevel,    -1, 351, 471, 50,  22,  R|B, "保存", "抽出されたURLリストを書き出します", "Osaka", 10, false, 1, false, true},
    {"BevelButton5", K::Bevel,    -1, 193, 460, 45,  22,  L|B, "更新", "URL抽出リストを更新します", "Osaka", 10, true, 0, false, true},
    {"StaticText2",  K::Label,    -1, 9,   258, 129, 16,  L|B, "項目数：", "", "Osaka", 10, true, 0, false, false},
    {"BevelButton7", K::Bevel,    -1, 105, 460, 45,  22,  L|B, "削除", "抽出したURLを削除します", "Osaka", 10, true, 0, false, true},
    {"BevelButton8", K::Bevel,    -1, 374, 426, 76,  22,  R|B, "ブラウザ表示", "選択されたURLをブラウザで表示します", "Osaka", 10, true, 0, false, true},
    {"BevelButton9", K::Bevel,    -1, 449, 426, 90,  22,  R|B, "ダウンロード登録", "URLリストをダウンロードウィンドウに\r登録します", "Osaka", 10, true, 0, false, true},
    {"BevelButton10",K::Bevel,    -1, 533, 471, 22,  22,  R|B, "", "ブラウザからのクイックURL抽出", "Osaka", 10, true, 0, false, false},
    {"BevelButton11",K::Bevel,    -1, 401, 471, 50,  22,  R|B, "設定", "環境設定ウィンドウを開きます", "Osaka", 10, true, 1, false, true},
    {"BevelButton12",K::Bevel,    -1, 508, 471, 22,  22,  R|B, "", "クイック設定", "Osaka", 10, true, 0, false, false},
    {"BevelButton13",K::Bevel,    -1, 149, 460, 45,  22,  L|B, "確定", "URLリストを現在表示されている状態に確定します", "Osaka", 10, true, 0, false, true},
};
// clang-format on

} // namespace

void MainWindow::buildControls() {
    rt::PagePanel* panel = nullptr;
    const QPixmap back = rt::ProjectPictures::Get("back.pct");
    for (const Spec& s : kTable) {
        rt::Container& parent = s.page >= 0 && panel
                                    ? static_cast<rt::Container&>(panel->Page(s.page))
                                    : static_cast<rt::Container&>(*this);
        std::unique_ptr<rt::Control> c;
        switch (s.kind) {
        case K::Panel: {
            auto p = std::make_unique<rt::PagePanel>(parent, s.left, s.top, s.width, s.height, 2);
            panel = p.get();
            c = std::move(p);
            break;
        }
        case K::TextArea: {
            auto t = std::make_unique<urlEditfield_A>(parent, s.left, s.top, s.width, s.height);
            t->SetStyled(true);
            c = std::move(t);
            break;
        }
        case K::Field: {
            auto f = std::make_unique<allEditfield>(parent, s.left, s.top, s.width, s.height);
            f->SetText(s.caption);
            c = std::move(f);
            break;
        }
        case K::Label:
            c = std::make_unique<rt::StaticText>(parent, s.left, s.top, s.width, s.height,
                                                 s.caption);
            break;
        case K::Check:
            c = std::make_unique<rt::CheckBox>(parent, s.left, s.top, s.width, s.height, s.caption);
            break;
        case K::Radio:
            c = std::make_unique<rt::RadioButton>(parent, s.left, s.top, s.width, s.height,
                                                  s.caption);
            break;
        case K::List: {
            auto l = std::make_unique<SelListBox>(parent, s.left, s.top, s.width, s.height, 1);
            l->SetHasHeading(true);
            l->SetSelectionType(1);
            l->SetEnableDrag(true);
            l->SetEnableDragReorder(true);
            c = std::move(l);
            break;
        }
        case K::Bevel: {
            auto b = std::make_unique<rt::BevelButton>(parent, s.left, s.top, s.width, s.height,
                                                       s.caption);
            if (s.icon)
                b->SetBackdrop(back);
            if (s.toggle)
                b->SetButtonType(1);
            b->SetHasMenu(s.menu ? rt::BevelButton::MenuOnClick : rt::BevelButton::MenuNone);
            c = std::move(b);
            break;
        }
        }
        c->SetName(s.name);
        if (*s.font) {
            c->SetTextFont(s.font);
            if (s.size)
                c->SetTextSize(s.size);
        }
        c->SetLocks(s.locks & L, s.locks & T, s.locks & R, s.locks & B);
        c->SetEnabled(s.enabled);
        c->SetHelpTag(s.helpTag);
        controls_.push_back(std::move(c));
    }
    RadioButton1().SetValue(true);
    // The one-touch button shows the chosen browser's badge once the window
    // opens; until then Safari's.
    BevelButton10().SetIcon(rt::ProjectPictures::Icon("SF.pct"));
    BevelButton12().SetIcon(rt::ProjectPictures::Icon("Epref.pct"));
    toolbar_ = std::make_unique<rt::Toolbar>(*this);
}
