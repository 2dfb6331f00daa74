/*
 * Builds the drawer from one table of controls, binds them to the preferences and lets each of its
 * two filter tabs show a saved filter set. Opening runs in a fixed order: the saved sets are read,
 * their names become popup rows, and only then are the stored settings loaded, since those select
 * among the rows. Choosing a row copies that set into the controls of its tab. From then on the
 * controls themselves hold the filter, and Panels reads them as they stand, edits included.
 */
#include "extract/ui/QuickWindow.h"

#include "base/myglobal.h"
#include "common/ui/MG_EditMenu.h"
#include "extract/ExtractionOptions.h"
#include "extract/ui/MainWindow.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/Separator.h"
#include "runtime/ui/StaticText.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"

using myglobal::Pref;

namespace {

enum class K { Check, Popup, Separator, Label, Field, Group, Radio };

// One row of the layout. Positions are not relative to the group box: RadioButton1 has top 112
// although GroupBox3 is only 82 high and starts at 89, so moving a group means moving the rows
// inside it as well.
struct Spec {
    const char* name;
    K kind;
    int tab;           // page of TabPanel1
    const char* group; // the group box holding it, or ""
    int left, top, width, height;
    // For a field this is the text it starts with, such as "30" in allEditfield9. Popups and
    // separators do not use it.
    const char* caption;
    bool on;      // ticked / selected
    bool enabled; // as laid out
};

// Shown on the four string filter fields: a comma separates alternatives, a semicolon separates
// strings that must all occur.
const char* const kHelp =
    "複数の文字列の\"or\"指定は\",\"区切り\r複数の文字列の\"and\"指定は\";\"区切り";

// clang-format off
const Spec kTable[] = {
    // "抽出設定"
    {"CheckBox3",  K::Check, 0, "", 21, 34, 95, 20, "\"HTTP\" 抽出", true, true},
    {"CheckBox8",  K::Check, 0, "", 110, 34, 95, 20, "\"HTTPS\" 抽出", false, true},
    {"CheckBox4",  K::Check, 0, "", 21, 54, 85, 20, "\"FTP\" 抽出", false, true},
    {"CheckBox7",  K::Check, 0, "", 110, 54, 85, 20, "\"mailto\" 抽出", false, true},
    {"Separator2", K::Separator, 0, "", 23, 78, 173, 2, "", false, true},
    {"CheckBox2",  K::Check, 0, "", 21, 84, 175, 20, "リストをクリアせずに追加", false, true},
    {"CheckBox1",  K::Check, 0, "", 21, 104, 172, 20, "URL重複を許可(File抽出時)", false, true},
    {"Separator1", K::Separator, 0, "", 23, 129, 173, 2, "", false, true},
    {"CheckBox9",  K::Check, 0, "", 21, 137, 90, 20, "HREFタグ", true, true},
    {"CheckBox19", K::Check, 0, "", 110, 137, 83, 20, "リンク追跡", false, true},
    {"CheckBox10", K::Check, 0, "", 21, 158, 90, 20, "SRCタグ", true, true},
    {"PopupMenu1", K::Popup, 0, "", 113, 160, 83, 18, "", false, true},
    {"CheckBox11", K::Check, 0, "", 21, 179, 175, 20, "特殊（JavaScript/文中URL）", true, true},
    {"CheckBox15", K::Check, 0, "", 21, 200, 172, 20, "同一ホスト内へのリンクのみ抽出", true, true},
    {"Separator4", K::Separator, 0, "", 21, 224, 173, 2, "", false, true},
    {"StaticText1", K::Label, 0, "", 24, 231, 82, 20, "DLリスト登録先", false, true},
    {"PopupMenu3", K::Popup, 0, "", 110, 232, 85, 18, "", false, true},
    {"CheckBox12", K::Check, 0, "", 21, 253, 184, 20, "抽出完了後DLウインドウへ自動登録", false, true},
    {"Separator5", K::Separator, 0, "", 21, 279, 173, 2, "", false, true},
    {"StaticText18", K::Label, 0, "", 23, 288, 60, 20, "タイムアウト", false, true},
    {"allEditfield9", K::Field, 0, "", 88, 288, 46, 21, "30", false, true},
    {"StaticText16", K::Label, 0, "", 140, 288, 18, 20, "秒", false, true},
    {"StaticText19", K::Label, 0, "", 23, 315, 58, 20, "リトライ", false, true},
    {"allEditfield10", K::Field, 0, "", 88, 315, 46, 21, "5", false, true},
    {"StaticText17", K::Label, 0, "", 140, 315, 18, 20, "回", false, true},
    {"Separator6", K::Separator, 0, "", 21, 341, 173, 2, "", false, true},
    // "抽出フィルタ"
    {"CheckBox6",  K::Check, 1, "", 17, 35, 184, 20, "リストアップ/更新でフィルタリング", false, true},
    {"PopupMenu5", K::Popup, 1, "", 14, 59, 193, 18, "", false, true},
    {"GroupBox3",  K::Group, 1, "", 17, 89, 186, 82, "拡張子フィルタ", false, true},
    {"RadioButton1", K::Radio, 1, "GroupBox3", 25, 112, 51, 20, "抽出", true, true},
    {"RadioButton2", K::Radio, 1, "GroupBox3", 82, 112, 51, 20, "除外", false, true},
    {"RadioButton6", K::Radio, 1, "GroupBox3", 139, 112, 51, 20, "なし", false, true},
    {"allEditfield6", K::Field, 1, "GroupBox3", 26, 141, 168, 20, "", false, true},
    {"PopupMenu6", K::Popup, 1, "", 14, 185, 193, 18, "", false, true},
    {"GroupBox4",  K::Group, 1, "", 17, 215, 186, 188, "文字列フィルタ", false, true},
    {"CheckBox16", K::Check, 1, "GroupBox4", 25, 239, 80, 20, "抽出文字列", false, true},
    {"CheckBox20", K::Check, 1, "GroupBox4", 110, 239, 80, 20, "正規表現", false, false},
    {"allEditfield4", K::Field, 1, "GroupBox4", 26, 264, 168, 50, "", false, true},
    {"CheckBox17", K::Check, 1, "GroupBox4", 25, 319, 80, 20, "除外文字列", false, true},
    {"CheckBox18", K::Check, 1, "GroupBox4", 110, 319, 80, 20, "正規表現", false, false},
    {"allEditfield5", K::Field, 1, "GroupBox4", 26, 344, 168, 50, "", false, true},
    // "追跡フィルタ"
    {"CheckBox5",  K::Check, 2, "", 17, 35, 184, 20, "リンク追跡先をフィルタリング", false, true},
    {"PopupMenu4", K::Popup, 2, "", 14, 59, 193, 18, "", false, true},
    {"GroupBox1",  K::Group, 2, "", 17, 89, 186, 82, "拡張子フィルタ", false, true},
    {"RadioButton3", K::Radio, 2, "GroupBox1", 25, 112, 51, 20, "抽出", true, true},
    {"RadioButton4", K::Radio, 2, "GroupBox1", 82, 112, 51, 20, "除外", false, true},
    {"RadioButton5", K::Radio, 2, "GroupBox1", 139, 112, 51, 20, "なし", false, true},
    {"allEditfield3", K::Field, 2, "GroupBox1", 26, 141, 168, 20, "", false, true},
    {"PopupMenu7", K::Popup, 2, "", 14, 185, 193, 18, "", false, true},
    {"GroupBox2",  K::Group, 2, "", 17, 215, 186, 188, "文字列フィルタ", false, true},
    {"CheckBox13", K::Check, 2, "GroupBox2", 25, 239, 80, 20, "抽出文字列", false, true},
    {"CheckBox21", K::Check, 2, "GroupBox2", 110, 239, 80, 20, "正規表現", false, false},
    {"allEditfield1", K::Field, 2, "GroupBox2", 26, 264, 168, 50, "", false, true},
    {"CheckBox14", K::Check, 2, "GroupBox2", 25, 319, 80, 20, "除外文字列", false, true},
    {"CheckBox22", K::Check, 2, "GroupBox2", 110, 319, 80, 20, "正規表現", false, false},
    {"allEditfield2", K::Field, 2, "GroupBox2", 26, 344, 168, 50, "", false, true},
};
// clang-format on

const std::vector<std::string>& combinationRows() {
    // The row number is the value itself: loadSet selects the row by the number in the saved set
    // and Panels hands the number on, 0 for AND and 1 for OR. The order must therefore stay as it
    // is.
    static const std::vector<std::string> rows{"拡張子フィルタ AND 文字列フィルタ",
                                               "拡張子フィルタ OR 文字列フィルタ"};
    return rows;
}

// The controls of one filter tab, by the field of the filter set they hold.
struct TabControls {
    int extract, exclude, none;                         // radio buttons of the extension mode
    int extensions;                                     // allEditfield
    int extractOn, extractText, excludeOn, excludeText; // check box, allEditfield
    int extractRegex, excludeRegex;                     // check boxes
    int combination;                                    // popup
};
// Filled by position, so the numbers follow the field order of TabControls. The control numbers
// have no pattern to rely on: in the list-up tab the regular-expression box of the extract row is
// CheckBox20 and that of the exclude row CheckBox18.
const TabControls kFollow{3, 4, 5, 3, 13, 1, 14, 2, 21, 22, 7};
const TabControls kListUp{1, 2, 6, 6, 16, 4, 17, 5, 20, 18, 6};

} // namespace

// The binder receives the window while it has no controls yet. It can be wired only after build
// has created and named them, so build has to come before wire.
QuickWindow::QuickWindow() : rt::Window(220, 420, FrameDrawer), options_(*this, true) {
    SetTitle("");
    SetMinWidth(0);
    // The same as the starting width, so the drawer can grow in height but not get wider.
    SetMaxWidth(220);
    // Lower, the filter pages' last rows are cut off.
    SetMinHeight(420);
    SetMaxHeight(32000);
    SetResizable(true);
    build();
    wire();
}

QuickWindow::~QuickWindow() = default;

// Creates the tab panel first and then each table row in order, handing ownership to controls_.
// The rest of the class finds the controls by name, so a name changed in the table breaks the
// numbered getters that look it up.
void QuickWindow::build() {
    auto tabs = std::make_unique<rt::TabPanel>(
        *this, 10, 5, 200, 405,
        std::vector<std::string>{"抽出設定", "抽出フィルタ", "追跡フィルタ"});
    // Still valid after the move into controls_ below, because moving the unique_ptr does not move
    // the panel.
    rt::TabPanel* panel = tabs.get();
    tabs->SetName("TabPanel1");
    tabs->SetTextFont("Osaka");
    tabs->SetTextSize(10);
    tabs->SetLocks(true, true, false, true);
    controls_.push_back(std::move(tabs));
    for (const Spec& s : kTable) {
        // A row with a group goes into that box, any other onto its tab page. The box is looked up
        // by name and used unchecked, so its own row must stand above the rows inside it.
        rt::Container& parent =
            *s.group ? static_cast<rt::Container&>(*FindControl(s.group)) : panel->Page(s.tab);
        std::unique_ptr<rt::Control> c;
        switch (s.kind) {
        case K::Check: {
            auto b =
                std::make_unique<rt::CheckBox>(parent, s.left, s.top, s.width, s.height, s.caption);
            b->SetValue(s.on);
            c = std::move(b);
            break;
        }
        case K::Radio: {
            auto r = std::make_unique<rt::RadioButton>(parent, s.left, s.top, s.width, s.height,
                                                       s.caption);
            // Just the button selected at the start is set. The others are left as they were
            // created.
            if (s.on)
                r->SetValue(true);
            c = std::move(r);
            break;
        }
        case K::Popup:
            c = std::make_unique<rt::PopupMenu>(parent, s.left, s.top, s.width, s.height);
            break;
        case K::Separator:
            c = std::make_unique<rt::Separator>(parent, s.left, s.top, s.width, s.height);
            break;
        case K::Label:
            c = std::make_unique<rt::StaticText>(parent, s.left, s.top, s.width, s.height,
                                                 s.caption);
            break;
        case K::Field: {
            auto f = std::make_unique<allEditfield>(parent, s.left, s.top, s.width, s.height);
            f->SetText(s.caption);
            c = std::move(f);
            break;
        }
        case K::Group:
            c = std::make_unique<rt::GroupBox>(parent, s.left, s.top, s.width, s.height, s.caption);
            break;
        }
        c->SetName(s.name);
        // A separator shows no text, so it gets no font.
        if (s.kind != K::Separator) {
            c->SetTextFont(s.kind == K::Field ? "Geneva CY" : "Osaka");
            c->SetTextSize(10);
        }
        c->SetEnabled(s.enabled);
        controls_.push_back(std::move(c));
    }
    // These hold the strings to extract or exclude. The extension fields 3 and 6 do not get this
    // help.
    for (int n : {1, 2, 4, 5})
        allEditfield_(n).SetHelpTag(kHelp);
    // These rows are fixed. PopupMenu4 and PopupMenu5 stay empty here and get their rows from the
    // saved sets when the drawer opens.
    PopupMenu(1).AddRows(ExtractionOptions::DepthRows());
    PopupMenu(1).SetListIndex(0);
    PopupMenu(3).AddRows(ExtractionOptions::DrawerTargetRows());
    PopupMenu(3).SetListIndex(0);
    for (int n : {6, 7}) {
        PopupMenu(n).AddRows(combinationRows());
        PopupMenu(n).SetListIndex(0);
    }
    // Prepared but not running: Event_Open starts it once the settings are loaded.
    openCheckTimer_.SetMode(rt::Timer::ModeOff);
    openCheckTimer_.SetPeriod(500);
}

void QuickWindow::wire() {
    Open = [this] {
        Event_Open();
    };
    Moved = [this] {
        Event_Moved();
    };
    // Closed by its close box, the drawer leaves its window without one.
    OnClose = [this] {
        if (MainWindow* w = MainWindow::IfOpen())
            w->DrawerGone(this);
    };
    TabPanel1().Change = [this] {
        Refresh();
    };
    // Ends the opening phase. From here on a click in the follow tab's strings rows also records
    // the text of the row.
    openCheckTimer_.Action = [this] {
        p_OpenCheck = false;
    };
    options_.Wire();
    options_.SwitchChanged = [this](bool link, bool on) {
        switchChanged(link, on);
    };
    // The row goes unchanged to loadSet as an index into p_FilterSet. True means the follow tab,
    // false the list-up tab.
    options_.PresetChosen = [this](bool link, int row) {
        if (link)
            MP_FilterSet1(row);
        else
            MP_FilterSet2(row);
    };
    // The regular-expression box of a strings row is usable while the row
    // is switched on; the follow tab also records its rows in Pref.
    const auto follow = [this](int box, int regex, int field, int slot) {
        // While the drawer is opening, the tick is stored but the text is not, so ticks changed by
        // loading leave Filter_Text alone. Without Pref the box still enables or disables its
        // neighbour.
        CheckBox(box).Action = [this, box, regex, field, slot] {
            if (Pref) {
                Pref->Filter_TextCheck[slot] = CheckBox(box).Value() ? 1 : 0;
                if (!p_OpenCheck)
                    Pref->Filter_Text[slot] = allEditfield_(field).Text();
            }
            CheckBox(regex).SetEnabled(CheckBox(box).Value());
        };
        CheckBox(regex).Action = [this, field, slot] {
            if (Pref && !p_OpenCheck)
                Pref->Filter_Text[slot] = allEditfield_(field).Text();
        };
        allEditfield_(field).MouseDown = [this, field](int, int) {
            return myglobal::MG_EditMenu(allEditfield_(field), editMenu_);
        };
    };
    // Slot 0 of both Pref arrays belongs to the extract row and slot 1 to the exclude row. Ticking
    // CheckBox14, for example, writes 1 to Filter_TextCheck[1], copies allEditfield2 into
    // Filter_Text[1] and enables CheckBox22.
    follow(13, 21, 1, 0);
    follow(14, 22, 2, 1);
    // The list-up tab has the same enabling rule, but these handlers write nothing to Pref.
    for (auto [box, regex] : {std::pair{16, 20}, std::pair{17, 18}})
        CheckBox(box).Action = [this, box, regex] {
            CheckBox(regex).SetEnabled(CheckBox(box).Value());
        };
}

// Enables or disables the preset popup and both filter groups of one tab. It is called when the
// user clicks the switch and also from MP_Set, because loading the settings does not raise the
// event.
void QuickWindow::switchChanged(bool link, bool on) {
    if (link) {
        PopupMenu(4).SetEnabled(on);
        GroupBox(1).SetEnabled(on);
        GroupBox(2).SetEnabled(on);
    } else {
        PopupMenu(5).SetEnabled(on);
        GroupBox(3).SetEnabled(on);
        GroupBox(4).SetEnabled(on);
    }
}

// The order matters. The names must be in the popups before MP_Set can select a stored row, and
// p_OpenCheck must be set before the first control changes. The timer is started last and fires
// once to clear the flag.
void QuickWindow::Event_Open() {
    p_OpenCheck = true;
    MP_FilterListRead();
    MP_FilterPopupMenu();
    MP_Set();
    openCheckTimer_.SetMode(rt::Timer::ModeSingle);
}

void QuickWindow::Event_Moved() {
    // A drawer that its window has taken away (hidden with it, then moved)
    // closes and leaves the window without one.
    // (Hidden together with its window, or moved into place before it is
    // first shown, it stays.)
    if (Visible()) {
        // Remembers that the drawer has been on screen. Without it, a move before the first
        // showing would look the same as having been taken away.
        shown_ = true;
        return;
    }
    if (!shown_ || !AttachedTo() || !AttachedTo()->Visible())
        return;
    if (MainWindow* w = MainWindow::IfOpen())
        w->DrawerGone(this);
}

void QuickWindow::MP_Set() {
    // Noted before Load, which moves the popups without calling PresetChosen. Comparing afterwards
    // shows whether a set has to be loaded. If the row is the same as before, this method does not
    // load the set again.
    const int follow = PopupMenu(4).ListIndex();
    const int listUp = PopupMenu(5).ListIndex();
    options_.Load();
    switchChanged(true, CheckBox(5).Value());
    switchChanged(false, CheckBox(6).Value());
    // A preset popup that now shows another row loads that saved set into
    // its tab, as its change event would.
    if (PopupMenu(4).ListIndex() != follow)
        MP_FilterSet1(PopupMenu(4).ListIndex());
    if (PopupMenu(5).ListIndex() != listUp)
        MP_FilterSet2(PopupMenu(5).ListIndex());
    Refresh();
}

void QuickWindow::MP_PrefSet() {
    options_.StoreAll();
}

// Replaces the snapshot but appends to p_FilterSet, so it is meant to run once for each drawer. A
// second call on the same drawer would list each set twice. The flag tells MP_FilterListSave
// whether the file could be read.
void QuickWindow::MP_FilterListRead() {
    presetsRead_ =
        ExtractionOptions::ReadPresets(SettingsFolder::Resolve().Folder, &presetsUnreadable_);
    p_FilterSet.insert(p_FilterSet.end(), presetsRead_.begin(), presetsRead_.end());
}

void QuickWindow::MP_FilterListSave() {
    // The sets the preferences window has saved since the drawer opened, or
    // a file it could not read, are never written over.
    const rt::FolderItem folder = SettingsFolder::Resolve().Folder;
    bool unreadable = false;
    const std::vector<std::string> now = ExtractionOptions::ReadPresets(folder, &unreadable);
    // Any one of three things stops the save: the file cannot be read now, it could not be read
    // when the drawer loaded it, or its sets differ from the snapshot.
    if (unreadable || presetsUnreadable_ || now != presetsRead_)
        return;
    // The snapshot is taken from the file again and not copied from p_FilterSet, so the next save
    // compares like with like. After a failed write the old snapshot stays.
    if (ExtractionOptions::WritePresets(folder, p_FilterSet))
        presetsRead_ = ExtractionOptions::ReadPresets(folder);
}

// Row n must be the name of p_FilterSet[n], because loadSet uses the row number as the index. Both
// popups get the same list.
void QuickWindow::MP_FilterPopupMenu() {
    PopupMenu(4).DeleteAllRows();
    PopupMenu(5).DeleteAllRows();
    for (const std::string& name : ExtractionOptions::PresetNames(p_FilterSet)) {
        PopupMenu(4).AddRow(name);
        PopupMenu(5).AddRow(name);
    }
}

void QuickWindow::MP_FilterSet1(int index) {
    loadSet(index, true);
}

void QuickWindow::MP_FilterSet2(int index) {
    loadSet(index, false);
}

// Copies one saved set into the controls of one tab. A value the set does not carry leaves its
// control as it is, while the three text fields are always replaced, even by empty text. An index
// outside the list, such as -1 for no selection, does nothing.
void QuickWindow::loadSet(int index, bool follow) {
    if (index < 0 || index >= static_cast<int>(p_FilterSet.size()))
        return;
    const TabControls& t = follow ? kFollow : kListUp;
    const ExtractionOptions::SavedSetLoad s = ExtractionOptions::ReadSavedSet(p_FilterSet[index]);
    // Mode 0 selects extract, 1 exclude and any other number none. In the follow tab, mode 1
    // therefore selects RadioButton4.
    if (s.mode)
        RadioButton(*s.mode == 0 ? t.extract : *s.mode == 1 ? t.exclude : t.none).SetValue(true);
    allEditfield_(t.extensions).SetText(s.extensions);
    if (s.extractOn)
        CheckBox(t.extractOn).SetValue(*s.extractOn);
    allEditfield_(t.extractText).SetText(s.extract);
    if (s.excludeOn)
        CheckBox(t.excludeOn).SetValue(*s.excludeOn);
    allEditfield_(t.excludeText).SetText(s.exclude);
    if (s.extractRegex)
        CheckBox(t.extractRegex).SetValue(*s.extractRegex);
    if (s.excludeRegex)
        CheckBox(t.excludeRegex).SetValue(*s.excludeRegex);
    rt::PopupMenu& combination = PopupMenu(t.combination);
    // The popup has two rows, so only 0 and 1 pass. With 2 the message appears and the popup keeps
    // its row, while the values set above stay in the tab.
    if (s.combination < 0 || s.combination >= combination.ListCount()) {
        rt::Dialogs::MsgBox("Error MP_FilterSet", content());
        return;
    }
    combination.SetListIndex(s.combination);
    Refresh();
}

// Takes a copy of both tabs at the moment of the call, so later edits in the drawer do not reach a
// result already handed out. It reads the controls whether or not they are enabled, and the
// switches CheckBox5 and CheckBox6 are not part of the result.
FilterModule::QuickFilterDrawer QuickWindow::Panels() const {
    const auto panel = [this](const TabControls& t) {
        FilterModule::QuickFilterPanel p;
        p.ExtractMode = RadioButton(t.extract).Value();
        p.ExcludeMode = RadioButton(t.exclude).Value();
        p.NoneMode = RadioButton(t.none).Value();
        p.Extensions = allEditfield_(t.extensions).Text();
        p.ExtractCheck = CheckBox(t.extractOn).Value();
        p.ExtractText = allEditfield_(t.extractText).Text();
        p.ExcludeCheck = CheckBox(t.excludeOn).Value();
        p.ExcludeText = allEditfield_(t.excludeText).Text();
        p.ExtractRegEx = CheckBox(t.extractRegex).Value();
        p.ExcludeRegEx = CheckBox(t.excludeRegex).Value();
        // The row number, 0 for AND and 1 for OR, as listed by combinationRows.
        p.Combination = PopupMenu(t.combination).ListIndex();
        return p;
    };
    FilterModule::QuickFilterDrawer d;
    d.Link = panel(kFollow);
    d.ListUp = panel(kListUp);
    return d;
}
