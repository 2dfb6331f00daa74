// The list editors of the preferences window: remembered download folders,
// proxies, referer URLs and saved accounts. They change only the window's
// rows; OK writes them (prefs::ConfirmPrefs).
#include "base/myglobal.h"
#include "prefs/PrefsListFile.h"
#include "prefs/PrefsMap.h"
#include "prefs/ui/Kankyou.h"
#include "runtime/Text.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/RadioButton.h"
#include "settings/prefa.h"

using prefs::PrefsListFile;
using prefs::PrefsMap;

namespace {

// A field of an account entry: TAB separates the fields of its line and a
// line break would end the line.
std::string accountField(const std::string& text) {
    // The characters are dropped, not replaced by blanks: "a", TAB, "b" comes back as "ab". Text
    // made of nothing else comes back empty, so a caller's earlier test for empty text does not
    // cover the result.
    std::string out;
    for (const char c : text)
        if (c != '\t' && c != '\r' && c != '\n')
            out += c;
    return out;
}

} // namespace

// The handlers hold references to the window's controls, so the controls must stay alive as long
// as a handler can run.
void Kankyou::wireFolders() {
    auto& folders = Get<rt::PopupMenu>("PopupMenu3");
    auto& place = Get<rt::StaticText>("StaticText4");
    Get<rt::PushButton>("PushButton3").Action = [this, &folders, &place] {
        rt::Dialogs::FolderRequest request;
        request.parent = content();
        const std::optional<std::string> path = rt::Dialogs::Current().ChooseFolder(request);
        if (!path)
            return;
        // The choice and its label are set before the list is considered, so the folder takes
        // effect even when no row is added for it.
        p_DLFolder = *path;
        place.SetText(PrefsMap::kPlace + *path);
        // A path holding a line break stays the download folder but is not
        // remembered: its line of the list file would read back as two.
        if (PrefsListFile::OneLine(*path) == *path &&
            !listUnread(PrefsListFile::kDownloadFolderList))
            folders.AddRow(*path);
    };
    folders.Change = [this, &folders, &place] {
        const int row = folders.ListIndex();
        if (row < 0)
            return;
        // Only the user's own choice with Shift held removes the row; the
        // opening's selection never does.
        if (!folders.ChangeFromCode() && rt::Keyboard::AsyncShiftKey()) {
            // The return keeps this branch from taking the row as a choice: p_DLFolder and the
            // label are set further down, for a plain selection.
            folders.RemoveRow(row);
            return;
        }
        p_DLFolder = folders.Text();
        place.SetText(PrefsMap::kPlace + p_DLFolder);
    };
    auto& modes = Get<rt::PopupMenu>("PopupMenu8");
    // Choosing a mode moves the script menu to the first row of the same name, compared without
    // regard to case. Without a match the script menu keeps its selection.
    modes.Change = [this, &modes] {
        auto& scripts = Get<rt::PopupMenu>("PopupMenu11");
        // The search covers as many rows as ScriptDLFolder has entries, and never more than the
        // menu has: with 3 entries and 5 rows, rows 0 to 2 are compared. Without Pref all rows
        // are.
        const int count = myglobal::Pref ? static_cast<int>(myglobal::Pref->ScriptDLFolder.size())
                                         : scripts.ListCount();
        for (int i = 0; i < count && i < scripts.ListCount(); ++i) {
            if (rt::EqualsCI(modes.Text(), scripts.List(i))) {
                scripts.SetListIndex(i);
                break;
            }
        }
    };
}

void Kankyou::wireProxies() {
    auto& proxies = Get<rt::PopupMenu>("PopupMenu4");
    proxies.Change = [this, &proxies] {
        Get<rt::StaticText>("StaticText5").SetText(PrefsMap::ProxyLabel(proxies.Text()));
    };
    Get<rt::PushButton>("PushButton4").Action = [this, &proxies] {
        auto& field = Get<rt::TextField>("EditField6");
        // When the addition is refused, the typed text stays in the field.
        if (field.Text().empty() || listUnread(PrefsListFile::kProxyList))
            return;
        // Text of several lines gives one row for each entry SplitLines returns.
        for (const std::string& entry : PrefsListFile::SplitLines(field.Text()))
            proxies.AddRow(entry);
        field.SetText("");
    };
    Get<rt::PushButton>("PushButton6").Action = [&proxies] {
        const int row = proxies.ListIndex();
        // Row 0 is the fixed entry and -1 means no selection; neither may be removed.
        if (row <= 0)
            return;
        proxies.RemoveRow(row);
        // Back to "ランダム", so that the label and OK agree on the choice.
        proxies.SetListIndex(0);
    };
}

// The label is worked out anew from the radio buttons on each call, so handlers call this after
// the change they react to. "Server" is the fallback when none of the three tested buttons is on.
void Kankyou::refreshRefererLabel() {
    std::string value;
    if (Get<rt::RadioButton>("RadioButton6").Value())
        value = "index.html";
    else if (Get<rt::RadioButton>("RadioButton7").Value())
        value = Get<rt::PopupMenu>("PopupMenu5").Text();
    else if (Get<rt::RadioButton>("RadioButton12").Value())
        value = Get<rt::PopupMenu>("PopupMenu13").Text();
    else
        value = "Server";
    Get<rt::StaticText>("StaticText6").SetText(PrefsMap::RefererLabel(value));
}

void Kankyou::wireReferers() {
    // Each button's handler keeps its own copy of this lambda, as the local one is gone when
    // wireReferers returns.
    auto ruleChosen = [this](bool userList) {
        // followSwitches sets the same four controls from RadioButton7; a control added here
        // belongs there too.
        for (const char* name : {"PopupMenu5", "EditField7", "PushButton5", "PushButton7"})
            FindControl(name)->SetEnabled(userList);
        refreshRefererLabel();
    };
    for (const char* name : {"RadioButton5", "RadioButton6", "RadioButton7", "RadioButton12"}) {
        auto& button = Get<rt::RadioButton>(name);
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        const bool userList = std::string(name) == "RadioButton7";
        button.Action = [ruleChosen, userList] {
            ruleChosen(userList);
        };
    }
    auto& referers = Get<rt::PopupMenu>("PopupMenu5");
    referers.Change = [this] {
        if (Get<rt::RadioButton>("RadioButton7").Value())
            refreshRefererLabel();
    };
    // The script page's choice is what OK stores only under the rule
    // "Script": under any other the label keeps naming that rule's value.
    Get<rt::PopupMenu>("PopupMenu13").Change = [this] {
        if (Get<rt::RadioButton>("RadioButton12").Value())
            refreshRefererLabel();
    };
    Get<rt::PushButton>("PushButton5").Action = [this, &referers] {
        auto& field = Get<rt::TextField>("EditField7");
        if (field.Text().empty() || listUnread(PrefsListFile::kRefererList))
            return;
        // Text that is not empty can still come out empty here; then no row is added, but the
        // field is cleared all the same.
        const std::string url = PrefsListFile::OneLine(field.Text());
        if (!url.empty()) {
            // Must be read before AddRow, after which the count is no longer 0. The first URL is
            // selected at once, so that the rule has a value to name; later ones leave the
            // selection alone.
            const bool first = referers.ListCount() == 0;
            referers.AddRow(url);
            if (first)
                referers.SetListIndex(0);
        }
        field.SetText("");
    };
    Get<rt::PushButton>("PushButton7").Action = [this, &referers] {
        const int row = referers.ListIndex();
        if (row < 0)
            return;
        referers.RemoveRow(row);
        // The label may still name the URL just removed, so it is read again from the menu.
        if (Get<rt::RadioButton>("RadioButton7").Value())
            refreshRefererLabel();
    };
}

// An account row shows site, ID and a mask; the password itself lies in the tag of column 2. Code
// that reads or copies a row must take it from there.
void Kankyou::wireAuthorization() {
    auto& list = Get<rt::Listbox>("ListBox1");
    auto& site = Get<rt::TextField>("allEditfield4");
    auto& id = Get<rt::TextField>("allEditfield2");
    auto& pass = Get<rt::TextField>("allEditfield3");
    list.Change = [&list, &site, &id, &pass] {
        const int row = list.ListIndex();
        if (row < 0 || row >= list.ListCount())
            return;
        site.SetText(list.Cell(row, 0));
        id.SetText(list.Cell(row, 1));
        // Taken from the tag: the cell's text is the mask, which PushButton8 would then store as
        // the password.
        pass.SetText(list.CellTag(row, 2));
    };
    Get<rt::PushButton>("PushButton8").Action = [&list, &site, &id, &pass] {
        // The site may be left empty; ID and password may not.
        if (id.Text().empty() || pass.Text().empty())
            return;
        const std::string password = accountField(pass.Text());
        list.AddRow({accountField(site.Text()), accountField(id.Text()),
                     password.empty() ? std::string() : kPasswordMask});
        // The tag can be set only once the row exists, and LastIndex must still mean the row just
        // added.
        list.SetCellTag(list.LastIndex(), 2, password);
        site.SetText("");
        id.SetText("");
        pass.SetText("");
    };
    Get<rt::PushButton>("PushButton9").Action = [&list] {
        if (list.ListIndex() >= 0)
            list.RemoveRow(list.ListIndex());
    };
}
