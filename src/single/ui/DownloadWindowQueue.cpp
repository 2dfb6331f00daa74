// The queue side of the single-download window as far as the window's shell
// needs it: items entering the queue, the counter, the saved queue file and
// the menu commands on the queue list. The queue's full behaviour (URL
// translation on entry, drops, the item settings sheet, URL tools, the
// history) comes with the queue's own work and fills the empty handlers here.

#include "single/ui/DownloadWindow.h"

#include "base/myglobal.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "runtime/SaveFile.h"
#include "runtime/Text.h"
#include "runtime/Timer.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/StaticText.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"
#include "single/QueueCounter.h"
#include "single/SavedQueueFile.h"

#include <fstream>
#include <sstream>

namespace {

std::string field(const rt::Dictionary& records, const std::string& id, int n) {
    return records.Value(id + "#" + std::to_string(n));
}

SavedQueueFile::Item itemOf(const rt::Dictionary& records, const std::string& id) {
    SavedQueueFile::Item item;
    for (int k = 0; k < SavedQueueFile::kFields; ++k)
        item[static_cast<std::size_t>(k)] = field(records, id, k);
    return item;
}

void store(rt::Dictionary& records, const SavedQueueFile::Item& item) {
    const std::string& id = item[3];
    for (int k = 0; k < SavedQueueFile::kFields; ++k)
        if (!item[static_cast<std::size_t>(k)].empty())
            records.SetValue(id + "#" + std::to_string(k), item[static_cast<std::size_t>(k)]);
}

rt::FolderItem queueFile(int number) {
    rt::FolderItem folder = SettingsFolder::Resolve().Folder;
    if (!folder.Exists())
        folder.CreateAsFolder();
    return folder.Child(SavedQueueFile::FileName(number));
}

} // namespace

void DownloadWindow::MP_AddDownloadItem(const std::string& url, const std::string& referer,
                                        const std::string& fileName, const std::string& cookie) {
    if (!url.empty()) {
        LabelCount += 1;
        const std::string id = std::to_string(static_cast<long long>(LabelCount));
        rt::Dictionary& records = *p_ListInfo;
        records.SetValue(id + "#0", url);
        records.SetValue(id + "#3", id);
        if (!referer.empty())
            records.SetValue(id + "#7", referer);
        if (!cookie.empty())
            records.SetValue(id + "#15", cookie);
        if (!fileName.empty())
            records.SetValue(id + "#20", fileName);
        if (EditField1().Text().empty()) {
            p_StageIndex = id;
            EditField1().SetText(url);
        } else {
            ListBox1().AddRow({url, id});
        }
    }
    MP_TotalCountInfo(true);
}

void DownloadWindow::MP_ReadDownloadList(const std::string& text, const std::string& referer,
                                         bool) {
    const std::string lines = rt::ReplaceAllB(rt::ReplaceAllB(text, "\r\n", "\r"), "\n", "\r");
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line, '\r');)
        if (!line.empty())
            MP_AddDownloadItem(line, referer, "", "");
    if (myglobal::Pref->AutoDL == 1)
        AutoDownloadTimer().SetMode(rt::Timer::ModeSingle);
}

void DownloadWindow::MP_TotalCountInfo(bool recount) {
    StaticText6().SetText(QueueCounter::TotalCountInfo(p_DownloadStartCheck, recount,
                                                       ListBox1().ListCount(), EditField1().Text(),
                                                       p_TotalItemCount));
}

void DownloadWindow::MP_ListSave() {
    if (myglobal::Pref->SDLwindowListSave != 1)
        return;
    rt::FolderItem file = queueFile(p_SDLwindowCount);
    SelListBox& list = ListBox1();
    if (list.ListCount() == 0 && EditField1().Text().empty()) {
        if (file.Exists())
            file.Delete();
        return;
    }
    rt::Dictionary& records = *p_ListInfo;
    if (!records.HasKey(p_StageIndex + "#0")) {
        const std::string typed = EditField1().Text();
        EditField1().SetText("");
        MP_AddDownloadItem(typed, "", "", "");
        records.SetValue(p_StageIndex + "#0", EditField1().Text());
    }
    SavedQueueFile::Content c;
    c.top = Top();
    c.left = Left();
    c.width = Width();
    c.height = Height();
    c.split = CheckBox1().Value();
    c.curl = CheckBox2().Value();
    c.current = itemOf(records, p_StageIndex);
    for (int row = 0, n = list.ListCount(); row < n; ++row)
        c.rows.push_back(itemOf(records, list.Cell(row, 1)));
    rt::WriteWholeFile(file, SavedQueueFile::Encode(c), true);
}

void DownloadWindow::MP_ListRead(const std::string& number) {
    if (myglobal::Pref->SDLwindowListSave == 1) {
        rt::FolderItem file = queueFile(std::atoi(number.c_str()));
        std::ifstream in(file.Path(), std::ios::binary);
        if (in) {
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            in.close();
            const SavedQueueFile::Content c = SavedQueueFile::Decode(text);
            SetTop(c.top);
            SetLeft(c.left);
            SetWidth(c.width);
            if (c.split >= 0)
                CheckBox1().SetValue(c.split == 1);
            if (c.curl >= 0)
                CheckBox2().SetValue(c.curl == 1);
            rt::Dictionary& records = *p_ListInfo;
            if (!c.current[3].empty() || !c.current[0].empty()) {
                store(records, c.current);
                if (records.HasKey(c.current[3] + "#0"))
                    EditField1().SetText(records.Value(c.current[3] + "#0"));
                p_StageIndex = c.current[3];
            }
            SelListBox& list = ListBox1();
            list.DeleteAllRows();
            for (const SavedQueueFile::Item& row : c.rows) {
                store(records, row);
                const std::string& id = row[3];
                if (records.HasKey(id + "#3") && records.HasKey(id + "#0"))
                    list.AddRow({records.Value(id + "#0"), records.Value(id + "#3")});
                // New items must not take the id of a restored one.
                LabelCount = std::max(LabelCount, std::atof(id.c_str()));
            }
            LabelCount = std::max(LabelCount, std::atof(c.current[3].c_str()));
            file.Delete();
        }
    }
    MP_TotalCountInfo(true);
}

void DownloadWindow::MP_SelDelete() {
    SelListBox& list = ListBox1();
    for (int row = list.ListCount() - 1; row >= 0; --row) {
        if (!list.Selected(row))
            continue;
        const std::string id = list.Cell(row, 1);
        for (int k = 0; k < SavedQueueFile::kFields; ++k)
            p_ListInfo->Remove(id + "#" + std::to_string(k));
        list.RemoveRow(row);
    }
    MP_TotalCountInfo(true);
}

// ------------------------------------------------------------ menu commands

bool DownloadWindow::_EditPaste_Action() {
    const std::string text = rt::Clipboard().Text();
    if (!ListBox1().ForcusCheck || text.empty())
        return false;
    MP_ReadDownloadList(text, "", false);
    return true;
}

bool DownloadWindow::_menu_URLListExport_Action() {
    return false;
}

bool DownloadWindow::_menu_SelDel_Action() {
    MP_SelDelete();
    return false;
}

bool DownloadWindow::_menu_del_Action() {
    ListBox1().DeleteAllRows();
    return false;
}

bool DownloadWindow::_menu_All_Action() {
    SelListBox& list = ListBox1();
    if (list.ForcusCheck)
        for (int row = 0, n = list.ListCount(); row < n; ++row)
            list.SetSelected(row, true);
    return false;
}

bool DownloadWindow::_menu_urlcopy_Action() {
    rt::Clipboard().SetText(ListBox1().Text());
    return false;
}

bool DownloadWindow::_EditCopy_Action() {
    if (ListBox1().ForcusCheck)
        rt::Clipboard().SetText(ListBox1().Text());
    return false;
}

bool DownloadWindow::_menu_CRCListRead_Action() {
    return false;
}

bool DownloadWindow::_menu_ItemInfo_Action() {
    MP_SelectItemInfo();
    return false;
}

// ---------------------------------------- handlers the queue's work fills in

void DownloadWindow::MP_SelectItemInfo() {}
void DownloadWindow::MP_CRCListRead(const std::string&, const std::string&) {}
void DownloadWindow::Event_DropObject(rt::DragItem&, int) {}
void DownloadWindow::BevelButton1_Action(rt::BevelButton&) {}
void DownloadWindow::BevelButton2_Open(rt::BevelButton&) {}
void DownloadWindow::BevelButton2_Action(rt::BevelButton&) {}
void DownloadWindow::BevelButton3_Action(rt::BevelButton&) {}
void DownloadWindow::BevelButton7_Open(rt::BevelButton&) {}
void DownloadWindow::BevelButton7_Action(rt::BevelButton&) {}
bool DownloadWindow::EditField2_KeyDown(allEditfield&, const std::string&) {
    return false;
}
bool DownloadWindow::EditField2_MouseDown(allEditfield&, int, int) {
    return false;
}
void DownloadWindow::EditField2_Open(allEditfield&) {}
void DownloadWindow::ExtractorThread1_Run(ExtractorThread&) {}
void DownloadWindow::ListBox1_DoubleClick(SelListBox&) {}
bool DownloadWindow::ListBox1_KeyDown(SelListBox&, const std::string&) {
    return false;
}
bool DownloadWindow::ListBox1_MouseDown(SelListBox&, int, int) {
    return false;
}
void DownloadWindow::ListBox1_DropObject(SelListBox&, rt::DragItem&, int) {}
bool DownloadWindow::ListBox1_DragRow(SelListBox&, rt::DragItem&, int) {
    return false;
}
void DownloadWindow::ListBox1_Open(SelListBox&) {}
void DownloadWindow::PopupMenu1_Change(rt::PopupMenu&) {}
bool DownloadWindow::StopCanvas_MouseDown(rt::Canvas&, int, int) {
    return false;
}
void DownloadWindow::BackgroundTimer_Action(rt::Timer&) {}
