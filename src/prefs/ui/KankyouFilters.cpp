// The filter page: a filter set shown in the page's controls, the presets,
// the register / change-save / delete buttons that write "FilterPref" at
// once, and the four popups that offer the sets.
#include "base/myglobal.h"
#include "prefs/FilterSets.h"
#include "prefs/PrefsListFile.h"
#include "prefs/PrefsMap.h"
#include "prefs/PrefsServices.h"
#include "prefs/ui/Kankyou.h"
#include "runtime/Text.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/RadioButton.h"
#include "settings/prefa.h"

#include <array>

using prefs::FilterSets;

namespace {

// The popups that offer the sets, in refilling order; the last three are
// the choices of page 1 that OK stores.
constexpr std::array<const char*, 4> kSetPopups = {"PopupMenu17", "PopupMenu19", "PopupMenu20",
                                                   "PopupMenu23"};

} // namespace

// Connects the page's controls and keeps two buttons in step with the edits. A changed name
// enables both PushButton10, which adds a set, and PushButton13, which overwrites the chosen one;
// the other edits enable PushButton13 alone.
void Kankyou::wireFilters() {
    auto& chooser = Get<rt::PopupMenu>("PopupMenu17");
    // The button is disabled after the set is shown, because filling the name field can run its
    // TextChange handler, which enables it.
    chooser.Change = [this, &chooser] {
        MP_FilterSet(chooser.ListIndex());
        Get<rt::PushButton>("PushButton10").SetEnabled(false);
    };
    // Each handler stores its own copy. It captures only the window pointer, so it stays valid
    // after this method returns.
    const auto edited = [this] {
        Get<rt::PushButton>("PushButton13").SetEnabled(true);
    };
    Get<rt::TextField>("EditField4").TextChange = [this] {
        Get<rt::PushButton>("PushButton10").SetEnabled(true);
        Get<rt::PushButton>("PushButton13").SetEnabled(true);
    };
    for (const char* field : {"allEditfield12", "allEditfield1", "allEditfield11"})
        Get<rt::TextField>(field).TextChange = edited;
    for (const char* radio : {"RadioButton13", "RadioButton14", "RadioButton15"})
        Get<rt::RadioButton>(radio).Action = edited;
    Get<rt::PopupMenu>("PopupMenu22").Change = edited;
    for (const char* box : {"CheckBox70", "CheckBox69"})
        Get<rt::CheckBox>(box).Action = edited;
    // A regular-expression box is usable exactly while its strings are on;
    // switching them off keeps its tick.
    const std::pair<const char*, const char*> switches[] = {{"CheckBox53", "CheckBox70"},
                                                            {"CheckBox54", "CheckBox69"}};
    for (const auto& [name, regex] : switches) {
        auto& box = Get<rt::CheckBox>(name);
        // The captured reference is to the control itself, which the window owns, and regex points
        // to a string literal, so neither depends on the local table.
        box.Action = [this, &box, regex, edited] {
            edited();
            Get<rt::CheckBox>(regex).SetEnabled(box.Value());
        };
    }
    auto& presets = Get<rt::PopupMenu>("PopupMenu21");
    // Row 0 is passed over along with "no row", so choosing it keeps the extensions as typed. From
    // row 1 on, the preset replaces the whole text rather than adding to it.
    presets.Change = [this, &presets] {
        const int row = presets.ListIndex();
        if (row <= 0 || row >= static_cast<int>(FilterSets::Presets().size()))
            return;
        Get<rt::TextField>("allEditfield12").SetText(FilterSets::Presets()[row].extensions);
    };
    Get<rt::PushButton>("PushButton10").Action = [this] {
        PushButton10_Action();
    };
    Get<rt::PushButton>("PushButton13").Action = [this] {
        PushButton13_Action();
    };
    Get<rt::PushButton>("PushButton12").Action = [this] {
        PushButton12_Action();
    };
}

// The reverse of filterRecordFromPage: spreads one record over the controls by field number. A
// mode field of "1", for example, chooses RadioButton14, which the other method turns back into
// mode 1.
void Kankyou::MP_FilterSet(int n) {
    if (n < 0 || n >= static_cast<int>(p_FilterSet.size()))
        return;
    try {
        const std::string record = p_FilterSet[static_cast<std::size_t>(n)];
        const auto field = [&record](int k) {
            return FilterSets::Field(record, k);
        };
        // Fields 2, 4 and 6 are compared as texts, 8, 9 and 10 read as
        // numbers: an unknown text leaves its control as it was.
        Get<rt::TextField>("EditField4").SetText(field(1));
        const std::string mode = field(2);
        if (mode == "0")
            Get<rt::RadioButton>("RadioButton13").SetValue(true);
        else if (mode == "1")
            Get<rt::RadioButton>("RadioButton14").SetValue(true);
        else if (mode == "2")
            Get<rt::RadioButton>("RadioButton15").SetValue(true);
        Get<rt::TextField>("allEditfield12").SetText(field(3));
        // Compares the exact text: "1" ticks, "0" clears, and "01" or an empty field changes
        // nothing.
        const auto tick = [this](const char* box, const std::string& value) {
            if (value == "0" || value == "1")
                Get<rt::CheckBox>(box).SetValue(value == "1");
        };
        tick("CheckBox53", field(4));
        Get<rt::TextField>("allEditfield1").SetText(field(5));
        tick("CheckBox54", field(6));
        Get<rt::TextField>("allEditfield11").SetText(field(7));
        const auto number = [&field](int k) {
            return prefs::PrefsMap::WholeNumber(rt::Val(field(k)));
        };
        // Compares the number instead, after it is cut toward 0: "1.9" becomes 1 and ticks the
        // box, while "2" leaves it as it was.
        const auto tickNumber = [this](const char* box, std::int32_t value) {
            if (value == 0 || value == 1)
                Get<rt::CheckBox>(box).SetValue(value == 1);
        };
        tickNumber("CheckBox70", number(8));
        tickNumber("CheckBox69", number(9));
        // A number past the two rows (a file made by hand) chooses none; a
        // later save then stores -1.
        Get<rt::PopupMenu>("PopupMenu22").SetListIndex(number(10));
        // Comes after the controls are filled, since their handlers can enable this button
        // although the user has edited nothing.
        Get<rt::PushButton>("PushButton13").SetEnabled(false);
        Refresh();
    } catch (const std::exception&) {
        // Nothing is rolled back: controls filled before the exception keep the new record's
        // values, the rest keep the old ones.
        rt::Dialogs::MsgBox("Error MP_FilterSet", content());
    }
}

// Adds a row for every record, in order, so that a row number is also a position in p_FilterSet.
// The rebuild loses the choices of all four popups; callers that want to keep them read the
// indexes first and set them again afterwards.
void Kankyou::MP_FilterPopupMenu() {
    for (const char* name : kSetPopups)
        Get<rt::PopupMenu>(name).DeleteAllRows();
    for (const std::string& record : p_FilterSet) {
        const std::string name = prefs::PrefsMap::FilterSetName(record);
        for (const char* popup : kSetPopups)
            Get<rt::PopupMenu>(popup).AddRow(name);
    }
}

bool Kankyou::MP_FilterListSave(const std::vector<std::string>& sets) {
    return FilterSets::Save(services().Folder().Folder, sets);
}

// Collects the page into one record. With neither RadioButton13 nor RadioButton14 on, the mode is
// 2, even if no button is chosen at all.
std::string Kankyou::filterRecordFromPage() const {
    prefs::FilterSetFields f;
    f.name = Get<rt::TextField>("EditField4").Text();
    f.mode = Get<rt::RadioButton>("RadioButton13").Value()   ? 0
             : Get<rt::RadioButton>("RadioButton14").Value() ? 1
                                                             : 2;
    f.extensions = Get<rt::TextField>("allEditfield12").Text();
    f.extractOn = Get<rt::CheckBox>("CheckBox53").Value();
    f.extract = Get<rt::TextField>("allEditfield1").Text();
    f.excludeOn = Get<rt::CheckBox>("CheckBox54").Value();
    f.exclude = Get<rt::TextField>("allEditfield11").Text();
    f.extractRegex = Get<rt::CheckBox>("CheckBox70").Value();
    f.excludeRegex = Get<rt::CheckBox>("CheckBox69").Value();
    f.combine = Get<rt::PopupMenu>("PopupMenu22").ListIndex();
    return FilterSets::Build(f);
}

// Callers pass an edited copy and move it into p_FilterSet only after this returns true, so the
// window never shows a list that the file did not take.
bool Kankyou::saveFilterSets(const std::vector<std::string>& sets) {
    if (MP_FilterListSave(sets))
        return true;
    // Nothing changes: the list, the popups and the file stay as they were.
    rt::Dialogs::MsgBox("フィルタセットを保存できませんでした。設定フォルダに書き込めるか確かめて"
                        "ください。",
                        content());
    return false;
}

// Adds the page as a new set at the end of the list. The empty name is tested first, so the
// message about an unread list appears only when there is something to add.
void Kankyou::PushButton10_Action() {
    if (Get<rt::TextField>("EditField4").Text().empty() ||
        listUnread(prefs::PrefsListFile::kFilterPref))
        return;
    const std::string record = filterRecordFromPage();
    std::vector<std::string> sets = p_FilterSet;
    sets.push_back(record);
    if (!saveFilterSets(sets))
        return;
    // Holds the last three popups only, hence the shift by one: PopupMenu17, at position 0, goes
    // to the new set instead. The saved indexes remain right because the set is appended: with
    // three sets before, the new one is row 3 and rows 0 to 2 keep their meaning.
    std::array<int, 3> chosen{};
    for (std::size_t i = 1; i < kSetPopups.size(); ++i)
        chosen[i - 1] = Get<rt::PopupMenu>(kSetPopups[i]).ListIndex();
    p_FilterSet = std::move(sets);
    MP_FilterPopupMenu();
    Get<rt::PopupMenu>("PopupMenu17").SetListIndex(static_cast<int>(p_FilterSet.size()) - 1);
    for (std::size_t i = 1; i < kSetPopups.size(); ++i)
        Get<rt::PopupMenu>(kSetPopups[i]).SetListIndex(chosen[i - 1]);
    // Done after the new row is chosen, because showing that set can enable the button again
    // through the name field.
    Get<rt::PushButton>("PushButton10").SetEnabled(false);
    rt::Dialogs::MsgBox(prefs::PrefsMap::FilterSetName(record) + "を登録しました", content());
}

// Overwrites the chosen set with the page. Nothing is written without a name, with an unread or
// empty list, or with no valid row chosen.
void Kankyou::PushButton13_Action() {
    if (Get<rt::TextField>("EditField4").Text().empty() ||
        listUnread(prefs::PrefsListFile::kFilterPref) || p_FilterSet.empty())
        return;
    const int at = Get<rt::PopupMenu>("PopupMenu17").ListIndex();
    if (at < 0 || at >= static_cast<int>(p_FilterSet.size()))
        return;
    const std::string record = filterRecordFromPage();
    std::vector<std::string> sets = p_FilterSet;
    sets[static_cast<std::size_t>(at)] = record;
    if (!saveFilterSets(sets))
        return;
    // All four choices are put back unchanged, as replacing a record in place moves no other set.
    std::array<int, 4> chosen{};
    for (std::size_t i = 0; i < kSetPopups.size(); ++i)
        chosen[i] = Get<rt::PopupMenu>(kSetPopups[i]).ListIndex();
    p_FilterSet = std::move(sets);
    MP_FilterPopupMenu();
    for (std::size_t i = 0; i < kSetPopups.size(); ++i)
        Get<rt::PopupMenu>(kSetPopups[i]).SetListIndex(chosen[i]);
    rt::Dialogs::MsgBox(prefs::PrefsMap::FilterSetName(record) + "を変更保存しました", content());
    // Both buttons go off only after the popups are restored, since choosing a row again can run
    // the handlers that enable them. The page now matches the saved record.
    Get<rt::PushButton>("PushButton10").SetEnabled(false);
    Get<rt::PushButton>("PushButton13").SetEnabled(false);
}

void Kankyou::PushButton12_Action() {
    if (listUnread(prefs::PrefsListFile::kFilterPref) || p_FilterSet.empty())
        return;
    auto& chooser = Get<rt::PopupMenu>("PopupMenu17");
    const int at = chooser.ListIndex();
    if (at < 0 || at >= static_cast<int>(p_FilterSet.size()))
        return;
    // Taken before the popups are refilled; by the time of the closing message the chooser shows
    // another set.
    const std::string name = chooser.Text();
    std::vector<std::string> sets = p_FilterSet;
    sets.erase(sets.begin() + at);
    if (!saveFilterSets(sets))
        return;
    // The file has changed for good (Cancel keeps it), so every stored set
    // index follows it now: the deleted set's choices become "none", the
    // later ones move up with their sets. The filter engine rereads the file
    // at once, so that its positions and the stored indexes agree.
    std::array<int, 3> chosen{};
    // Worked out from the old rows, before the refill. After deleting set 1, a choice of 3 becomes
    // 2, a choice of 0 stays 0, and a choice of 1 becomes none.
    for (std::size_t i = 1; i < kSetPopups.size(); ++i)
        chosen[i - 1] =
            FilterSets::IndexAfterDelete(Get<rt::PopupMenu>(kSetPopups[i]).ListIndex(), at);
    // Pref is renumbered separately from the popups, because the user may have chosen rows there
    // that OK has not stored yet.
    if (myglobal::Pref)
        FilterSets::RenumberAfterDelete(*myglobal::Pref, at);
    // Must follow the save, as the engine takes its sets from the file.
    services().FilterSetReload(services().Folder().Folder);
    p_FilterSet = std::move(sets);
    MP_FilterPopupMenu();
    // Chooses the last remaining set. When none is left this is 0 - 1 = -1, no row, and
    // MP_FilterSet ignores that index, so the page keeps its contents.
    chooser.SetListIndex(static_cast<int>(p_FilterSet.size()) - 1);
    for (std::size_t i = 1; i < kSetPopups.size(); ++i)
        Get<rt::PopupMenu>(kSetPopups[i]).SetListIndex(chosen[i - 1]);
    rt::Dialogs::MsgBox(name + "を削除しました", content());
}
