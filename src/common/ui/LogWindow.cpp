#include "common/ui/LogWindow.h"

#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "common/LogModule.h"
#include "common/myNTFCF.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/MenuItem.h"
#include "settings/prefa.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>

namespace {

constexpr const char* kColumns = "100,*,35%,80,80";
constexpr int kColumnCount = 5;
constexpr int kURLColumn = 1;
// Room for the beginning of an address ("http://www.example.com/").
constexpr int kURLRoom = 120;
// The window opens wide enough to show an address like this one whole in
// the URL column, with the cell's margins.
constexpr const char* kTypicalAddress = "http://www.example.com/download/archive.zip";
constexpr int kCellMargins = 16;
// What the opening width leaves of the screen.
constexpr int kScreenMargin = 40;
constexpr std::uint32_t kErrorRed = 0xDD0000;

void lockAll(rt::Control& c) {
    c.SetLocks(true, true, true, true);
}

} // namespace

LogWindow* LogWindow::instance_ = nullptr;

LogWindow& LogWindow::Instance() {
    if (!instance_) {
        instance_ = new LogWindow;
        instance_->Show();
    }
    return *instance_;
}

LogWindow* LogWindow::Current() {
    return instance_;
}

LogWindow::LogWindow() : rt::Window(448, 183, FrameDocument) {
    SetTitle("");
    SetResizable(true);
    // Smaller, the three tabs are cut at our font.
    SetMinWidth(280);
    SetMinHeight(100);
    SetMaxWidth(32000);
    SetMaxHeight(32000);
    SetPlacement(PlacementDefault);

    PagePanel1_ = std::make_unique<rt::TabPanel>(*this, -5, 0, 458, 183,
                                                 std::vector<std::string>{"", "", ""});
    PagePanel1_->SetName("PagePanel1");
    PagePanel1_->SetTextFont("Osaka");
    PagePanel1_->SetTextSize(12);
    lockAll(*PagePanel1_);

    Listbox1_ = std::make_unique<rt::Listbox>(PagePanel1_->Page(0), -2, 36, 452, 127, 5);
    rt::Listbox& list = *Listbox1_;
    list.SetName("Listbox1");
    list.SetColumnWidths(kColumns);
    list.SetHasHeading(true);
    list.SetSelectionType(rt::Listbox::SelectionSingle);
    list.SetTextFont("Osaka");
    list.SetTextSize(10);
    lockAll(list);

    EditField1_ = std::make_unique<ContextTextArea>(PagePanel1_->Page(1), -2, 36, 452, 127);
    ContextTextArea& errors = *EditField1_;
    errors.SetName("EditField1");
    errors.SetStyled(true);
    errors.SetReadOnly(true);
    errors.SetTextFont("Osaka");
    errors.SetTextSize(10);
    errors.URLencodeCheck = false;
    errors.URLdecodeCheck = false;
    lockAll(errors);

    ContextTextArea1_ = std::make_unique<ContextTextArea>(PagePanel1_->Page(2), -2, 36, 452, 127);
    ContextTextArea& free = *ContextTextArea1_;
    free.SetName("ContextTextArea1");
    free.SetStyled(true);
    free.SetTextFont("System");
    free.URLencodeCheck = false;
    free.URLdecodeCheck = false;
    lockAll(free);

    PagePanel1_->SetValue(0);

    list.CellBackgroundPaint = [&list](rt::Graphics& g, int row, int) {
        list.FillStripe(g, row);
        return false;
    };
    list.CellTextPaint = [&list](rt::Graphics& g, int row, int, int, int) {
        if (rt::EqualsCI(rt::LeftB(list.Cell(row, 0), 5), "Error"))
            g.SetForeColor(kErrorRed);
        return false;
    };
    list.ConstructContextualMenu = [&list](rt::MenuItem& base, int, int) {
        if (list.SelCount() < 1)
            return false;
        const std::string copy = S_Menu::Copy();
        base.Append(std::make_unique<rt::MenuItem>(copy, copy));
        return true;
    };
    list.ContextualMenuAction = [&list](rt::MenuItem& hit) {
        if (hit.Text() != S_Menu::Copy())
            return false;
        const int row = list.ListIndex();
        if (row >= 0)
            rt::Clipboard().SetText(list.Cell(row, 1));
        return true;
    };
    for (ContextTextArea* area : {EditField1_.get(), ContextTextArea1_.get()}) {
        area->ConstructContextualMenu = [](rt::ContextualMenu&, int, int) {
            return true;
        };
        area->ContextualMenuAction = [](rt::MenuItem&) {
            return true;
        };
    }

    Resized = [this] {
        fitColumns();
    };
    SetWidth(openingWidth());
    fitColumns();
    Open = [this] {
        Event_Open();
    };
    CancelClose = [this](bool appQuitting) {
        return Event_CancelClose(appQuitting);
    };
    OnClose = [this] {
        LogModule::SetLogWindow(nullptr);
        if (instance_ == this) {
            instance_ = nullptr;
            rt::Window::DisposeLater(std::unique_ptr<rt::Window>(this));
        }
    };
}

LogWindow::~LogWindow() {
    *alive_ = false;
    if (instance_ == this) {
        instance_ = nullptr;
        myglobal::g_LogwindowCheck = false;
    }
    if (LogModule::LogWindow() == this)
        LogModule::SetLogWindow(nullptr);
}

// The window's first 448 pixels leave the URL column only the beginning of
// an address, even with the other columns giving way (see fitColumns): it
// opens at the width where the laid-out columns leave it a typical address
// whole, as far as the screen has room.
int LogWindow::openingWidth() const {
    const rt::Listbox& list = *Listbox1_;
    const QFontMetrics fm(list.widget()->font());
    const int room = fm.horizontalAdvance(QString::fromLatin1(kTypicalAddress)) + kCellMargins;
    int widest = 32000;
    if (const QScreen* s = QGuiApplication::primaryScreen())
        widest = s->availableGeometry().width() - kScreenMargin;
    // The window's width beyond the width its columns share.
    const int beyond = Width() - list.ColumnsWidth();
    int w = Width();
    while (w < widest &&
           rt::Listbox::WidthsFor(kColumns, kColumnCount, w - beyond)[kURLColumn] < room)
        ++w;
    return w;
}

// The URL column takes what the others leave: at the layout's 448 pixels
// the laid-out widths leave it about 25, which shows no address.
// Where they would leave it less than its room, the other columns give way
// in proportion.
void LogWindow::fitColumns() {
    rt::Listbox& list = *Listbox1_;
    const int shared = list.ColumnsWidth();
    const std::vector<int> laidOut = rt::Listbox::WidthsFor(kColumns, kColumnCount, shared);
    std::string widths = kColumns;
    if (laidOut[kURLColumn] < kURLRoom) {
        int others = 0;
        for (int c = 0; c < kColumnCount; ++c)
            others += c == kURLColumn ? 0 : laidOut[c];
        const int room = std::max(0, shared - kURLRoom);
        widths.clear();
        for (int c = 0; c < kColumnCount; ++c) {
            if (c)
                widths += ',';
            widths += c == kURLColumn ? std::string("*")
                                      : std::to_string(others > 0 ? laidOut[c] * room / others : 0);
        }
    }
    if (list.ColumnWidths() != widths)
        list.SetColumnWidths(widths);
}

void LogWindow::Event_Open() {
    myglobal::g_LogwindowCheck = true;
    LogModule::SetLogWindow(this);
    PagePanel1_->SetCaption(0, S_WindowText::LogWindow_DownloadHistory());
    PagePanel1_->SetCaption(1, S_WindowText::LogWindow_ErrorLog());
    PagePanel1_->SetCaption(2, S_WindowText::LogWindow_Free());
    Listbox1_->SetHeading(0, S_WindowText::LogWindow_Result());
    Listbox1_->SetHeading(1, S_WindowText::LogWindow_URL());
    Listbox1_->SetHeading(2, S_WindowText::LogWindow_FileName());
    Listbox1_->SetHeading(3, S_WindowText::LogWindow_Size());
    Listbox1_->SetHeading(4, S_WindowText::LogWindow_TimeStamp());
}

bool LogWindow::Event_CancelClose(bool) {
    myglobal::g_LogwindowCheck = false;
    if (prefa* pref = myglobal::Pref) {
        pref->LogwindowLeft = Left();
        pref->LogwindowTop = Top();
        pref->LogwindowWidth = Width();
        pref->LogwindowHeight = Height();
    }
    EditField1_->SetText("");
    Listbox1_->DeleteAllRows();
    return false;
}

void LogWindow::MP_print(const std::string& text) {
    // Debug output carries HTTP exchanges; their credentials are not shown.
    ContextTextArea1_->AppendText(LogModule::HideSecrets(text) + myglobal::CL);
}

void LogWindow::MP_print(std::int32_t n) {
    ContextTextArea1_->AppendText(std::to_string(n) + myglobal::CL);
}

void LogWindow::MP_LogList(const std::string& result, const std::string& url,
                           const std::string& fileName, const std::string& time,
                           const std::string& size) {
    Listbox1_->AddRow({result, url, fileName, size, time});
}

void LogWindow::MP_LogRead() {
    refill(false);
}

void LogWindow::MP_LogRead2() {
    refill(true);
}

std::string LogWindow::MP_SaveTime() const {
    return LogModule::MP_SaveTime();
}

std::string LogWindow::MP_zeroset(std::int32_t n) const {
    return LogModule::MP_zeroset(n);
}

void LogWindow::AppendErrorLine(const std::string& line) {
    EditField1_->AppendText(line);
    // The last line at the top as far as the scroll range goes: the area
    // shows its end. Neither reads the whole text, which grows with the run.
    EditField1_->SetScrollPosition(EditField1_->LineCount() - 1);
}

void LogWindow::ScrollHistoryToEnd() {
    Listbox1_->SetScrollPosition(Listbox1_->ListCount() - 1);
}

void LogWindow::refill(bool backupFirst) {
    const std::shared_ptr<bool> alive = alive_;
    Listbox1_->SetVisible(false);
    const rt::FolderItem base = LogModule::HistoryBaseFolder();
    const rt::FolderItem logs = base.Child("logs");
    if (base.Exists() && logs.Exists()) {
        bool read = false;
        if (backupFirst)
            read = readHistoryFile(logs.Child("backuplog.txt"));
        if (!*alive)
            return;
        if (!read)
            readHistoryFile(logs.Child(MP_SaveTime() + "_log.txt"));
        if (!*alive)
            return;
        ScrollHistoryToEnd();
    }
    Listbox1_->SetVisible(true);
}

// Fills the list from a history file; false when the file is not there. A
// line's fields are time, result, file name, URL and size.
bool LogWindow::readHistoryFile(const rt::FolderItem& file) {
    if (!file.Exists())
        return false;
    auto in = file.OpenAsTextFile();
    if (!in)
        return false;
    const std::shared_ptr<bool> alive = alive_;
    Listbox1_->DeleteAllRows();
    while (!in->EndOfFile()) {
        const std::string line = in->ReadLine();
        MP_LogList(myNTFCF::MG_nthField(line, "\t", 2), myNTFCF::MG_nthField(line, "\t", 4),
                   myNTFCF::MG_nthField(line, "\t", 3), myNTFCF::MG_nthField(line, "\t", 1),
                   myNTFCF::MG_nthField(line, "\t", 5));
        rt::yieldToLoop();
        // The window may have been closed and released while the loop ran.
        if (!*alive)
            return true;
    }
    return true;
}
