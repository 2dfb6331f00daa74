#include "multi/ItemHandOver.h"

#include "multi/ListInfoRecord.h"
#include "multi/MQueueFakes.h"
#include "multi/MultiWindowState.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Rows "1" to "n" with the given status codes and fields; `selected` marks
// the selected rows with 'x'.
struct HandOverCase {
    const char* name;
    std::vector<std::map<int, std::string>> items;
    const char* selected;
    int field;
    const char* shown;
};

TEST(ItemHandOverTest, FoldTable) {
    using R = ListInfoRecord;
    const HandOverCase cases[] = {
        {"one row with its own time-out", {{{R::TimeOut, "30"}}}, "x", R::TimeOut, "30"},
        {"one row without: the window's", {{}}, "x", R::TimeOut, "60"},
        {"two rows without", {{}, {}}, "xx", R::TimeOut, "60"},
        {"one of two holds the default", {{{R::TimeOut, "60"}}, {}}, "xx", R::TimeOut, "60"},
        {"two rows holding the same other value",
         {{{R::TimeOut, "30"}}, {{R::TimeOut, "30"}}},
         "xx",
         R::TimeOut,
         "---"},
        {"two different values",
         {{{R::TimeOut, "30"}}, {{R::TimeOut, "45"}}},
         "xx",
         R::TimeOut,
         "---"},
        {"a downloading row counts as selected only",
         {{{R::TimeOut, "30"}}, {{R::Status, "1"}, {R::TimeOut, "30"}}},
         "xx",
         R::TimeOut,
         "---"},
        // Nothing contributes: the sheet shows the window's own setting.
        {"only downloading rows", {{{R::Status, "1"}, {R::TimeOut, "30"}}}, "x", R::TimeOut, ""},
        {"retry interval in milliseconds",
         {{{R::RetryInterval, "2500"}}},
         "x",
         R::RetryInterval,
         "2500"},
        {"060 is not 60", {{{R::TimeOut, "060"}}, {}}, "xx", R::TimeOut, "---"},
        {"no default: same save-as name twice",
         {{{R::SaveName, "a"}}, {{R::SaveName, "a"}}},
         "xx",
         R::SaveName,
         "---"},
        {"no default: one row's own name", {{{R::SaveName, "a"}}}, "x", R::SaveName, "a"},
        {"no default: nobody's", {{}, {}}, "xx", R::SaveName, ""},
        {"referer off: one of two holds one",
         {{{R::Referer, "http://r/"}}, {}},
         "xx",
         R::Referer,
         "---"},
        {"referer off: neither", {{}, {}}, "xx", R::Referer, ""},
        {"URL of the only row", {{}}, "x", R::URL, "http://h/1"},
        {"URLs differing in letter case", {{}, {{R::URL, "HTTP://H/1"}}}, "xx", R::URL, "---"},
        {"unselected rows do not count",
         {{{R::TimeOut, "30"}}, {{R::TimeOut, "45"}}},
         "x.",
         R::TimeOut,
         "30"},
    };
    for (const HandOverCase& c : cases) {
        SCOPED_TRACE(c.name);
        bm::test::ScopedPref pref;
        MultiWindowState state;
        state.p_TimeOut = 60;
        state.p_RefererCheck = 1;
        bm::test::VectorRows rows;
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const std::string index = std::to_string(i + 1);
            ListInfoRecord rec(state.p_ListInfo, index);
            rec.Set(R::URL, "http://h/" + index);
            rec.Set(R::Status, "0");
            for (const auto& [f, v] : c.items[i])
                rec.Set(f, v);
            rows.AddRow({rec.Get(R::URL), "", "", index});
            rows.SetSelected(static_cast<int>(i), c.selected[i] == 'x');
        }
        EXPECT_EQ(ItemHandOver::Collect(state, rows).at(c.field), c.shown);
    }
}

} // namespace
