#include "multi/ui/MQueueGlue.h"

#include "multi/ui/DownloadWindowM.h"
#include "runtime/Text.h"
#include "runtime/ui/Dialogs.h"

// The list is made with the window and lives as long as it does; the queue
// walks it row by row, so it is looked up among the window's controls once.
SelListBox& MQueueGlue::list() const {
    if (!list_)
        list_ = &w_.ListBox1();
    return *list_;
}

int MQueueGlue::ListCount() const {
    return list().ListCount();
}
std::string MQueueGlue::Cell(int row, int column) const {
    return list().Cell(row, column);
}
void MQueueGlue::SetCell(int row, int column, const std::string& text) {
    list().SetCell(row, column, text);
}
void MQueueGlue::AddRow(const std::vector<std::string>& cells) {
    list().AddRow(cells);
}
void MQueueGlue::RemoveRow(int row) {
    list().RemoveRow(row);
}
void MQueueGlue::DeleteAllRows() {
    list().DeleteAllRows();
}
bool MQueueGlue::Selected(int row) const {
    return list().Selected(row);
}
void MQueueGlue::SetSelected(int row, bool selected) {
    list().SetSelected(row, selected);
}
int MQueueGlue::SelCount() const {
    return list().SelCount();
}
void MQueueGlue::AlignColumns() {
    SelListBox& rows = list();
    rows.SetColumnAlignment(1, rt::Listbox::AlignRight);
    rows.SetColumnAlignmentOffset(1, -5);
    rows.SetColumnAlignment(2, rt::Listbox::AlignCenter);
}

void MQueueGlue::SetCounterText(const std::string& text) {
    w_.StaticText3().SetText(text);
}

void MQueueGlue::ArmAutoStart() {
    w_.AutoStartTimer().SetMode(rt::Timer::ModeSingle);
}

// The slot that works on the item stops as with its own stop button, which
// also frees the slot for the next item.
void MQueueGlue::ItemLeft(const std::string& index) {
    w_.ItemLeftQueue(index);
}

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
