// The scrap pad's URL list: intake of text and files, removal of selected
// rows, and the list's own events (keys, row drags, stripes, contextual
// menu).

#include "intake/ui/ScrapWindow.h"

#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "extract/Renban.h"
#include "extract/URLIntake.h"
#include "intake/ScrapPadIntake.h"
#include "runtime/FolderItem.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/MenuItem.h"

#include <algorithm>
#include <exception>

void ScrapWindow::MP_ReadDownloadList(const std::string& text) {
    IntakeRun run(*this);
    {
        // A range too large to expand is refused by the expansion; the
        // refusal is shown once the whole intake (a text, or every line of a
        // dropped file) has its rows.
        Renban::Capture capture;
        ScrapPad::ReadList(text, [this](const std::string& url) { MP_AddDownloadItem(url); });
        keepMessages(capture.Messages());
    }
    MP_ListCountPrint();
}

namespace {

// Each text once, in the order first raised.
void addOnce(std::vector<std::string>& to, const std::vector<std::string>& messages) {
    for (const std::string& m : messages)
        if (std::find(to.begin(), to.end(), m) == to.end())
            to.push_back(m);
}

} // namespace

std::function<void(ScrapWindow&)> ScrapWindow::PartRead;

void ScrapWindow::keepMessages(const std::vector<std::string>& messages) {
    addOnce(intakeMessages_, messages);
}

// ------------------------------------------------------ reading in parts

bool ScrapWindow::ReadingInParts() const {
    return !partSources_.empty() || (partReader_ && partReader_->State() != rt::Thread::NotRunning);
}

void ScrapWindow::intake(PartSource source) {
    using Kind = PartSource::Kind;
    // Whatever comes while a long intake is read waits for it, so that the
    // rows keep the order of the intakes. A file, and a long text, would
    // hold the window until their last row.
    const bool longText =
        source.kind == Kind::Text &&
        static_cast<std::size_t>(std::count(source.text.begin(), source.text.end(), '\n') +
                                 std::count(source.text.begin(), source.text.end(), '\r')) >
            kLinesPerPart;
    if (ReadingInParts() || source.kind == Kind::File || longText) {
        readInParts(std::move(source));
        return;
    }
    if (source.kind == Kind::Text) {
        MP_ReadDownloadList(source.text);
        return;
    }
    for (const std::string& url : source.rows) {
        MP_AddDownloadItem(url);
        rt::yieldToLoop();
    }
}

void ScrapWindow::takeText(const std::string& text) {
    intake({PartSource::Kind::Text, text, {}});
}

void ScrapWindow::takeRows(std::vector<std::string> rows) {
    intake({PartSource::Kind::Rows, {}, std::move(rows)});
}

void ScrapWindow::readInParts(PartSource source) {
    partSources_.push_back(std::move(source));
    if (!partReader_) {
        partReader_ = std::make_unique<rt::Thread>();
        partReader_->OnRun = [this] {
            readParts();
        };
    }
    // Ignored while the thread runs: its loop takes the new source.
    partReader_->Run();
}

void ScrapWindow::readParts() {
    while (!partSources_.empty()) {
        const PartSource source = std::move(partSources_.front());
        partSources_.pop_front();
        std::vector<std::string> lines;
        std::vector<std::string> messages;
        const auto flush = [&] {
            rt::runOnMainStack(
                [&] { takeLines(lines, source.kind == PartSource::Kind::Rows, messages); });
            lines.clear();
            if (PartRead)
                PartRead(*this);
        };
        const auto take = [&](const std::string& line) {
            lines.push_back(line);
            // The list lays all its rows out anew at each turn of the loop:
            // parts grow with it, so that a long list is not laid out once
            // for every few hundred rows.
            const std::size_t rows = static_cast<std::size_t>(ListBox1().ListCount());
            if (lines.size() >= std::max(kLinesPerPart, rows / 64))
                flush();
        };
        std::string refusal;
        if (source.kind == PartSource::Kind::File) {
            refusal = ScrapPad::FileRefusal(ScrapPad::ReadListFile(source.text, take));
        } else if (source.kind == PartSource::Kind::Rows) {
            for (const std::string& row : source.rows) {
                take(row);
                rt::yieldToLoop();
            }
        } else {
            for (const std::string& line :
                 rt::SplitFieldsB(URLIntake::ToProgramLineBreaks(source.text), myglobal::CL)) {
                take(line);
                rt::yieldToLoop();
            }
        }
        if (!lines.empty())
            flush();
        if (!refusal.empty())
            rt::Dialogs::MsgBox(refusal, content());
        // The expansion's refusals, once each for the whole source.
        for (const std::string& m : messages)
            rt::Dialogs::MsgBox(m, content());
    }
}

void ScrapWindow::takeLines(const std::vector<std::string>& lines, bool rows,
                            std::vector<std::string>& messages) {
    // On the main stack, where nothing yields: no other expansion reports
    // into this capture meanwhile.
    Renban::Capture capture;
    quietCount_ = true;
    // Each line by itself, as a file's lines always were: one line's
    // expansion never meets another's.
    for (const std::string& line : lines) {
        if (rows)
            MP_AddDownloadItem(line);
        else
            ScrapPad::ReadList(line, [this](const std::string& url) { MP_AddDownloadItem(url); });
    }
    quietCount_ = false;
    addOnce(messages, capture.Messages());
    MP_ListCountPrint();
}

ScrapWindow::IntakeRun::IntakeRun(ScrapWindow& w) : w_(w) {
    ++w_.intakeDepth_;
}

ScrapWindow::IntakeRun::~IntakeRun() {
    if (--w_.intakeDepth_ > 0)
        return;
    const std::vector<std::string> messages = std::move(w_.intakeMessages_);
    w_.intakeMessages_.clear();
    for (const std::string& text : messages)
        rt::Dialogs::MsgBox(text, w_.content());
}

void ScrapWindow::MP_AddDownloadItem(const std::string& url) {
    if (url.empty())
        return;
    try {
        SelListBox& list = ListBox1();
        list.AddRow("");
        list.SetCell(list.LastIndex(), 0, url);
        if (!quietCount_)
            MP_ListCountPrint();
    } catch (const std::exception&) {
        rt::Dialogs::MsgBox("Error<MP_AddDownloadItem>", content());
    }
}

std::vector<std::string> ScrapWindow::Rows() const {
    std::vector<std::string> rows;
    const SelListBox& list = ListBox1();
    for (int r = 0; r < list.ListCount(); ++r)
        rows.push_back(list.List(r));
    return rows;
}

void ScrapWindow::MP_SelDelete() {
    SelListBox& list = ListBox1();
    // The bound follows the list, so rows taken away meanwhile are never
    // read past its end.
    for (int r = 0; r < list.ListCount();) {
        if (list.Selected(r))
            list.RemoveRow(r);
        else
            ++r;
        rt::yieldToLoop();
    }
    MP_ListCountPrint();
}

// ------------------------------------------------------------------ drops

void ScrapWindow::takeDroppedText(rt::DragItem& item) {
    item.Rewind();
    // The list never receives its own rows (the runtime reorders or refuses
    // them), but the URL List page button does: a drop that brings back
    // exactly the rows dragged out last is not read in again. Any other drop
    // is taken, also when an earlier drag of rows ended in another window.
    if (p_DragCheck && item.Entries().size() == 1 && item.TextAvailable() &&
        item.Text() == draggedText_)
        return;
    do {
        // A link dragged from a browser arrives as a URL item: its text.
        if (item.TextAvailable() || item.URLAvailable())
            takeText(item.TextAvailable() ? item.Text() : item.URL());
        rt::yieldToLoop();
    } while (item.NextItem());
}

void ScrapWindow::ListBox1_DropObject(rt::DragItem& item, int) {
    IntakeRun run(*this);
    takeDroppedText(item);
    // Only the item the drag stands on now may bring a file: with several
    // files dragged at once, the last one is read.
    if (item.FolderItemAvailable()) {
        const rt::FolderItem file = item.File();
        if (file.IsValid() && !file.Directory())
            intake({PartSource::Kind::File, file.AbsolutePath(), {}});
    }
    p_DragCheck = false;
}

void ScrapWindow::BevelButton1_DropObject(rt::DragItem& item, int) {
    IntakeRun run(*this);
    takeDroppedText(item);
    p_DragCheck = false;
}

// ------------------------------------------------------------ list events

bool ScrapWindow::ListBox1_KeyDown(const std::string& key) {
    SelListBox& list = ListBox1();
    if (key == "\x08") {
        MP_SelDelete();
        return true;
    }
    if (key == "a" && rt::Keyboard::AsyncCommandKey()) {
        for (int r = 0; r < list.ListCount(); ++r) {
            list.SetSelected(r, true);
            rt::yieldToLoop();
        }
    }
    return false;
}

// One text item per selected row, in list order, whichever row the drag
// began on.
bool ScrapWindow::ListBox1_DragRow(rt::DragItem& item, int) {
    SelListBox& list = ListBox1();
    const int count = list.ListCount();
    std::string joined;
    bool first = true;
    for (int row = 0; row < count && row < list.ListCount(); ++row) {
        if (list.Selected(row)) {
            item.AddText(list.List(row));
            // A drop takes the texts of a drag as one text, a line each.
            joined += (first ? "" : "\n") + list.List(row);
            first = false;
        }
        rt::yieldToLoop();
    }
    draggedText_ = joined;
    p_DragCheck = true;
    return true;
}

bool ScrapWindow::ListBox1_CellBackgroundPaint(rt::Graphics& g, int row, int) {
    ListBox1().FillStripe(g, row);
    return false;
}

bool ScrapWindow::ListBox1_ConstructContextualMenu(rt::MenuItem& base, int, int) {
    SelListBox& list = ListBox1();
    const int current = list.ListIndex();
    if (current >= 0 && list.Selected(current))
        base.Append(std::make_unique<rt::MenuItem>("", S_Menu::SelectionItemDelete()));
    if (list.ListCount() > 0) {
        base.Append(std::make_unique<rt::MenuItem>("", S_Menu::DeleteAll()));
        base.Append(std::make_unique<rt::MenuItem>("", S_Menu::SelAll()));
    }
    return true;
}

bool ScrapWindow::ListBox1_ContextualMenuAction(rt::MenuItem& hit) {
    SelListBox& list = ListBox1();
    // Byte for byte: the texts are the interface texts of the moment.
    const std::string& text = hit.Text();
    if (text == S_Menu::SelectionItemDelete()) {
        MP_SelDelete();
    } else if (text == S_Menu::DeleteAll()) {
        list.DeleteAllRows();
        MP_ListCountPrint();
    } else if (text == S_Menu::SelAll()) {
        for (int r = 0; r < list.ListCount(); ++r) {
            list.SetSelected(r, true);
            rt::yieldToLoop();
        }
    }
    return false;
}
