// The queue of the single-download window: items entering it (typed, pasted,
// dropped, sent by other windows), the item records, the queue list's keys,
// drags, menus and commands, checksum lists and the saved queue file.

#include "single/ui/DownloadWindow.h"

#include "app/FileTypes.h"
#include "base/myglobal.h"
#include "common/ChecksumList.h"
#include "common/InterfaceTexts.h"
#include "common/TextCharset.h"
#include "common/URLPassword.h"
#include "common/ui/ChecksumListChooser.h"
#include "common/ui/MG_EditMenu.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "extract/ListSave.h"
#include "extract/URLIntake.h"
#include "runtime/CredentialStore.h"
#include "runtime/SaveFile.h"
#include "runtime/Text.h"
#include "runtime/TextInputStream.h"
#include "runtime/Thread.h"
#include "runtime/Timer.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/MenuItem.h"
#include "runtime/ui/StaticText.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"
#include "single/QueueCounter.h"
#include "single/SavedQueueFile.h"

#include <cmath>
#include <exception>
#include <fstream>

namespace {

// All items share one flat dictionary, keyed by item id and field number: the URL of item 12 is
// under "12#0" and its state under "12#4". Fields used here are 0 URL, 3 id, 4 state, 7 referer,
// 15 cookie, 17 checksum and 20 save name.
std::string key(const std::string& id, int field) {
    return id + "#" + std::to_string(field);
}

// Copies one item's records into an array indexed by field number, so item[3] is its id. It is the
// counterpart of store().
SavedQueueFile::Item itemOf(const rt::Dictionary& records, const std::string& id) {
    SavedQueueFile::Item item;
    for (int k = 0; k < SavedQueueFile::kFields; ++k)
        item[static_cast<std::size_t>(k)] = records.Value(key(id, k));
    return item;
}

// Writes a decoded item back under its own id, taken from field 3. Empty fields get no key at all,
// because other code asks HasKey to tell whether an item has a value; an empty field therefore
// does not clear a value already recorded for that id.
void store(rt::Dictionary& records, const SavedQueueFile::Item& item) {
    const std::string& id = item[3];
    for (int k = 0; k < SavedQueueFile::kFields; ++k)
        if (!item[static_cast<std::size_t>(k)].empty())
            records.SetValue(key(id, k), item[static_cast<std::size_t>(k)]);
    // A queue saved while an item was being fetched comes back waiting: an
    // item marked as downloading would never be offered for editing again.
    if (records.Value(key(id, 4)) == "1" || records.Value(key(id, 4)) == "2")
        records.SetValue(key(id, 4), "0");
}

// With create false the caller can look for the folder without bringing it into being, as
// MP_SaveListDelete does.
rt::FolderItem settingsFolder(bool create) {
    rt::FolderItem folder = SettingsFolder::Resolve().Folder;
    if (create && !folder.Exists())
        folder.CreateAsFolder();
    return folder;
}

// The credential store keeps the password part of each saved item's #9
// under the file's name and the item's id, and under the file's name alone
// the ids it keeps, so that replacing or deleting the file can take its
// passwords away with it.
std::vector<std::string> storedIds(rt::CredentialStore& credentials, const std::string& fileName) {
    // The ids are stored as one string with a carriage return after each, such as "3\r5\r". An
    // absent entry counts as an empty list.
    const std::optional<std::string> list = credentials.Read(fileName);
    return list ? rt::SplitFieldsB(*list, "\r") : std::vector<std::string>{};
}

// Only builds the removals and applies nothing, so MP_ListSave can append the new entries and hand
// both over in a single Apply. Empty ids, which the closing carriage return of the stored list can
// leave, are skipped, and the list entry itself goes last.
std::vector<rt::CredentialStore::Change> forgetFile(rt::CredentialStore& credentials,
                                                    const std::string& fileName) {
    std::vector<rt::CredentialStore::Change> changes;
    for (const std::string& id : storedIds(credentials, fileName))
        if (!id.empty())
            changes.push_back({SavedQueueFile::CredentialKey(fileName, id), std::nullopt});
    changes.push_back({fileName, std::nullopt});
    return changes;
}

std::string lastSegment(const std::string& url) {
    const std::size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

} // namespace

// ------------------------------------------------------------------- intake

void DownloadWindow::MP_AddDownloadItem(const std::string& url, const std::string& referer,
                                        const std::string& fileName, const std::string& cookie) {
    try {
        std::string u = url;
        // Line breaks go first, since a queue row holds a single URL. If nothing is left after the
        // conversion, no id is used up and only the count is refreshed.
        std::erase(u, '\n');
        std::erase(u, '\r');
        u = myglobal::MG_textcon(u);
        if (!u.empty()) {
            LabelCount += 1;
            // The cast keeps the id a whole number, such as "7". Converting a floating-point count
            // directly would give "7.000000", and no record key built from "7" would match it.
            const std::string id = std::to_string(static_cast<long long>(LabelCount));
            // An empty URL field means there is no current item, so this one takes the field and
            // p_StageIndex follows it. Otherwise it waits as a row, with the URL in column 0 and
            // the id in column 1; the row's id is the link to its records.
            if (EditField1().URL().empty()) {
                EditField1().SetURL(u);
                p_StageIndex = id;
            } else {
                ListBox1().AddRow({u, id});
            }
            rt::Dictionary& records = *p_ListInfo;
            records.SetValue(key(id, 0), u);
            records.SetValue(key(id, 3), id);
            records.SetValue(key(id, 4), "0");
            if (!referer.empty())
                records.SetValue(key(id, 7), referer);
            if (!fileName.empty())
                records.SetValue(key(id, 20), fileName);
            if (!cookie.empty())
                records.SetValue(key(id, 15), cookie);
        }
        MP_TotalCountInfo(true);
        // In background mode the first item is handed to ShowWebURL instead of being downloaded,
        // and the window closes. Field, rows and timer are cleared before Close(), and nothing of
        // the window is touched after it. Callers that go on after adding an item have to check
        // that the window still lives.
        if (p_BackgroundMode && !u.empty()) {
            ShowWebURL(u);
            p_BackgroundMode = false;
            EditField1().SetURL("");
            ListBox1().DeleteAllRows();
            BackgroundTimer().SetMode(rt::Timer::ModeOff);
            Close();
        }
    } catch (const std::exception&) {
        rt::Dialogs::MsgBox("Error<MP_AddDownloadItem>", content());
    }
}

void DownloadWindow::MP_ReadDownloadList(const std::string& text, const std::string& referer,
                                         bool translateNow) {
    const prefa& pref = *myglobal::Pref;
    // translateNow overrides only the timing, not the main switch. With URLTranslation 1 and a
    // timing of 1, a plain paste queues its URLs untranslated while a call with translateNow
    // translates them; with URLTranslation 0 neither does.
    const bool translateAtIntake =
        pref.URLTranslation == 1 && (pref.URLTranslationTiming == 0 || translateNow);
    // The intake yields to the event loop and can close the window itself, so this token is tested
    // before members are used again.
    const auto life = Life();
    // A copy shared by all lines of this call, so the translation can be given a changeable
    // referer without altering the caller's. The untranslated path uses the original referer.
    std::string working = referer;
    bool added = false;
    // The result tells whether there was a URL to add. It is gathered in added, which decides at
    // the end whether the automatic start is armed.
    const auto add = [&](const std::string& url, const std::string& ref, const std::string& name) {
        if (url.empty())
            return false;
        MP_AddDownloadItem(url, ref, name, "");
        return true;
    };
    for (const std::string& line : URLIntake::Lines(text)) {
        if (translateAtIntake) {
            added |= URLIntake::TranslateLine(
                line, working,
                [this](const std::string& url, std::string& name, std::string& ref) {
                    // Page steps started here serve no item: the item being
                    // downloaded meanwhile is none of theirs.
                    return MP_URLhenkan(url, name, ref, true);
                },
                add);
        } else if (!line.empty()) {
            // One line can expand to several URLs, each queued as an item of its own. The life
            // test sits inside the loop because adding the first of them may already close the
            // window.
            for (const std::string& url : URLIntake::ExpandLine(line)) {
                added |= add(url, referer, "");
                URLIntake::ItemStep();
                if (life.expired())
                    return;
            }
        }
        rt::yieldToLoop();
        // Background mode closes the window with its first item.
        if (life.expired())
            return;
    }
    // Armed only when something was queued: a start with nothing to download
    // would end at once and carry out the end-of-queue actions (sound,
    // folder, application, closing the window).
    if (added && pref.AutoDL == 1)
        AutoDownloadTimer().SetMode(rt::Timer::ModeSingle);
}

void DownloadWindow::MP_TotalCountInfo(bool recount) {
    StaticText6().SetText(QueueCounter::TotalCountInfo(p_DownloadStartCheck, recount,
                                                       ListBox1().ListCount(), EditField1().URL(),
                                                       p_TotalItemCount));
}

bool DownloadWindow::EditField2_KeyDown(allEditfield& field, const std::string& k) {
    if (k != "\r" && k != "\x03")
        return false;
    // The text is taken and the field emptied before the intake starts. The intake runs the event
    // loop and may close the window, so clearing afterwards could wipe newly typed text or touch a
    // field that is gone.
    const std::string text = field.Text();
    field.SetText("");
    MP_ReadDownloadList(text, "", false);
    return true;
}

void DownloadWindow::BevelButton3_Action(rt::BevelButton&) {
    const std::string text = EditField2().Text();
    EditField2().SetText("");
    MP_ReadDownloadList(text, "", false);
}

bool DownloadWindow::EditField2_MouseDown(allEditfield& field, int, int) {
    return myglobal::MG_EditMenu(field, EditCMenu1());
}

void DownloadWindow::EditField2_Open(allEditfield&) {}

// -------------------------------------------------------- the queue list

// A file manager's drag offers the file's path as text too, so the list
// takes it whenever it takes text: it must then read the file, not drop it.
void DownloadWindow::ListBox1_Open(SelListBox& list) {
    // A password written in a URL is never shown; a drag, a copy or a saved
    // list still gives the URL as it was typed.
    list.SetColumnShown(0, URLPassword::Masked);
    list.AcceptTextDrop();
    list.AcceptURLDrop();
    for (const char* type : kDroppedFileTypes)
        list.AcceptFileDrop(type);
}

bool DownloadWindow::ListBox1_MouseDown(SelListBox&, int, int) {
    MP_TotalCountInfo(false);
    return false;
}

bool DownloadWindow::ListBox1_KeyDown(SelListBox& list, const std::string& k) {
    // Removes only the rows; the records stay in p_ListInfo under their ids, whereas MP_SelDelete
    // removes them too for a partial selection. The saved queue is built from the rows, so a
    // removed item is not written to it.
    if (k == "\x08") {
        for (int row = 0; row < list.ListCount(); ++row) {
            if (list.Selected(row)) {
                list.RemoveRow(row);
                // The next row has moved into this index. After removing row 2 the old row 3 is
                // row 2, and without the step back it would be passed over.
                --row;
            }
            rt::yieldToLoop();
        }
        MP_TotalCountInfo(false);
        return true;
    }
    if (rt::EqualsCI(k, "a") && rt::Keyboard::AsyncCommandKey())
        for (int row = 0; row < list.ListCount(); ++row) {
            list.SetSelected(row, true);
            rt::yieldToLoop();
        }
    return false;
}

bool DownloadWindow::ListBox1_DragRow(SelListBox& list, rt::DragItem& item, int) {
    // The count at the start keeps rows added during the yields out of the drag; the second test
    // guards against rows removed during them.
    const int count = list.ListCount();
    for (int row = 0; row < count && row < list.ListCount(); ++row) {
        if (list.Selected(row))
            item.AddText(list.Cell(row, 0));
        rt::yieldToLoop();
    }
    // Marks the drag as the list's own. The drop handlers then leave its text alone, which would
    // otherwise queue the same URLs a second time.
    p_DragCheck = true;
    return true;
}

void DownloadWindow::ListBox1_DoubleClick(SelListBox&) {
    MP_SelectItemInfo();
}

void DownloadWindow::MP_SelDelete() {
    SelListBox& list = ListBox1();
    // A partial selection is removed row by row together with its records. When every row is
    // selected, or the list is empty, the list is simply cleared and the records are left alone.
    // The current item in the URL field is not a row and stays in both cases.
    if (list.SelCount() < list.ListCount()) {
        for (int row = 0; row < list.ListCount(); ++row) {
            if (!list.Selected(row))
                continue;
            // The id is read before anything is removed, because it identifies both the records
            // and the row, whereas the row number can change.
            const std::string id = list.Cell(row, 1);
            for (int k = 0; k < SavedQueueFile::kFields; ++k)
                p_ListInfo->Remove(key(id, k));
            // The row may have moved while the keys went.
            for (int r = 0; r < list.ListCount(); ++r)
                if (list.Cell(r, 1) == id) {
                    list.RemoveRow(r);
                    break;
                }
            // Steps back so that the row which moved into this place is examined as well.
            --row;
            rt::yieldToLoop();
        }
    } else {
        list.DeleteAllRows();
    }
    MP_TotalCountInfo(true);
}

std::vector<std::string> DownloadWindow::ListBox1_ContextualRows() {
    SelListBox& list = ListBox1();
    std::vector<std::string> rows;
    if (list.SelCount() > 0)
        rows.push_back(S_Menu::SelectItemInfo());
    // Deletion is offered only when the row at ListIndex is itself selected, while the information
    // row needs just some selection. The "-" entry further down becomes a separator when
    // bindQueueEvents builds the menu.
    if (list.ListIndex() >= 0 && list.Selected(list.ListIndex()))
        rows.push_back(S_Menu::SelectionItemDelete());
    if (list.ListCount() > 0) {
        rows.push_back(S_Menu::DeleteAll());
        rows.push_back("-");
        rows.push_back(S_Menu::SelAll());
    }
    for (const std::string& r : WindowContextualRows())
        rows.push_back(r);
    return rows;
}

std::vector<std::string> DownloadWindow::WindowContextualRows() {
    // Without text on the clipboard there is nothing to paste, so neither the list's menu nor the
    // window's gets these rows.
    if (!rt::Clipboard().TextAvailable())
        return {};
    return {S_Menu::Paste(), S_Menu::PasteURLTranslation()};
}

void DownloadWindow::ListBox1_ContextualMenuAction(const std::string& row) {
    SelListBox& list = ListBox1();
    // Commands are recognised by their displayed text, so these comparisons must use the same
    // S_Menu texts that ListBox1_ContextualRows put into the menu.
    if (row == S_Menu::SelectionItemDelete()) {
        MP_SelDelete();
    } else if (row == S_Menu::DeleteAll()) {
        list.DeleteAllRows();
        MP_TotalCountInfo(true);
    } else if (row == S_Menu::SelAll()) {
        for (int r = 0; r < list.ListCount(); ++r) {
            list.SetSelected(r, true);
            rt::yieldToLoop();
        }
    } else if (row == S_Menu::SelectItemInfo()) {
        MP_SelectItemInfo();
    } else {
        // The list's menu also carries the window's paste rows, and the window's handler deals
        // with them. It ignores a text it does not know.
        Event_ContextualMenuAction(row);
    }
}

void DownloadWindow::Event_ContextualMenuAction(const std::string& row) {
    const bool paste = row == S_Menu::Paste();
    if (!paste && row != S_Menu::PasteURLTranslation())
        return;
    rt::Clipboard clipboard;
    // Asked again because the clipboard may have changed while the menu was open. The two paste
    // commands differ only in the last argument: the translating one asks for translation now,
    // whatever the timing setting says.
    if (clipboard.TextAvailable())
        MP_ReadDownloadList(myglobal::MG_textcon(clipboard.Text()), "", !paste);
}

// ---------------------------------------------------------- drops and paste

void DownloadWindow::Event_DropObject(rt::DragItem& item, int) {
    if (!p_DragCheck) {
        item.Rewind();
        do {
            // An item may offer its content both as text and as a URL. Text is preferred and only
            // one of them is read, so the item is not queued twice.
            if (item.TextAvailable() || item.URLAvailable())
                MP_ReadDownloadList(item.TextAvailable() ? item.Text() : item.URL(), "", false);
            rt::yieldToLoop();
        } while (item.NextItem());
    }
    readDroppedFile(item);
}

// Only the item the drop stands on may bring a file: one file a drop.
void DownloadWindow::readDroppedFile(const rt::DragItem& item) {
    if (item.FolderItemAvailable())
        MP_DroppedFile(item.File());
}

// A file dragged onto the list is read as one dropped on the window.
void DownloadWindow::ListBox1_DropObject(SelListBox&, rt::DragItem& item, int) {
    // Rows dropped back onto their own list change nothing; such a drop only ends the drag by
    // clearing the flag below. Unlike the window's handler, this one also skips the file part for
    // the list's own drag.
    if (!p_DragCheck) {
        item.Rewind();
        do {
            if (item.TextAvailable() || item.URLAvailable())
                MP_ReadDownloadList(
                    myglobal::MG_textcon(item.TextAvailable() ? item.Text() : item.URL()), "",
                    false);
            rt::yieldToLoop();
        } while (item.NextItem());
        readDroppedFile(item);
    }
    p_DragCheck = false;
}

void DownloadWindow::MP_DroppedFile(const rt::FolderItem& file) {
    if (!file.IsValid() || file.Directory())
        return;
    std::unique_ptr<rt::TextInputStream> in = file.OpenAsTextFile();
    if (!in)
        return;
    // The detection draws further lines from this same stream through the callbacks. Whatever it
    // reads is consumed, so the URL loop below goes on from where the stream then stands.
    const std::string firstLine = in->ReadLine();
    const ChecksumList::Detection found = ChecksumList::Detect(
        firstLine, [&] { return in->ReadLine(); }, [&] { return in->ReadAll(); });
    // A checksum list supplies checksums to items already queued, while a file that is not such a
    // list is read as URLs. Any other result of the detection queues nothing.
    if (found.kind == ChecksumList::Detection::List) {
        MP_CRCListRead(found.request.text, found.request.separator, found.request.hashFirst);
    } else if (found.kind == ChecksumList::Detection::NotAList) {
        // Every line of a URL list is an intake of its own.
        MP_ReadDownloadList(firstLine, "", false);
        while (!in->EndOfFile()) {
            MP_ReadDownloadList(in->ReadLine(), "", false);
            rt::yieldToLoop();
        }
    }
    in->Close();
}

bool DownloadWindow::_EditPaste_Action() {
    // Returns true only when the text was passed to the intake. If the list's ForcusCheck is not
    // set, or the clipboard has no text, it returns false and queues nothing.
    if (!ListBox1().ForcusCheck)
        return false;
    const std::string text = rt::Clipboard().Text();
    if (text.empty())
        return false;
    MP_ReadDownloadList(text, "", false);
    return true;
}

// ----------------------------------------------------------- menu commands

bool DownloadWindow::_menu_URLListExport_Action() {
    // Acts only for the window the menu command belongs to, so that another open download window
    // does not export its own list as well.
    if (rt::MenuWindow() != this)
        return false;
    SelListBox& list = ListBox1();
    if (list.ListCount() == 0)
        return false;
    const std::optional<rt::FolderItem> file =
        rt::Dialogs::GetSaveFile(myglobal::kListSavePrompt, myglobal::kListSaveSuggestedName,
                                 myglobal::MG_ListSaveFolder().AbsolutePath(), content());
    if (!file)
        return false;
    // The rows are gathered after the dialog has closed, so the export shows the list as it is
    // then. Only waiting rows are written; the current item in the URL field is not among them.
    std::vector<std::string> urls;
    for (int row = 0; row < list.ListCount(); ++row)
        urls.push_back(list.Cell(row, 0));
    myglobal::MG_hozon(urls, *file);
    return false;
}

bool DownloadWindow::_menu_SelDel_Action() {
    MP_SelDelete();
    return false;
}

bool DownloadWindow::_menu_del_Action() {
    // Clears the waiting rows only: the current item keeps its place in the URL field, and the
    // records stay in p_ListInfo.
    ListBox1().DeleteAllRows();
    MP_TotalCountInfo(true);
    return false;
}

bool DownloadWindow::_menu_All_Action() {
    SelListBox& list = ListBox1();
    if (list.ForcusCheck)
        for (int row = 0; row < list.ListCount(); ++row) {
            list.SetSelected(row, true);
            rt::yieldToLoop();
        }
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
    std::vector<rt::Dialogs::FileType> types;
    // The dialog is limited to checksum files only if that file type is known; otherwise it gets
    // an empty type list.
    if (const FileTypes::FileType* type = FileTypes::Find("crc/text"))
        types.push_back({type->name, type->extensions});
    std::unique_ptr<rt::TextInputStream> in = ChooseChecksumListFile(content(), std::move(types));
    if (!in)
        return false;
    const std::string firstLine = in->ReadLine();
    const ChecksumList::Detection found = ChecksumList::Detect(
        firstLine, [&] { return in->ReadLine(); }, [&] { return in->ReadAll(); });
    in->Close();
    // Anything but a checksum list is ignored here. MP_DroppedFile, in contrast, would queue the
    // lines of such a file as URLs.
    if (found.kind == ChecksumList::Detection::List)
        MP_CRCListRead(found.request.text, found.request.separator, found.request.hashFirst);
    return false;
}

bool DownloadWindow::_menu_ItemInfo_Action() {
    MP_SelectItemInfo();
    return false;
}

// --------------------------------------------------------- checksum lists

void DownloadWindow::MP_CRCListRead(const std::string& text, const std::string& separator,
                                    bool hashFirst) {
    // Checksums are not assigned while a download is running; the list is refused as a whole and
    // no record changes.
    if (p_DownloadStartCheck) {
        rt::Dialogs::MsgBox("ダウンロード中は読込めません", content());
        return;
    }
    rt::Dictionary& records = *p_ListInfo;
    SelListBox& list = ListBox1();
    for (const ChecksumList::Entry& entry : ChecksumList::Entries(text, separator, hashFirst)) {
        if (records.HasKey(key(p_StageIndex, 0)) &&
            rt::EqualsCI(lastSegment(records.Value(key(p_StageIndex, 0))), entry.name))
            records.SetValue(key(p_StageIndex, 17), entry.checksum);
        for (int row = 0; row < list.ListCount(); ++row) {
            if (rt::EqualsCI(lastSegment(list.Cell(row, 0)), entry.name)) {
                records.SetValue(key(list.Cell(row, 1), 17), entry.checksum);
                // Only the first matching row takes the checksum, so of two waiting items with the
                // same file name the lower one gets none from this entry.
                break;
            }
            rt::yieldToLoop();
        }
        rt::yieldToLoop();
    }
    rt::Dialogs::MsgBox("CRC/MD5リスト読込完了", content());
}

// -------------------------------------------------------- saved queue file

void DownloadWindow::MP_ListSave() {
    if (myglobal::Pref->SDLwindowListSave != 1)
        return;
    const rt::FolderItem folder = settingsFolder(true);
    // The name is derived from the window's number, which lets several windows keep separate queue
    // files. The credential entries are filed under the same name.
    const std::string fileName = SavedQueueFile::FileName(p_SDLwindowCount);
    rt::FolderItem file = folder.Child(fileName);
    SelListBox& list = ListBox1();
    rt::CredentialStore& credentials = rt::CredentialStore::ForFolder(folder);
    // An empty queue is saved as no file at all. Deleting the old file and its passwords keeps a
    // finished queue from coming back.
    if (list.ListCount() == 0 && EditField1().URL().empty()) {
        if (file.Exists())
            file.Delete();
        credentials.Apply(forgetFile(credentials, fileName));
        return;
    }
    rt::Dictionary& records = *p_ListInfo;
    // A URL typed straight into the field may have no records yet. The field is emptied before the
    // call because MP_AddDownloadItem makes an item current only when it finds the field empty;
    // otherwise the URL would become a waiting row. Its URL record is then set from the field once
    // more.
    if (!records.HasKey(key(p_StageIndex, 0))) {
        const std::string typed = EditField1().URL();
        EditField1().SetURL("");
        MP_AddDownloadItem(typed, "", "", "");
        records.SetValue(key(p_StageIndex, 0), EditField1().URL());
    }
    SavedQueueFile::Content c;
    c.top = Top();
    c.left = Left();
    c.width = Width();
    c.height = Height();
    c.split = CheckBox1().Value();
    c.curl = CheckBox2().Value();
    c.current = itemOf(records, p_StageIndex);
    for (int row = 0; row < list.ListCount(); ++row)
        c.rows.push_back(itemOf(records, list.Cell(row, 1)));

    // The removals for the previous save come first, followed by the present passwords, so an item
    // that has left the queue leaves none behind. With "3\r5\r" stored and only item 5 still
    // having a password, entries 3, 5 and the list are removed, then 5 and the list "5\r" are
    // added.
    std::vector<rt::CredentialStore::Change> changes = forgetFile(credentials, fileName);
    std::string ids;
    for (const auto& [name, password] : SavedQueueFile::SecretsOf(c)) {
        changes.push_back({SavedQueueFile::CredentialKey(fileName, name), password});
        ids += name + "\r";
    }
    // With no passwords to keep, the id list is not written again and its removal stands.
    if (!ids.empty())
        changes.push_back({fileName, ids});
    rt::WriteWholeFile(file, SavedQueueFile::Encode(c), true);
    credentials.Apply(changes);
}

void DownloadWindow::MP_ListRead(const std::string& number) {
    if (myglobal::Pref->SDLwindowListSave == 1) {
        SelListBox& list = ListBox1();
        // The list is hidden while its rows are replaced and shown again after the file has been
        // dealt with, also when there was no file to read.
        list.SetVisible(false);
        const rt::FolderItem folder = settingsFolder(true);
        // Text that does not start with a number gives 0 here, and so the file name for window 0.
        const std::string fileName = SavedQueueFile::FileName(std::atoi(number.c_str()));
        rt::FolderItem file = folder.Child(fileName);
        std::ifstream in(file.Path(), std::ios::binary);
        if (in) {
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            // Closed before the file is deleted further down, since some systems refuse to delete
            // an open file.
            in.close();
            SavedQueueFile::Content c = SavedQueueFile::Decode(text);
            rt::CredentialStore& credentials = rt::CredentialStore::ForFolder(folder);
            // The names of the items with a stored password come from the decoded file. Their keys
            // are gathered first so that the store is asked once for all of them, and not at all
            // when there are none.
            const std::vector<std::string> names = SavedQueueFile::SecretNames(c);
            std::vector<std::string> wanted;
            for (const std::string& name : names)
                wanted.push_back(SavedQueueFile::CredentialKey(fileName, name));
            const auto secrets = wanted.empty()
                                     ? std::map<std::string, std::optional<std::string>>{}
                                     : credentials.ReadMany(wanted);
            SavedQueueFile::Secrets found;
            for (const std::string& name : names) {
                const auto secret = secrets.find(SavedQueueFile::CredentialKey(fileName, name));
                // A password the store no longer holds is left out of found; the item itself is
                // still restored.
                if (secret != secrets.end() && secret->second)
                    found[name] = *secret->second;
            }
            SavedQueueFile::PutSecrets(c, found);

            // Its height is the layout's.
            SetBounds(c.left, c.top, c.width, 0);
            // A negative value leaves the check box as it stands; 1 switches it on and any other
            // value from 0 up switches it off. The next box follows the same rule.
            if (c.split >= 0)
                CheckBox1().SetValue(c.split == 1);
            if (c.curl >= 0)
                CheckBox2().SetValue(c.curl == 1);
            rt::Dictionary& records = *p_ListInfo;
            const auto raise = [this](const std::string& id) {
                // New items must never take the id of a restored one.
                const double n = std::floor(rt::Val(id));
                // If LabelCount is 2 and a restored item has id "7", the count becomes 7 and the
                // next new item gets "8". A smaller id leaves the count alone, so the order of the
                // items does not matter.
                if (n > LabelCount)
                    LabelCount = n;
            };
            if (!SavedQueueFile::IsEmpty(c.current)) {
                store(records, c.current);
                if (records.HasKey(key(c.current[3], 0)))
                    EditField1().SetURL(records.Value(key(c.current[3], 0)));
                // The field and p_StageIndex must name the same item, as the current item's
                // records are looked up through this id.
                p_StageIndex = c.current[3];
                raise(c.current[3]);
            }
            list.DeleteAllRows();
            for (const SavedQueueFile::Item& row : c.rows) {
                store(records, row);
                const std::string& id = row[3];
                // store() writes no key for an empty field, so an item saved without a URL or an
                // id fails this test and gets no row. Its id still raises the count.
                if (records.HasKey(key(id, 3)) && records.HasKey(key(id, 0)))
                    list.AddRow({records.Value(key(id, 0)), records.Value(key(id, 3))});
                raise(id);
            }
            // A saved queue is used up by reading it: once its items are in the window, the file
            // and its stored passwords go, so it is not restored a second time. The passwords were
            // fetched above, before this removal.
            file.Delete();
            credentials.Apply(forgetFile(credentials, fileName));
        }
        list.SetVisible(true);
    }
    // Runs even when saving is switched off or no file was found, so the count matches the list in
    // each case.
    MP_TotalCountInfo(true);
}

void DownloadWindow::MP_SaveListDelete() {
    if (myglobal::Pref->SDLwindowListSave != 1)
        return;
    const rt::FolderItem folder = settingsFolder(false);
    if (!folder.Exists())
        return;
    const std::string fileName = SavedQueueFile::FileName(p_SDLwindowCount);
    rt::FolderItem file = folder.Child(fileName);
    // The file's existence decides for both: without a file the credential store is not opened or
    // changed.
    if (file.Exists()) {
        file.Delete();
        rt::CredentialStore& credentials = rt::CredentialStore::ForFolder(folder);
        credentials.Apply(forgetFile(credentials, fileName));
    }
}
