// The control inventory of the item settings sheet as one table, and the
// builder that makes the controls from it.
#include "items/ui/MItemInfoLayout.h"

#include "common/ui/SelListBox.h"
#include "common/ui/URLField.h"
#include "common/ui/allEditfield.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/ProjectPictures.h"
#include "runtime/ui/TextField.h"
#include "runtime/ui/Window.h"

namespace items::layout {

namespace {

// The face of the five number fields under "設定2", the same ones that SheetTexts::NumberProblem
// checks.
constexpr const char* kGeneva = "Geneva CY";
constexpr const char* kSystem = "System";

// The third entry names the parent: "P1" to "P3" for the tab pages, a group box for what stands in
// it, "" for the tab panel and the two buttons below it. A group's row stands before the rows that
// name it. Positions are not counted from the group's corner: GroupBox8 starts at 188, 228 and its
// StaticText1 at 199, 249, which is 11 to the right and 21 down. Moving a group therefore means
// changing the rows of its contents as well. SheetValues refers to the controls by these names.
const Spec kControls[] = {
    {"TabPanel1", Kind::Tab, "", 8, 8, 453, 402, "設定1\n設定2\n設定3"},
    // "設定1"
    {"GroupBox1", Kind::Group, "P1", 20, 32, 429, 75, "URL"},
    {"BevelButton1", Kind::Bevel, "GroupBox1", 29, 53, 22, 22, "", 0, kSystem, 12, 0,
     "ダウンロードインフォメーション"},
    {"EditField1", Kind::Edit, "GroupBox1", 54, 53, 385, 22},
    {"ChasingArrows2", Kind::Wheel, "GroupBox1", 32, 80, 16, 16, nullptr, Hidden},
    {"StaticText3", Kind::Label, "GroupBox1", 57, 80, 336, 20, ""},
    {"PushButton6", Kind::Push, "GroupBox1", 399, 81, 40, 19, "置換"},
    {"GroupBox12", Kind::Group, "P1", 20, 111, 429, 54, "プロキシ"},
    {"EditField2", Kind::Edit, "GroupBox12", 31, 134, 381, 22},
    {"PopupMenu3", Kind::Popup, "GroupBox12", 420, 135, 19, 20},
    {"GroupBox2", Kind::Group, "P1", 21, 170, 428, 54, "Referer"},
    {"EditField6", Kind::Edit, "GroupBox2", 31, 193, 381, 22},
    {"PopupMenu5", Kind::Popup, "GroupBox2", 420, 195, 19, 20},
    {"GroupBox4", Kind::Group, "P1", 21, 228, 160, 171, "BASIC認証"},
    {"PopupMenu13", Kind::Popup, "GroupBox4", 30, 250, 141, 20},
    {"PopupMenu7", Kind::Popup, "GroupBox4", 30, 283, 141, 20},
    {"StaticText8", Kind::Label, "GroupBox4", 30, 315, 35, 20, "ID:"},
    {"allEditfield1", Kind::Edit, "GroupBox4", 69, 313, 102, 22, nullptr, AlignRight},
    {"StaticText9", Kind::Label, "GroupBox4", 30, 344, 35, 20, "PASS:"},
    {"allEditfield2", Kind::Edit, "GroupBox4", 69, 342, 102, 22, nullptr, AlignRight | Password},
    {"GroupBox8", Kind::Group, "P1", 188, 228, 262, 171, "保存"},
    {"StaticText1", Kind::Label, "GroupBox8", 199, 249, 61, 20, "ファイル名 :"},
    {"EditField7", Kind::Edit, "GroupBox8", 261, 250, 181, 20},
    {"PopupMenu1", Kind::Popup, "GroupBox8", 199, 275, 243, 20},
    {"PushButton3", Kind::Push, "GroupBox8", 198, 300, 93, 20, "フォルダ選択..."},
    {"PopupMenu4", Kind::Popup, "GroupBox8", 299, 300, 20, 20, nullptr, 0, nullptr, 12},
    {"PopupMenu6", Kind::Popup, "GroupBox8", 199, 325, 243, 20},
    {"StaticText6", Kind::Label, "GroupBox8", 198, 350, 242, 48, "場所:", Multiline, nullptr, 9},
    // "設定2"
    {"GroupBox6", Kind::Group, "P2", 21, 40, 159, 50, "ダウンロードサイズ制限"},
    {"allEditfield5", Kind::Edit, "GroupBox6", 31, 62, 55, 20, "0", 0, kGeneva, 10, 9},
    {"StaticText14", Kind::Label, "GroupBox6", 90, 61, 88, 20, "Byte以下は無視"},
    {"GroupBox7", Kind::Group, "P2", 187, 40, 130, 50, "リダイレクト制限"},
    {"CheckBox8", Kind::Check, "GroupBox7", 196, 61, 112, 20, "リダイレクトを禁止"},
    {"GroupBox10", Kind::Group, "P2", 324, 40, 124, 50, "バッファサイズ"},
    {"allEditfield6", Kind::Edit, "GroupBox10", 335, 62, 64, 20, "64", 0, kGeneva, 10, 3},
    {"StaticText18", Kind::Label, "GroupBox10", 405, 61, 34, 20, "KB"},
    {"GroupBox9", Kind::Group, "P2", 20, 94, 297, 50, "リトライ"},
    {"allEditfield3", Kind::Edit, "GroupBox9", 30, 116, 55, 20, "5", AlignRight, kGeneva, 10, 0,
     "再試行の間隔です"},
    {"StaticText4", Kind::Label, "GroupBox9", 90, 116, 16, 20, "回"},
    {"EditField4", Kind::Edit, "GroupBox9", 119, 116, 58, 20, "5", AlignRight, kGeneva, 10, 0,
     "再試行の間隔です"},
    {"StaticText12", Kind::Label, "GroupBox9", 184, 116, 37, 20, "秒間隔"},
    {"GroupBox13", Kind::Group, "P2", 324, 94, 124, 50, " タイムアウト"},
    {"allEditfield4", Kind::Edit, "GroupBox13", 335, 117, 64, 20, "5", AlignRight, kGeneva, 10, 0,
     "タイムアウト時間"},
    {"StaticText7", Kind::Label, "GroupBox13", 407, 117, 16, 20, "秒"},
    {"GroupBox3", Kind::Group, "P2", 21, 148, 428, 50, "User Agent"},
    {"EditField3", Kind::Edit, "GroupBox3", 31, 170, 382, 20},
    {"PopupMenu2", Kind::Popup, "GroupBox3", 422, 170, 20, 20},
    {"GroupBox11", Kind::Group, "P2", 21, 202, 428, 70, "ダウンロード後処理"},
    {"StaticText2", Kind::Label, "GroupBox11", 31, 222, 179, 20, "CRC32 / MD5ハッシュ をチェック"},
    {"allEditfield7", Kind::Edit, "GroupBox11", 31, 241, 407, 20, nullptr, 0, nullptr, 0, 0,
     "CRC / MD5ハッシュ 入力欄"},
    {"GroupBox15", Kind::Group, "P2", 21, 276, 428, 123,
     "特殊ダウンロード(フォームを使用したダウンロードなど)"},
    {"CheckBox1", Kind::Check, "GroupBox15", 30, 303, 100, 20, "POSTで送信"},
    {"allEditfield9", Kind::Edit, "GroupBox15", 134, 304, 305, 74, nullptr, 0, nullptr, 0, 0,
     "POST用文字列入力欄。\rこの文字列は「設定3」の「フォーム」や\r「クッキー」設定で取得してくださ"
     "い"},
    // "設定3"
    {"GroupBox5", Kind::Group, "P3", 20, 40, 429, 165, "クッキー"},
    {"PushButton4", Kind::Push, "GroupBox5", 30, 66, 55, 20, "取得"},
    {"PushButton5", Kind::Push, "GroupBox5", 94, 66, 55, 20, "削除"},
    {"ChasingArrows1", Kind::Wheel, "GroupBox5", 161, 69, 16, 16, nullptr, Hidden},
    {"EditField5", Kind::Edit, "GroupBox5", 184, 66, 256, 22, nullptr, 0, nullptr, 0, 0,
     "クッキー取得URL入力欄"},
    {"ListBox2", Kind::List, "GroupBox5", 30, 99, 410, 63, nullptr, 0, nullptr, 0, 0,
     "クッキー一覧"},
    {"PushButton9", Kind::Push, "GroupBox5", 33, 172, 154, 20, "DLウインドウにクッキーを設定"},
    {"GroupBox14", Kind::Group, "P3", 20, 209, 429, 190, "フォーム"},
    {"PushButton7", Kind::Push, "GroupBox14", 31, 236, 55, 20, "取得"},
    {"ChasingArrows3", Kind::Wheel, "GroupBox14", 94, 239, 16, 16, nullptr, Hidden},
    {"allEditfield8", Kind::Edit, "GroupBox14", 119, 236, 319, 22, nullptr, 0, nullptr, 0, 0,
     "フォーム取得URL入力欄"},
    {"ListBox1", Kind::List, "GroupBox14", 30, 269, 408, 90, nullptr, 0, nullptr, 0, 0, "URL一覧"},
    {"BevelButton2", Kind::Bevel, "GroupBox14", 221, 367, 121, 21, "HTMLソース解析",
     Disabled | Menu},
    {"PushButton8", Kind::Push, "GroupBox14", 356, 367, 82, 20, "URL置換", Disabled},
    // Below the tabs.
    {"PushButton2", Kind::Push, "", 253, 422, 92, 20, "キャンセル", CancelButton, nullptr, 12},
    {"PushButton1", Kind::Push, "", 357, 422, 92, 20, "設定", DefaultButton, nullptr, 12},
};

// The sheet's own classes: its text fields take the program's edit menu and
// its lists the program's selection rules. The URL field shows a password
// written in the URL masked.
std::unique_ptr<rt::Control> makeOwn(const Spec& s, rt::Container& parent) {
    // The name is tested before the kind alone, because EditField1 is an Edit row too and would
    // otherwise become a plain allEditfield without the masking. The string_view makes this a
    // comparison of characters, not of pointers.
    if (s.kind == Kind::Edit && std::string_view(s.name) == "EditField1")
        return std::make_unique<URLField>(parent, s.left, s.top, s.width, s.height);
    // The kind decides here, not the name: EditField2 becomes an allEditfield just as
    // allEditfield1 does. Both classes made for Edit rows must be text fields, since the finish
    // hook in Build casts them to rt::TextField.
    if (s.kind == Kind::Edit)
        return std::make_unique<allEditfield>(parent, s.left, s.top, s.width, s.height);
    if (s.kind == Kind::List)
        return std::make_unique<SelListBox>(parent, s.left, s.top, s.width, s.height, 1);
    // Null for the other kinds, such as labels, group boxes and push buttons, leaves their making
    // to rt::BuildControls.
    return nullptr;
}

} // namespace

// A view of the static table, not a copy: it stays valid as long as the program runs, and its rows
// come in the order in which Build hands them over.
std::span<const Spec> Controls() {
    return kControls;
}

// Makes the controls in one call to rt::BuildControls, with the hooks supplying what the table
// cannot say by itself: which class a row gets and what is set on it once it exists. The picture
// of the info button is added in a pass over the result. The returned vector owns the controls, so
// the caller has to keep it for as long as the sheet uses them.
std::vector<std::unique_ptr<rt::Control>> Build(rt::Window& window) {
    rt::ControlTableHooks hooks;
    // Rows such as EditField1 name no font or size, so the sheet's common pair is given once here
    // instead of in each row.
    hooks.font = "Osaka";
    hooks.size = 10;
    hooks.make = makeOwn;
    // A text field's typing limit rides in the row's spare number.
    hooks.finish = [](std::size_t, const Spec& s, rt::Control& c) {
        // The kind is tested first because the cast is unchecked and only an Edit row is known to
        // hold a text field. An extra of 0 sets no limit. Two rows have one: allEditfield6 with 3,
        // so the buffer size can be typed up to 999, the highest value WriteBack::Refusal names in
        // its message, and allEditfield5 with 9, so the size limit ends at 999999999.
        if (s.kind == Kind::Edit && s.extra > 0)
            static_cast<rt::TextField&>(c).SetLimitText(s.extra);
    };
    std::vector<std::unique_ptr<rt::Control>> made = rt::BuildControls(window, kControls, hooks);
    // BevelButton1 has an empty text in the table, so the picture is what marks it. It is found by
    // name and cast without a check: the row must stay a Bevel, and if it is renamed this loop
    // matches nothing and the button is left without its picture. BevelButton2 shows a text and is
    // passed over.
    for (const auto& c : made)
        if (c->Name() == "BevelButton1")
            rt::ProjectPictures::Dress(static_cast<rt::BevelButton&>(*c), "Info.pct");
    return made;
}

} // namespace items::layout
