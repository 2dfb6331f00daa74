/*
 * Turns a fixed table of control descriptions into the live controls of a download window. Build
 * walks the table once, expands each entry into one builder row per member, translates kind, state
 * and alignment into the builder's terms, and hands the rows to rt::BuildControls together with
 * two hooks. One hook supplies the program's own edit and list classes, the other sets visibility
 * from the table. Entries are shared, read-only data, so what belongs to one window lives in the
 * rows and in the returned controls.
 */
#include "single/ui/DownloadWindowControls.h"

#include "common/ui/SelListBox.h"
#include "common/ui/URLField.h"
#include "common/ui/allEditfield.h"
#include "runtime/ui/ControlTable.h"
#include "single/ui/DownloadWindow.h"

#include <QtCore/QString>

using K = DownloadWindowControls::Kind;
using DW = DownloadWindowControls;

// The table is a function-local static: it is built on the first call and then lives until the
// program ends, which lets Build keep plain pointers to its entries. Columns n and step describe a
// row of like controls. ProgressBar2 has n 5 and step 87, so its bars start at 12, 99, 186, 273
// and 360; the last, 80 wide, ends at 440, level with the right edge of ProgressBar1 (12 + 428).
// Names are more than labels: Build picks the class of EditField1 by its name.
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

// Our kinds as the builder's, in the order of Kind.
constexpr rt::ControlKind kKinds[] = {
    rt::ControlKind::Edit,  rt::ControlKind::Push,     rt::ControlKind::Bar,
    rt::ControlKind::Label, rt::ControlKind::Wheel,    rt::ControlKind::Canvas,
    rt::ControlKind::List,  rt::ControlKind::Triangle, rt::ControlKind::Bevel,
    rt::ControlKind::Popup, rt::ControlKind::Check,
};

// Folds the yes/no and alignment columns of one entry into the builder's flag bits. From the
// table, PopupMenu1 yields Disabled alone, and ListBox1 just the three list flags.
unsigned flagsOf(const DW::Spec& s) {
    unsigned flags = s.enabled ? 0u : static_cast<unsigned>(rt::Disabled);
    // The value column means two things: on a push button it marks the default button, on other
    // kinds the initial "on" state. PushButton1 thus gets DefaultButton and CheckBox1 gets On.
    if (s.value)
        flags |= s.kind == K::PushButton ? rt::DefaultButton : rt::On;
    if (s.hasMenu)
        flags |= rt::Menu;
    // Only 1 and 3 set a bit; 0, which most entries carry, leaves the alignment to the builder's
    // default.
    if (s.align == 1)
        flags |= rt::AlignLeft;
    // StaticText2 uses this so that its text ends at 186 (124 + 62), just before the file name
    // field StaticText5 at 193.
    if (s.align == 3)
        flags |= rt::AlignRight;
    // The queue list: a heading per column, several rows chosen at once,
    // rows dragged out and into a new order.
    if (s.kind == K::List)
        flags |= rt::Heading | rt::MultiSelect | rt::DragRows;
    return flags;
}

} // namespace

// Ownership of the new controls passes to the caller. The 24 entries give 28 controls, since
// ProgressBar2 counts for five.
std::vector<std::unique_ptr<rt::Control>> DownloadWindowControls::Build(DownloadWindow& window) {
    std::vector<rt::ControlRow> rows;
    // Runs parallel to rows: both get exactly one element per turn of the inner loop, so specs[i]
    // is the entry behind rows[i]. The five ProgressBar2 rows share one pointer.
    std::vector<const Spec*> specs;
    for (const Spec& s : Table()) {
        for (int i = 0; i < s.count; ++i) {
            // The kind's numeric value indexes kKinds, so a new Kind needs its counterpart at the
            // same position there; a missing one would read past the array or map to the wrong
            // control.
            rt::ControlRow r{
                s.name,  kKinds[static_cast<int>(s.kind)], "", s.left + i * s.step, s.top, s.width,
                s.height};
            // Edit fields get a null text instead of their caption, so a caption entered for one
            // in the table would have no effect.
            r.text = s.kind == K::EditField ? nullptr : s.caption;
            r.flags = flagsOf(s);
            r.font = s.font;
            // An empty font name forces size 0. The font is dereferenced here, so an entry without
            // a font must hold "" and not null.
            r.size = *s.font ? s.textSize : 0;
            r.help = s.helpTag;
            r.locks = s.locks;
            // A lone control has index -1, the same value DownloadWindow's control lookup takes by
            // default; members of a group count from 0, so ProgressBar2 has 0 to 4.
            r.index = s.count > 1 ? i : -1;
            r.picture = s.picture;
            if (s.kind == K::List) {
                // Column headings are separated by tabs, so the column count is the tabs plus one:
                // "URL List\tINDEX" gives 2. The widths below are written for two columns, the
                // second of zero width, and must change along with the caption.
                r.extra =
                    static_cast<int>(QString::fromUtf8(s.caption).count(QLatin1Char('\t'))) + 1;
                r.widths = "100%,0";
            }
            rows.push_back(r);
            specs.push_back(&s);
        }
    }
    // The finish hook captures specs, a local, by reference, so these hooks are valid only while
    // this call runs.
    rt::ControlTableHooks hooks;
    hooks.make = [](const rt::ControlRow& r,
                    rt::Container& parent) -> std::unique_ptr<rt::Control> {
        // The current item's field shows a password written in its URL
        // masked.
        if (r.kind == rt::ControlKind::Edit && std::string_view(r.name) == "EditField1")
            return std::make_unique<URLField>(parent, r.left, r.top, r.width, r.height);
        // Must stay after the EditField1 test, which it would otherwise swallow; DownloadWindow
        // hands that control out as a URLField.
        if (r.kind == rt::ControlKind::Edit)
            return std::make_unique<allEditfield>(parent, r.left, r.top, r.width, r.height);
        if (r.kind == rt::ControlKind::List)
            return std::make_unique<SelListBox>(parent, r.left, r.top, r.width, r.height,
                                                r.columns());
        // Null means no special class: the other kinds are left to the builder.
        return nullptr;
    };
    // Every control is shown or hidden as its row says, before the window is.
    hooks.finish = [&specs](std::size_t i, const rt::ControlRow&, rt::Control& c) {
        c.SetVisible(specs[i]->visible);
    };
    return rt::BuildControls(window, rows, hooks);
}
