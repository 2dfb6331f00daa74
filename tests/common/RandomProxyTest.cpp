#include "common/RandomProxy.h"

#include "base/myglobal.h"
#include "support/ScopedPref.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Draws come from a list the test gives, in order and then again from the
// start; the system's generator is put back at the end.
class ScriptedRandom {
public:
    explicit ScriptedRandom(std::vector<double> values) : values_(std::move(values)) {
        saved_ = myglobal::SetRandomSource([this] { return values_[next_++ % values_.size()]; });
    }
    ~ScriptedRandom() { myglobal::SetRandomSource(std::move(saved_)); }
    ScriptedRandom(const ScriptedRandom&) = delete;
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;

    std::size_t Draws() const { return next_; }

private:
    std::vector<double> values_;
    std::size_t next_ = 0;
    myglobal::RandomSource saved_;
};

// --- MG_Randomiser ----------------------------------------------------------

struct RandomiserCase {
    const char* name;
    int n;
    std::vector<double> draws;
    double expected;
    std::size_t drawsUsed;
};
void PrintTo(const RandomiserCase& c, std::ostream* os) {
    *os << c.name;
}

const RandomiserCase kRandomiserCases[] = {
    {"ZeroGivesZero", 0, {0.7}, 0, 0},
    {"NegativeGivesItself", -3, {0.7}, -3, 0},
    {"AboveTheLargestScaleGivesZero", 100001, {0.7}, 0, 0},
    {"BelowHalfAStepRoundsToZero", 1, {0.049}, 0, 1},
    {"HalfAStepRoundsUp", 1, {0.05}, 1, 1},
    {"TooLargeIsDrawnAgain", 1, {0.2, 0.9, 0.1}, 1, 3},
    {"ScaleTenReachesTen", 10, {0.96}, 10, 1},
    {"ElevenTakesScaleHundred", 11, {0.111}, 11, 1},
    {"ScaleHundredThousand", 100000, {0.123456}, 12346, 1},
    {"DrawOutsideTheUnitRangeIsDrawnAgain", 5, {1.0, -0.2, 0.3}, 3, 3},
};

class Randomiser : public ::testing::TestWithParam<RandomiserCase> {};

TEST_P(Randomiser, Draw) {
    const RandomiserCase& c = GetParam();
    ScriptedRandom random(c.draws);
    EXPECT_EQ(myglobal::MG_Randomiser(c.n), c.expected);
    EXPECT_EQ(random.Draws(), c.drawsUsed);
}

INSTANTIATE_TEST_SUITE_P(Table, Randomiser, ::testing::ValuesIn(kRandomiserCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Feeds every point of an even grid over [0, 1) once and counts what the
// accepted draws give: the exact shares of the distribution.
std::map<int, double> shares(int n) {
    constexpr int kGrid = 100000;
    std::vector<double> grid;
    for (int i = 0; i < kGrid; ++i)
        grid.push_back((i + 0.5) / kGrid);
    ScriptedRandom random(grid);
    std::map<int, int> counts;
    int total = 0;
    while (random.Draws() < grid.size()) {
        const double r = myglobal::MG_Randomiser(n);
        if (random.Draws() > grid.size())
            break; // wrapped round to the start of the grid
        ++counts[static_cast<int>(r)];
        ++total;
    }
    std::map<int, double> result;
    for (const auto& [value, count] : counts)
        result[value] = static_cast<double>(count) / total;
    return result;
}

TEST(RandomiserDistribution, ZeroHasHalfTheChanceOfTheOthers) {
    const auto one = shares(1);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_NEAR(one.at(0), 1.0 / 3, 1e-3);
    EXPECT_NEAR(one.at(1), 2.0 / 3, 1e-3);

    const auto two = shares(2); // three proxy lines
    ASSERT_EQ(two.size(), 3u);
    EXPECT_NEAR(two.at(0), 1.0 / 5, 1e-3);
    EXPECT_NEAR(two.at(1), 2.0 / 5, 1e-3);
    EXPECT_NEAR(two.at(2), 2.0 / 5, 1e-3);

    const auto ten = shares(10); // n equal to the scale: both ends halved
    ASSERT_EQ(ten.size(), 11u);
    EXPECT_NEAR(ten.at(0), 0.05, 1e-3);
    EXPECT_NEAR(ten.at(5), 0.1, 1e-3);
    EXPECT_NEAR(ten.at(10), 0.05, 1e-3);
}

TEST(RandomiserDistribution, SystemSourceStaysInRange) {
    for (int i = 0; i < 200; ++i) {
        const double r = myglobal::MG_Randomiser(7);
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 7);
        EXPECT_EQ(r, static_cast<int>(r));
    }
}

// --- MG_RandomProxy and ResolveProxy ---------------------------------------

class RandomProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        folder.Folder = rt::FolderItem(tmp_.path().toStdString()).Child("Brackenmoore");
        ASSERT_TRUE(folder.Folder.CreateAsFolder());
        pref->ErrorLogCheck = 1;
        savedLog_.swap(myglobal::g_ErrorLog);
    }
    void TearDown() override { savedLog_.swap(myglobal::g_ErrorLog); }

    void WriteList(const std::string& bytes) {
        std::ofstream(folder.Folder.Child("ProxyList").Path(), std::ios::binary) << bytes;
    }

    bm::test::ScopedPref pref;
    SettingsFolder::Resolution folder;

private:
    QTemporaryDir tmp_;
    std::string savedLog_;
};

TEST_F(RandomProxy, OtherChoicesPassThroughWithoutReadingTheList) {
    // A folder that cannot be read would log an error if the list were read.
    SettingsFolder::Resolution nowhere;
    for (const std::string sel : {"proxy.test:8080", "", "ランダム ", " ランダム", "random"}) {
        EXPECT_EQ(myglobal::MG_RandomProxy(sel, nowhere), sel);
    }
    EXPECT_EQ(myglobal::g_ErrorLog, "");
}

TEST_F(RandomProxy, MissingOrEmptyListGivesNothingSilently) {
    ScriptedRandom random({0.0});
    EXPECT_EQ(myglobal::MG_RandomProxy("ランダム", folder), "");
    WriteList("\n\r\n\n");
    EXPECT_EQ(myglobal::MG_RandomProxy("ランダム", folder), "");
    EXPECT_EQ(myglobal::g_ErrorLog, "");
}

TEST_F(RandomProxy, OneLineIsAlwaysTheChoice) {
    WriteList("\nonly.test:3128\n\n");
    ScriptedRandom random({0.0, 0.3, 0.9, 0.04});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(myglobal::MG_RandomProxy("ランダム", folder), "only.test:3128");
}

TEST_F(RandomProxy, DrawPicksAmongTheNonEmptyLines) {
    // Line ends of any platform; a line of spaces is a line.
    WriteList("a.test:8001\r\n\r\nb.test:8002\r   \n");
    const struct {
        double u;
        const char* line;
    } cases[] = {{0.0, "a.test:8001"}, {0.1, "b.test:8002"}, {0.2, "   "}, {0.6, "a.test:8001"}};
    for (const auto& c : cases) {
        // 0.6 scales past the last index and is drawn again as 0.0.
        ScriptedRandom random({c.u, 0.0});
        EXPECT_EQ(myglobal::MG_RandomProxy("ランダム", folder), c.line) << c.u;
    }
}

TEST_F(RandomProxy, UnreadableListGivesNothingAndAnErrorLine) {
    ASSERT_TRUE(folder.Folder.Child("ProxyList").CreateAsFolder());
    EXPECT_EQ(myglobal::MG_RandomProxy("ランダム", folder), "");
    EXPECT_NE(myglobal::g_ErrorLog.find("Error<MP_RandomProxyG>"), std::string::npos)
        << myglobal::g_ErrorLog;
}

// A request the user asked for reports an unreadable list its own way (a
// message box), and the error log does not get it as well.
TEST_F(RandomProxy, AnUnreadableListGoesToTheGivenReportAlone) {
    ASSERT_TRUE(folder.Folder.Child("ProxyList").CreateAsFolder());
    std::vector<std::string> reported;
    const myglobal::ProxyTarget target = myglobal::ResolveProxy(
        "ランダム", folder, [&](const std::string& message) { reported.push_back(message); });
    EXPECT_TRUE(target.Missing()) << target.host << ":" << target.port;
    EXPECT_EQ(reported, std::vector<std::string>{"Error<MP_RandomProxyG>"});
    EXPECT_EQ(myglobal::g_ErrorLog, "");
    // A choice that draws nothing reads no list and reports nothing.
    EXPECT_EQ(myglobal::ResolveProxy("proxy.test:8080", folder,
                                     [&](const std::string& m) { reported.push_back(m); })
                  .host,
              "proxy.test");
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(RandomProxy, TargetTakesThePortOfTheChosenEntry) {
    WriteList("a.test:8001\nb.test:3128x\nc.test\nd.test:0\ne.test:99999\n");
    const struct {
        const char* name;
        std::string sel;
        double u;
        const char* host;
        int port;
    } cases[] = {
        {"DrawnEntrysPort", "ランダム", 0.0, "a.test", 8001},
        {"LeadingNumberOfThePort", "ランダム", 0.1, "b.test", 3128},
        {"EntryWithoutPortGets80", "ランダム", 0.2, "c.test", 80},
        {"PortZeroGets80", "ランダム", 0.3, "d.test", 80},
        {"PortOutOfRangeGets80", "ランダム", 0.4, "e.test", 80},
        {"FixedChoice", "fixed.test:8080", 0.0, "fixed.test", 8080},
        {"FixedChoiceWithoutPort", "fixed.test", 0.0, "fixed.test", 80},
        {"NoChoiceIsDirect", "", 0.0, "", 0},
        {"PortWithoutHostStaysHalfGiven", ":8080", 0.0, "", 8080},
        {"ColonAloneIsMissing", ":", 0.0, "", myglobal::ProxyTarget::kMissingPort},
    };
    for (const auto& c : cases) {
        ScriptedRandom random({c.u});
        const myglobal::ProxyTarget t = myglobal::ResolveProxy(c.sel, folder);
        EXPECT_EQ(t.host, c.host) << c.name;
        EXPECT_EQ(t.port, c.port) << c.name;
    }
}

// A proxy asked for never turns into a direct connection: with the switch
// on, an empty choice or "ランダム" without a line to draw is missing, which
// the engines refuse; only the switch off, or an empty choice of an item's
// own, means none.
TEST_F(RandomProxy, ASwitchedOnChoiceThatLeadsNowhereIsMissing) {
    const int missing = myglobal::ProxyTarget::kMissingPort;
    const struct {
        const char* name;
        const char* list;
        bool on;
        std::string sel;
        const char* host;
        int port;
    } cases[] = {
        {"OffIsDirect", nullptr, false, "fixed.test:8080", "", 0},
        {"OffWithRandomIsDirect", nullptr, false, "ランダム", "", 0},
        {"OnTakesTheChoice", nullptr, true, "fixed.test:8080", "fixed.test", 8080},
        {"OnTakesTheDrawnLine", "a.test:8001\n", true, "ランダム", "a.test", 8001},
        {"OnWithAnEmptyChoiceIsMissing", nullptr, true, "", "", missing},
        {"OnWithRandomAndNoListIsMissing", nullptr, true, "ランダム", "", missing},
        {"OnWithRandomAndEmptyLinesIsMissing", "\n\n", true, "ランダム", "", missing},
        {"OnWithAPortAloneStaysHalfGiven", nullptr, true, ":8080", "", 8080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.list)
            WriteList(c.list);
        else
            folder.Folder.Child("ProxyList").Delete();
        ScriptedRandom random({0.0});
        const myglobal::ProxyTarget t = myglobal::SwitchedProxy(c.on, c.sel, folder);
        EXPECT_EQ(t.host, c.host);
        EXPECT_EQ(t.port, c.port);
    }
}

} // namespace
