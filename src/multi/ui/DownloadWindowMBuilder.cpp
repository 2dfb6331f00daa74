// Making the controls of DownloadWindowM from the layout table, and wiring
// every event to the window's handler.
#include "multi/ui/DownloadWindowM.h"

#include "multi/MultiLayout.h"
#include "runtime/ui/ProjectPictures.h"

#include <stdexcept>

namespace {

using multi::ControlSpec;
using multi::Kind;

std::unique_ptr<rt::Control> make(const ControlSpec& s, rt::Container& parent) {
    const int l = s.left, t = s.top, w = s.width, h = s.height;
    switch (s.kind) {
    case Kind::PushButton: {
        auto c = std::make_unique<rt::PushButton>(parent, l, t, w, h, s.text);
        c->SetDefault(s.has(multi::DefaultButton));
        return c;
    }
    case Kind::BevelButton: {
        auto c = std::make_unique<rt::BevelButton>(parent, l, t, w, h, s.text);
        if (!s.picture.empty())
            rt::ProjectPictures::Dress(*c, s.picture);
        if (s.has(multi::Toggle))
            c->SetButtonType(rt::BevelButton::TypeToggles);
        if (s.has(multi::MenuButton))
            c->SetHasMenu(rt::BevelButton::MenuOnClick);
        c->SetValue(s.has(multi::Ticked));
        return c;
    }
    case Kind::PopupMenu: {
        auto c = std::make_unique<rt::PopupMenu>(parent, l, t, w, h);
        c->AddRows(s.rows);
        c->SetListIndex(s.listIndex);
        return c;
    }
    case Kind::CheckBox: {
        auto c = std::make_unique<rt::CheckBox>(parent, l, t, w, h, s.text);
        c->SetValue(s.has(multi::Ticked));
        return c;
    }
    case Kind::Label: {
        auto c = std::make_unique<rt::StaticText>(parent, l, t, w, h, s.text);
        if (s.has(multi::AlignRight))
            c->SetTextAlign(3);
        c->SetMultiline(s.has(multi::Multiline));
        return c;
    }
    case Kind::GroupBox:
        return std::make_unique<rt::GroupBox>(parent, l, t, w, h, s.text);
    case Kind::Separator:
        return std::make_unique<rt::Separator>(parent, l, t, w, h);
    case Kind::ProgressBar: {
        auto c = std::make_unique<rt::ProgressBar>(parent, l, t, w, h);
        c->SetMaximum(100);
        c->SetValue(0);
        return c;
    }
    case Kind::ProgressWheel:
        return std::make_unique<rt::ProgressWheel>(parent, l, t, w, h);
    case Kind::PagePanel:
        return std::make_unique<rt::PagePanel>(parent, l, t, w, h, 3);
    case Kind::SelListBox:
    case Kind::Listbox: {
        std::unique_ptr<rt::Listbox> c;
        if (s.kind == Kind::SelListBox)
            c = std::make_unique<SelListBox>(parent, l, t, w, h, s.columns);
        else
            c = std::make_unique<rt::Listbox>(parent, l, t, w, h, s.columns);
        c->SetColumnWidths(s.columnWidths);
        c->SetHasHeading(s.has(multi::Heading));
        if (s.has(multi::Heading)) {
            int column = 0;
            std::size_t from = 0;
            for (;;) {
                const std::size_t tab = s.text.find('\t', from);
                c->SetHeading(column++, s.text.substr(from, tab - from));
                if (tab == std::string::npos)
                    break;
                from = tab + 1;
            }
        }
        c->SetSelectionType(s.has(multi::MultiSelect) ? rt::Listbox::SelectionMultiple
                                                      : rt::Listbox::SelectionSingle);
        c->SetEnableDrag(s.has(multi::DragRows));
        c->SetEnableDragReorder(s.has(multi::DragRows));
        return c;
    }
    case Kind::EditField: {
        auto c = std::make_unique<allEditfield>(parent, l, t, w, h);
        c->SetText(s.text);
        c->SetLimitText(s.limitText);
        if (s.has(multi::AlignRight))
            c->SetAlignment(3);
        return c;
    }
    case Kind::DisclosureTriangle: {
        auto c = std::make_unique<rt::DisclosureTriangle>(parent, l, t, w, h);
        c->SetFacing(0);
        c->SetValue(s.has(multi::Ticked));
        return c;
    }
    }
    throw std::logic_error("DownloadWindowM: unknown control kind");
}

} // namespace

void DownloadWindowM::buildControls() {
    rt::PagePanel* panel = nullptr;
    for (const ControlSpec& s : multi::DownloadWindowMControls()) {
        rt::Container* parent = this;
        if (!s.parent.empty())
            parent = &control(s.parent.c_str(), -1);
        else if (s.page != multi::OnWindow && panel)
            parent = &panel->Page(s.page);
        std::unique_ptr<rt::Control> c = make(s, *parent);
        c->SetName(s.name);
        c->SetIndex(s.index);
        c->SetTextFont(s.font);
        c->SetTextSize(s.textSize);
        c->SetLocks((s.locks & multi::LockLeft) != 0, (s.locks & multi::LockTop) != 0,
                    (s.locks & multi::LockRight) != 0, (s.locks & multi::LockBottom) != 0);
        if (!s.help.empty())
            c->SetHelpTag(s.help);
        if (s.has(multi::Hidden))
            c->SetVisible(false);
        if (s.has(multi::Disabled))
            c->SetEnabled(false);
        if (s.kind == Kind::PagePanel)
            panel = static_cast<rt::PagePanel*>(c.get());
        controls_.push_back(std::move(c));
    }
}

void DownloadWindowM::makeEngineControls() {
    for (int slot = 0; slot < kSlots; ++slot) {
        downloadSocket1_.Emplace();
        curlShell1_.Emplace();
        mdlThread1_.Emplace();
        mdlCheckThread1_.Emplace();
        dlsTimer_.Emplace().SetPeriod(1000);
    }
    for (int i = 0; i < 13; ++i)
        soceGetHTTPSocket1_.Emplace();
    timer3_.SetPeriod(1000);
    autoStartTimer_.SetPeriod(3000);
    dlLoopTimer_.SetPeriod(1000);
    scheduleTimer1_.SetPeriod(10000);
}

void DownloadWindowM::wireControls() {
    // The bar and the pages.
    BevelButton1().Action = [this] {
        BevelButton1_Action();
    };
    BevelButton2().Action = [this] {
        BevelButton2_Action();
    };
    BevelButton5().Action = [this] {
        BevelButton5_Action();
    };
    BevelButton6().Action = [this] {
        BevelButton6_Action();
    };
    DisclosureTriangle1().Action = [this] {
        DisclosureTriangle1_Action();
    };
    PushButton6().Open = [this] {
        PushButton6_Open();
    };
    wireEngineControls();
    wireSettingsControls();
    wireQueueControls();
}

void DownloadWindowM::wireEngineControls() {
    PushButton1().Action = [this] {
        PushButton1_Action();
    };
    for (int slot = 0; slot < kSlots; ++slot)
        PushButton2(slot).Action = [this, slot] {
            PushButton2_Action(slot);
        };
    BevelButton8().Action = [this] {
        BevelButton8_Action();
    };

    downloadSocket1_.Bind(&DownloadSocket::DownloadError,
                          [this](int slot, int code, const std::string& fileName,
                                 const std::string& url, const std::string& reason) {
                              DownloadSocket1_DownloadError(slot, code, fileName, url, reason);
                          });
    downloadSocket1_.Bind(&DownloadSocket::DownloadComplete,
                          [this](int slot, double saved, bool hashChecked) {
                              DownloadSocket1_DownloadComplete(slot, saved, hashChecked);
                          });
    downloadSocket1_.Bind(&DownloadSocket::I_FileSize,
                          [this](int slot, double total, double saved) {
                              DownloadSocket1_I_FileSize(slot, total, saved);
                          });
    downloadSocket1_.Bind(
        &DownloadSocket::I_DownloadStart,
        [this](int slot, double total, double resumedFrom, const std::string& fileName) {
            DownloadSocket1_I_DownloadStart(slot, total, resumedFrom, fileName);
        });
    downloadSocket1_.Bind(&DownloadSocket::Connected,
                          [this](int slot) { DownloadSocket1_Connected(slot); });
    downloadSocket1_.Bind(&DownloadSocket::Error,
                          [this](int slot) { DownloadSocket1_Error(slot); });

    curlShell1_.Bind(&curlShell::DownloadError,
                     [this](int slot, int code, const std::string& fileName, const std::string& url,
                            const std::string& reason) {
                         curlShell1_DownloadError(slot, code, fileName, url, reason);
                     });
    curlShell1_.Bind(
        &curlShell::DownloadProcess,
        [this](int slot, int percent, const std::string& sizes, const std::string& timeLeft,
               const std::string& speed, const std::string& received) {
            curlShell1_DownloadProcess(slot, percent, sizes, timeLeft, speed, received);
        });
    curlShell1_.Bind(&curlShell::Completed,
                     [this](int slot, const std::string& output, bool hashChecked, double total,
                            const rt::FolderItem& folder) {
                         curlShell1_Completed(slot, output, hashChecked, total, folder);
                     });
    curlShell1_.Bind(&curlShell::DownloadStart,
                     [this](int slot, const std::string& name, const rt::FolderItem& folder) {
                         curlShell1_DownloadStart(slot, name, folder);
                     });

    mdlThread1_.Bind(&rt::Thread::OnRun, [this](int slot) { MDLThread1_Run(slot); });
    mdlCheckThread1_.Bind(&rt::Thread::OnRun, [this](int slot) { MDLcheckThread1_Run(slot); });
    dlsTimer_.Bind(&rt::Timer::Action, [this](int slot) { DLSTimer_Action(slot); });

    soceGetHTTPSocket1_.Bind(&SoceGetHTTPSocket::Connected,
                             [this](int i) { SoceGetHTTPSocket1_Connected(i); });
    soceGetHTTPSocket1_.Bind(&SoceGetHTTPSocket::Error,
                             [this](int i) { SoceGetHTTPSocket1_Error(i); });
    soceGetHTTPSocket1_.Bind(&SoceGetHTTPSocket::Get, [this](int i, const std::string& request) {
        SoceGetHTTPSocket1_Get(i, request);
    });
    soceGetHTTPSocket1_.Bind(&SoceGetHTTPSocket::GotData, [this](int i, const std::string& raw) {
        SoceGetHTTPSocket1_GotData(i, raw);
    });

    scheduleTimer1_.JustTime = [this](const std::string& text) {
        ScheduleTimer1_JustTime(text);
    };
    timer3_.TimeUp = [this] {
        Timer3_TimeUp();
    };
    timer3_.TimeDisplay = [this](const std::string& text) {
        Timer3_TimeDisplay(text);
    };
    autoStartTimer_.Action = [this] {
        AutoStartTimer_Action();
    };
    dlLoopTimer_.Action = [this] {
        DLLoopTimer_Action();
    };
    wirePageSourceErrors();
}

void DownloadWindowM::wireSettingsControls() {
    const std::pair<rt::CheckBox&, void (DownloadWindowM::*)()> boxes[] = {
        {CheckBox3(), &DownloadWindowM::CheckBox3_Action},
        {CheckBox24(), &DownloadWindowM::CheckBox24_Action},
        {CheckBox29(), &DownloadWindowM::CheckBox29_Action},
        {CheckBox30(), &DownloadWindowM::CheckBox30_Action},
        {CheckBox5(), &DownloadWindowM::CheckBox5_Action},
        {CheckBox7(), &DownloadWindowM::CheckBox7_Action},
        {CheckBox6(), &DownloadWindowM::CheckBox6_Action},
        {CheckBox42(), &DownloadWindowM::CheckBox42_Action},
        {CheckBox27(), &DownloadWindowM::CheckBox27_Action},
        {CheckBox41(), &DownloadWindowM::CheckBox41_Action},
        {CheckBox8(), &DownloadWindowM::CheckBox8_Action},
        {CheckBox4(), &DownloadWindowM::CheckBox4_Action},
        {CheckBox9(), &DownloadWindowM::CheckBox9_Action},
        {CheckBox1(), &DownloadWindowM::CheckBox1_Action},
        {CheckBox10(), &DownloadWindowM::CheckBox10_Action},
        {CheckBox11(), &DownloadWindowM::CheckBox11_Action},
        {CheckBox31(), &DownloadWindowM::CheckBox31_Action},
    };
    for (const auto& [box, handler] : boxes)
        box.Action = [this, h = handler] {
            (this->*h)();
        };

    const std::pair<rt::PopupMenu&, void (DownloadWindowM::*)()> popups[] = {
        {PopupMenu1(), &DownloadWindowM::PopupMenu1_Change},
        {PopupMenu6(), &DownloadWindowM::PopupMenu6_Change},
        {PopupMenu2(), &DownloadWindowM::PopupMenu2_Change},
        {PopupMenu3(), &DownloadWindowM::PopupMenu3_Change},
        {PopupMenu5(), &DownloadWindowM::PopupMenu5_Change},
        {PopupMenu4(), &DownloadWindowM::PopupMenu4_Change},
        {PopupMenu12(), &DownloadWindowM::PopupMenu12_Change},
        {PopupMenu14(), &DownloadWindowM::PopupMenu14_Change},
    };
    for (const auto& [popup, handler] : popups)
        popup.Change = [this, h = handler] {
            (this->*h)();
        };

    const std::pair<rt::PushButton&, void (DownloadWindowM::*)()> buttons[] = {
        {PushButton3(), &DownloadWindowM::PushButton3_Action},
        {PushButton7(), &DownloadWindowM::PushButton7_Action},
        {PushButton4(), &DownloadWindowM::PushButton4_Action},
        {PushButton5(), &DownloadWindowM::PushButton5_Action},
        {PushButton6(), &DownloadWindowM::PushButton6_Action},
    };
    for (const auto& [button, handler] : buttons)
        button.Action = [this, h = handler] {
            (this->*h)();
        };

    const std::pair<allEditfield&, bool (DownloadWindowM::*)(int, int)> fields[] = {
        {EditField1(), &DownloadWindowM::EditField1_MouseDown},
        {allEditfield8(), &DownloadWindowM::allEditfield8_MouseDown},
        {EditField6(), &DownloadWindowM::EditField6_MouseDown},
        {EditField5(), &DownloadWindowM::EditField5_MouseDown},
        {allEditfield7(), &DownloadWindowM::allEditfield7_MouseDown},
        {allEditfield5(), &DownloadWindowM::allEditfield5_MouseDown},
        {allEditfield6(), &DownloadWindowM::allEditfield6_MouseDown},
        {allEditfield3(), &DownloadWindowM::allEditfield3_MouseDown},
        {EditField4(), &DownloadWindowM::EditField4_MouseDown},
        {allEditfield4(), &DownloadWindowM::allEditfield4_MouseDown},
    };
    for (const auto& [field, handler] : fields)
        field.MouseDown = [this, h = handler](int x, int y) {
            return (this->*h)(x, y);
        };

    const std::pair<allEditfield&, void (DownloadWindowM::*)()> changes[] = {
        {allEditfield8(), &DownloadWindowM::allEditfield8_TextChange},
        {EditField6(), &DownloadWindowM::EditField6_TextChange},
        {allEditfield7(), &DownloadWindowM::allEditfield7_TextChange},
        {allEditfield5(), &DownloadWindowM::allEditfield5_TextChange},
        {allEditfield6(), &DownloadWindowM::allEditfield6_TextChange},
        {allEditfield3(), &DownloadWindowM::allEditfield3_TextChange},
        {EditField4(), &DownloadWindowM::EditField4_TextChange},
        {allEditfield4(), &DownloadWindowM::allEditfield4_TextChange},
    };
    for (const auto& [field, handler] : changes)
        field.TextChange = [this, h = handler] {
            (this->*h)();
        };
    EditField4().myLostFocus = [this] {
        EditField4_myLostFocus();
    };

    cookieSocket1_.GetCookie = [this](const std::string& cookies) {
        CookieSocket1_GetCookie(cookies);
    };
    cookieSocket1_.HTMLform = [this](const std::string& forms) {
        CookieSocket1_HTMLform(forms);
    };
    cookieSocket1_.DownloadError = [this](int code, const std::string& text) {
        CookieSocket1_DownloadError(code, text);
    };
    cookieSocket1_.Error = [this] {
        CookieSocket1_Error();
    };
}
