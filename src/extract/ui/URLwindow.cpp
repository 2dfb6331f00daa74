/*
 * Asks for an address and the extraction options, then hands the address to the extractor window.
 * At most one dialog is current: a single slot owns it, and closing empties the slot so that the
 * next request builds a fresh one. The controls come from a table and are bound to the preferences
 * by the option binder. On opening, the saved filter sets are read and listed before the settings
 * are loaded, because the settings select among those rows.
 */
#include "extract/ui/URLwindow.h"

#include "base/myglobal.h"
#include "common/ui/MG_EditMenu.h"
#include "common/ui/myDeclares.h"
#include "extract/ExtractionStart.h"
#include "extract/ui/MainWindow.h"
#include "runtime/Text.h"
#include "runtime/ui/DesktopServices.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/Separator.h"
#include "settings/prefa.h"

using myglobal::Pref;

namespace {

// Owns the current dialog and is empty until the first one is asked for. It returns a reference so
// that callers can move the dialog out and leave the slot empty.
std::unique_ptr<URLwindow>& instanceSlot() {
    static std::unique_ptr<URLwindow> w;
    return w;
}

enum class K { Label, Field, Push, Triangle, Group, Check, Popup, Separator };

// One row of the layout. Positions count from the window even for rows inside the group box:
// CheckBox3 has top 120 and the box itself starts at 99.
struct Spec {
    const char* name;
    K kind;
    bool inGroup;
    int left, top, width, height;
    // For a field this is the text it starts with. Popups, separators and the triangle do not use
    // it.
    const char* caption;
    int size; // text size; 0 none
    bool ticked;
};

// clang-format off
const Spec kTable[] = {
    {"StaticText2",         K::Label,     false, 13,  8,   146, 16,  "URLを入力してください", 12, false},
    {"EditField1",          K::Field,     false, 13,  30,  426, 22,  "", 12, false},
    {"PushButton2",         K::Push,      false, 247, 64,  90,  20,  "キャンセル", 12, false},
    {"PushButton1",         K::Push,      false, 349, 64,  90,  20,  "抽 出", 12, false},
    {"DisclosureTriangle1", K::Triangle,  false, 13,  72,  12,  12,  "", 0, false},
    {"GroupBox1",           K::Group,     false, 13,  99,  426, 389, "抽出設定", 10, false},
    {"CheckBox3",           K::Check,     true,  30,  120, 90,  20,  "\"HTTP\" 抽出", 10, true},
    {"CheckBox8",           K::Check,     true,  121, 120, 98,  20,  "\"HTTPS\" 抽出", 10, false},
    {"CheckBox4",           K::Check,     true,  30,  140, 90,  20,  "\"FTP\" 抽出", 10, false},
    {"CheckBox7",           K::Check,     true,  121, 140, 90,  20,  "\"mailto\" 抽出", 10, false},
    {"CheckBox2",           K::Check,     true,  246, 120, 172, 20,  "リストをクリアせずに追加", 10, false},
    {"CheckBox1",           K::Check,     true,  246, 140, 172, 20,  "URL重複を許可(File抽出時)", 10, false},
    {"Separator2",          K::Separator, true,  32,  169, 391, 2,   "", 0, false},
    {"CheckBox9",           K::Check,     true,  30,  182, 90,  20,  "HREFタグ", 10, true},
    {"CheckBox10",          K::Check,     true,  30,  203, 90,  20,  "SRCタグ", 10, true},
    {"CheckBox11",          K::Check,     true,  30,  224, 172, 20,  "特殊（JavaScript/文中URL）", 10, true},
    {"CheckBox15",          K::Check,     true,  30,  245, 172, 20,  "同一ホスト内へのリンクのみ抽出", 10, true},
    {"CheckBox19",          K::Check,     true,  246, 182, 81,  20,  "リンク追跡", 10, false},
    {"PopupMenu1",          K::Popup,     true,  246, 205, 84,  18,  "", 10, false},
    {"StaticText18",        K::Label,     true,  247, 235, 60,  20,  "タイムアウト", 10, false},
    {"allEditfield9",       K::Field,     true,  312, 235, 46,  21,  "30", 10, false},
    {"StaticText16",        K::Label,     true,  364, 235, 18,  20,  "秒", 10, false},
    {"StaticText19",        K::Label,     true,  247, 264, 58,  20,  "リトライ", 10, false},
    {"allEditfield10",      K::Field,     true,  312, 264, 46,  21,  "5", 10, false},
    {"StaticText17",        K::Label,     true,  364, 264, 18,  20,  "回", 10, false},
    {"Separator4",          K::Separator, true,  32,  294, 392, 2,   "", 0, false},
    {"StaticText1",         K::Label,     true,  35,  306, 132, 20,  "ダウンロードリスト登録先：", 10, false},
    {"PopupMenu3",          K::Popup,     true,  169, 307, 254, 18,  "", 10, false},
    {"CheckBox12",          K::Check,     true,  32,  331, 326, 20,  "抽出完了後ダウンロードウインドウへ自動登録", 10, false},
    {"Separator6",          K::Separator, true,  32,  362, 391, 2,   "", 0, false},
    {"CheckBox5",           K::Check,     true,  32,  374, 235, 20,  "リンク追跡先をフィルタリング", 10, false},
    {"PopupMenu2",          K::Popup,     true,  51,  399, 372, 18,  "", 10, false},
    {"CheckBox6",           K::Check,     true,  32,  429, 235, 20,  "リストアップ/更新でフィルタリング", 10, false},
    {"PopupMenu4",          K::Popup,     true,  51,  454, 372, 18,  "", 10, false},
};
// clang-format on

} // namespace

// Held in a function object, so another way of resizing can be assigned without touching the
// triangle's handler.
std::function<void(rt::Window&, int, int)> URLwindow::Resize = [](rt::Window& w, int width,
                                                                  int height) {
    myDeclares::SmoothResize(w, width, height, 0);
};

// Returns the open dialog or builds a new one. A closed dialog still in the slot is passed to
// DisposeLater first. The constructor must not call this method: the slot is still empty while it
// runs, so the call would start building another dialog.
URLwindow& URLwindow::Instance() {
    std::unique_ptr<URLwindow>& slot = instanceSlot();
    if (!slot || slot->IsClosed()) {
        if (slot)
            rt::Window::DisposeLater(std::move(slot));
        slot = std::make_unique<URLwindow>();
        // Called once the slot holds the dialog, so code running during the opening finds this one
        // through the slot.
        slot->EnsureOpen();
    }
    return *slot;
}

// Unlike Instance, this never builds a dialog, and it gives null for one that has closed.
URLwindow* URLwindow::IfOpen() {
    std::unique_ptr<URLwindow>& slot = instanceSlot();
    return slot && !slot->IsClosed() ? slot.get() : nullptr;
}

// Starts 100 high, which leaves just the top row of controls visible. The options box begins at 99
// and appears when the triangle enlarges the window.
URLwindow::URLwindow() : rt::Window(452, 100, FrameSheet), options_(*this, false) {
    SetTitle("Webから抽出");
    SetMinWidth(64);
    SetMinHeight(100);
    SetResizable(false);
    // Must come before the wiring below, which looks the controls up by name.
    build();
    options_.Wire();
    // The popup numbers differ from the drawer's: here the link filter uses PopupMenu2 and the
    // list-up filter PopupMenu4. No handler is set for a chosen preset, since the dialog has no
    // filter fields to fill from it.
    options_.SwitchChanged = [this](bool link, bool on) {
        (link ? PopupMenu2() : PopupMenu4()).SetEnabled(on);
    };
    Open = [this] {
        Event_Open();
    };
    // Lets go of the dialog when it closes. The comparison matters if Instance has already put a
    // successor in the slot: without it, the old dialog's closing would throw away the new one.
    // Disposal is deferred because this handler belongs to the object being disposed of.
    OnClose = [this] {
        std::unique_ptr<URLwindow>& slot = instanceSlot();
        if (slot.get() == this)
            rt::Window::DisposeLater(std::move(slot));
    };
    PushButton1().Action = [this] {
        PushButton1_Action();
    };
    PushButton2().Action = [this] {
        PushButton2_Action();
    };
    DisclosureTriangle1().Action = [this] {
        DisclosureTriangle1_Action();
    };
    EditField1().MouseDown = [this](int, int) {
        return myglobal::MG_EditMenu(EditField1(), editMenu_);
    };
}

URLwindow::~URLwindow() = default;

// Creates the controls in table order and gives them to controls_. The group pointer is set when
// the row of GroupBox1 is reached, so rows marked inGroup must come after it, or they would land
// directly on the window.
void URLwindow::build() {
    rt::GroupBox* group = nullptr;
    for (const Spec& s : kTable) {
        rt::Container& parent = s.inGroup && group ? static_cast<rt::Container&>(*group)
                                                   : static_cast<rt::Container&>(*this);
        std::unique_ptr<rt::Control> c;
        switch (s.kind) {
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
        case K::Push:
            c = std::make_unique<rt::PushButton>(parent, s.left, s.top, s.width, s.height,
                                                 s.caption);
            break;
        case K::Triangle:
            c = std::make_unique<rt::DisclosureTriangle>(parent, s.left, s.top, s.width, s.height);
            break;
        case K::Group: {
            auto g =
                std::make_unique<rt::GroupBox>(parent, s.left, s.top, s.width, s.height, s.caption);
            group = g.get();
            c = std::move(g);
            break;
        }
        case K::Check: {
            auto b =
                std::make_unique<rt::CheckBox>(parent, s.left, s.top, s.width, s.height, s.caption);
            b->SetValue(s.ticked);
            c = std::move(b);
            break;
        }
        case K::Popup:
            c = std::make_unique<rt::PopupMenu>(parent, s.left, s.top, s.width, s.height);
            break;
        case K::Separator:
            c = std::make_unique<rt::Separator>(parent, s.left, s.top, s.width, s.height);
            break;
        }
        c->SetName(s.name);
        if (s.size) {
            // Only fields inside the group get the other font. The address field shares the font
            // of the labels and buttons.
            c->SetTextFont(s.kind == K::Field && s.inGroup ? "Geneva CY" : "Osaka");
            c->SetTextSize(s.size);
        }
        controls_.push_back(std::move(c));
    }
    // Depth and target have fixed rows, the target list being the dialog's own. The two preset
    // popups stay empty until Event_Open fills them.
    auto& depth = ctl<rt::PopupMenu>("PopupMenu1");
    depth.AddRows(ExtractionOptions::DepthRows());
    depth.SetListIndex(0);
    auto& target = ctl<rt::PopupMenu>("PopupMenu3");
    target.AddRows(ExtractionOptions::DialogTargetRows());
    target.SetListIndex(0);
    PushButton1().SetDefault(true);
    PushButton2().SetCancel(true);
}

// Puts the saved address in the field, selected so that typing replaces it. Without Pref the field
// is left as it is. The last three calls must keep their order: read the sets, list them, then let
// MP_Set select the stored rows.
void URLwindow::Event_Open() {
    if (Pref) {
        EditField1().SetText(Pref->URLsave);
        EditField1().SelectAll();
    }
    MP_FilterListRead();
    MP_FilterPopupMenu();
    MP_Set();
}

// Selected text is replaced by the next key typed. Otherwise the cursor goes behind the last
// character, ready for the address to be continued.
void URLwindow::PutURL(const std::string& url, bool selected) {
    EditField1().SetText(url);
    if (selected)
        EditField1().SelectAll();
    else
        EditField1().SetSelStart(static_cast<int>(rt::Len(url)));
}

// The address is put in after Instance returns, so it replaces the saved one that Event_Open
// writes into the field.
URLwindow& URLwindow::ShowAlone(const std::string& url, bool selected) {
    URLwindow& d = Instance();
    d.PutURL(url, selected);
    d.Show();
    return d;
}

// Both checks come before the extractor is touched, and a refusal leaves the dialog open. The
// address is copied at the start, so what follows does not depend on the field.
void URLwindow::PushButton1_Action() {
    const std::string text = EditField1().Text();
    // An address the extraction refuses changes nothing: the extractor keeps
    // its text, links and visibility, and the dialog stays for a correction.
    if (text.empty() || !myglobal::MG_ExtractorAccepts(text)) {
        rt::Dialogs::MsgBox("URLを入力して下さい", content());
        return;
    }
    // A crawl or list-up under way is not reset under its feet.
    if (myglobal::g_stop) {
        rt::DesktopServices::Beep();
        return;
    }
    MainWindow& extractor = MainWindow::Instance();
    if (Pref && Pref->Windowhihyouji == 1)
        extractor.Hide();
    // The reset has to come before the extraction starts, or it would hit the new job. Close comes
    // last because it releases the dialog through OnClose, and nothing after it may rely on the
    // slot still holding this window.
    extractor.MP_Initialize();
    myglobal::MG_Extractor(text);
    Close();
}

void URLwindow::PushButton2_Action() {
    Close();
}

// Opens to 500, enough for the options box, which ends at 99 + 389 = 488, and folds back to 100.
// The width stays as it is.
void URLwindow::DisclosureTriangle1_Action() {
    Resize(*this, Width(), DisclosureTriangle1().Value() ? 500 : 100);
}

void URLwindow::MP_FilterListRead() {
    ExtractionOptions::AppendPresets(p_FilterSet);
}

// Both popups list the same sets in the same order. The old rows are removed first, so calling
// this again does not double them.
void URLwindow::MP_FilterPopupMenu() {
    PopupMenu2().DeleteAllRows();
    PopupMenu4().DeleteAllRows();
    for (const std::string& name : ExtractionOptions::PresetNames(p_FilterSet)) {
        PopupMenu2().AddRow(name);
        PopupMenu4().AddRow(name);
    }
}

// Load sets the controls without raising their events, so SwitchChanged does not run. The two
// lines after it apply the same rule by hand: each preset popup is usable only while its filter
// switch is ticked.
void URLwindow::MP_Set() {
    options_.Load();
    PopupMenu2().SetEnabled(CheckBox5().Value());
    PopupMenu4().SetEnabled(CheckBox6().Value());
}

// Covers the check boxes, the depth and the target popups. The timeout, the retries and the filter
// settings are not written here; they reach Pref through the change events of their own controls.
void URLwindow::MP_PrefSet() {
    options_.StoreAll();
}
