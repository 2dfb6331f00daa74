#include "multi/ui/MQueueGlue.h"

#include "multi/ui/DownloadWindowM.h"
#include "runtime/Text.h"
#include "runtime/ui/Dialogs.h"

int MQueueGlue::ListCount() const {
    return w_.ListBox1().ListCount();
}
std::string MQueueGlue::Cell(int row, int column) const {
    return w_.ListBox1().Cell(row, column);
}
void MQueueGlue::SetCell(int row, int column, const std::string& text) {
    w_.ListBox1().SetCell(row, column, text);
}
void MQueueGlue::AddRow(const std::vector<std::string>& cells) {
    w_.ListBox1().AddRow(cells);
}
void MQueueGlue::RemoveRow(int row) {
    w_.ListBox1().RemoveRow(row);
}
void MQueueGlue::DeleteAllRows() {
    w_.ListBox1().DeleteAllRows();
}
bool MQueueGlue::Selected(int row) const {
    return w_.ListBox1().Selected(row);
}
void MQueueGlue::SetSelected(int row, bool selected) {
    w_.ListBox1().SetSelected(row, selected);
}
int MQueueGlue::SelCount() const {
    return w_.ListBox1().SelCount();
}
void MQueueGlue::AlignColumns() {
    SelListBox& list = w_.ListBox1();
    list.SetColumnAlignment(1, rt::Listbox::AlignRight);
    list.SetColumnAlignmentOffset(1, -5);
    list.SetColumnAlignment(2, rt::Listbox::AlignCenter);
}

void MQueueGlue::SetCounterText(const std::string& text) {
    w_.StaticText3().SetText(text);
}

void MQueueGlue::ArmAutoStart() {
    w_.AutoStartTimer().SetMode(rt::Timer::ModeSingle);
}

// The slot that works on the item stops as with its own stop button, which
// also frees the slot for the next item.
void MQueueGlue::StopItem(const std::string& index) {
    const double number = rt::Val(index);
    if (number == 0)
        return;
    for (int slot = 0; slot < MultiWindowState::kSlots; ++slot)
        if (w_.p_ListLabel[static_cast<std::size_t>(slot)] == number)
            w_.PushButton2_Action(slot);
}

void MQueueGlue::StopRun() {
    w_.MP_AllStop(false);
}

std::string MQueueGlue::URLTranslate(const std::string& url, std::string& fileName,
                                     const std::string& referer) {
    return w_.MP_URLhenkan(url, fileName, referer, "", -1);
}

void MQueueGlue::SelectItemInfo() {
    w_.MP_SelectItemInfo();
}

void MQueueGlue::Message(const std::string& text) {
    rt::Dialogs::MsgBox(text, w_.content());
}
