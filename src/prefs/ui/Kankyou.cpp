/*
 * Creates, fills and confirms the preferences window. Instance() builds the controls by name and
 * wires their handlers, then the opening reads the list files, asks PrefsMap::Load for a list of
 * steps and carries them out one by one in apply(). On OK the data goes the other way: KankyouForm
 * presents the live controls as a plain form, and prefs::ConfirmPrefs reads it and either applies
 * everything or hands back a refusal, which leaves the window open. A single static holder owns
 * the window, and closing empties it.
 */
#include "prefs/ui/Kankyou.h"

#include "base/myglobal.h"
#include "common/CustomHeader.h"
#include "common/ui/UnreadableListBox.h"
#include "prefs/PrefsApply.h"
#include "prefs/PrefsMap.h"
#include "prefs/PrefsServices.h"
#include "prefs/ui/KankyouLayout.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/RadioButton.h"
#include "runtime/ui/TabPanel.h"
#include "scripts/ui/ScriptOptionPanel.h"
#include "settings/prefa.h"

#include <algorithm>

namespace {

// The window that reads its lists again when it opens.
constexpr const char* kReopened = "設定";

// The window's only owner. Instance() and OnClose move the pointer out of it, which leaves it
// null, so a reader must test for null as well as for IsClosed().
std::unique_ptr<Kankyou>& instance() {
    static std::unique_ptr<Kankyou> window;
    return window;
}

// Borrowed, not owned: whoever installs an object keeps it alive while the window may use it. Null
// selects the default services.
prefs::PrefsServices*& installedServices() {
    static prefs::PrefsServices* services = nullptr;
    return services;
}

} // namespace

// The settings map reads the window through this.
class KankyouForm : public prefs::PrefsForm {
public:
    // Keeps only a reference, so each call reads the controls as they are at that moment. OK makes
    // one as a temporary that lasts for a single ConfirmPrefs call.
    explicit KankyouForm(const Kankyou& w) : w_(w) {}

    bool Check(const std::string& name) const override {
        auto* c = dynamic_cast<rt::CheckBox*>(w_.FindControl(name));
        if (!c)
            return false;
        // The script windows switch URL translation at once while this window
        // may be open: a switch left as it was opened keeps what Pref holds
        // now, so OK does not undo such a change.
        for (const auto& [box, setting, opened] : w_.translationSwitches_)
            if (name == box && c->Value() == opened && myglobal::Pref)
                return (*myglobal::Pref).*setting == 1;
        // Reached by every other box and by a translation switch the user has moved: opened
        // unticked and now ticked, it gives true whatever Pref holds.
        return c->Value();
    }
    bool Radio(const std::string& name) const override {
        auto* r = dynamic_cast<rt::RadioButton*>(w_.FindControl(name));
        return r && r->Value();
    }
    // A missing popup reads as -1, the same as a popup with no row chosen, so the settings map
    // needs no separate case.
    int Row(const std::string& name) const override {
        auto* p = dynamic_cast<rt::PopupMenu*>(w_.FindControl(name));
        return p ? p->ListIndex() : -1;
    }
    std::string RowText(const std::string& name) const override {
        auto* p = dynamic_cast<rt::PopupMenu*>(w_.FindControl(name));
        return p ? p->Text() : std::string();
    }
    std::vector<std::string> Rows(const std::string& name) const override {
        std::vector<std::string> rows;
        if (auto* p = dynamic_cast<rt::PopupMenu*>(w_.FindControl(name)))
            for (int i = 0; i < p->ListCount(); ++i)
                rows.push_back(p->List(i));
        return rows;
    }
    // Tries an editable field first, then a label, since some settings are shown in labels. A
    // missing control passes both casts as null and reads as empty text.
    std::string Text(const std::string& name) const override {
        rt::Control* c = w_.FindControl(name);
        if (auto* f = dynamic_cast<rt::TextField*>(c))
            return f->Text();
        if (auto* l = dynamic_cast<rt::StaticText*>(c))
            return l->Text();
        return {};
    }
    // These paths live in members rather than controls. The names must match those in the Property
    // case of apply(): an unknown name gives empty text here and is ignored there, with no error
    // in either place.
    std::string Property(const std::string& name) const override {
        if (name == "p_DLFolder")
            return w_.p_DLFolder;
        if (name == "p_AppLaunchPath")
            return w_.p_AppLaunchPath;
        if (name == "p_LogFolder")
            return w_.p_LogFolder;
        return {};
    }
    // Column 2 displays only a mask or a notice, so the password is taken from that cell's tag and
    // the unknown-password mark from the tag of column 1. apply() writes both tags in the same
    // places. Unlike the readers above, this one throws if the list is missing.
    std::vector<prefs::AuthRow> AuthRows() const override {
        const auto& list = w_.Get<rt::Listbox>("ListBox1");
        std::vector<prefs::AuthRow> rows;
        for (int i = 0; i < list.ListCount(); ++i)
            rows.push_back(
                {list.Cell(i, 0), list.Cell(i, 1), list.CellTag(i, 2), list.CellTag(i, 1)});
        return rows;
    }

private:
    const Kankyou& w_;
};

Kankyou& Kankyou::Instance() {
    std::unique_ptr<Kankyou>& w = instance();
    if (!w || w->IsClosed()) {
        if (w)
            rt::Window::DisposeLater(std::move(w));
        // The constructor is private, which std::make_unique cannot reach, hence the plain new.
        // The holder is filled before EnsureOpen() runs, so the window already has its owner while
        // it loads.
        w.reset(new Kankyou);
        w->EnsureOpen();
    }
    return *w;
}

Kankyou* Kankyou::Existing() {
    const std::unique_ptr<Kankyou>& w = instance();
    return w && !w->IsClosed() ? w.get() : nullptr;
}

void Kankyou::SetServices(prefs::PrefsServices* services) {
    installedServices() = services;
}

prefs::PrefsServices& Kankyou::services() const {
    static prefs::PrefsServices programs;
    prefs::PrefsServices* s = installedServices();
    return s ? *s : programs;
}

Kankyou::Kankyou() : PortWindow(kWidth, kHeight, FrameDocument) {
    SetTitle(" ");
    SetResizable(false);
    SetPlacement(PlacementMainScreen);
    // Must come before every Get below, which throws for a control that does not exist yet.
    controls_ = prefs_ui::BuildControls(*this, prefs_ui::KankyouControls());
    Get<rt::PopupMenu>("PopupMenu7").AddRows(prefs::PrefsMap::LevelRows());
    Get<rt::PopupMenu>("PopupMenu6").AddRows(prefs::PrefsMap::MaxDownloadRows());
    Get<rt::PopupMenu>("PopupMenu8").AddRows(prefs::PrefsMap::FolderModes());
    // Row 0 is the starting choice, and it stays if there is no Pref to load from. The wire calls
    // come later, so none of their handlers is attached yet.
    for (const char* name : {"PopupMenu7", "PopupMenu6", "PopupMenu8"})
        Get<rt::PopupMenu>(name).SetListIndex(0);
    Get<rt::Listbox>("ListBox2").SetColumnWidths("*,0,0,0,0");
    makeOptionArrays();

    wireFolders();
    wireProxies();
    wireReferers();
    wireAuthorization();
    wireSwitches();
    wireEditMenus();
    wirePaths();
    wirePresets();
    wireFilters();
    wireScripts();
    Get<rt::PushButton>("PushButton1").Action = [this] {
        PushButton1_Action();
    };
    Get<rt::PushButton>("PushButton2").Action = [this] {
        PushButton2_Action();
    };
    OpenCheckTimer.SetMode(rt::Timer::ModeOff);
    OpenCheckTimer.SetPeriod(500);
    OpenCheckTimer.Action = [this] {
        p_OpenCheck = false;
    };
    Open = [this] {
        Event_Open();
    };
    // Closing (OK, Cancel, the close box) releases the window; the next
    // Instance() makes and loads a new one.
    OnClose = [this] {
        // The test protects a successor: when the holder already has a newer window, the closing
        // of an old one must not release it.
        if (instance().get() == this)
            rt::Window::DisposeLater(std::move(instance()));
    };
}

// Defined here because the header only declares ScriptOptionPanel, and destroying the unique_ptr
// to it needs the complete type.
Kankyou::~Kankyou() = default;

rt::TabPanel& Kankyou::TabPanel1() const {
    return Get<rt::TabPanel>("TabPanel1");
}

// Makes five members of each kind. Every left edge is 650 or more, past the window width of 607,
// which keeps them out of sight. Members of one array share a name, so they are told apart by
// index.
void Kankyou::makeOptionArrays() {
    static const int tops[] = {83, 115, 146, 179, 215};
    static const int lowerTops[] = {252, 284, 315, 348, 381};
    for (int i = 0; i < 5; ++i) {
        auto& popup = PopupMenuOption.Emplace(*this, 650, tops[i], 100, 20);
        auto& label =
            StaticTextOption.Emplace(*this, i == 0 ? 788 : 784, tops[i], 60, 20, "Option Text");
        auto& field = EditFieldOption.Emplace(*this, 774, lowerTops[i], 80, 20);
        auto& box = CheckBoxOption.Emplace(*this, 650, lowerTops[i], 112, 20, "Option CheckBox");
        popup.SetName("PopupMenuOption");
        label.SetName("StaticTextOption");
        field.SetName("EditFieldOption");
        box.SetName("CheckBoxOption");
        for (rt::Control* c : std::initializer_list<rt::Control*>{&popup, &label, &field, &box})
            c->SetTextFont("Osaka"), c->SetTextSize(10);
        popup.SetEnabled(false);
        field.SetEnabled(false);
        box.SetEnabled(false);
    }
}

// Loads the window. opening_ and p_OpenCheck are raised before any control is touched; opening_
// drops at the end of loading, while p_OpenCheck stays up until the timer fires. Without a Pref
// the lists are still read, but no loading step is applied.
void Kankyou::Event_Open() {
    p_OpenCheck = true;
    opening_ = true;
    prefs::PrefsServices& s = services();
    loadScriptPage();
    const prefs::PrefsLists lists = prefs::ReadPrefsLists(s);
    // Every opening says so: what the user adds to such a list is not saved.
    unreadLists_ = lists.Unreadable;
    UnreadableListBox::Opened(unreadLists_, kReopened, content());
    // The popups show only names, so the full records are kept here, where a popup's row number
    // serves as the index of its record.
    p_FilterSet = lists.FilterSets;
    p_CustomHeader = lists.HeaderSets;
    if (myglobal::Pref) {
        for (const prefs::FormOp& op :
             prefs::PrefsMap::Load(*myglobal::Pref, lists, s.HistoryDefaultFolder()))
            apply(op);
    }
    followSwitches();
    // Taken after loading, because KankyouForm::Check compares against it on OK. Taken earlier, a
    // switch loaded as ticked would still have false here and would pass for one the user had
    // changed.
    for (auto& [box, setting, opened] : translationSwitches_)
        opened = Get<rt::CheckBox>(box).Value();
    opening_ = false;
    OpenCheckTimer.SetMode(rt::Timer::ModeSingle);
}

// Carries out one loading step. The order of the steps matters: Rows empties and refills a popup,
// so a Row step for the same popup has to follow it. A control name that does not exist throws
// through Get.
void Kankyou::apply(const prefs::FormOp& op) {
    using K = prefs::FormOp::Kind;
    switch (op.kind) {
    case K::Check:
        Get<rt::CheckBox>(op.control).SetValue(op.on);
        break;
    // A Radio step names the button to switch on; no step switches one off.
    case K::Radio:
        Get<rt::RadioButton>(op.control).SetValue(true);
        break;
    case K::Rows: {
        auto& popup = Get<rt::PopupMenu>(op.control);
        popup.DeleteAllRows();
        popup.AddRows(op.rows);
        break;
    }
    case K::Row:
        Get<rt::PopupMenu>(op.control).SetListIndex(op.row);
        break;
    case K::Text:
        if (auto* f = dynamic_cast<rt::TextField*>(FindControl(op.control)))
            f->SetText(op.text);
        else
            Get<rt::StaticText>(op.control).SetText(op.text);
        break;
    case K::Property:
        if (op.control == "p_DLFolder")
            p_DLFolder = op.text;
        else if (op.control == "p_AppLaunchPath")
            p_AppLaunchPath = op.text;
        else if (op.control == "p_LogFolder")
            p_LogFolder = op.text;
        break;
    case K::AuthRows: {
        auto& list = Get<rt::Listbox>(op.control);
        list.DeleteAllRows();
        for (const prefs::AuthRow& a : op.auth) {
            // Three cases: an empty password with a mark shows the notice and keeps the mark in a
            // tag; an empty password without a mark shows an empty cell; any other password shows
            // the fixed bullets, and its mark is dropped.
            const bool unknown = a.password.empty() && !a.unknown.empty();
            list.AddRow({a.site, a.id,
                         unknown              ? kPasswordUnknown
                         : a.password.empty() ? std::string()
                                              : kPasswordMask});
            list.SetCellTag(list.LastIndex(), 2, a.password);
            // The mark of a password the keyring did not give; OK keeps it.
            list.SetCellTag(list.LastIndex(), 1, unknown ? a.unknown : std::string());
        }
        break;
    }
    }
}

// Takes the choice from Pref, where MP_CustomHeaderFollow keeps the row the popup shows. Without a
// Pref the popup and the working copy stay as they are.
void Kankyou::MP_CustomHeaderSetup() {
    if (!myglobal::Pref)
        return;
    p_CustomHeader.clear();
    myglobal::MG_CustomHeaderRead(p_CustomHeader, services().Folder());
    for (const prefs::FormOp& op : prefs::PrefsMap::HeaderSetup(*myglobal::Pref, p_CustomHeader))
        apply(op);
}

void Kankyou::MP_CustomHeaderFollow(const std::function<int(int)>& renumber) {
    auto& popup = Get<rt::PopupMenu>("PopupMenu18");
    // Read before the rows are deleted, since the old choice is lost with them. With three sets, a
    // renumbered row of 3 or of -1 becomes 0, while 2 is kept. Pref is not touched here; the new
    // row reaches it on OK.
    int row = renumber(popup.ListIndex());
    p_CustomHeader.clear();
    myglobal::MG_CustomHeaderRead(p_CustomHeader, services().Folder());
    if (row < 0 || static_cast<std::size_t>(row) >= p_CustomHeader.size())
        row = 0;
    std::vector<std::string> names;
    for (const std::string& set : p_CustomHeader)
        names.push_back(prefs::PrefsMap::HeaderSetName(set));
    popup.DeleteAllRows();
    popup.AddRows(names);
    popup.SetListIndex(row);
}

void Kankyou::PushButton1_Action() {
    if (!myglobal::Pref)
        return;
    const prefs::ApplyResult result =
        prefs::ConfirmPrefs(KankyouForm(*this), *myglobal::Pref, services(),
                            p_URLTranslationChanges, p_URLTranslationKept, unreadLists_);
    if (result.applied) {
        Close();
        return;
    }
    // The window stays open with every edit, on the page of the refused value.
    // Accounts already written keep their rows, with the marks of their
    // unknown passwords as now written, for the next OK.
    if (result.accountsSaved)
        apply(prefs::PrefsMap::AuthRowsOp(myglobal::Pref->AuthorizationList));
    const prefs::Refusal& r = *result.refusal;
    // The tab changes before the message, so the page of the refused value is already in front. A
    // negative page leaves the tab alone.
    if (r.page >= 0)
        TabPanel1().SetValue(r.page);
    rt::Dialogs::MsgBox(r.message, rt::Dialogs::Buttons::OK, {}, rt::Dialogs::Icon::Caution,
                        content());
    // Focus is given last, after the message, and skipped when the refusal names no control or one
    // that is not found.
    if (!r.control.empty())
        if (rt::Control* c = FindControl(r.control))
            c->SetFocus();
}

// Shows a message as a side effect, so call it only when the user tries to change the list, and
// before changing anything.
bool Kankyou::listUnread(const char* name) {
    if (std::find(unreadLists_.begin(), unreadLists_.end(), name) == unreadLists_.end())
        return false;
    UnreadableListBox::Refused(name, kReopened, content());
    return true;
}

// Edits still held in the window are dropped with it. Filter sets added, changed or deleted on the
// filter page stay, because those buttons write the file at once.
void Kankyou::PushButton2_Action() {
    Close();
}
