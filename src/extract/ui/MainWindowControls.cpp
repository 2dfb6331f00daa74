// The URL extractor window's controls as data: one row per control in the
// order they are made, read by one builder.

#include "extract/ui/MainWindow.h"

#include "runtime/ui/ControlTable.h"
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

// Our kinds as the builder's, in the order of K.
constexpr rt::ControlKind kKinds[] = {
    rt::ControlKind::Panel, rt::ControlKind::Area,  rt::ControlKind::Edit, rt::ControlKind::Label,
    rt::ControlKind::Check, rt::ControlKind::Radio, rt::ControlKind::List, rt::ControlKind::Bevel,
};

rt::ControlRow rowOf(const Spec& s) {
    rt::ControlRow r{s.name,  kKinds[static_cast<int>(s.kind)], "", s.left, s.top, s.width,
                     s.height};
    r.page = s.page;
    r.locks = s.locks;
    r.help = s.helpTag;
    r.font = s.font;
    r.size = s.size;
    // The extracted-URL list has a heading row and drags its rows out and
    // into a new order; the text area shows no caption.
    r.text = s.kind == K::List || s.kind == K::TextArea ? nullptr : s.caption;
    r.flags = (s.enabled ? 0 : rt::Disabled) | (s.toggle ? rt::Toggle : 0) |
              (s.menu ? rt::Menu : 0) |
              (s.kind == K::List ? rt::Heading | rt::MultiSelect | rt::DragRows : 0);
    r.extra = s.kind == K::Panel ? 2 : 1;
    return r;
}

} // namespace

void MainWindow::buildControls() {
    std::vector<rt::ControlRow> rows;
    for (const Spec& s : kTable)
        rows.push_back(rowOf(s));
    const QPixmap back = rt::ProjectPictures::Get("back.pct");
    rt::ControlTableHooks hooks;
    hooks.make = [](const rt::ControlRow& r,
                    rt::Container& parent) -> std::unique_ptr<rt::Control> {
        if (r.kind == rt::ControlKind::Area) {
            auto t = std::make_unique<urlEditfield_A>(parent, r.left, r.top, r.width, r.height);
            t->SetStyled(true);
            return t;
        }
        if (r.kind == rt::ControlKind::Edit)
            return std::make_unique<allEditfield>(parent, r.left, r.top, r.width, r.height);
        if (r.kind == rt::ControlKind::List)
            return std::make_unique<SelListBox>(parent, r.left, r.top, r.width, r.height, 1);
        return nullptr;
    };
    // The captioned buttons stand on the project's button face.
    hooks.finish = [&back](std::size_t i, const rt::ControlRow&, rt::Control& c) {
        if (kTable[i].icon)
            static_cast<rt::BevelButton&>(c).SetBackdrop(back);
    };
    for (auto& c : rt::BuildControls(*this, rows, hooks))
        controls_.push_back(std::move(c));
    RadioButton1().SetValue(true);
    // The one-touch button shows the chosen browser's badge once the window
    // opens; until then Safari's.
    BevelButton10().SetIcon(rt::ProjectPictures::Icon("SF.pct"));
    BevelButton12().SetIcon(rt::ProjectPictures::Icon("Epref.pct"));
    toolbar_ = std::make_unique<rt::Toolbar>(*this);
}
