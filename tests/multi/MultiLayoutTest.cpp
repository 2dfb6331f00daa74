#include "multi/MultiLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using multi::ControlSpec;
using multi::DownloadWindowMControls;

const ControlSpec* find(const std::string& name, int index = -1) {
    for (const ControlSpec& s : DownloadWindowMControls())
        if (s.name == name && s.index == index)
            return &s;
    return nullptr;
}

// The window's non-visual controls and their member counts: with the visible
// ones they make the 106 names and 199 objects of the window.
const std::map<std::string, int> kNonVisual = {
    {"DownloadSocket1", 10}, {"curlShell1", 10},    {"MDLThread1", 10},
    {"MDLcheckThread1", 10}, {"DLSTimer", 10},      {"SoceGetHTTPSocket1", 13},
    {"CookieSocket1", 1},    {"ScheduleTimer1", 1}, {"Timer3", 1},
    {"AutoStartTimer", 1},   {"DLLoopTimer", 1},    {"EditCMenu1", 1},
    {"ContextualMenu1", 1},
};

TEST(MultiLayout, HoldsEveryControlOfTheWindowOnce) {
    std::set<std::string> names;
    std::set<std::pair<std::string, int>> objects;
    for (const ControlSpec& s : DownloadWindowMControls()) {
        names.insert(s.name);
        EXPECT_TRUE(objects.insert({s.name, s.index}).second) << s.name << "(" << s.index << ")";
    }
    int nonVisualObjects = 0;
    for (const auto& [name, count] : kNonVisual) {
        EXPECT_EQ(names.count(name), 0u) << name;
        nonVisualObjects += count;
    }
    EXPECT_EQ(names.size() + kNonVisual.size(), 106u);
    EXPECT_EQ(objects.size() + nonVisualObjects, 199u);
}

TEST(MultiLayout, ArrayMembersComeInIndexOrderAndParentsBeforeChildren) {
    std::map<std::string, int> next;
    std::set<std::string> made;
    for (const ControlSpec& s : DownloadWindowMControls()) {
        if (s.index >= 0) {
            EXPECT_EQ(s.index, next[s.name]++) << s.name;
        }
        if (!s.parent.empty()) {
            EXPECT_TRUE(made.count(s.parent)) << s.name << " before " << s.parent;
        }
        made.insert(s.name);
    }
    for (const char* array : {"ProgressBar1", "StaticText1", "StaticText2", "PushButton2"})
        EXPECT_EQ(next[array], 10) << array;
}

TEST(MultiLayout, ProgressRowsStand43Apart) {
    const char* separators[] = {"Separator1",  "Separator2", "Separator3", "Separator4",
                                "Separator6",  "Separator8", "Separator9", "Separator10",
                                "Separator11", "Separator12"};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const ControlSpec* name = find("StaticText1", i);
        const ControlSpec* status = find("StaticText2", i);
        const ControlSpec* bar = find("ProgressBar1", i);
        const ControlSpec* stop = find("PushButton2", i);
        const ControlSpec* rule = find(separators[i]);
        ASSERT_TRUE(name && status && bar && stop && rule);
        EXPECT_EQ(name->top, 48 + 43 * i);
        EXPECT_EQ(name->text, "None");
        EXPECT_EQ(status->top, 48 + 43 * i);
        EXPECT_EQ(status->left, 360);
        EXPECT_EQ(bar->top, 68 + 43 * i);
        EXPECT_TRUE(bar->has(multi::Hidden));
        EXPECT_EQ(stop->top, 62 + 43 * i);
        EXPECT_EQ(stop->text, "中止");
        EXPECT_TRUE(stop->has(multi::Hidden));
        EXPECT_EQ(rule->top, 86 + 43 * i);
        EXPECT_EQ(rule->left, (i == 2 || i == 3) ? 14 : 13);
        EXPECT_EQ(rule->page, multi::ProgressPage);
    }
}

TEST(MultiLayout, LaterLabelLiesAboveWhereTheRowLabelsOverlap) {
    // Rows 0-4 make the status label first, rows 5-9 the file-name label.
    std::map<std::string, int> order;
    int n = 0;
    for (const ControlSpec& s : DownloadWindowMControls())
        order[s.name + "(" + std::to_string(s.index) + ")"] = n++;
    for (int i = 0; i < 10; ++i) {
        const int status = order["StaticText2(" + std::to_string(i) + ")"];
        const int file = order["StaticText1(" + std::to_string(i) + ")"];
        EXPECT_EQ(status < file, i < 5) << "row " << i;
    }
}

TEST(MultiLayout, SettingsPageStatesAtCreation) {
    std::set<std::string> ticked, disabled;
    for (const ControlSpec& s : DownloadWindowMControls()) {
        if (s.kind == multi::Kind::CheckBox && s.has(multi::Ticked))
            ticked.insert(s.name);
        if (s.has(multi::Disabled))
            disabled.insert(s.name);
    }
    EXPECT_EQ(ticked, (std::set<std::string>{"CheckBox1", "CheckBox4", "CheckBox9"}));
    EXPECT_EQ(disabled, (std::set<std::string>{"allEditfield8", "EditField6"}));
    EXPECT_EQ(find("allEditfield5")->limitText, 9);
    EXPECT_EQ(find("allEditfield6")->limitText, 3);
    for (const char* free : {"allEditfield3", "EditField4", "allEditfield4"})
        EXPECT_EQ(find(free)->limitText, 0) << free;
    EXPECT_EQ(find("PushButton7")->parent, "CheckBox42");
    EXPECT_TRUE(find("ChasingArrows1")->has(multi::Hidden));
}

TEST(MultiLayout, PopupRowsAtCreation) {
    struct Row {
        const char* popup;
        int count;
        const char* first;
        const char* last;
        int chosen;
    };
    const Row rows[] = {
        {"PopupMenu14", 10, "ダウンロード設定 1", "ダウンロード設定 10", 0},
        {"PopupMenu1", 10, "最大 1", "最大 10", 0},
        {"PopupMenu6", 10, "フォルダ作成なし", "日付け&ルート&一つ上位", 0},
        {"PopupMenu2", 4, "同名ファイルはレジュームする", "同名ファイルは連番名を付ける", 0},
        {"PopupMenu3", 0, "", "", -1},
        {"PopupMenu4", 0, "", "", -1},
        {"PopupMenu5", 0, "", "", -1},
        {"PopupMenu12", 0, "", "", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.popup);
        const ControlSpec* s = find(r.popup);
        ASSERT_TRUE(s);
        ASSERT_EQ(static_cast<int>(s->rows.size()), r.count);
        if (r.count) {
            EXPECT_EQ(s->rows.front(), r.first);
            EXPECT_EQ(s->rows.back(), r.last);
        }
        EXPECT_EQ(s->listIndex, r.chosen);
    }
}

TEST(MultiLayout, BarControlsAndTheirAnchors) {
    struct Row {
        const char* name;
        unsigned locks;
        bool hidden;
    };
    const Row rows[] = {
        {"BevelButton1", multi::LockNone, false},
        {"StaticText3", multi::LockLeft | multi::LockRight, false},
        {"PushButton1", multi::LockRight, false},
        {"PopupMenu14", multi::LockNone, true},
        {"EditField1", multi::LockNone, true},
        {"PushButton6", multi::LockNone, true},
        {"DisclosureTriangle1", multi::LockTop | multi::LockRight, false},
        {"ListBox1", multi::LockLeft | multi::LockTop | multi::LockRight | multi::LockBottom,
         false},
        {"EditField2", multi::LockLeft | multi::LockRight | multi::LockBottom, false},
        {"BevelButton4", multi::LockRight | multi::LockBottom, false},
    };
    for (const Row& r : rows) {
        const ControlSpec* s = find(r.name);
        ASSERT_TRUE(s) << r.name;
        EXPECT_EQ(s->locks, r.locks) << r.name;
        EXPECT_EQ(s->has(multi::Hidden), r.hidden) << r.name;
    }
    EXPECT_EQ(find("BevelButton2")->text, "状\u3000況");
    EXPECT_EQ(find("BevelButton5")->text, "設 定");
    EXPECT_EQ(find("ListBox1")->columnWidths, "65%,25%,10%,0");
}

} // namespace
