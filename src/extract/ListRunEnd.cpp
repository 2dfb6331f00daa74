#include "extract/ListRunEnd.h"

#include "base/myglobal.h"
#include "extract/ExtractRun.h"
#include "extract/ExtractorList.h"
#include "settings/prefa.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace myglobal {

void mesog_onajiURLkesi(ExtractorList& window, URLALL::ExtractRun& run) {
    if (!run.Running() || !Pref || Pref->Chofuku != 0)
        return;
    run.Status("重複チェック");
    run.ProgressValue(0);

    // URLs differ by letter case in their paths, so rows are compared byte
    // for byte; the first row of each text keeps its place.
    std::unordered_set<std::string> seen;
    std::vector<std::string> rows;
    const int count = window.ListCount();
    for (int r = 0; r < count; ++r) {
        std::string text = window.List(r);
        if (seen.insert(text).second)
            rows.push_back(std::move(text));
        if (!run.Running())
            return;
        run.Step("reading");
    }

    window.DeleteAllRows();
    window.SetListVisible(false);
    run.ProgressMaximum(static_cast<std::int64_t>(rows.size()) - 1);
    // A stop from here on would lose the rows not yet put back (the list is
    // saved when the window closes), so the rebuild always completes.
    std::int64_t value = 0;
    for (const auto& text : rows) {
        window.AddRow(text);
        run.ProgressValue(++value);
        run.Step("rebuilding");
    }
    window.SetListVisible(true);
}

void mesog_urllist(ExtractorList& window, const URLALL::ExtractRun* run) {
    if (!run || !run->Running())
        return;
    window.SetCountLabel(ExtractorList::CountLabel(window.ListCount()));
    window.SetHeadingIndex(-1);
    window.MP_ListSave();
    if (g_webget && Pref && Pref->AutoAddDLlist == 1)
        window.MP_Download();
}

} // namespace myglobal
