/*
 * Shows the links found in lines arriving over a chat socket, and can register each one for
 * download. Opening the window loads the filter sets and then starts the link; closing it ends the
 * link. An arriving line first extends the context of earlier entries, then its own URLs pass the
 * chosen filter, become list rows and go on to a download window. The list widget and lines_ hold
 * the same entries, tied together by row tags. One static slot owns the window, and the socket
 * lives and dies with it.
 */
#include "intake/ui/QBLKwindow.h"

#include "app/AppMenuTable.h"
#include "app/DownloadWindowPort.h"
#include "app/ui/AppMenuItems.h"
#include "app/ui/DownloadWindowLinks.h"
#include "base/myglobal.h"
#include "common/URLPassword.h"
#include "extract/ExtractionOptions.h"
#include "extract/FilterModule.h"
#include "runtime/ui/DesktopServices.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/MenuItem.h"
#include "settings/prefa.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

using myglobal::Pref;

namespace {

// Owns the one window. Being a local static, it is built at first use, so it depends on no
// start-up order between source files.
std::unique_ptr<QBLKwindow>& instanceSlot() {
    static std::unique_ptr<QBLKwindow> w;
    return w;
}

} // namespace

// Empty unless set from outside. The constructor calls it before assigning its own socket
// handlers, so a handler set here under one of the same names is replaced.
std::function<void(QBLKSocket&)> QBLKwindow::PrepareSocket;

QBLKwindow& QBLKwindow::Instance() {
    std::unique_ptr<QBLKwindow>& slot = instanceSlot();
    if (!slot || slot->IsClosed()) {
        // A closed window can still sit in the slot. It is handed over for later disposal rather
        // than destroyed here, where one of its own handlers may still be running.
        if (slot)
            rt::Window::DisposeLater(std::move(slot));
        slot = std::make_unique<QBLKwindow>();
        slot->Show();
    }
    return *slot;
}

QBLKwindow* QBLKwindow::IfOpen() {
    std::unique_ptr<QBLKwindow>& slot = instanceSlot();
    return slot && !slot->IsClosed() ? slot.get() : nullptr;
}

QBLKwindow::QBLKwindow() : PortWindow(453, 316, FrameTextured) {
    SetTitle("QuillbeckURLブラウザ");
    SetResizable(true);
    // Smaller, the list and the message field squeeze the buttons and the
    // popup out of the window.
    SetMinWidth(300);
    SetMinHeight(250);
    QBLKSocket1_ = std::make_unique<QBLKSocket>();
    if (PrepareSocket)
        PrepareSocket(*QBLKSocket1_);

    ListBox1_ = std::make_unique<rt::Listbox>(*this, 14, 7, 425, 141, 4);
    ListBox1_->SetName("ListBox1");
    ListBox1_->SetLocks(true, true, true, true);
    // The last two columns have no width: they carry the context text and the count of later lines
    // as data, and the context is read back when a cell is clicked.
    ListBox1_->SetColumnWidths("200,*,0,0");
    // The links' column never shows a password written in a URL.
    ListBox1_->SetColumnShown(1, URLPassword::Masked);
    ListBox1_->SetHasHeading(true);
    ListBox1_->SetHeading(0, "発言");
    ListBox1_->SetHeading(1, "URL");
    ListBox1_->SetHeading(2, "状況");
    ListBox1_->SetEnableDrag(true);
    ListBox1_->SetEnableDragReorder(true);
    ListBox1_->SetTextFont("Osaka");
    ListBox1_->SetTextSize(10);

    EditField1_ = std::make_unique<rt::TextArea>(*this, 14, 160, 425, 115);
    EditField1_->SetName("EditField1");
    EditField1_->SetLocks(true, false, true, true);
    EditField1_->SetReadOnly(true);
    EditField1_->SetTextFont("Osaka");
    EditField1_->SetTextSize(10);

    PopupMenu1_ = std::make_unique<rt::PopupMenu>(*this, 14, 287, 198, 20);
    PopupMenu1_->SetName("PopupMenu1");
    PopupMenu1_->SetLocks(true, false, false, true);
    PopupMenu1_->SetTextFont("Osaka");
    PopupMenu1_->SetTextSize(10);

    // The arguments are not used; whatever they hold, the reply is the same.
    QBLKSocket1_->MSLI = [this](std::int32_t, std::int32_t, const std::string&, const std::string&,
                                const std::string&) {
        QBLKSocket1_->MP_MCCC(1);
    };
    QBLKSocket1_->MSCC = [this](const std::string& line) {
        QBLKSocket1_MSCC(line);
    };
    QBLKSocket1_->Error = [this](std::int32_t) {
        setMenuText(app::AppMenuTable::kQuillbeckLink);
        rt::Dialogs::MsgBox("Quillbeckとのリンクが切断されました", content());
    };
    QBLKSocket1_->Failure = [this](const std::string& text) {
        rt::Dialogs::MsgBox(text, content());
    };
    QBLKSocket1_->StrangerRefused = [this] {
        setMenuText(app::AppMenuTable::kQuillbeckLink);
        rt::Dialogs::MsgBox(kStrangerMessage, content());
    };
    ListBox1_->CellBackgroundPaint = [this](rt::Graphics& g, int row, int) {
        ListBox1_->FillStripe(g, row);
        return false;
    };
    ListBox1_->DoubleClick = [this] {
        const int row = ListBox1_->ListIndex();
        if (row < 0)
            return;
        const std::string url = ListBox1_->Cell(row, 1);
        if (!url.empty())
            rt::DesktopServices::OpenWebPage(url);
    };
    // The row is checked against the list first, so a click that belongs to no row leaves the
    // message field as it was.
    ListBox1_->CellClick = [this](int row, int, int, int) {
        if (row >= 0 && row < ListBox1_->ListCount())
            EditField1_->SetText(ListBox1_->Cell(row, 2));
        return false;
    };
    ListBox1_->Change = [this] {
        if (ListBox1_->ListIndex() < 0)
            EditField1_->SetText("");
    };
    PopupMenu1_->Change = [this] {
        if (Pref)
            Pref->QBLKFilterIndex = PopupMenu1_->ListIndex();
    };
    Open = [this] {
        Event_Open();
    };
    Resized = [this] {
        storeBounds();
    };
    // Resized does not cover a window that was only moved, so the bounds are stored once more at
    // closing.
    CancelClose = [this](bool) {
        storeBounds();
        return false;
    };
    OnClose = [this] {
        Event_Close();
    };
}

QBLKwindow::~QBLKwindow() = default;

void QBLKwindow::Event_Open() {
    // The sets as the file holds them now: sets saved on the preferences
    // window's filter page since the filter engine last read it included.
    MP_FilterListRead();
    // Names are added in the order of the sets, because MP_addList uses the popup's row number as
    // an index into p_FilterSet.
    for (const std::string& name : ExtractionOptions::PresetNames(p_FilterSet))
        PopupMenu1_->AddRow(name);
    // The stored index may come from a time with more sets. With three sets, 2 is selected, 3 is
    // ignored, and a negative value such as -5 becomes -1, no selection. The size is cast before
    // the subtraction to keep the comparison signed.
    if (!p_FilterSet.empty() && Pref &&
        Pref->QBLKFilterIndex <= static_cast<int>(p_FilterSet.size()) - 1)
        PopupMenu1_->SetListIndex(Pref->QBLKFilterIndex < 0 ? -1 : Pref->QBLKFilterIndex);
    myglobal::g_QBLKwindowCheck = true;
    // Started last, so that the filter sets and the popup are ready before the first line arrives.
    MP_QBLKLinkStart();
}

void QBLKwindow::Event_Close() {
    // The link ends with the window.
    QBLKSocket1_->Socket().Close();
    myglobal::g_QBLKwindowCheck = false;
    setMenuText(app::AppMenuTable::kQuillbeckLink);
    // Released at the next turn of the event loop; the next use of the
    // accessor makes a new window with a new link.
    std::unique_ptr<QBLKwindow>& slot = instanceSlot();
    // If the slot already holds a newer window, that one must stay. Otherwise ownership moves out
    // here, as the last step, since nothing may rely on the slot afterwards.
    if (slot.get() == this)
        rt::Window::DisposeLater(std::move(slot));
}

void QBLKwindow::MP_FilterListRead() {
    ExtractionOptions::AppendPresets(p_FilterSet);
}

void QBLKwindow::storeBounds() {
    if (!Pref)
        return;
    Pref->QBLKwindowLeft = Left();
    Pref->QBLKwindowTop = Top();
    Pref->QBLKwindowWidth = Width();
    Pref->QBLKwindowHeight = Height();
}

void QBLKwindow::setMenuText(const char* text) {
    if (rt::MenuItem* item = menu_quillbeck())
        item->SetText(text);
}

// Initializes the socket before starting it. The menu offers to unlink as soon as MP_Start
// returns; a later error or refusal sets the text back through the socket's handlers.
void QBLKwindow::MP_QBLKLinkStart() {
    QBLKSocket1_->MP_initialize();
    QBLKSocket1_->MP_Start("Brkm", "Brackenmoore", "Ver.2.0", 0, 0);
    setMenuText(app::AppMenuTable::kQuillbeckUnlink);
}

// Runs for each arriving line. Arrive gives the indexes of the entries this line added context to,
// and their rows are refreshed before the line's own URLs are added as new entries.
void QBLKwindow::QBLKSocket1_MSCC(const std::string& line) {
    const std::vector<int> grown = lines_.Arrive(line);
    // Rows may have been reordered by dragging: each knows its entry by tag.
    for (int row = 0; !grown.empty() && row < ListBox1_->ListCount(); ++row) {
        // For example, the row of entry 0 dragged down to position 2 still has the tag "0", so
        // entry 0's new context is written to row 2.
        const int entry = std::atoi(ListBox1_->RowTag(row).c_str());
        if (std::find(grown.begin(), grown.end(), entry) == grown.end())
            continue;
        const intake::ChatLinkLines::Row& r = lines_.Rows()[static_cast<std::size_t>(entry)];
        ListBox1_->SetCell(row, 2, r.context);
        ListBox1_->SetCell(row, 3, std::to_string(r.later));
    }
    MP_URLlistUp(line);
}

void QBLKwindow::MP_URLlistUp(const std::string& line) {
    const std::weak_ptr<const bool> alive = Life();
    // The life token is tested before IsClosed, because IsClosed may not be called on a destroyed
    // window. After either, the line's remaining URLs are dropped.
    for (const std::string& url : intake::ChatLinkLines::URLs(line)) {
        MP_addList(line, url);
        // A registration's message box may have let the window close.
        if (alive.expired() || IsClosed())
            return;
    }
}

void QBLKwindow::MP_addList(const std::string& line, const std::string& url) {
    // The set of the chosen row as the popup lists it: the filter engine's
    // list is "FilterPref" as it last read it, which may hold an older rule
    // at that row, or no set there yet.
    const int chosen = PopupMenu1_->ListIndex();
    // An empty result means the filter rejects the URL, which then gets neither an entry nor a
    // registration. With no row chosen, or a row beyond the sets, every URL passes.
    if (chosen >= 0 && static_cast<std::size_t>(chosen) < p_FilterSet.size() &&
        FilterModule::MG_FilterRecord(url, p_FilterSet[static_cast<std::size_t>(chosen)]).empty())
        return;
    const intake::ChatLinkLines::Row& r = lines_.AddRow(line, url);
    ListBox1_->AddRow(std::vector<std::string>{r.line, r.url, r.context, ""});
    // The tag is the index of the entry just added to lines_: the third entry gets "2". It stays
    // valid only while entries keep their places in lines_.
    ListBox1_->SetRowTag(ListBox1_->LastIndex(), std::to_string(lines_.Rows().size() - 1));
    // Comes last because it may show a message box during which the window can go away; no member
    // is touched after it.
    MP_DLtouroku(url);
}

void QBLKwindow::MP_DLtouroku(const std::string& url) {
    // A URL ending in a slash stays in the list but is not registered.
    if (url.empty() || url.back() == '/' || !Pref)
        return;
    try {
        // 2 sends the URL to the active single-download window and 3 to the active multi-download
        // one, with a new window made when none is active. Other values only list the link.
        if (Pref->QBLKDLtoroku == 2) {
            DownloadWindow* w = myglobal::g_ActiveDWindowS;
            if (!w) {
                w = app::NewSingleDownloadWindow();
                app::Port(*w).Show();
            }
            app::Port(*w).ReadURL(url, "");
        } else if (Pref->QBLKDLtoroku == 3) {
            DownloadWindowM* w = myglobal::g_ActiveDWindowM;
            if (!w) {
                w = app::NewMultiDownloadWindow();
                app::Port(*w).Show();
            }
            app::Port(*w).ReadURL(url, "");
        }
    } catch (const std::exception&) {
        // The exception ends here, so one failed registration does not keep the line's other URLs
        // from being handled.
        rt::Dialogs::MsgBox("ERROR<QBLKwindow.MP_DL>", content());
    }
}
