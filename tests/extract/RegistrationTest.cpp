// Registration of listed URLs: which download window receives them, with
// which referer, and when it starts.
#include "extract/Registration.h"
#include "extract/LinkStore.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for a download window and keeps what it was asked to do. Each URL handed over lands in
// got as "url [referer]", so a test can compare text, referer and order in a single list.
struct FakeWindow : TourokuWindow {
    int QueueRows() const override { return rows; }
    double Label() const override { return label; }
    void ReadDownloadList(const std::string& text, const std::string& referer) override {
        got.push_back(text + " [" + referer + "]");
        // A delivered URL counts as a queued row, so a window stops being empty after its first
        // one. Registration looks at this number to decide whether the start-up window may be the
        // target.
        ++rows;
    }
    void Show() override { ++shown; }
    bool DownloadStarted() const override { return started; }
    void AutoStart() override { ++autoStarts; }

    std::string name;
    int rows = 0;
    double label = 0;
    bool started = false;
    bool firstSetup = false;
    int shown = 0;
    int autoStarts = 0;
    bool closed = false;
    std::vector<std::string> got;
};

// One kind of download window, single or multi, with its registry. The made list owns the windows
// and the registry holds plain pointers into them, so a closed window's pointer stays valid for
// the rest of the test.
struct FakeKind : TourokuWindows {
    TourokuWindow* StartupWindow() override {
        return startup && !startup->closed ? startup.get() : nullptr;
    }
    int RegistryCount() const override { return static_cast<int>(registry.size()); }
    TourokuWindow* RegistryAt(int i) override {
        // The index is not checked, so callers must stay within 0 to RegistryCount() - 1. An empty
        // entry and a closed window both come back as null.
        FakeWindow* w = registry[static_cast<std::size_t>(i)];
        return w && !w->closed ? w : nullptr;
    }
    TourokuWindow* Create(double label, bool firstSetup, int entry) override {
        auto w = std::make_unique<FakeWindow>();
        // The first letter of the name tells the kind, as in "S1" or "M2". CommandSwapsTheKind
        // reads that letter.
        w->name = kind + std::to_string(made.size() + 1);
        w->label = label;
        w->firstSetup = firstSetup;
        // An entry below the count is a free slot to fill, and an entry at the count or above
        // appends. With the registry at its initial single null entry, entry 0 fills that slot and
        // the size stays 1.
        if (entry < RegistryCount())
            registry[static_cast<std::size_t>(entry)] = w.get();
        else
            registry.push_back(w.get());
        // Moving the unique_ptr leaves the window where it is in memory, so the pointer already
        // put in the registry still holds.
        made.push_back(std::move(w));
        return made.back().get();
    }
    bool& FirstOpenFlag() override { return first; }

    // A window closing empties its entries, as the download windows do.
    void close(FakeWindow* w) {
        w->closed = true;
        for (FakeWindow*& e : registry)
            if (e == w)
                e = nullptr;
    }

    std::string kind;
    std::unique_ptr<FakeWindow> startup;
    // Starts with one empty entry, which the first window created is expected to take before the
    // registry grows.
    std::vector<FakeWindow*> registry{nullptr};
    std::vector<std::unique_ptr<FakeWindow>> made;
    bool first = false;
};

class RegistrationTest : public ::testing::Test {
protected:
    // The defaults are the single kind and referers on. The one link value joins a page, the
    // separator and a cookie-like rest, so that the referer tests can show that only the page part
    // is passed on.
    void SetUp() override {
        single.kind = "S";
        multi.kind = "M";
        pref->DLlistAddWindow = 1;
        pref->RefererSet = 1;
        links["http://h/a.jpg"] =
            "http://h/page.html" + std::string(URLALL::kOriginSeparator) + "sid=1; ";
    }

    // Replaces the pending list with the given rows and registers it under the label, which acts
    // as the list's stamp. pending2 is passed as it stands.
    TourokuWindow* registerRows(std::vector<std::string> rows, double label, bool command = false) {
        pending = std::move(rows);
        return Registration::MP_DLURLTouroku(pending, pending2, links, label, command, single,
                                             multi);
    }

    bm::test::ScopedPref pref;
    rt::URLDictionary links;
    FakeKind single;
    FakeKind multi;
    std::vector<std::string> pending;
    std::vector<std::string> pending2;
};

TEST_F(RegistrationTest, AnEmptyStartupWindowTakesTheURLs) {
    single.startup = std::make_unique<FakeWindow>();
    TourokuWindow* w = registerRows({"http://h/a.jpg"}, 1.0);
    EXPECT_EQ(w, single.startup.get());
    EXPECT_TRUE(single.made.empty());
    // Registration empties both pending lists, so a second call can't deliver the same URLs again.
    EXPECT_TRUE(pending.empty());
    EXPECT_TRUE(pending2.empty());
}

TEST_F(RegistrationTest, TargetTable) {
    // Start-up window with rows already: not the target.
    single.startup = std::make_unique<FakeWindow>();
    single.startup->rows = 3;

    // A new window for the list's stamp, in the registry's empty first
    // entry, marked to keep its bounds (the first of its kind).
    TourokuWindow* first = registerRows({"http://h/a.jpg"}, 1.0);
    ASSERT_EQ(single.made.size(), 1u);
    EXPECT_EQ(first, single.made[0].get());
    EXPECT_EQ(single.registry, (std::vector<FakeWindow*>{single.made[0].get()}));
    EXPECT_TRUE(single.made[0]->firstSetup);
    EXPECT_EQ(single.made[0]->shown, 1);

    // The same stamp: the same window.
    EXPECT_EQ(registerRows({"http://h/b"}, 1.0), first);
    EXPECT_EQ(single.made.size(), 1u);

    // A new stamp (the whole list deleted): a new window, appended, not
    // marked.
    TourokuWindow* second = registerRows({"http://h/c"}, 2.0);
    ASSERT_EQ(single.made.size(), 2u);
    EXPECT_EQ(second, single.made[1].get());
    EXPECT_FALSE(single.made[1]->firstSetup);
    EXPECT_EQ(single.registry.size(), 2u);
    // ...and the second list keeps going to the second window.
    EXPECT_EQ(registerRows({"http://h/d"}, 2.0), second);

    // A closed window's slot is reused before the registry grows.
    single.close(single.made[0].get());
    // The label is 1.0 again, but its window is closed and its slot reads as null. A third window
    // is therefore made and placed in slot 0.
    TourokuWindow* third = registerRows({"http://h/e"}, 1.0);
    ASSERT_EQ(single.made.size(), 3u);
    EXPECT_EQ(third, single.made[2].get());
    EXPECT_EQ(single.registry[0], single.made[2].get());
    EXPECT_EQ(single.registry.size(), 2u);
    EXPECT_TRUE(multi.made.empty());
}

TEST_F(RegistrationTest, CommandSwapsTheKind) {
    struct Row {
        const char* name;
        int addWindow;
        bool command;
        const char* kind;
    };
    const Row rows[] = {
        {"single setting", 1, false, "S"},
        {"single setting, command held", 1, true, "M"},
        {"multi setting", 0, false, "M"},
        {"multi setting, command held", 0, true, "S"},
    };
    // The label is the same in each round, so later rounds can reuse a window made earlier. Only
    // the kind is compared, not the number in the name.
    for (const Row& row : rows) {
        pref->DLlistAddWindow = row.addWindow;
        auto* w = static_cast<FakeWindow*>(registerRows({"http://h/x"}, 7.0, row.command));
        EXPECT_EQ(w->name.substr(0, 1), row.kind) << row.name;
    }
}

TEST_F(RegistrationTest, RefererIsThePageOfTheValue) {
    // The second URL has no entry in links, so it goes out with an empty referer.
    auto* w = static_cast<FakeWindow*>(registerRows({"http://h/a.jpg", "http://h/typed"}, 1.0));
    EXPECT_EQ(w->got, (std::vector<std::string>{"http://h/a.jpg [http://h/page.html]",
                                                "http://h/typed []"}));
    // With the setting off, even a URL whose page is known gets no referer.
    pref->RefererSet = 0;
    registerRows({"http://h/a.jpg"}, 1.0);
    EXPECT_EQ(w->got.back(), "http://h/a.jpg []");
}

TEST_F(RegistrationTest, AutoDLStartsOnlyAnIdleWindow) {
    pref->AutoDL = 1;
    auto* w = static_cast<FakeWindow*>(registerRows({"http://h/1"}, 1.0));
    EXPECT_EQ(w->autoStarts, 1);
    w->started = true;
    registerRows({"http://h/2"}, 1.0);
    EXPECT_EQ(w->autoStarts, 1) << "a window that downloads is left alone";
    pref->AutoDL = 0;
    // The window is idle again, so only the AutoDL setting can hold back the start here.
    w->started = false;
    registerRows({"http://h/3"}, 1.0);
    EXPECT_EQ(w->autoStarts, 1);
}

TEST_F(RegistrationTest, PendingEntriesGoOnceInOrder) {
    pending2 = {"printed by a script"};
    pending = {"http://h/1", "http://h/2"};
    auto* w = static_cast<FakeWindow*>(
        Registration::MP_DLURLTouroku(pending, pending2, links, 1.0, false, single, multi));
    // The entry from pending2 comes before those of pending, and each list keeps its own order.
    EXPECT_EQ(w->got, (std::vector<std::string>{"printed by a script []", "http://h/1 []",
                                                "http://h/2 []"}));
    // An empty list registers nothing more, yet shows the window.
    registerRows({}, 1.0);
    EXPECT_EQ(w->got.size(), 3u);
    // Show runs once for each of the two registrations, the empty one included.
    EXPECT_EQ(w->shown, 2);
}

} // namespace
