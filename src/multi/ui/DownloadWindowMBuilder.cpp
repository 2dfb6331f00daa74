// Making the controls of DownloadWindowM from the layout table, and wiring
// every event to the window's handler.
#include "multi/ui/DownloadWindowM.h"

#include "multi/MultiLayout.h"
#include "runtime/ui/ControlTable.h"

#include <stdexcept>

namespace {

using multi::ControlSpec;
using multi::Kind;

// Turns the window's layout table into live controls, fills the arrays of per-slot engine objects
// and connects their events to the window's handler methods. buildControls translates each spec
// into a row for the runtime's builder and keeps the controls it gets back. makeEngineControls
// adds the sockets, shells, threads and timers that the slots work with. wireControls then
// attaches the handlers, passing the engine and settings parts on to methods of their own. The
// wiring takes references to the controls, so they have to exist before it runs.
rt::ControlKind kindOf(Kind kind) {
    switch (kind) {
    case Kind::PushButton:
        return rt::ControlKind::Push;
    case Kind::BevelButton:
        return rt::ControlKind::Bevel;
    case Kind::PopupMenu:
        return rt::ControlKind::Popup;
    case Kind::CheckBox:
        return rt::ControlKind::Check;
    case Kind::Label:
        return rt::ControlKind::Label;
    case Kind::GroupBox:
        return rt::ControlKind::Group;
    case Kind::Separator:
        return rt::ControlKind::Line;
    case Kind::ProgressBar:
        return rt::ControlKind::Bar;
    case Kind::ProgressWheel:
        return rt::ControlKind::Wheel;
    case Kind::PagePanel:
        return rt::ControlKind::Panel;
    // Both list kinds become the same runtime kind here; the make hook in buildControls tells them
    // apart again by the spec's own kind.
    case Kind::SelListBox:
    case Kind::Listbox:
        return rt::ControlKind::List;
    case Kind::EditField:
        return rt::ControlKind::Edit;
    case Kind::DisclosureTriangle:
        return rt::ControlKind::Triangle;
    }
    // With no default label in the switch, a compiler can warn when a new Kind has no case. At run
    // time such a value stops the building here instead of giving a control of the wrong kind.
    throw std::logic_error("DownloadWindowM: unknown control kind");
}

// The layout's flags as the builder's: each of ours has its counterpart.
unsigned flagsOf(const ControlSpec& s) {
    // The two sets of flags are matched by pairs, so their bit values need not agree: Ticked
    // becomes On and MenuButton becomes Menu. A layout flag without a pair here never reaches the
    // control.
    static const std::pair<multi::Flag, rt::ControlFlag> kFlags[] = {
        {multi::Hidden, rt::Hidden},
        {multi::Disabled, rt::Disabled},
        {multi::Ticked, rt::On},
        {multi::Toggle, rt::Toggle},
        {multi::DefaultButton, rt::DefaultButton},
        {multi::AlignRight, rt::AlignRight},
        {multi::Multiline, rt::Multiline},
        {multi::MenuButton, rt::Menu},
        {multi::Heading, rt::Heading},
        {multi::MultiSelect, rt::MultiSelect},
        {multi::DragRows, rt::DragRows},
    };
    unsigned flags = 0;
    // The matches are or-ed together, so the order of the table does not matter: a spec with
    // Hidden and Disabled gives rt::Hidden | rt::Disabled, and one with none of the flags gives 0.
    for (const auto& [ours, theirs] : kFlags)
        if (s.has(ours))
            flags |= theirs;
    return flags;
}

} // namespace

// Works in two passes: first a row for each spec, then one call of the runtime's builder over all
// rows. The rows only borrow their texts from specs and popupRows, so both must stay unchanged
// until that call is done. Row i always belongs to spec i, and both hooks rely on it.
void DownloadWindowM::buildControls() {
    const std::vector<ControlSpec>& specs = multi::DownloadWindowMControls();
    // A popup's rows as one text, one a line; it lives while the table is read.
    std::vector<std::string> popupRows(specs.size());
    std::vector<rt::ControlRow> rows;
    rows.reserve(specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const ControlSpec& s = specs[i];
        // The line break goes before every row but the first, so rows "A" and "B" give "A\nB" with
        // no empty row at the end. A popup without rows gets an empty text, not null. popupRows
        // has its full size from the start, as growing it could move the strings and leave earlier
        // rows pointing at freed text.
        for (std::size_t j = 0; j < s.rows.size(); ++j)
            popupRows[i] += (j ? "\n" : "") + s.rows[j];
        // The values are matched by position, so they must follow the order of the fields in
        // ControlRow.
        rt::ControlRow r{s.name.c_str(), kindOf(s.kind), s.parent.c_str(), s.left,
                         s.top,          s.width,        s.height};
        // The text depends on the kind: a popup gets its joined rows, and a list keeps the spec's
        // text only with the Heading flag. Without that flag it gets null, which is not the same
        // as an empty text.
        const bool list = s.kind == Kind::SelListBox || s.kind == Kind::Listbox;
        r.text = s.text.c_str();
        if (s.kind == Kind::PopupMenu)
            r.text = popupRows[i].c_str();
        else if (list && !s.has(multi::Heading))
            r.text = nullptr;
        r.flags = flagsOf(s);
        r.font = s.font.c_str();
        r.size = s.textSize;
        // One field has two uses: a page panel gets the fixed value 3, and other kinds get the
        // spec's column count. Changing the columns of a page panel in the layout therefore has no
        // effect.
        r.extra = s.kind == Kind::PagePanel ? 3 : s.columns;
        r.help = s.help.c_str();
        r.locks = s.locks;
        r.index = s.index;
        r.page = s.page;
        r.picture = s.picture.c_str();
        r.widths = s.columnWidths.c_str();
        r.choice = s.listIndex;
        rows.push_back(r);
    }
    // The hooks capture specs and rows by reference, so they are good only during this call and
    // must not be stored.
    rt::ControlTableHooks hooks;
    // Our own classes: the edit fields with the program's edit menu, the
    // queue list with its selection rules.
    hooks.make = [&](const rt::ControlRow& r,
                     rt::Container& parent) -> std::unique_ptr<rt::Control> {
        // Finds the spec from the row's place in memory: the row at rows.data() + 5 belongs to
        // specs[5]. This holds only for a reference to an element of rows itself; the address of a
        // copy would give a meaningless index.
        const ControlSpec& s = specs[static_cast<std::size_t>(&r - rows.data())];
        if (s.kind == Kind::EditField)
            return std::make_unique<allEditfield>(parent, s.left, s.top, s.width, s.height);
        if (s.kind == Kind::SelListBox)
            return std::make_unique<SelListBox>(parent, s.left, s.top, s.width, s.height,
                                                s.columns);
        // Null says that the window has no class of its own for this row, which is the case for
        // all kinds but the two above.
        return nullptr;
    };
    // The cast relies on the make hook, which creates an allEditfield for every spec of kind
    // EditField; change the two together. A limit of 0 or less is not passed on.
    hooks.finish = [&](std::size_t i, const rt::ControlRow&, rt::Control& c) {
        if (specs[i].kind == Kind::EditField && specs[i].limitText > 0)
            static_cast<allEditfield&>(c).SetLimitText(specs[i].limitText);
    };
    // The finished controls move into controls_, which keeps them after the local rows and texts
    // are gone.
    for (auto& c : rt::BuildControls(*this, rows, hooks))
        controls_.push_back(std::move(c));
}

// Each pass adds one element to every per-slot array, so the element number is the slot number:
// the socket, shell, threads and timer of slot 2 are all element 2. A second call would add
// elements past kSlots and break that match.
void DownloadWindowM::makeEngineControls() {
    for (int slot = 0; slot < kSlots; ++slot) {
        downloadSocket1_.Emplace();
        curlShell1_.Emplace();
        mdlThread1_.Emplace();
        mdlCheckThread1_.Emplace();
        // This period is just the starting value; MP_DownloadComplete sets 2000 before it arms the
        // timer.
        dlsTimer_.Emplace().SetPeriod(1000);
    }
    // These sockets belong to no slot: a page fetch can use whichever is not active. When all are
    // busy, MP_SourceGetThread starts no fetch for a slot's item, and the dispatcher then fails
    // that item.
    for (int i = 0; i < 13; ++i)
        soceGetHTTPSocket1_.Emplace();
    // Periods are in milliseconds, so 10000 is ten seconds. Only the periods are set here; the
    // modes are set where the timers are needed, as MP_AllDownloadStart does for dlLoopTimer_.
    timer3_.SetPeriod(1000);
    autoStartTimer_.SetPeriod(3000);
    dlLoopTimer_.SetPeriod(1000);
    scheduleTimer1_.SetPeriod(10000);
}

// The handlers capture this, so the window must outlive every control and engine object that can
// still raise an event. The lambdas only forward; the behaviour is in the named methods.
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
    // This button has two events: Open is set here, Action in wireSettingsControls.
    PushButton6().Open = [this] {
        PushButton6_Open();
    };
    wireEngineControls();
    wireSettingsControls();
    wireQueueControls();
}

// Single objects get a lambda assigned to their event member. Arrays are bound once for all
// elements, and the handler receives the element number as its first argument, which for the
// per-slot arrays is the slot.
void DownloadWindowM::wireEngineControls() {
    PushButton1().Action = [this] {
        PushButton1_Action();
    };
    // The slot is captured by value, so button 3 keeps calling PushButton2_Action(3) after the
    // loop variable is gone.
    for (int slot = 0; slot < kSlots; ++slot)
        PushButton2(slot).Action = [this, slot] {
            PushButton2_Action(slot);
        };
    BevelButton8().Action = [this] {
        BevelButton8_Action();
    };

    // failStart calls the same handler directly when an item fails during its set-up. It must
    // therefore cope with an empty file name and reason, and with a slot whose socket never
    // started.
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

    // The second engine has handlers of its own. MP_DownloadStart picks one engine for each item
    // by UseCurl, while MP_Stop resets both.
    curlShell1_.Bind(&curlShell::DownloadError,
                     [this](int slot, int code, const std::string& fileName, const std::string& url,
                            const std::string& reason) {
                         curlShell1_DownloadError(slot, code, fileName, url, reason);
                     });
    // Progress arrives here as a percentage and finished texts, whereas the socket's I_FileSize
    // gives plain sizes.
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

    // Start this thread through runDispatcher: if it is still running, the request is noted in
    // redispatch_ and MDLThread1_Run goes round once more, so no request is lost. The check thread
    // works the same way with recheck_.
    mdlThread1_.Bind(&rt::Thread::OnRun, [this](int slot) { MDLThread1_Run(slot); });
    mdlCheckThread1_.Bind(&rt::Thread::OnRun, [this](int slot) { MDLcheckThread1_Run(slot); });
    // This tick frees the slot after a completed item and starts its dispatcher; until then the
    // slot counts as busy.
    dlsTimer_.Bind(&rt::Timer::Action, [this](int slot) { DLSTimer_Action(slot); });

    // The number here is that of the page-source socket, 0 to 12, not a download slot. The slot
    // travels with the thread that uses the socket.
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
    // The tick ends the run with MP_AllStop(true) once the queue has nothing left, and that call
    // switches this timer off again.
    dlLoopTimer_.Action = [this] {
        DLLoopTimer_Action();
    };
    wirePageSourceErrors();
}

// Each table pairs controls with member functions of one signature, and one loop attaches them. A
// new control needs only a row in the right table; without it the event has no handler.
void DownloadWindowM::wireSettingsControls() {
    // The const covers the pair, not the control its reference names, so the loop can still assign
    // to box.Action.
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
    // The member pointer is copied into the lambda, because the table is gone when this method
    // returns.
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

    // PushButton4 starts the cookie fetch and PushButton5 removes the selected cookie.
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
            // The handler's answer goes back to the field, so it must not be dropped.
            return (this->*h)(x, y);
        };

    // EditField1 and EditField5 are in the table above but not here. MP_GetCookie reads EditField5
    // when a fetch starts, so it needs no notice of each change.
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

    // There is a single cookie socket, so its events carry no number. HTMLform and both error
    // events hide the progress arrows; GetCookie leaves them showing.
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
