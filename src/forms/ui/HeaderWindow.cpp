#include "forms/ui/HeaderWindow.h"

#include "app/ui/WindowOpeners.h"
#include "base/myglobal.h"
#include "common/CustomHeader.h"
#include "common/ui/UnreadableListBox.h"
#include "common/ui/allEditfield.h"
#include "forms/HeaderSet.h"
#include "forms/HeaderSetFile.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/Separator.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TextArea.h"
#include "settings/prefa.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace forms::ui {

namespace {

std::unique_ptr<HeaderWindow>& instance() {
    static std::unique_ptr<HeaderWindow> window;
    return window;
}

constexpr int kLines = 7;

constexpr const char* kFileName = "CustomHeader";
// The editor reads the sets again only when it opens anew.
constexpr const char* kReopened = "このウインドウ";

// The fixed header lines: switch and text as the layout starts them.
struct Line {
    const char* text;
    bool on;
};
constexpr Line kLayoutLines[kLines] = {
    {"User-Agent: [ User Setting ]", true},
    {"Referer: [ User Setting ]", true},
    {"Accept: */*", true},
    {"Accept-Language: en-us", true},
    {"Accept-Encoding: gzip,deflate", false},
    {"Accept-Charset: ISO-8859-1,utf-8", false},
    {"Pragma: no-cache", false},
};

// The renumbering of a change that moves no set.
int sameRow(int row) {
    return row;
}

void font(rt::Control& c) {
    c.SetTextFont("Osaka");
    c.SetTextSize(12);
}

} // namespace

HeaderWindow::Services& HeaderWindow::Defaults() {
    static Services services{
        [] { return SettingsFolder::Resolve(); },
        [] { app::windows::CustomHeadersChanged(); },
        [](const std::function<int(int)>& renumber) {
            app::windows::CustomHeadersRenumbered(renumber);
        },
    };
    return services;
}

HeaderWindow& HeaderWindow::Instance() {
    std::unique_ptr<HeaderWindow>& w = instance();
    if (w && w->IsClosed())
        w.reset();
    if (!w) {
        w.reset(new HeaderWindow(Defaults()));
        w->OnClose = [] {
            // Released at the next turn of the loop, never inside its own handler.
            if (instance())
                rt::Window::DisposeLater(std::unique_ptr<rt::Window>(instance().release()));
        };
    }
    w->Show();
    return *w;
}

HeaderWindow* HeaderWindow::Existing() {
    const std::unique_ptr<HeaderWindow>& w = instance();
    return w && !w->IsClosed() ? w.get() : nullptr;
}

void HeaderWindow::Release() {
    std::unique_ptr<HeaderWindow>& w = instance();
    if (!w)
        return;
    w->OnClose = nullptr;
    w->Close();
    w.reset();
}

HeaderWindow::HeaderWindow(Services services)
    : rt::Window(kWidth, kHeight, FrameTextured), services_(std::move(services)) {
    SetTitle("Custom Header");
    SetMinWidth(kWidth);
    SetMinHeight(kHeight);
    SetMaxWidth(32000);
    SetMaxHeight(32000);
    SetResizable(true);

    editField3_ = std::make_unique<allEditfield>(*this, 79, 50, 234, 22);
    editField3_->SetLocks(true, true, true, false);
    pushButton1_ = std::make_unique<rt::PushButton>(*this, 395, 410, 85, 20, "閉じる");
    pushButton1_->SetLocks(false, false, true, true);
    pushButton1_->SetDefault(true);
    pushButton3_ = std::make_unique<rt::PushButton>(*this, 411, 50, 69, 20, "削除");
    pushButton3_->SetLocks(false, true, true, false);
    pushButton4_ = std::make_unique<rt::PushButton>(*this, 411, 14, 69, 20, "登録");
    pushButton4_->SetLocks(false, true, true, false);
    editField2_ = std::make_unique<rt::ControlArray<allEditfield>>();
    checkBox1_ = std::make_unique<rt::ControlArray<rt::CheckBox>>();
    for (int i = 0; i < kLines; ++i) {
        allEditfield& f = editField2_->Emplace(*this, 49, 106 + 32 * i, 431, 22);
        f.SetLocks(true, true, true, false);
        f.SetText(kLayoutLines[i].text);
        f.SetName("EditField2");
        font(f);
        rt::CheckBox& b = checkBox1_->Emplace(*this, 20, 107 + 32 * i, 27, 20, "");
        b.SetValue(kLayoutLines[i].on);
        b.SetName("CheckBox1");
        font(b);
    }
    // Slots 0 and 1 only switch the program's own User-Agent and Referer.
    EditField2(0).SetEnabled(false);
    EditField2(1).SetEnabled(false);
    EditField2(1).SetReadOnly(true);
    separator1_ = std::make_unique<rt::Separator>(*this, 20, 87, 460, 4);
    separator1_->SetLocks(true, true, true, false);
    pushButton5_ = std::make_unique<rt::PushButton>(*this, 20, 410, 74, 20, "デフォルト");
    pushButton5_->SetLocks(true, false, false, true);
    editField1_ = std::make_unique<rt::TextArea>(*this, 49, 332, 431, 66);
    editField1_->SetLocks(true, true, true, true);
    checkBox2_ = std::make_unique<rt::CheckBox>(*this, 20, 330, 27, 20, "");
    popupMenu1_ = std::make_unique<rt::PopupMenu>(*this, 79, 14, 320, 20);
    popupMenu1_->SetLocks(true, true, true, false);
    staticText1_ = std::make_unique<rt::StaticText>(*this, 20, 51, 56, 20, "登録名:");
    pushButton2_ = std::make_unique<rt::PushButton>(*this, 325, 50, 74, 20, "変更保存");
    pushButton2_->SetLocks(false, true, true, false);
    pushButton2_->SetEnabled(false);
    staticText2_ = std::make_unique<rt::StaticText>(*this, 20, 16, 56, 20, "設定選択:");
    const std::pair<rt::Control*, const char*> named[] = {
        {editField3_.get(), "EditField3"},   {pushButton1_.get(), "PushButton1"},
        {pushButton3_.get(), "PushButton3"}, {pushButton4_.get(), "PushButton4"},
        {pushButton5_.get(), "PushButton5"}, {editField1_.get(), "EditField1"},
        {checkBox2_.get(), "CheckBox2"},     {popupMenu1_.get(), "PopupMenu1"},
        {staticText1_.get(), "StaticText1"}, {pushButton2_.get(), "PushButton2"},
        {staticText2_.get(), "StaticText2"},
    };
    for (const auto& [c, name] : named) {
        c->SetName(name);
        font(*c);
    }
    separator1_->SetName("Separator1");

    const auto edited = [this] {
        MP_TextChange(true);
    };
    editField3_->TextChange = edited;
    editField1_->TextChange = edited;
    checkBox2_->Action = edited;
    editField2_->Bind(&rt::TextField::TextChange, [this](int) { MP_TextChange(true); });
    checkBox1_->Bind(&rt::CheckBox::Action, [this](int) { MP_TextChange(true); });
    popupMenu1_->Change = [this] {
        PopupMenu1_Change();
    };
    pushButton1_->Action = [this] {
        PushButton1_Action();
    };
    pushButton2_->Action = [this] {
        PushButton2_Action();
    };
    pushButton3_->Action = [this] {
        PushButton3_Action();
    };
    pushButton4_->Action = [this] {
        PushButton4_Action();
    };
    pushButton5_->Action = [this] {
        PushButton5_Action();
    };
    Open = [this] {
        Event_Open();
    };
    CancelClose = [this](bool) {
        // However the editor closes: a number that names no set any more
        // would leave requests without User-Agent and Referer from the next
        // start. An open preferences window has reset it already when it
        // listed the sets.
        if (prefa* pref = myglobal::Pref)
            pref->CustomHeaderSelect =
                myglobal::MG_CustomHeaderChoice(pref->CustomHeaderSelect, p_CustomHeader);
        return false;
    };
}

HeaderWindow::~HeaderWindow() = default;

void HeaderWindow::say(const std::string& text) {
    rt::Dialogs::MsgBox(text, content());
}

void HeaderWindow::Event_Open() {
    // A locked settings folder reads what it can (the built-in set at least)
    // and is reported to the program, which says so and quits once this
    // opening is over.
    myglobal::MG_CustomHeaderRead(p_CustomHeader, services_.Folder());
    // A file read gives the built-in set at least: none is a file that is
    // there but could not be read.
    unreadable_ = p_CustomHeader.empty();
    if (unreadable_)
        UnreadableListBox::Opened({kFileName}, kReopened, content());
    MP_CustomHeaderSetup();
}

bool HeaderWindow::refusedUnread() {
    if (!unreadable_)
        return false;
    UnreadableListBox::Refused(kFileName, kReopened, content());
    return true;
}

void HeaderWindow::MP_CustomHeaderSetup() {
    // A number that names no set (sets deleted meanwhile) opens the built-in
    // set, as the preferences window does, rather than an unusable editor.
    int select = myglobal::Pref ? myglobal::Pref->CustomHeaderSelect : 0;
    if (select < 0 || static_cast<std::size_t>(select) >= p_CustomHeader.size())
        select = 0;
    MP_ListUpdate(select);
}

void HeaderWindow::MP_ListUpdate(int row) {
    rt::PopupMenu& popup = PopupMenu1();
    popup.DeleteAllRows();
    if (p_CustomHeader.empty())
        return;
    for (const std::string& r : p_CustomHeader) {
        popup.AddRow(HeaderSet::FromRecord(r).name);
        rt::yieldToLoop();
    }
    if (popup.ListIndex() == row)
        PopupMenu1_Change();
    else
        popup.SetListIndex(row);
}

void HeaderWindow::PopupMenu1_Change() {
    MP_ListSelect(PopupMenu1().ListIndex());
    MP_TextChange(false);
}

void HeaderWindow::MP_ListSelect(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= p_CustomHeader.size())
        return;
    try {
        const HeaderSet set = HeaderSet::FromRecord(p_CustomHeader[static_cast<std::size_t>(i)]);
        EditField3().SetText(set.name);
        for (int k = 0; k < kLines; ++k) {
            CheckBox1(k).SetValue(set.on[static_cast<std::size_t>(k)]);
            EditField2(k).SetText(set.text[static_cast<std::size_t>(k)]);
        }
        CheckBox2().SetValue(set.on[7]);
        EditField1().SetText(rt::ReplaceAllB(set.text[7], "\r\n", "\r"));
    } catch (const std::exception&) {
        say("Error<HeaderWindow MP_ListSelect>");
    }
}

void HeaderWindow::MP_TextChange(bool edited) {
    p_TextChangeCheck = PopupMenu1().ListIndex() != 0 && edited;
    PushButton2().SetEnabled(p_TextChangeCheck);
}

std::string HeaderWindow::record() const {
    HeaderSet set;
    set.name = EditField3().Text();
    for (int k = 0; k < kLines; ++k) {
        set.on[static_cast<std::size_t>(k)] = CheckBox1(k).Value();
        set.text[static_cast<std::size_t>(k)] = EditField2(k).Text();
    }
    set.on[7] = CheckBox2().Value();
    set.text[7] = EditField1().Text();
    return set.ToRecord();
}

bool HeaderWindow::MP_CustomHeaderSave() {
    std::vector<std::string> sets = p_CustomHeader;
    if (!saveAndFollow(sets, sameRow))
        return false;
    // A set moved off line 1 gets its row.
    if (PopupMenu1().ListCount() != static_cast<int>(p_CustomHeader.size()))
        MP_ListUpdate(std::max(0, PopupMenu1().ListIndex()));
    return true;
}

bool HeaderWindow::saveAndFollow(std::vector<std::string>& sets,
                                 const std::function<int(int)>& renumber) {
    // Written aside: a failed save leaves the sets, the active number and
    // the preferences window as they were, so that no later save writes a
    // change the user was told had failed, nor names the active set anew.
    int moved = -1;
    if (!HeaderSetFile::Save(sets, services_.Folder(), &moved))
        return false;
    p_CustomHeader = std::move(sets);
    const auto follow = [&renumber, moved](int row) {
        return moved >= 0 && row == 0 ? moved : renumber(row);
    };
    if (prefa* pref = myglobal::Pref)
        pref->CustomHeaderSelect = follow(pref->CustomHeaderSelect);
    if (services_.SetsChanged)
        services_.SetsChanged(follow);
    return true;
}

void HeaderWindow::PushButton4_Action() {
    if (refusedUnread())
        return;
    try {
        const std::string r = record();
        if (PopupMenu1().ListIndex() < 0)
            return;
        std::vector<std::string> sets = p_CustomHeader;
        sets.push_back(r);
        // The new set's row, also when the save moves a set behind it.
        const int added = static_cast<int>(p_CustomHeader.size());
        if (!saveAndFollow(sets, sameRow)) {
            say("登録できませんでした");
            return;
        }
        MP_ListUpdate(added);
        MP_TextChange(false);
        say("登録しました");
    } catch (const std::exception&) {
        say("Error <HeaderWindow HeaderSave>");
    }
}

void HeaderWindow::PushButton2_Action() {
    if (refusedUnread())
        return;
    const std::string r = record();
    const int row = PopupMenu1().ListIndex();
    if (row < 0 || static_cast<std::size_t>(row) >= p_CustomHeader.size())
        return;
    std::vector<std::string> sets = p_CustomHeader;
    sets[static_cast<std::size_t>(row)] = r;
    // A failure keeps the user's edits on screen, "変更保存" still enabled.
    if (!saveAndFollow(sets, sameRow)) {
        say("保存できませんでした");
        return;
    }
    MP_ListUpdate(row);
    MP_TextChange(false);
    say("保存しました");
}

void HeaderWindow::PushButton3_Action() {
    if (refusedUnread())
        return;
    const int row = PopupMenu1().ListIndex();
    if (row <= 0 || static_cast<std::size_t>(row) >= p_CustomHeader.size()) {
        say("削除できません");
        return;
    }
    std::vector<std::string> sets = p_CustomHeader;
    sets.erase(sets.begin() + row);
    // The active set keeps pointing at the same set: the sets after the
    // deleted one moved up, and a deleted active set gives way to the
    // built-in one.
    if (!saveAndFollow(sets, [row](int r) { return r == row ? 0 : r > row ? r - 1 : r; })) {
        say("削除できませんでした");
        return;
    }
    MP_ListUpdate(0);
    MP_TextChange(false);
    say("削除しました");
}

void HeaderWindow::PushButton5_Action() {
    for (int k = 0; k < kLines; ++k)
        CheckBox1(k).SetValue(kLayoutLines[k].on);
    CheckBox2().SetValue(false);
    for (int k = 2; k < kLines; ++k)
        EditField2(k).SetText(kLayoutLines[k].text);
    EditField1().SetText("");
}

void HeaderWindow::PushButton1_Action() {
    if (services_.PrefsRefresh)
        services_.PrefsRefresh();
    Close();
}

std::string HeaderWindow::MP_RefererStr() const {
    static const char* const kNames[] = {"Server", "index.html", "User", "Script"};
    const int mode = myglobal::Pref ? myglobal::Pref->RefererSelect : -1;
    return std::string("[") + (mode >= 0 && mode < 4 ? kNames[mode] : "") + "]";
}

} // namespace forms::ui
