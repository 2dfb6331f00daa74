#include "single/ui/DownloadWindowControls.h"

#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/Canvas.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/ProgressBar.h"
#include "runtime/ui/ProgressWheel.h"
#include "runtime/ui/ProjectPictures.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "single/ui/DownloadWindow.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

using K = DownloadWindowControls::Kind;
using DW = DownloadWindowControls;

const std::vector<DownloadWindowControls::Spec>& DownloadWindowControls::Table() {
    constexpr unsigned L = DW::L, T = DW::T, R = DW::R, B = DW::B;
    // clang-format off
    static const std::vector<Spec> table = {
        // name                kind                   n  left top  w    h   step locks      vis    en    caption                help tag                                              font      size picture       align value  menu
        {"EditField1",          K::EditField,          1, 86,  11, 300, 22, 0,  L | T | R,   true,  true, "",                    "ここにダウンロードしたいURLを入力して下さい",             "Osaka",  10, "",            0,    false, 0},
        {"PushButton1",         K::PushButton,         1, 330, 94, 111, 20, 0,  T | R,       true,  true, "ダウンロード",          "Dwonload",                                           "Osaka",  12, "",            0,    true,  0},
        {"ProgressBar1",        K::ProgressBar,        1, 12,  59, 428, 12, 0,  L | T | R,   false, true, "",                    "",                                                   "",       0,  "",            0,    false, 0},
        {"StaticText2",         K::Label,              1, 124, 36, 62,  20, 0,  L | T,       true,  true, "ファイル名 :",          "",                                                   "Osaka",  10, "",            3,    false, 0},
        {"StaticText3",         K::Label,              1, 12,  89, 33,  20, 0,  L | T,       true,  true, "状況 :",               "",                                                   "Osaka",  10, "",            1,    false, 0},
        {"StaticText4",         K::Label,              1, 48,  89, 270, 20, 0,  L | T | R,   true,  true, "",                    "",                                                   "Osaka",  10, "",            0,    false, 0},
        {"StaticText5",         K::Label,              1, 193, 36, 247, 20, 0,  L | T | R,   true,  true, "",                    "",                                                   "Osaka",  10, "",            0,    false, 0},
        {"ChasingArrows1",      K::ProgressWheel,      1, 422, 38, 16,  16, 0,  T | R,       false, true, "",                    "",                                                   "",       0,  "",            0,    false, 0},
        {"StopCanvas",          K::Canvas,             1, 422, 38, 18,  18, 0,  T | R,       true,  true, "",                    "",                                                   "",       0,  "",            0,    false, 0},
        {"ListBox1",            K::List,               1, 12,  140, 429, 154, 0, L | T | R | B, false, true, "URL List\tINDEX",   "ダウンロード順番待ちアイテムリスト",                      "Osaka",  10, "",            0,    false, 0},
        {"EditField2",          K::EditField,          1, 12,  303, 382, 22, 0, L | R | B,   false, true, "",                    "新しいURLを追加する場合はここに入力してください",          "Osaka",  10, "",            0,    false, 0},
        {"DisclosureTriangle1", K::DisclosureTriangle, 1, 11,  110, 12,  12, 0, L | T,       true,  true, "",                    "URL List",                                           "",       0,  "",            0,    false, 0},
        {"BevelButton6",        K::BevelButton,        1, 414, 11, 22,  22, 0,  T | R,       true,  true, "",                    "ダウンロードフォルダを開きます",                         "System", 12, "file1.pict",  0,    false, 0},
        {"BevelButton3",        K::BevelButton,        1, 401, 303, 40, 22, 0,  R | B,       false, true, "追加",                 "左の入力欄に入力されたURLをリストに追加します",           "Osaka",  10, "back.pct",    0,    false, 0},
        {"ProgressBar2",        K::ProgressBar,        5, 12,  75, 80,  12, 87, L | T,       false, true, "",                    "",                                                   "",       0,  "",            0,    false, 0},
        {"PopupMenu1",          K::PopupMenu,          1, 391, 13, 20,  21, 0,  T | R,       true,  false, "",                   "URL履歴",                                             "Osaka",  10, "",            0,    false, 0},
        {"BevelButton1",        K::BevelButton,        1, 11,  11, 22,  22, 0,  L | T,       true,  true, "",                    "ダウンロードインフォメーション",                         "System", 12, "Info.pct",    0,    false, 0},
        {"CheckBox1",           K::CheckBox,           1, 10,  36, 62,  20, 0,  L | T,       true,  true, "分割DL",               "高速な分割ダウンロードを行います",                        "Osaka",  10, "",            0,    true,  0},
        {"CheckBox2",           K::CheckBox,           1, 72,  36, 54,  20, 0,  L | T,       true,  true, "cURL",                 "cURL Engine",                                        "Osaka",  10, "",            0,    false, 0},
        {"BevelButton2",        K::BevelButton,        1, 36,  11, 22,  22, 0,  L | T,       true,  true, "",                    "設定",                                                "System", 12, "Spref.pct",   0,    false, 1},
        {"StaticText1",         K::Label,              1, 110, 108, 215, 16, 0, L | T | R,   true,  true, "",                    "",                                                   "Osaka",  10, "",            0,    false, 0},
        {"BevelButton7",        K::BevelButton,        1, 61,  11, 22,  22, 0,  L | T,       true,  true, "",                    "クイックメニュー",                                     "Osaka",  10, "",            0,    false, 1},
        {"StaticText6",         K::Label,              1, 32,  108, 72,  16, 0, L | T,       true,  true, "",                    "",                                                   "Osaka",  10, "",            0,    false, 0},
        {"DisclosureTriangle2", K::DisclosureTriangle, 1, 437, 14, 18,  18, 0,  T | R,       true,  true, "",                    "",                                                   "",       0,  "",            0,    false, 0},
    };
    // clang-format on
    return table;
}

namespace {

std::unique_ptr<rt::Control> make(DownloadWindow& w, const DW::Spec& s, int left) {
    const int top = s.top, width = s.width, height = s.height;
    switch (s.kind) {
    case K::EditField:
        return std::make_unique<allEditfield>(w, left, top, width, height);
    case K::PushButton: {
        auto b = std::make_unique<rt::PushButton>(w, left, top, width, height, s.caption);
        b->SetDefault(s.value);
        return b;
    }
    case K::ProgressBar: {
        auto b = std::make_unique<rt::ProgressBar>(w, left, top, width, height);
        b->SetMaximum(100);
        b->SetValue(0);
        return b;
    }
    case K::Label: {
        auto l = std::make_unique<rt::StaticText>(w, left, top, width, height, s.caption);
        if (s.align)
            l->SetTextAlign(s.align);
        return l;
    }
    case K::ProgressWheel:
        return std::make_unique<rt::ProgressWheel>(w, left, top, width, height);
    case K::Canvas:
        return std::make_unique<rt::Canvas>(w, left, top, width, height);
    case K::List: {
        const QStringList headings = QString::fromUtf8(s.caption).split(QLatin1Char('\t'));
        auto l = std::make_unique<SelListBox>(w, left, top, width, height,
                                              static_cast<int>(headings.size()));
        l->SetHasHeading(true);
        for (int c = 0; c < headings.size(); ++c)
            l->SetHeading(c, headings[c].toStdString());
        l->SetColumnWidths("100%,0");
        l->SetSelectionType(1);
        l->SetEnableDrag(true);
        l->SetEnableDragReorder(true);
        return l;
    }
    case K::DisclosureTriangle:
        return std::make_unique<rt::DisclosureTriangle>(w, left, top, width, height);
    case K::BevelButton: {
        auto b = std::make_unique<rt::BevelButton>(w, left, top, width, height, s.caption);
        if (*s.picture)
            rt::ProjectPictures::Dress(*b, s.picture);
        b->SetHasMenu(s.hasMenu ? rt::BevelButton::MenuOnClick : rt::BevelButton::MenuNone);
        return b;
    }
    case K::PopupMenu:
        return std::make_unique<rt::PopupMenu>(w, left, top, width, height);
    case K::CheckBox: {
        auto c = std::make_unique<rt::CheckBox>(w, left, top, width, height, s.caption);
        c->SetValue(s.value);
        return c;
    }
    }
    return nullptr;
}

} // namespace

std::vector<std::unique_ptr<rt::Control>> DownloadWindowControls::Build(DownloadWindow& window) {
    std::vector<std::unique_ptr<rt::Control>> out;
    for (const Spec& s : Table()) {
        for (int i = 0; i < s.count; ++i) {
            std::unique_ptr<rt::Control> c = make(window, s, s.left + i * s.step);
            c->SetName(s.name);
            if (s.count > 1)
                c->SetIndex(i);
            if (*s.font) {
                c->SetTextFont(s.font);
                c->SetTextSize(s.textSize);
            }
            c->SetLocks(s.locks & L, s.locks & T, s.locks & R, s.locks & B);
            c->SetVisible(s.visible);
            c->SetEnabled(s.enabled);
            c->SetHelpTag(s.helpTag);
            out.push_back(std::move(c));
        }
    }
    return out;
}
