/*
 * Builds, once, the table of every visible control of the multi-download window, with its place,
 * caption, resize locks and starting state. Small helpers each make one kind of row with its usual
 * settings, and the caller chains on what differs. The build function appends these rows to a
 * vector in the order the window creates the controls, so the sequence of calls is itself part of
 * the data. The accessor at the end keeps the finished table and gives out the same one on every
 * call. Nothing here touches a real control.
 */
#include "multi/MultiLayout.h"

#include <string>
#include <utility>

namespace multi {

namespace {

// A row under construction: C(name, kind, page, left, top, width, height)
// followed by the settings that differ from the defaults.
struct C : ControlSpec {
    // The fields belong to the base struct, so they are assigned in the body; a derived
    // constructor cannot name them in its initialiser list. What is not passed here keeps the
    // ControlSpec default, for example index -1, text size 10 and font Osaka.
    C(std::string n, Kind k, int p, int l, int t, int w, int h) {
        name = std::move(n);
        kind = k;
        page = p;
        left = l;
        top = t;
        width = w;
        height = h;
    }
    // Each setter returns the object itself, so calls chain on a temporary. The reference is good
    // only until the end of the full expression, so the row has to be copied by then, as the
    // helpers' return by value and add() both do.
    C& at(int i) { return index = i, *this; }
    C& in(std::string p) { return parent = std::move(p), *this; }
    // Replaces the locks instead of adding to them: a second call drops what a helper such as
    // member() had set.
    C& lock(unsigned l) { return locks = l, *this; }
    C& txt(std::string s) { return text = std::move(s), *this; }
    C& tip(std::string s) { return help = std::move(s), *this; }
    C& size(double s) { return textSize = s, *this; }
    C& face(std::string f) { return font = std::move(f), *this; }
    // Adds to the flags already there, unlike lock(), so a caller can chain set(AlignRight) onto a
    // helper's result without losing earlier flags.
    C& set(unsigned f) { return flags |= f, *this; }
    C& limit(int n) { return limitText = n, *this; }
    C& pic(std::string p) { return picture = std::move(p), *this; }
    // The chosen row counts from 0. A popup that never calls this has no rows and listIndex -1, so
    // its choices have to be filled in after creation.
    C& list(std::vector<std::string> r, int chosen) {
        rows = std::move(r);
        listIndex = chosen;
        return *this;
    }
    C& cols(int n, std::string widths) {
        columns = n;
        columnWidths = std::move(widths);
        return *this;
    }
};

// Keeping the distance to both side edges makes the control grow and shrink with the window's
// width.
constexpr unsigned LR = LockLeft | LockRight;
// Height of one progress row in pixels. Row i lies kPitch * i below row 0: the separator of row 9
// has its top at 86 + 43 * 9 = 473.
constexpr int kPitch = 43;

// Numbers run from 1 while list rows count from 0, so row r reads r + 1: with count 10, row 0 ends
// in "1" and row 9 in "10". A count below 1 gives an empty list.
std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> rows;
    for (int n = 1; n <= count; ++n)
        rows.push_back(prefix + std::to_string(n));
    return rows;
}

// The progress page's rows: the separators under rows 0..9 carry these names.
const char* const kRowSeparator[10] = {"Separator1",  "Separator2", "Separator3", "Separator4",
                                       "Separator6",  "Separator8", "Separator9", "Separator10",
                                       "Separator11", "Separator12"};

// Starts hidden, like the stop button of the same row; the two labels are visible from the start.
C progressBar(int i) {
    return C("ProgressBar1", Kind::ProgressBar, ProgressPage, 13, 68 + kPitch * i, 603, 12)
        .at(i)
        .lock(LR)
        .set(Hidden);
}
// Spans 360 to 616 and so shares the strip from 360 to 388 with the file label of its row.
// Aligning the text right keeps short texts clear of that strip.
C statusLabel(int i) {
    return C("StaticText2", Kind::Label, ProgressPage, 360, 48 + kPitch * i, 256, 20)
        .at(i)
        .lock(LockRight)
        .set(AlignRight);
}
C fileLabel(int i) {
    return C("StaticText1", Kind::Label, ProgressPage, 13, 48 + kPitch * i, 375, 20)
        .at(i)
        .lock(LR)
        .txt("None");
}
// Top 62 plus height 18 ends at 80, the same line as the progress bar's 68 plus 12, so changing
// one height or top alone breaks the alignment.
C stopButton(int i) {
    return C("PushButton2", Kind::PushButton, ProgressPage, 627, 62 + kPitch * i, 40, 18)
        .at(i)
        .lock(LockRight)
        .txt("中止")
        .set(Hidden);
}
C rowSeparator(int i) {
    // The rules under rows 2 and 3 start one pixel further right.
    const int left = (i == 2 || i == 3) ? 14 : 13;
    // The separators are single controls with names of their own, so no index is set. The names
    // skip Separator5, which is the rule under the bar, and Separator7; a name therefore cannot be
    // worked out from the row number.
    return C(kRowSeparator[i], Kind::Separator, ProgressPage, left, 86 + kPitch * i, 653, 4)
        .lock(LR);
}

// Locked left and top, so the boxes of the settings page neither move nor stretch when the window
// is resized.
C settingsBox(const char* name, const char* caption, int l, int t, int w, int h) {
    return C(name, Kind::GroupBox, SettingsPage, l, t, w, h).txt(caption).lock(LockLeft | LockTop);
}
// The coordinates have the same origin as the box's, not the box's corner: CheckBox3 at 24, 84
// lies in GroupBox1, which starts at 13, 53. Moving a box means shifting its members by the same
// amount.
C member(const char* name, Kind k, const char* box, int l, int t, int w, int h) {
    return C(name, k, SettingsPage, l, t, w, h).in(box).lock(LockLeft | LockTop);
}
// An ordinary edit field with a starting number as text. Nothing set here keeps other characters
// out, so whoever reads the field has to allow for them.
C numberField(const char* name, const char* box, int l, int t, int w, int h, const char* text) {
    return member(name, Kind::EditField, box, l, t, w, h).txt(text).face("Geneva CY");
}

std::vector<ControlSpec> build() {
    std::vector<ControlSpec> v;
    // Copies only the ControlSpec part of the row. That loses nothing as long as C has no data
    // members of its own; a new setting belongs in ControlSpec.
    auto add = [&v](const ControlSpec& c) {
        v.push_back(c);
    };

    // --- first batch: the bar's start button and preset popup, the page
    // panel, progress rows 0 to 4 with the queue list among them.
    add(C("PushButton1", Kind::PushButton, OnWindow, 555, 11, 111, 20)
            .lock(LockRight)
            .txt("ダウンロード")
            .size(12)
            .set(DefaultButton));
    // Spans 426 to 587 and so overlaps both the counter label and the start button, which is why
    // it has to start hidden.
    add(C("PopupMenu14", Kind::PopupMenu, OnWindow, 426, 12, 161, 20)
            .set(Hidden)
            .list(numbered("ダウンロード設定 ", 10), 0));
    add(C("PagePanel1", Kind::PagePanel, OnWindow, 0, 46, 680, 503)
            .lock(LockLeft | LockTop | LockRight | LockBottom));
    for (int i = 0; i < 5; ++i) {
        add(progressBar(i));
        add(statusLabel(i));
        add(fileLabel(i));
        add(rowSeparator(i));
        // The queue list is created between progress rows 3 and 4. Its columns follow the
        // numbering of MQueueRows: URL, size, status and INDEX. The first three share 100% of the
        // width, and width 0 hides INDEX. With a heading row, the text holds the column titles
        // separated by tabs.
        if (i == 3)
            add(C("ListBox1", Kind::SelListBox, ListPage, 13, 57, 654, 167)
                    .lock(LockLeft | LockTop | LockRight | LockBottom)
                    .tip("ここにURLをドロップしたり\rペーストして追加できます")
                    .cols(4, "65%,25%,10%,0")
                    .txt("URL\tサイズ\t状態\tINDEX")
                    .set(Heading | MultiSelect | DragRows));
    }
    add(C("BevelButton3", Kind::BevelButton, ListPage, 588, 234, 40, 21)
            .lock(LockRight | LockBottom)
            .txt("追加")
            .pic("back.pct"));
    add(C("BevelButton4", Kind::BevelButton, ListPage, 627, 234, 40, 21)
            .lock(LockRight | LockBottom)
            .txt("編集")
            .pic("back.pct")
            .set(MenuButton));
    // The stop buttons are added in three runs, 0 to 2, 3 to 4 and 5 to 9, so their indexes still
    // rise in creation order.
    for (int i = 0; i < 3; ++i)
        add(stopButton(i));

    // --- second batch.
    for (int i = 3; i < 5; ++i)
        add(stopButton(i));
    // Stretches with the window while the buttons to its right keep their distance from the right
    // edge. All of them are locked to the bottom, as the list is, so the 10 pixels between the
    // list's end at 224 and this row at 234 stay.
    add(C("EditField2", Kind::EditField, ListPage, 13, 234, 545, 21)
            .lock(LockLeft | LockRight | LockBottom)
            .tip("追加URL入力欄"));
    add(settingsBox("GroupBox1", "ダウンロードエンジン", 13, 53, 159, 71));
    add(member("CheckBox3", Kind::CheckBox, "GroupBox1", 24, 84, 140, 20).txt("cURLを使用"));
    add(settingsBox("GroupBox11", "ダウンロード後処理", 450, 53, 216, 200));
    add(member("CheckBox24", Kind::CheckBox, "GroupBox11", 460, 93, 200, 21)
            .txt("全てDL後にURLをリストから削除"));
    add(member("CheckBox29", Kind::CheckBox, "GroupBox11", 460, 112, 200, 21)
            .txt("終了音を鳴らす"));
    add(member("CheckBox30", Kind::CheckBox, "GroupBox11", 460, 131, 200, 21)
            .txt("ダウンロードフォルダを開く"));
    add(member("CheckBox5", Kind::CheckBox, "GroupBox11", 460, 73, 200, 21)
            .txt("DL後に一つずつURLをリストから削除"));
    add(member("CheckBox7", Kind::CheckBox, "GroupBox11", 460, 151, 200, 21)
            .txt("ファイルコメントにURL記入"));
    add(member("CheckBox6", Kind::CheckBox, "GroupBox11", 460, 171, 200, 21)
            .txt("ウインドウを閉じる"));
    add(member("CheckBox42", Kind::CheckBox, "GroupBox11", 460, 191, 200, 21)
            .txt("アプリ(Script)実行"));
    // Lies inside the frame of its parent check box, which spans 460 to 660, and not just beside
    // it.
    add(member("PushButton7", Kind::PushButton, "CheckBox42", 597, 192, 50, 14)
            .txt("選択...")
            .face("System")
            .size(9));
    add(member("StaticText19", Kind::Label, "GroupBox11", 479, 218, 181, 20).face("System"));
    add(settingsBox("GroupBox9", "同時ダウンロード数", 13, 128, 159, 71));
    add(member("PopupMenu1", Kind::PopupMenu, "GroupBox9", 24, 160, 140, 21)
            .tip("同時にダウンロードできる数です")
            .list(numbered("最大 ", 10), 0));
    add(settingsBox("GroupBox8", "保存", 13, 257, 653, 80));
    add(member("PushButton3", Kind::PushButton, "GroupBox8", 23, 278, 93, 20)
            .txt("フォルダ選択..."));
    add(member("StaticText6", Kind::Label, "GroupBox8", 23, 305, 452, 27)
            .txt("場所:")
            .size(9)
            .set(Multiline));
    add(member("PopupMenu4", Kind::PopupMenu, "GroupBox8", 124, 278, 20, 20).size(12));
    // A choice is known by its position, so a row put in before the end shifts the numbers of
    // those after it.
    add(member("PopupMenu6", Kind::PopupMenu, "GroupBox8", 150, 279, 142, 20)
            .list({"フォルダ作成なし", "ディレクトリ全て", "一つ上位", "ルート", "ルート&一つ上位",
                   "日付け", "日付け&ディレクトリ", "日付け&一つ上位", "日付け&ルート",
                   "日付け&ルート&一つ上位"},
                  0));
    add(member("PopupMenu2", Kind::PopupMenu, "GroupBox8", 296, 279, 188, 20)
            .list({"同名ファイルはレジュームする", "同名ファイルはダウンロードしない",
                   "同名ファイルは上書きする", "同名ファイルは連番名を付ける"},
                  0));
    add(member("CheckBox10", Kind::CheckBox, "GroupBox8", 487, 278, 83, 20).txt("拡張子推測"));
    add(member("CheckBox11", Kind::CheckBox, "GroupBox8", 487, 298, 109, 20).txt("更新時刻取得"));
    add(member("CheckBox31", Kind::CheckBox, "GroupBox8", 576, 278, 83, 20).txt("拡張子保護"));
    add(settingsBox("GroupBox12", "プロキシ", 180, 53, 262, 71));
    add(member("CheckBox27", Kind::CheckBox, "GroupBox12", 190, 72, 24, 20));
    add(member("PopupMenu3", Kind::PopupMenu, "GroupBox12", 217, 73, 216, 20));
    add(member("allEditfield8", Kind::EditField, "GroupBox12", 192, 97, 241, 20).set(Disabled));

    // --- third batch.
    add(settingsBox("GroupBox2", "Referer", 180, 128, 262, 71));
    add(member("CheckBox1", Kind::CheckBox, "GroupBox2", 190, 147, 24, 20).set(Ticked));
    add(member("PopupMenu5", Kind::PopupMenu, "GroupBox2", 217, 148, 216, 20));
    // Starts disabled although CheckBox1 above it starts ticked.
    add(member("EditField6", Kind::EditField, "GroupBox2", 192, 172, 241, 20).set(Disabled));
    add(settingsBox("GroupBox5", "クッキー", 180, 395, 486, 131));
    add(member("EditField5", Kind::EditField, "GroupBox5", 344, 422, 312, 22)
            .tip("クッキー取得URL入力欄"));
    add(member("PushButton4", Kind::PushButton, "GroupBox5", 192, 422, 55, 20).txt("取得"));
    // The first column has width 0, so it can hold a value for each cookie row without showing it.
    add(member("ListBox2", Kind::Listbox, "GroupBox5", 190, 454, 466, 58)
            .tip("取得クッキーリスト")
            .cols(2, "0,*"));
    add(member("PushButton5", Kind::PushButton, "GroupBox5", 256, 422, 55, 20).txt("削除"));
    add(member("ChasingArrows1", Kind::ProgressWheel, "GroupBox5", 323, 425, 16, 16).set(Hidden));
    add(settingsBox("GroupBox28", "User Agent", 13, 203, 429, 50));
    add(member("allEditfield7", Kind::EditField, "GroupBox28", 50, 225, 356, 20));
    add(member("CheckBox41", Kind::CheckBox, "GroupBox28", 22, 224, 24, 20));
    add(member("PopupMenu12", Kind::PopupMenu, "GroupBox28", 415, 225, 16, 20));
    add(settingsBox("GroupBox6", "ダウンロードサイズ制限", 13, 341, 159, 50));
    // The limit counts characters: nine digits reach at most 999999999, which still fits a 32-bit
    // signed integer.
    add(numberField("allEditfield5", "GroupBox6", 23, 363, 55, 20, "0").limit(9));
    add(member("StaticText14", Kind::Label, "GroupBox6", 82, 362, 88, 20).txt("Byte以下は無視"));
    add(settingsBox("GroupBox7", "リダイレクト制限", 180, 341, 130, 50));
    add(member("CheckBox8", Kind::CheckBox, "GroupBox7", 189, 362, 112, 20)
            .txt("リダイレクトを禁止"));
    for (int i = 5; i < 10; ++i)
        add(stopButton(i));
    for (int i = 5; i < 10; ++i)
        add(fileLabel(i));
    // Status label 5 closes this batch and 6 to 9 open the next, so the ten are not created in one
    // run as the file labels 5 to 9 are.
    add(statusLabel(5));

    // --- fourth batch.
    for (int i = 6; i < 10; ++i)
        add(statusLabel(i));
    for (int i = 5; i < 10; ++i)
        add(progressBar(i));
    for (int i = 5; i < 10; ++i)
        add(rowSeparator(i));
    add(settingsBox("GroupBox10", "バッファサイズ", 317, 341, 125, 50));
    add(numberField("allEditfield6", "GroupBox10", 328, 363, 64, 20, "64").limit(3));
    add(member("StaticText18", Kind::Label, "GroupBox10", 398, 362, 34, 20).txt("KB"));
    add(settingsBox("GroupBox4", "システム(表示)", 450, 341, 216, 50));
    add(member("CheckBox4", Kind::CheckBox, "GroupBox4", 459, 362, 191, 21)
            .txt("リスト画面で経過を表示")
            .set(Ticked));
    add(settingsBox("GroupBox13", "リトライ", 13, 448, 159, 77));
    // The label after each number field gives its unit: a count of tries here, seconds for the
    // interval and for the timeout below.
    add(numberField("allEditfield3", "GroupBox13", 23, 471, 32, 20, "5").set(AlignRight));
    add(member("StaticText4", Kind::Label, "GroupBox13", 62, 471, 16, 20).txt("回"));
    add(numberField("EditField4", "GroupBox13", 96, 471, 32, 20, "5")
            .tip("再試行の間隔です")
            .set(AlignRight));
    add(member("StaticText12", Kind::Label, "GroupBox13", 133, 471, 37, 20).txt("秒間隔"));
    add(member("CheckBox9", Kind::CheckBox, "GroupBox13", 22, 497, 143, 20)
            .txt("後回しにする")
            .set(Ticked));
    add(settingsBox("GroupBox14", "タイムアウト", 13, 395, 159, 50));
    add(member("StaticText13", Kind::Label, "GroupBox14", 23, 416, 70, 20).txt("タイムアウト"));
    add(numberField("allEditfield4", "GroupBox14", 96, 417, 32, 20, "5")
            .tip("タイムアウト時間")
            .set(AlignRight));
    add(member("StaticText7", Kind::Label, "GroupBox14", 135, 417, 16, 20).txt("秒"));
    add(C("BevelButton9", Kind::BevelButton, ListPage, 562, 234, 21, 21)
            .lock(LockRight | LockBottom)
            .tip("ブラウザからのクイックURL抽出")
            .pic("SF.pct"));

    // --- fifth batch: the rest of the bar.
    add(C("BevelButton1", Kind::BevelButton, OnWindow, 13, 11, 65, 22)
            .txt("DLリスト")
            .tip("ダウンロードリスト")
            .size(12)
            .pic("back2.pct")
            .set(Toggle | Ticked));
    // Runs from -2 to 998, past both edges of the 680 pixel window, and its side locks keep it so
    // at other widths. Its bottom at 46 is where the page panel begins.
    add(C("Separator5", Kind::Separator, OnWindow, -2, 42, 1000, 4).lock(LR));
    // Starts at 77, one pixel inside the button before it, which ends at 78, so the neighbouring
    // borders overlap. Only that first button starts pressed, and it alone has the picture
    // back2.pct.
    add(C("BevelButton2", Kind::BevelButton, OnWindow, 77, 11, 65, 22)
            .txt("状\u3000況")
            .tip("ダウンロード進行状況")
            .size(12)
            .pic("back.pct")
            .set(Toggle));
    add(C("StaticText3", Kind::Label, OnWindow, 279, 12, 245, 20)
            .lock(LR)
            .txt("0/0")
            .face("System")
            .set(AlignRight));
    add(C("BevelButton5", Kind::BevelButton, OnWindow, 141, 11, 65, 22)
            .txt("設 定")
            .tip("ダウンロード設定")
            .size(12)
            .pic("back.pct")
            .set(Toggle));
    add(C("BevelButton6", Kind::BevelButton, OnWindow, 234, 11, 22, 22)
            .tip("ダウンロードフォルダOPEN")
            .size(12)
            .face("System")
            .pic("file1.pict"));
    add(C("BevelButton8", Kind::BevelButton, OnWindow, 209, 11, 22, 22)
            .tip("タイマー設定")
            .pic("clock.pct")
            .set(Toggle));

    // --- last batch.
    add(C("EditField1", Kind::EditField, OnWindow, 266, 11, 150, 22)
            .tip("ダウンロード設定名")
            .set(Hidden));
    // Its open handler lifts it to top 11 before it is first shown.
    add(C("PushButton6", Kind::PushButton, OnWindow, 597, -4, 69, 20).txt("設定保存").set(Hidden));
    // Left 669 plus width 11 ends exactly at the window's initial width of 680, and the right lock
    // keeps it at that edge.
    add(C("DisclosureTriangle1", Kind::DisclosureTriangle, OnWindow, 669, 11, 11, 18)
            .lock(LockTop | LockRight)
            .set(Ticked));
    return v;
}

} // namespace

const std::vector<ControlSpec>& DownloadWindowMControls() {
    // Built at the first call; the language makes that initialisation happen once even when
    // threads call together. The reference stays good until the program ends its statics, so
    // callers need no copy.
    static const std::vector<ControlSpec> table = build();
    return table;
}

} // namespace multi
