/*
 * Ties the extraction settings held in prefa to the controls that edit them, and loads and saves
 * the stored filter sets. The table kBindings gives each setting its control name in the dialog
 * and in the drawer, its coding and the prefa member behind it; a lookup yields a row, Slot turns
 * the row into the integer, and Ticked and StoredFor translate that integer to and from a
 * checkbox. Filter sets live in the text file FilterPref, one record per line with fields parted
 * by byte 2: ReadPresets and WritePresets move whole records, PresetNames and ReadSavedSet take
 * them apart.
 */
#include "extract/ExtractionOptions.h"

#include "runtime/SaveFile.h"
#include "runtime/Text.h"
#include "runtime/TextInputStream.h"
#include "runtime/Thread.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"

#include <cmath>
#include <limits>

namespace ExtractionOptions {

namespace {

using C = Coding;

// clang-format off
const Binding kBindings[] = {
    {"CheckBox1",      "CheckBox1",      "Chofuku",         C::Direct,   &prefa::Chofuku},
    {"CheckBox2",      "CheckBox2",      "Tuika",           C::Direct,   &prefa::Tuika},
    {"CheckBox3",      "CheckBox3",      "HTTPlink",        C::Inverted, &prefa::HTTPlink},
    {"CheckBox8",      "CheckBox8",      "HTTPSLink",       C::Direct,   &prefa::HTTPSLink},
    {"CheckBox4",      "CheckBox4",      "FTPlink",         C::Direct,   &prefa::FTPlink},
    {"CheckBox7",      "CheckBox7",      "mailtoLink",      C::Direct,   &prefa::mailtoLink},
    {"CheckBox5",      "CheckBox5",      "FilterLink(0)",   C::Direct,   nullptr, &prefa::FilterLink, 0},
    {"PopupMenu2",     "PopupMenu4",     "FilterLink(1)",   C::Row,      nullptr, &prefa::FilterLink, 1},
    {"CheckBox6",      "CheckBox6",      "FilterPickUp(0)", C::Direct,   nullptr, &prefa::FilterPickUp, 0},
    {"PopupMenu4",     "PopupMenu5",     "FilterPickUp(1)", C::Row,      nullptr, &prefa::FilterPickUp, 1},
    {"CheckBox15",     "CheckBox15",     "SameHostCheck",   C::Inverted, &prefa::SameHostCheck},
    {"PopupMenu1",     "PopupMenu1",     "Kaisou",          C::Row,      &prefa::Kaisou},
    {"CheckBox19",     "CheckBox19",     "LinkChosa",       C::Direct,   &prefa::LinkChosa},
    {"CheckBox9",      "CheckBox9",      "HrefCheck",       C::Inverted, &prefa::HrefCheck},
    {"CheckBox10",     "CheckBox10",     "SrcCheck",        C::Inverted, &prefa::SrcCheck},
    {"CheckBox11",     "CheckBox11",     "TokushuURLCheck", C::Inverted, &prefa::TokushuURLCheck},
    {"CheckBox12",     "CheckBox12",     "AutoAddDLlist",   C::Direct,   &prefa::AutoAddDLlist},
    {"PopupMenu3",     "PopupMenu3",     "DLlistAddWindow", C::Row,      &prefa::DLlistAddWindow},
    {"allEditfield9",  "allEditfield9",  "ExTimeOut",       C::Number,   &prefa::ExTimeOut},
    {"allEditfield10", "allEditfield10", "ExRetry",         C::Number,   &prefa::ExRetry},
};
// clang-format on

} // namespace

std::span<const Binding> Bindings() {
    return kBindings;
}

// Dialog and drawer names are not interchangeable: PopupMenu4 stands for FilterLink(1) on one side
// and FilterPickUp(1) on the other, so a name must be looked up on its own side.
const Binding* FindDialogControl(const std::string& name) {
    for (const Binding& b : kBindings)
        if (name == b.dialogControl)
            return &b;
    return nullptr;
}

const Binding* FindDrawerControl(const std::string& name) {
    for (const Binding& b : kBindings)
        if (name == b.drawerControl)
            return &b;
    return nullptr;
}

std::int32_t& Slot(prefa& pref, const Binding& b) {
    // Rows for an array setting leave integer null, so pair has to be tested first.
    if (b.pair)
        return (pref.*b.pair)[b.element];
    return pref.*b.integer;
}

std::int32_t Value(const prefa& pref, const Binding& b) {
    // The cast only lets Slot be shared; the value is copied out and pref is not written.
    return Slot(const_cast<prefa&>(pref), b);
}

// Values other than 0 and 1 fall to the coding's default side: a stored 2 shows as ticked when
// Inverted, as unticked otherwise.
bool Ticked(Coding coding, std::int32_t stored) {
    return coding == Coding::Inverted ? stored != 1 : stored == 1;
}

std::int32_t StoredFor(Coding coding, bool ticked) {
    if (coding == Coding::Inverted)
        return ticked ? 0 : 1;
    return ticked ? 1 : 0;
}

std::int32_t NumberOf(const std::string& text) {
    // The fraction is dropped towards zero, so 3.9 gives 3 and -3.9 gives -3.
    const double v = std::trunc(rt::Val(text));
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it,
    // as it is for values out of range.
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The crawler counts levels from 0 and ends once the level exceeds Kaisou, so a stored 0 follows
// one level of links and 99 follows a hundred.
std::vector<std::string> DepthRows() {
    std::vector<std::string> rows;
    rows.reserve(100);
    for (int n = 1; n <= 100; ++n)
        rows.push_back(std::to_string(n) + "段");
    return rows;
}

const std::vector<std::string>& DialogTargetRows() {
    static const std::vector<std::string> rows{"マルチダウンロードウインドウへ登録",
                                               "シングルダウンロードウインドウへ登録"};
    return rows;
}

const std::vector<std::string>& DrawerTargetRows() {
    static const std::vector<std::string> rows{"マルチDL", "シングルDL"};
    return rows;
}

// A missing file gives no records with unreadable false; a file that is there but cannot be opened
// gives none with unreadable true, so a caller can tell the two apart.
std::vector<std::string> ReadPresets(const rt::FolderItem& settingsFolder, bool* unreadable) {
    std::vector<std::string> records;
    if (unreadable)
        *unreadable = false;
    const rt::FolderItem file = settingsFolder.Child("FilterPref");
    if (!file.Exists())
        return records;
    // A folder bearing the file's name counts as unreadable and is not opened.
    auto in = file.Directory() ? nullptr : file.OpenAsTextFile();
    if (!in) {
        if (unreadable)
            *unreadable = true;
        return records;
    }
    while (!in->EndOfFile()) {
        std::string line = in->ReadLine();
        if (!line.empty())
            records.push_back(std::move(line));
        rt::yieldToLoop();
    }
    in->Close();
    return records;
}

bool WritePresets(const rt::FolderItem& settingsFolder, const std::vector<std::string>& records) {
    rt::FolderItem folder = settingsFolder;
    if (!folder.Exists() && !folder.CreateAsFolder())
        return false;
    std::string bytes;
    // The loop yields while it walks records, so the caller's vector must stay unchanged until
    // this returns.
    for (const std::string& record : records) {
        // A line break ends a record in the file, so one inside a record would split it on
        // reading; "A\nB" is saved as "AB".
        const std::string line = rt::ReplaceAllB(rt::ReplaceAllB(record, "\r", ""), "\n", "");
        if (!line.empty())
            bytes += line + "\n";
        rt::yieldToLoop();
    }
    return rt::WriteWholeFile(settingsFolder.Child("FilterPref"), bytes, true);
}

// Appends behind what sets already holds, without looking for duplicates; an unreadable file adds
// nothing, just like a missing one.
void AppendPresets(std::vector<std::string>& sets) {
    const std::vector<std::string> records = ReadPresets(SettingsFolder::Resolve().Folder);
    sets.insert(sets.end(), records.begin(), records.end());
}

// Names keep the order of records, one for each, so an index into one list fits the other.
std::vector<std::string> PresetNames(const std::vector<std::string>& records) {
    std::vector<std::string> names;
    names.reserve(records.size());
    for (const std::string& r : records)
        names.push_back(rt::NthFieldB(r, "\x02", 1));
    return names;
}

SavedSetLoad ReadSavedSet(const std::string& record) {
    const auto field = [&](int n) {
        return rt::NthFieldB(record, "\x02", n);
    };
    // Compares the text itself: "1.0" is neither state here and gives nullopt, while numericBox
    // below takes it as ticked.
    const auto exactBox = [](const std::string& f) -> std::optional<bool> {
        if (f == "1")
            return true;
        if (f == "0")
            return false;
        return std::nullopt;
    };
    const auto numericBox = [](const std::string& f) -> std::optional<bool> {
        const double v = rt::Val(f);
        if (v == 1)
            return true;
        if (v == 0)
            return false;
        return std::nullopt;
    };
    SavedSetLoad s;
    const std::string mode = field(2);
    // Any other text leaves mode as SavedSetLoad initialises it.
    if (mode == "0" || mode == "1" || mode == "2")
        s.mode = mode[0] - '0';
    s.extensions = field(3);
    s.extractOn = exactBox(field(4));
    s.extract = field(5);
    s.excludeOn = exactBox(field(6));
    s.exclude = field(7);
    s.extractRegex = numericBox(field(8));
    s.excludeRegex = numericBox(field(9));
    s.combination = NumberOf(field(10));
    return s;
}

} // namespace ExtractionOptions
