/*
 * Loads the presets from the settings folder and copies the chosen one into Pref. Each public call
 * without a folder resolves it once and hands it down, so the whole load works on one answer.
 * loadChosenSet reads the file through MG_CustomHeaderRead, splits one line at Chr(1) and cleans
 * each header line before it reaches Pref. The bool passed back up tells only whether the folder
 * was unlocked, so a read failure there still gives true.
 */
#include "common/CustomHeader.h"

#include "base/myglobal.h"
#include "common/HeaderValue.h"
#include "common/MessageBox.h"
#include "runtime/SaveFile.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <exception>
#include <limits>

namespace myglobal {

namespace {

constexpr const char* kFileName = "CustomHeader";
constexpr int kSlots = 8;

void reportReadFailure() {
    MG_MsgBox("Error <MG_CustomHeaderRead>");
}

int32_t leadingNumber(const std::string& field) {
    const double v = rt::Val(field);
    // NaN fails both comparisons and gives 0; a value outside the range would make the cast
    // undefined. The bounds are one wider than the type because the cast drops the fraction:
    // 2147483647.5 passes and becomes 2147483647.
    if (!(v > std::numeric_limits<int32_t>::min() - 1.0 &&
          v < std::numeric_limits<int32_t>::max() + 1.0))
        return 0;
    return static_cast<int32_t>(v);
}

// Set number Pref->CustomHeaderSelect into the slots (see MG_CustomHeaderSet).
bool loadChosenSet(const SettingsFolder::Resolution& folder) {
    std::vector<std::string> sets;
    const bool readable = MG_CustomHeaderRead(sets, folder);
    if (Pref == nullptr)
        return readable;
    const int32_t select = Pref->CustomHeaderSelect;
    if (select < 0 || static_cast<std::size_t>(select) >= sets.size())
        return readable;

    const std::vector<std::string> fields = rt::SplitFieldsB(sets[select], "\x01");
    auto field = [&](std::size_t n) {
        return n <= fields.size() ? fields[n - 1] : std::string();
    };
    // Slot 0 takes its switch from field 2 and its line from field 3; slot 7 takes fields 16 and
    // 17.
    for (int k = 0; k < kSlots; ++k) {
        const std::string line = field(3 + 2 * k);
        Pref->CustomHeader[k] = k == kSlots - 1 ? CleanHeaderLines(line) : StripHeaderBreaks(line);
        Pref->CustomHeaderUse[k] = leadingNumber(field(2 + 2 * k));
    }
    return readable;
}

} // namespace

bool MG_CustomHeaderRead(std::vector<std::string>& list) {
    return MG_CustomHeaderRead(list, SettingsFolder::Resolve());
}

bool MG_CustomHeaderRead(std::vector<std::string>& list, const SettingsFolder::Resolution& folder) {
    list.clear();
    if (folder.Locked)
        MG_SettingsLocked();
    rt::FolderItem dir = folder.Folder;
    const rt::FolderItem file = dir.Child(kFileName);
    if (!folder.Locked) {
        if (!dir.Directory() && !dir.CreateAsFolder()) {
            reportReadFailure();
            return true;
        }
        if (!file.Exists() && !rt::WriteWholeFile(file, "", true)) {
            reportReadFailure();
            return true;
        }
    }

    if (file.Exists()) {
        const std::unique_ptr<rt::TextInputStream> in = file.OpenAsTextFile();
        if (!in) {
            reportReadFailure();
            return !folder.Locked;
        }
        // The body runs before the end is tested, so even an empty file puts one element in the
        // list and front() below is valid.
        do {
            list.push_back(rt::ReplaceAllB(in->ReadLine(), "\x02", "\r\n"));
            rt::yieldToLoop();
        } while (!in->EndOfFile());
    } else {
        list.emplace_back();
    }
    if (list.front().empty())
        list.front() = kCustomHeaderDefault;
    return !folder.Locked;
}

int32_t MG_CustomHeaderChoice(int32_t select, const std::vector<std::string>& sets) {
    if (sets.empty())
        return select;
    // With three sets, 2 stays 2, while 3 and -1 both become 0.
    return select < 0 || static_cast<std::size_t>(select) >= sets.size() ? 0 : select;
}

bool MG_CustomHeaderSet() {
    return MG_CustomHeaderSet(SettingsFolder::Resolve());
}

bool MG_CustomHeaderSet(const SettingsFolder::Resolution& folder) {
    try {
        return loadChosenSet(folder);
    } catch (const std::exception&) {
        // Out of memory, say: the slots keep what was loaded of the set.
        MG_MsgBox("Error <MG_CustomHeaderSet>");
        return true;
    }
}

} // namespace myglobal
