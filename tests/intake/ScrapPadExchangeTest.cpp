// The scrap pad's URL dictionary (referers, receiving and pruning) and its
// registration into a download window, with download windows played by a
// few lines of fake.
#include "intake/ScrapPadExchange.h"
#include "intake/ScrapPadRegistration.h"

#include "extract/LinkStore.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Exercises the dictionary helpers on literal dictionaries, then registration through a fixture
// whose windows only record what they are told. Stored values are built with the program's own
// separator, so the expectations follow it if it changes. In the registration tests, run() hands
// over fixed rows, a start-up window or null, and a factory that counts its calls. The assertions
// then compare which window came back with the rows, shows and starts it recorded.
const std::string SEP(URLALL::kOriginSeparator);

TEST(ScrapPadReferer, IsThePageOfTheStoredValue) {
    rt::URLDictionary dic;
    // Three shapes of value: page, separator and cookie text yield the page alone; a value without
    // separator is the page as a whole; an empty value yields the same "" as a key that is absent.
    dic["http://h/a.jpg"] = "http://h/page.html" + SEP + "sid=1; ";
    dic["http://h/b.jpg"] = "http://h/only";
    dic["http://h/c.jpg"] = "";
    EXPECT_EQ(ScrapPad::Referer(dic, "http://h/a.jpg"), "http://h/page.html")
        << "the cookie text is never passed on";
    EXPECT_EQ(ScrapPad::Referer(dic, "http://h/b.jpg"), "http://h/only");
    EXPECT_EQ(ScrapPad::Referer(dic, "http://h/c.jpg"), "");
    EXPECT_EQ(ScrapPad::Referer(dic, "http://h/none.jpg"), "");
}

TEST(ScrapPadReceive, StoresEveryPairAndListsTheNonEmptyURLs) {
    rt::URLDictionary dic;
    dic["http://h/a"] = "old";
    rt::URLDictionary received;
    // b goes in before a, and the expected list below has that order, so the result follows the
    // order of arrival and not a sorted one.
    received["http://h/b"] = "http://h/p" + SEP + "c";
    received["http://h/a"] = "";
    received[""] = "http://h/p";
    EXPECT_EQ(ScrapPad::Receive(dic, received),
              (std::vector<std::string>{"http://h/b", "http://h/a"}));
    EXPECT_EQ(dic.Value("http://h/a"), "") << "a received value replaces the stored one";
    EXPECT_EQ(dic.Value("http://h/b"), "http://h/p" + SEP + "c");
    EXPECT_TRUE(dic.HasKey("")) << "stored, but no row";
    EXPECT_TRUE(ScrapPad::Receive(dic, rt::URLDictionary()).empty());
    // The old entry a was overwritten in place while b and the empty key were added, which makes
    // three; receiving an empty dictionary changed nothing.
    EXPECT_EQ(dic.Count(), 3);
}

TEST(ScrapPadKeepListed, HoldsExactlyTheListedURLsOnce) {
    rt::URLDictionary dic;
    dic["http://h/a"] = "http://h/p" + SEP;
    dic["http://h/deleted"] = "http://h/q" + SEP;
    // A listed URL without an entry gains one with an empty value, the repeated a collapses into
    // one key, and the unlisted entry goes: two keys remain.
    ScrapPad::KeepListed(dic, {"http://h/a", "http://h/pasted", "http://h/a"});
    ASSERT_EQ(dic.Count(), 2);
    EXPECT_EQ(dic.Key(0), "http://h/a");
    EXPECT_EQ(dic.Value("http://h/a"), "http://h/p" + SEP);
    EXPECT_EQ(dic.Value("http://h/pasted"), "");
    EXPECT_FALSE(dic.HasKey("http://h/deleted"));
    ScrapPad::KeepListed(dic, {});
    EXPECT_EQ(dic.Count(), 0);
}

// A download window as registration sees it.
class FakeWindow : public TourokuWindow {
public:
    explicit FakeWindow(int rows = 0, bool running = false) : rows_(rows), running_(running) {}
    int QueueRows() const override { return rows_; }
    double Label() const override { return 0; }
    // The failure comes before anything is recorded, so a failing row appears neither in got nor
    // in the row count.
    void ReadDownloadList(const std::string& text, const std::string& referer) override {
        if (text == failOn)
            throw std::runtime_error("intake failed");
        got.emplace_back(text, referer);
        ++rows_;
    }
    void Show() override { ++shown; }
    bool DownloadStarted() const override { return running_; }
    void AutoStart() override { ++started; }

    std::vector<ScrapPad::Row> got;
    std::string failOn;
    int shown = 0;
    int started = 0;

private:
    int rows_;
    bool running_;
};

class ScrapPadRegister : public ::testing::Test {
protected:
    // The factory returns the same fake at each call, so rows and shows in made add up over
    // several runs within one test, while created counts the calls.
    TourokuWindow& run(TourokuWindow* startup, int autoDL) {
        return ScrapPad::Register(
            rows, startup,
            [this]() -> TourokuWindow& {
                ++created;
                return made;
            },
            autoDL);
    }
    // The first and third rows are equal so that dropping repeats would show; the second has no
    // referer.
    const std::vector<ScrapPad::Row> rows{
        {"http://h/a", "http://h/page"}, {"http://h/b", ""}, {"http://h/a", "http://h/page"}};
    FakeWindow made;
    int created = 0;
};

TEST_F(ScrapPadRegister, TheEmptyStartupWindowTakesTheList) {
    FakeWindow startup;
    EXPECT_EQ(&run(&startup, 0), &startup);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(startup.got, rows) << "every row by itself, in order, repeats included";
    EXPECT_EQ(startup.shown, 1);
    EXPECT_EQ(startup.started, 0) << "AutoDL 0";
}

TEST_F(ScrapPadRegister, AStartupWindowWithItemsOrNoneGivesANewWindow) {
    FakeWindow busy(2);
    EXPECT_EQ(&run(&busy, 0), &made);
    EXPECT_TRUE(busy.got.empty());
    // The run before this one already put three rows into made, and this one adds three more: 0 +
    // 3 + 3 = 6.
    EXPECT_EQ(run(nullptr, 0).QueueRows(), 6) << "no start-up window (or a closed one)";
    EXPECT_EQ(created, 2);
    EXPECT_EQ(made.shown, 2);
}

TEST_F(ScrapPadRegister, AutoStartOnceAfterTheLastRowUnlessRunning) {
    FakeWindow idle;
    run(&idle, 1);
    EXPECT_EQ(idle.started, 1);
    // Zero rows let this window take the list although it is already running; only the start is
    // left out.
    FakeWindow running(0, true);
    run(&running, 1);
    EXPECT_EQ(running.started, 0);
    EXPECT_EQ(running.shown, 1);
}

TEST_F(ScrapPadRegister, AFailurePassesOutAndKeepsWhatWasHandedOver) {
    FakeWindow startup;
    // The failing URL is the second of three rows, so exactly one row arrives before the
    // exception.
    startup.failOn = "http://h/b";
    EXPECT_THROW(run(&startup, 1), std::runtime_error);
    EXPECT_EQ(startup.got.size(), 1u);
    EXPECT_EQ(startup.shown, 0);
    EXPECT_EQ(startup.started, 0);

    // A window made for this registration is shown with what it received:
    // left hidden, nothing could reach it.
    made.failOn = "http://h/b";
    EXPECT_THROW(run(nullptr, 1), std::runtime_error);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(made.got.size(), 1u);
    EXPECT_EQ(made.shown, 1);
    EXPECT_EQ(made.started, 0) << "no start after a failure";
}

} // namespace
