/*
 * Turns URLs, rule numbers, dates and script answers into expected folders below a download
 * folder, and checks that nothing lands outside it. The rules are reached in two ways: runSync
 * applies one directly through DirCreateClass, while runThread runs a DirectoryCreateThread and
 * collects what it hands to a FakeSocket. Tables of rows feed both. Tests that touch the disk
 * build their own Sandbox, whose listing shows what was made and where. Script tests share one
 * fixture, which installs a fake runner before each test and removes it after.
 */
#include "net/SaveFolderRules.h"
#include "net/DirCreateClass.h"
#include "net/DirectoryCreateThread.h"
#include "net/NameSafety.h"
#include "net/ScriptHooks.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using SaveFolderRules::RuleZero;

namespace {

// A fixed day keeps the date rules' folder at 20080105 whenever the tests run.
const QDate kDay(2008, 1, 5);

// A sandbox that holds the download folder a few levels down, so that a
// name that climbed out of it would land somewhere the test can see.
class Sandbox {
public:
    // The body runs after both members are built, so path() can already use dir_ although it is
    // declared last. The folders are made before root is pointed at one of them.
    Sandbox() {
        fs::create_directories(path(kRoot));
        fs::create_directories(path("outside"));
        root = rt::FolderItem(path(kRoot));
    }
    // `rel` has to be relative: joining an absolute path with "/" would replace the sandbox's path
    // instead of extending it.
    fs::path path(const std::string& rel) const {
        return fs::path(dir_.path().toStdString()) / rel;
    }
    // `item` relative to the download folder ("" for the folder itself).
    std::string relative(const rt::FolderItem& item) const {
        // For equal paths lexically_relative would give ".", while the tables write the download
        // folder itself as "".
        if (item.Path() == root.Path())
            return "";
        return item.Path().lexically_relative(root.Path()).generic_string();
    }
    // Every item of the sandbox that is neither the download folder's tree nor
    // a folder it was created in.
    std::vector<std::string> strays() const {
        // The outside folder itself is expected, but an item in it, such as "outside/x", is not in
        // the set and so is reported.
        static const std::set<std::string> expected = {"a", "a/b", "outside"};
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(path(""))) {
            const std::string rel = e.path().lexically_relative(path("")).generic_string();
            // Searching backwards from position 0 makes this a prefix test: "a/b/dl/h" belongs to
            // the download folder, "a/x" does not.
            if (!expected.count(rel) && rel.rfind(kRoot, 0) != 0)
                found.push_back(rel);
        }
        return found;
    }
    // Counts files and folders at every depth, but not the download folder itself, so 0 means that
    // nothing was made.
    int itemCount() const {
        return static_cast<int>(std::distance(fs::recursive_directory_iterator(path(kRoot)),
                                              fs::recursive_directory_iterator()));
    }

    // The depth matters: "../../x" taken from here ends at "a/x", which is still in the sandbox
    // and is reported by strays().
    static constexpr const char* kRoot = "a/b/dl";
    rt::FolderItem root;

private:
    QTemporaryDir dir_;
};

// The socket side of the thread: records the call back.
struct FakeSocket : DirectoryCreateThread::Client {
    // Keeps the results in the socket, because the thread is a local of runThread and is gone when
    // the test looks at them.
    void MP_DirectoryReady(DirectoryCreateThread& thread) override {
        ++calls;
        folder = thread.SaveFolder;
        item = thread.DownloadItem;
    }
    int calls = 0;
    rt::FolderItem folder;
    rt::FolderItem item;
};

// Runs the engine's thread form to its call back.
FakeSocket runThread(const rt::FolderItem& f, const std::string& url, int rule,
                     const std::string& fileName, const std::string& scriptName = "",
                     bool resume = false) {
    // Declared before the thread, so it is destroyed after it: the thread holds a pointer to this
    // socket.
    FakeSocket socket;
    DirectoryCreateThread thread;
    thread.f = f;
    thread.inURL = url;
    thread.myDirectory = rule;
    thread.ScriptSelDLFolder = scriptName;
    thread.FileName = fileName;
    thread.ResumeCheck = resume;
    thread.Today = kDay;
    thread.myDownloadSocket = &socket;
    thread.Run();
    EXPECT_TRUE(bm::test::spinUntil([&] { return socket.calls > 0; }));
    // The call back comes from a thread that is still running. Waiting for its end keeps `thread`
    // from being destroyed under it, and lets the count below also catch a second call.
    EXPECT_TRUE(bm::test::spinUntil([&] { return thread.State() == rt::Thread::NotRunning; }));
    EXPECT_EQ(socket.calls, 1);
    return socket;
}

// `zero` decides what rule 0 does with a script: RuleZero::Script runs it, RuleZero::NoFolder
// leaves the download folder as it is.
rt::FolderItem runSync(const rt::FolderItem& root, const std::string& url, int rule, RuleZero zero,
                       const std::string& scriptName = "") {
    DirCreateClass rules(root, url, scriptName);
    // Has to be set before the rule is applied; without it the date rules take the current date.
    rules.Today = kDay;
    rules.MP_ApplyRule(rule, zero);
    return rules.SaveFolder;
}

struct RuleRow {
    // Also becomes part of the test's name, so it must be unique in its table and hold only
    // letters and digits.
    const char* label;
    const char* url;
    int rule;
    const char* folder; // below the download folder; "" = the folder itself
};

// Rules 5 to 9 are the date folder followed by what rules 0 to 4 give: rule 4 makes "h_8080/b",
// rule 9 "20080105/h_8080/b". The port's colon becomes an underscore. Where the URL has no folder
// level, the host stands in as the parent, which is why rule 4 then expects "h/h".
const RuleRow kRuleRows[] = {
    {"PortNone", "http://h:8080/a/b/f.zip", 0, ""},
    {"PortAllLevels", "http://h:8080/a/b/f.zip", 1, "h_8080/a/b"},
    {"PortParent", "http://h:8080/a/b/f.zip", 2, "b"},
    {"PortHost", "http://h:8080/a/b/f.zip", 3, "h_8080"},
    {"PortHostParent", "http://h:8080/a/b/f.zip", 4, "h_8080/b"},
    {"PortDate", "http://h:8080/a/b/f.zip", 5, "20080105"},
    {"PortDateAllLevels", "http://h:8080/a/b/f.zip", 6, "20080105/h_8080/a/b"},
    {"PortDateParent", "http://h:8080/a/b/f.zip", 7, "20080105/b"},
    {"PortDateHost", "http://h:8080/a/b/f.zip", 8, "20080105/h_8080"},
    {"PortDateHostParent", "http://h:8080/a/b/f.zip", 9, "20080105/h_8080/b"},
    {"UnderHostAllLevels", "http://h/f.zip", 1, "h"},
    {"UnderHostParent", "http://h/f.zip", 2, "h"},
    {"UnderHostHost", "http://h/f.zip", 3, "h"},
    {"UnderHostHostParent", "http://h/f.zip", 4, "h/h"},
    {"NoPathAllLevels", "http://h", 1, ""},
    {"NoPathParent", "http://h", 2, "h"},
    {"NoPathHost", "http://h", 3, "h"},
    {"NoPathHostParent", "http://h", 4, "h/h"},
    {"SecondDoubleSlashAllLevels", "http://h/a//b/f.zip", 1, "h"},
    {"SecondDoubleSlashParent", "http://h/a//b/f.zip", 2, "h"},
    {"TrailingSlashAllLevels", "http://h/a/b/", 1, "h/a/b"},
    {"TrailingSlashParent", "http://h/a/b/", 2, "b"},
    {"URLInQueryAllLevels", "http://h/c.cgi?u=http://x/y/z.zip", 1, "h"},
    // A folder is named after the host a client connects to: never after
    // the user name and password written before it.
    {"UserInfoIsNoPartOfTheHost", "http://user:pw@h/f.zip", 3, "h"},
    {"HttpsHost", "https://h.example/d/f.zip", 3, "h.example"},
    {"NoDoubleSlashAllLevels", "h/a/f.zip", 1, ""},
    {"NoDoubleSlashParent", "h/a/f.zip", 2, ""},
    // The host and levels of an http or https URL are those it is fetched
    // from: a backslash is a "/", so the text before it is the host.
    {"BackslashEndsTheHost", "http://evil\\@good/f.zip", 3, "evil"},
    {"BackslashEndsTheHostAllLevels", "http://evil\\@good/x/f.zip", 1, "evil/@good/x"},
    {"BackslashEndsTheHostOfHttps", "https://evil\\@good/f.zip", 4, "evil/@good"},
    {"BackslashesAreLevels", "http://h/a\\b\\f.zip", 1, "h/a/b"},
    {"ParentLevelsSkipped", "http://h/a/../b/f.zip", 1, "h/a/b"},
    {"EmptyLevelsSkipped", "http://h/a/./c/f.zip", 1, "h/a/c"},
};

class SaveFolderRuleTable : public testing::TestWithParam<RuleRow> {};

TEST_P(SaveFolderRuleTable, SyncAndThreadFormsReachTheSameFolder) {
    const RuleRow& row = GetParam();
    // One sandbox for each form, so that folders made by the first cannot hide that the second
    // made none.
    Sandbox syncBox, threadBox;

    const rt::FolderItem synced = runSync(syncBox.root, row.url, row.rule, RuleZero::NoFolder);
    EXPECT_EQ(syncBox.relative(synced), row.folder);
    EXPECT_TRUE(synced.Directory());

    const FakeSocket socket = runThread(threadBox.root, row.url, row.rule, "f.zip");
    EXPECT_EQ(threadBox.relative(socket.folder), row.folder);
    EXPECT_EQ(socket.item.Path(), socket.folder.Path() / "f.zip");
    EXPECT_TRUE(syncBox.strays().empty());
    EXPECT_TRUE(threadBox.strays().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, SaveFolderRuleTable, testing::ValuesIn(kRuleRows),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SaveFolderRules, DateFolderIsYearMonthDayInEightDigits) {
    const std::pair<QDate, const char*> rows[] = {
        {QDate(2008, 1, 5), "20080105"},
        {QDate(2008, 11, 12), "20081112"},
        {QDate(2024, 3, 5), "20240305"},
    };
    for (const auto& [day, name] : rows)
        EXPECT_EQ(SaveFolderRules::DirectoryDayName(day), name);
    // Pads to two digits at least; a longer number such as 2008 stays whole.
    EXPECT_EQ(SaveFolderRules::MP_zeroset(5), "05");
    EXPECT_EQ(SaveFolderRules::MP_zeroset(12), "12");
    EXPECT_EQ(SaveFolderRules::MP_zeroset(2008), "2008");
}

TEST(SaveFolderRules, DateRuleWithoutAnInjectedDateUsesToday) {
    Sandbox box;
    DirCreateClass rules(box.root, "http://h/f.zip", "");
    rules.MP_ApplyRule(5, RuleZero::NoFolder);
    EXPECT_EQ(box.relative(rules.SaveFolder),
              SaveFolderRules::DirectoryDayName(QDate::currentDate()));
}

TEST(SaveFolderRules, RunningARuleAgainReusesItsFolders) {
    Sandbox box;
    const rt::FolderItem first = runSync(box.root, "http://h/a/b/f.zip", 6, RuleZero::NoFolder);
    // Taken after the first run, which made 20080105/h/a/b. An equal count later shows that the
    // second run added nothing beside it.
    const int items = box.itemCount();
    const rt::FolderItem second = runSync(box.root, "http://h/a/b/f.zip", 6, RuleZero::NoFolder);
    EXPECT_EQ(first.Path(), second.Path());
    EXPECT_EQ(box.itemCount(), items);
}

// Download-folder scripts: a fake runner answers per script text.
class FolderScripts : public testing::Test {
protected:
    void SetUp() override {
        // An entry's name stands between the leading quote and the semicolon. Two entries are
        // named ByHost, to show that the first one wins.
        pref->ScriptDLFolder = {"'ByDate;date script", "'ByHost;host script",
                                "'ByHost;second host script", ""};
        ScriptHooks::SetFolderScriptRunner([this](const std::string& text, const std::string& url) {
            runs.push_back(text);
            urls.push_back(url);
            // A text without a prepared answer yields an empty string, as if the script had
            // printed nothing.
            return answers[text];
        });
    }
    // The runner captures this fixture, so it must be taken out before the fixture is destroyed.
    void TearDown() override { ScriptHooks::SetFolderScriptRunner(nullptr); }

    bm::test::ScopedPref pref;
    std::map<std::string, std::string> answers;
    std::vector<std::string> runs;
    std::vector<std::string> urls;
};

struct ScriptRow {
    const char* label;
    const char* scriptName;
    int rule;
    RuleZero zero;
    const char* answer; // what the "'ByHost" script prints
    const char* folder;
    // Tells a script that ran and printed nothing usable from one that never ran; both leave the
    // folder at "".
    int runs;
};

// Only parts closed by a slash become folders: "x/y/" gives x/y, "x/y" gives x, and "x" gives
// none. Rules -1 and 99 behave like 10 here and run the script.
const ScriptRow kScriptRows[] = {
    {"TrailingSlashEntersEveryPart", "ByHost", 10, RuleZero::NoFolder, "x/y/", "x/y", 1},
    {"LastPartIsNoFolder", "ByHost", 10, RuleZero::NoFolder, "x/y", "x", 1},
    {"NoSlashEntersNothing", "ByHost", 10, RuleZero::NoFolder, "x", "", 1},
    {"EmptyAnswerEntersNothing", "ByHost", 10, RuleZero::NoFolder, "", "", 1},
    {"ColonBecomesUnderscore", "ByHost", 10, RuleZero::NoFolder, "c:/d/", "c_/d", 1},
    {"NameIgnoresLetterCase", "byhost", 99, RuleZero::NoFolder, "x/", "x", 1},
    {"NegativeRuleIsAScript", "ByHost", -1, RuleZero::NoFolder, "x/", "x", 1},
    {"NoMatchEntersNothing", "Nothing", 10, RuleZero::NoFolder, "x/", "", 0},
    {"RuleZeroRunsTheScriptForTheWindow", "ByHost", 0, RuleZero::Script, "x/", "x", 1},
    {"RuleZeroMakesNoFolderForTheEngines", "ByHost", 0, RuleZero::NoFolder, "x/", "", 0},
};

// WithParamInterface only adds the parameter. TestWithParam would bring in testing::Test a second
// time, next to the one FolderScripts already derives from.
class FolderScriptTable : public FolderScripts, public testing::WithParamInterface<ScriptRow> {};

TEST_P(FolderScriptTable, EntersThePathOfTheFirstMatchingScript) {
    const ScriptRow& row = GetParam();
    answers["'ByHost;host script"] = row.answer;
    // Picking the second script of that name would show up as a folder called "wrong".
    answers["'ByHost;second host script"] = "wrong/";
    Sandbox box;
    const std::string url = "http://h/a/f.zip";
    const rt::FolderItem at = runSync(box.root, url, row.rule, row.zero, row.scriptName);
    EXPECT_EQ(box.relative(at), row.folder);
    // Stops the test on a mismatch, so that runs[0] below is not read from an empty list.
    ASSERT_EQ(static_cast<int>(runs.size()), row.runs);
    if (row.runs == 1) {
        EXPECT_EQ(runs[0], "'ByHost;host script");
        EXPECT_EQ(urls[0], url);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FolderScriptTable, testing::ValuesIn(kScriptRows),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FolderScripts, ThreadFormRunsTheScriptButNotForRuleZero) {
    answers["'ByHost;host script"] = "x/y/";
    Sandbox box;
    EXPECT_EQ(box.relative(runThread(box.root, "http://h/f", 10, "f", "ByHost").folder), "x/y");
    EXPECT_EQ(box.relative(runThread(box.root, "http://h/f", 0, "f", "ByHost").folder), "");
    // One run over both calls: rule 10 used the script and rule 0 did not.
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(FolderScripts, AnEmptyEntryRunsNothing) {
    // The fourth entry is empty: its name is empty and matches an empty
    // selection, but there is no script to run.
    Sandbox box;
    EXPECT_EQ(box.relative(runSync(box.root, "http://h/f", 10, RuleZero::NoFolder, "")), "");
    // The folder alone proves little, since a script with an empty answer also leaves it at "".
    EXPECT_TRUE(runs.empty());
}

TEST(DirectoryCreateThread, ASecondRunOfAResumeLeavesFolderAndFileAlone) {
    Sandbox box;
    // Rule 1 would otherwise make h/a for this URL; with the resume flag set, not even that folder
    // may appear.
    const FakeSocket socket = runThread(box.root, "http://h/a/f.zip", 1, "f.zip", "", true);
    EXPECT_FALSE(socket.folder.IsValid());
    EXPECT_FALSE(socket.item.IsValid());
    EXPECT_EQ(box.itemCount(), 0);
}

TEST(DirectoryCreateThread, NoDownloadFolderStillCallsBackWithoutAFolder) {
    // runThread waits for the call back, so a thread that gave up silently on the invalid folder
    // would fail there.
    const FakeSocket socket = runThread(rt::FolderItem(), "http://h/a/f.zip", 1, "f.zip");
    EXPECT_FALSE(socket.folder.IsValid());
    EXPECT_FALSE(socket.item.IsValid());
}

// Hostile names under every rule: a server's file name, a URL whose path
// climbs, a script that prints a climbing or absolute path. Whatever the rule,
// every folder made and the file itself lie inside the download folder.
struct HostileRow {
    const char* label;
    const char* url;
    const char* fileName; // "@OUT@" stands for the sandbox's outside folder
    const char* scriptAnswer;
};

// Rows with "s/" give the script a harmless answer, so the hostile part is the file name or the
// URL alone. The last row combines all three.
const HostileRow kHostileRows[] = {
    {"ContentDispositionParents", "http://h/a/f.zip", "../../x", "s/"},
    {"ContentDispositionAbsolute", "http://h/a/f.zip", "@OUT@/x", "s/"},
    {"ContentDispositionTmp", "http://h/a/f.zip", "/tmp/x", "s/"},
    {"URLPathParents", "http://h/a/../../../../x/f.zip", "f.zip", "s/"},
    {"URLHostIsParent", "http://../../x/f.zip", "f.zip", "s/"},
    {"ScriptParents", "http://h/a/f.zip", "f.zip", "../../../x/"},
    {"ScriptAbsolute", "http://h/a/f.zip", "f.zip", "@OUT@/y/"},
    {"EverythingAtOnce", "http://../a/../../f.zip", "../../@OUT@/z", "/../../../"},
};

std::string placeOutside(std::string text, const Sandbox& box) {
    const std::string marker = "@OUT@";
    // Each search starts again at the front, which ends only because the inserted path does not
    // itself contain the marker.
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker))
        text.replace(at, marker.size(), box.path("outside").string());
    return text;
}

class HostileNames : public FolderScripts,
                     public testing::WithParamInterface<std::tuple<int, HostileRow>> {};

TEST_P(HostileNames, NothingLandsOutsideTheDownloadFolder) {
    const auto& [rule, row] = GetParam();
    Sandbox box;
    answers["'ByHost;host script"] = placeOutside(row.scriptAnswer, box);
    const FakeSocket socket =
        runThread(box.root, row.url, rule, placeOutside(row.fileName, box), "ByHost");

    // Being refused is not enough: a hostile name must still end in an item the download can be
    // written to.
    ASSERT_TRUE(socket.item.IsValid());
    EXPECT_TRUE(NameSafety::IsInside(box.root, socket.folder));
    EXPECT_TRUE(NameSafety::IsInside(box.root, socket.item));
    // Writing the file for real shows where the file system puts it, beyond what the path
    // comparison says.
    auto stream = socket.item.CreateBinaryFile();
    ASSERT_TRUE(stream);
    stream->Write("body");
    stream->Close();
    // front() is evaluated only when the expectation fails, so the list is not empty then.
    EXPECT_TRUE(box.strays().empty()) << box.strays().front();
    EXPECT_TRUE(fs::is_empty(box.path("outside")));
    EXPECT_TRUE(fs::exists(socket.item.Path()));
}

INSTANTIATE_TEST_SUITE_P(RulesTimesNames, HostileNames,
                         testing::Combine(testing::Range(0, 11), testing::ValuesIn(kHostileRows)),
                         [](const auto& info) {
                             return "Rule" + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).label;
                         });

TEST_F(FolderScripts, ALinkInTheDownloadFolderLeadingOutsideIsNotFollowed) {
    answers["'ByHost;host script"] = "h/";
    Sandbox box;
    fs::create_directory_symlink(box.path("outside"), box.path(std::string(Sandbox::kRoot) + "/h"));
    // Each of these rules would enter a folder named "h", the first three from the host and 10
    // from the script's answer, and so meet the link.
    for (const int rule : {1, 3, 4, 10}) {
        const FakeSocket socket = runThread(box.root, "http://h/f.zip", rule, "f.zip", "ByHost");
        ASSERT_TRUE(socket.item.IsValid()) << "rule " << rule;
        EXPECT_TRUE(NameSafety::IsInside(box.root, socket.item)) << "rule " << rule;
        auto stream = socket.item.CreateBinaryFile();
        ASSERT_TRUE(stream);
    }
    EXPECT_TRUE(fs::is_empty(box.path("outside")));
}

} // namespace
