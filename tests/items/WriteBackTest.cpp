#include "items/WriteBack.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using items::SheetValues;
using items::WriteBack;
using Mode = WriteBack::Mode;
using Fields = std::map<int, std::string>;
// Fields that a write changes: the new value, or nullopt when removed.
using Changes = std::map<int, std::optional<std::string>>;

constexpr const char* kURL = "http://h/a.zip";

// Field #9: ID, Chr(2), password, Chr(2), send mode.
std::string account(const std::string& id, const std::string& pass, const std::string& mode) {
    return id + '\x02' + pass + '\x02' + mode;
}
// Field #15: each cookie row followed by Chr(2).
std::string cookies(std::initializer_list<std::string> rows) {
    std::string out;
    for (const std::string& row : rows)
        out += row + '\x02';
    return out;
}

// A queue list over vectors: each row its cells and its selection.
class FakeTarget : public items::WriteBackTarget {
public:
    struct Row {
        std::vector<std::string> cells;
        bool selected = false;
    };
    rt::Dictionary records;
    std::vector<Row> rows;
    std::string current;
    std::optional<std::string> currentURL;
    std::function<void()> between;

    rt::Dictionary& ListInfo() override { return records; }
    int ListCount() const override { return static_cast<int>(rows.size()); }
    bool Selected(int row) const override { return valid(row) && rows[row].selected; }
    std::string Cell(int row, int column) const override {
        return valid(row) && column < static_cast<int>(rows[row].cells.size())
                   ? rows[row].cells[column]
                   : std::string();
    }
    void SetCell(int row, int column, const std::string& text) override {
        if (valid(row))
            rows[row].cells.at(column) = text;
    }
    std::string CurrentKey() const override { return current; }
    void SetCurrentURL(const std::string& url) override { currentURL = url; }
    void BetweenItems() override {
        if (between)
            between();
    }

    // A queued item: its record (#0, #3, #4 and the given fields) and, unless
    // it is the current item, its row in the key column of the mode.
    void add(Mode mode, const std::string& key, const Fields& fields, bool selected,
             const std::string& status = "0") {
        records[key + "#0"] = kURL;
        records[key + "#3"] = key;
        records[key + "#4"] = status;
        for (const auto& [n, value] : fields)
            records[key + "#" + std::to_string(n)] = value;
        if (mode == Mode::MultiRows)
            rows.push_back({{kURL, "1 KB", "待機", key}, selected});
        else if (mode == Mode::SingleRows)
            rows.push_back({{kURL, key}, selected});
        else
            current = key;
    }
    Fields record(const std::string& key) const {
        Fields out;
        for (int n = 0; n < 24; ++n)
            if (records.HasKey(key + "#" + std::to_string(n)))
                out[n] = records.Value(key + "#" + std::to_string(n));
        return out;
    }
    int rowOf(const std::string& key, int column) const {
        for (int r = 0; r < ListCount(); ++r)
            if (Cell(r, column) == key)
                return r;
        return -1;
    }

private:
    bool valid(int row) const { return row >= 0 && row < ListCount(); }
};

// Every control as an opener shows items that differ in every field: the
// marker in the texts, no row in the pop-ups, the marker row in the cookie
// list. Confirming it changes nothing.
SheetValues allMixed() {
    SheetValues v;
    v.url = v.referer = v.userAgent = v.authId = v.authPass = v.proxy = "---";
    v.downloadFolder = v.sizeLimit = v.timeOut = v.retryInterval = "---";
    v.cookieRows = {"---"};
    v.redirectCheck = v.checksum = v.retryLimit = v.directoryDownload = v.fileName = "---";
    v.bufferSize = v.sameFileName = v.postBody = "---";
    v.authSendMode = v.directoryIndex = v.sameNameIndex = -1;
    v.authIdShown = "---";
    v.authSendModeShown = -1;
    v.post = true;
    return v;
}

std::string modeName(Mode m) {
    return m == Mode::MultiRows ? "Multi" : m == Mode::SingleRows ? "SingleRows" : "Current";
}

struct FieldCase {
    const char* name;
    Fields held; // the item's own fields besides #0, #3 and #4
    std::function<void(SheetValues&)> sheet;
    Changes multi, single, current;

    const Changes& expected(Mode m) const {
        return m == Mode::MultiRows ? multi : m == Mode::SingleRows ? single : current;
    }
};

FieldCase all(const char* name, Fields held, std::function<void(SheetValues&)> sheet, Changes c) {
    return {name, std::move(held), std::move(sheet), c, c, c};
}
FieldCase each(const char* name, Fields held, std::function<void(SheetValues&)> sheet, Changes m,
               Changes s, Changes c) {
    return {name, std::move(held), std::move(sheet), std::move(m), std::move(s), std::move(c)};
}

const Fields kFullRecord = {{7, "http://r/p"}, {8, "UA"},     {9, account("id", "pw", "0")},
                            {10, "px:8080"},   {11, "/d"},    {12, "100"},
                            {13, "30"},        {14, "7000"},  {15, cookies({"Z=1"})},
                            {16, "0"},         {17, "ff"},    {18, "9"},
                            {19, "1"},         {20, "n.bin"}, {21, "32"},
                            {22, "0"},         {23, "p=1"}};
const Changes kNone = {};

// Each row: the item's fields before, one control changed from allMixed(),
// and what the write changes in each mode (multi rows, single rows, current
// item); every other field of the record must be left exactly as it was.
const std::vector<FieldCase>& fieldCases() {
    static const std::vector<FieldCase> cases = {
        all("EveryMarkerLeavesTheRecord", kFullRecord, [](SheetValues&) {}, kNone),
        // #0, the URL.
        all("UrlTextReplaces", {}, [](SheetValues& v) { v.url = "http://n/b.zip"; },
            {{0, "http://n/b.zip"}}),
        all("UrlStarAppends", {}, [](SheetValues& v) { v.url = "*?x=1"; },
            {{0, "http://h/a.zip?x=1"}}),
        all("UrlStarAloneKeeps", {}, [](SheetValues& v) { v.url = "*"; }, kNone),
        all("UrlTwoStarsKeepOne", {}, [](SheetValues& v) { v.url = "**s"; },
            {{0, "http://h/a.zip*s"}}),
        // #7, the referer: the "*" form outside the single rows mode.
        all("RefererEmptiedRemoves", {{7, "Server"}}, [](SheetValues& v) { v.referer = ""; },
            {{7, std::nullopt}}),
        all("RefererEmptiedNoneHeld", {}, [](SheetValues& v) { v.referer = ""; }, kNone),
        all("RefererText", {{7, "Server"}}, [](SheetValues& v) { v.referer = "http://x/"; },
            {{7, "http://x/"}}),
        each("RefererStarOnHeldURL", {{7, "http://r/p"}}, [](SheetValues& v) { v.referer = "*?q"; },
             {{7, "http://r/p?q"}}, {{7, "*?q"}}, {{7, "http://r/p?q"}}),
        each("RefererStarOnUpperCaseURL", {{7, "HTTPS://r/"}},
             [](SheetValues& v) { v.referer = "*x"; }, {{7, "HTTPS://r/x"}}, {{7, "*x"}},
             {{7, "HTTPS://r/x"}}),
        each("RefererStarOnHeldRule", {{7, "index.html"}}, [](SheetValues& v) { v.referer = "*?q"; },
             kNone, {{7, "*?q"}}, kNone),
        each("RefererStarNoneHeld", {}, [](SheetValues& v) { v.referer = "*?q"; }, {{7, "?q"}},
             {{7, "*?q"}}, {{7, "?q"}}),
        each("RefererStarAlone", {{7, "http://r/p"}}, [](SheetValues& v) { v.referer = "*"; },
             kNone, {{7, "*"}}, kNone),
        all("RefererBlankBeforeStarIsText", {{7, "http://r/p"}},
            [](SheetValues& v) { v.referer = " *x"; }, {{7, " *x"}}),
        // #8, the user agent.
        all("UserAgentEmptiedRemoves", {{8, "UA"}}, [](SheetValues& v) { v.userAgent = ""; },
            {{8, std::nullopt}}),
        all("UserAgentStarIsText", {}, [](SheetValues& v) { v.userAgent = "*UA"; },
            {{8, "*UA"}}),
        // #9, the account: only with a typed password and a send mode.
        all("PasswordTypedMode1", {},
            [](SheetValues& v) {
                v.authId = "me";
                v.authPass = "pw";
                v.authSendMode = 1;
            },
            {{9, account("me", "pw", "1")}}),
        // The password is never shown: an edit of the ID or the send mode
        // alone keeps the one the item holds.
        all("IdAndModeEditedKeepTheHeldPassword", {{9, account("a", "b", "0")}},
            [](SheetValues& v) {
                v.authId = "me";
                v.authPass = "";
                v.authSendMode = 1;
            },
            {{9, account("me", "b", "1")}}),
        all("ModeEditedKeepsEachItemsIdAndPassword", {{9, account("a", "b", "0")}},
            [](SheetValues& v) {
                v.authPass = "";
                v.authSendMode = 1;
            },
            {{9, account("a", "b", "1")}}),
        all("IdEditedForMixedModesKeepsEachItemsMode", {{9, account("a", "b", "1")}},
            [](SheetValues& v) {
                v.authId = "me";
                v.authPass = "";
            },
            {{9, account("me", "b", "1")}}),
        all("AnEditTakesTheSharedPasswordForAnItemWithoutOne", {},
            [](SheetValues& v) {
                v.authId = "me";
                v.authPass = "";
                v.authSendMode = 1;
                v.authPassHeld = "shared";
            },
            {{9, account("me", "shared", "1")}}),
        all("AnEditWithoutAnyPasswordKeeps", {},
            [](SheetValues& v) {
                v.authId = "me";
                v.authPass = "";
                v.authSendMode = 1;
            },
            kNone),
        all("NothingEditedKeeps", {{9, account("a", "b", "0")}},
            [](SheetValues& v) {
                v.authId = v.authIdShown = "a";
                v.authPass = "";
                v.authSendMode = v.authSendModeShown = 0;
                v.authPassHeld = "b";
            },
            kNone),
        all("PasswordMarkerKeeps", {{9, account("a", "b", "0")}},
            [](SheetValues& v) {
                v.authId = "me";
                v.authSendMode = 1;
            },
            kNone),
        all("PasswordWithoutSendModeKeeps", {},
            [](SheetValues& v) {
                v.authId = "me";
                v.authPass = "pw";
            },
            kNone),
        all("IdMarkerKeepsEachItemsId", {{9, account("old", "x", "0")}},
            [](SheetValues& v) {
                v.authPass = "new";
                v.authSendMode = 1;
            },
            {{9, account("old", "new", "1")}}),
        all("IdMarkerNoAccountHeld", {},
            [](SheetValues& v) {
                v.authPass = "new";
                v.authSendMode = 0;
            },
            {{9, account("", "new", "0")}}),
        // #10 to #13.
        all("ProxyRandom", {}, [](SheetValues& v) { v.proxy = "ランダム"; }, {{10, "ランダム"}}),
        all("ProxyEmptiedRemoves", {{10, "px:1"}}, [](SheetValues& v) { v.proxy = ""; },
            {{10, std::nullopt}}),
        all("FolderChosen", {{11, "/d"}}, [](SheetValues& v) { v.downloadFolder = "/dl/x"; },
            {{11, "/dl/x"}}),
        all("FolderEmptyKeeps", {{11, "/d"}}, [](SheetValues& v) { v.downloadFolder = ""; },
            kNone),
        all("SizeLimitDigits", {}, [](SheetValues& v) { v.sizeLimit = "1024"; },
            {{12, "1024"}}),
        all("SizeLimitEmptiedRemoves", {{12, "5"}}, [](SheetValues& v) { v.sizeLimit = ""; },
            {{12, std::nullopt}}),
        all("TimeOutFraction", {}, [](SheetValues& v) { v.timeOut = "1.5"; }, {{13, "1.5"}}),
        all("TimeOutEmptiedRemoves", {{13, "30"}}, [](SheetValues& v) { v.timeOut = ""; },
            {{13, std::nullopt}}),
        // #14, the retry interval in ms: the multi rows mode only.
        each("RetryIntervalSeconds", {{14, "7000"}},
             [](SheetValues& v) { v.retryInterval = "1.5"; }, {{14, "1500"}}, kNone, kNone),
        each("RetryIntervalWhole", {}, [](SheetValues& v) { v.retryInterval = "2"; },
             {{14, "2000"}}, kNone, kNone),
        each("RetryIntervalEmptied", {{14, "7000"}}, [](SheetValues& v) { v.retryInterval = ""; },
             {{14, std::nullopt}}, kNone, kNone),
        // #15, the cookies.
        all("CookiesTwoRows", {{15, cookies({"Z=1"})}},
            [](SheetValues& v) { v.cookieRows = {"A=1", "B=2"}; }, {{15, cookies({"A=1", "B=2"})}}),
        all("CookiesEmptyRowCounts", {}, [](SheetValues& v) { v.cookieRows = {""}; },
            {{15, cookies({""})}}),
        all("CookiesMarkerFirstRowKeeps", {{15, cookies({"Z=1"})}},
            [](SheetValues& v) { v.cookieRows = {"---", "C=3"}; }, kNone),
        each("CookiesListEmptiedHeld", {{15, cookies({"Z=1"})}},
             [](SheetValues& v) { v.cookieRows = {}; }, {{15, ""}}, kNone, {{15, ""}}),
        all("CookiesListEmptiedNoneHeld", {}, [](SheetValues& v) { v.cookieRows = {}; }, kNone),
        // #16, the no-redirect flag behind its marker property.
        all("NoRedirectTicked", {},
            [](SheetValues& v) {
                v.redirectCheck = "0";
                v.noRedirect = true;
            },
            {{16, "1"}}),
        all("NoRedirectUnticked", {{16, "1"}},
            [](SheetValues& v) {
                v.redirectCheck = "1";
                v.noRedirect = false;
            },
            {{16, "0"}}),
        all("NoRedirectMarkerKeepsTicked", {{16, "0"}},
            [](SheetValues& v) { v.noRedirect = true; }, kNone),
        // #17, the checksum: an empty text never removes it.
        all("ChecksumTyped", {}, [](SheetValues& v) { v.checksum = "abcd"; }, {{17, "abcd"}}),
        all("ChecksumEmptiedHeld", {{17, "ff"}}, [](SheetValues& v) { v.checksum = ""; },
            {{17, ""}}),
        each("ChecksumEmptiedNoneHeld", {}, [](SheetValues& v) { v.checksum = ""; }, kNone,
             {{17, ""}}, kNone),
        // #18, the retry limit: the multi rows mode only.
        each("RetryLimitTyped", {}, [](SheetValues& v) { v.retryLimit = "3"; }, {{18, "3"}},
             kNone, kNone),
        each("RetryLimitEmptied", {{18, "9"}}, [](SheetValues& v) { v.retryLimit = ""; },
             {{18, std::nullopt}}, kNone, kNone),
        // #19 and #22, pop-up rows behind their marker properties.
        all("FolderModeRow5", {{19, "1"}},
            [](SheetValues& v) {
                v.directoryDownload = "5";
                v.directoryIndex = 5;
            },
            {{19, "5"}}),
        all("FolderModeScriptRow", {},
            [](SheetValues& v) {
                v.directoryDownload = "10";
                v.directoryIndex = 10;
            },
            {{19, "10"}}),
        all("FolderModeMarkerKeeps", {{19, "1"}}, [](SheetValues& v) { v.directoryIndex = 5; },
            kNone),
        all("FolderModeNoRowKeeps", {{19, "1"}},
            [](SheetValues& v) { v.directoryDownload = "3"; }, kNone),
        all("SameNameRow3", {{22, "0"}},
            [](SheetValues& v) {
                v.sameFileName = "3";
                v.sameNameIndex = 3;
            },
            {{22, "3"}}),
        all("SameNameMarkerKeeps", {{22, "0"}}, [](SheetValues& v) { v.sameNameIndex = 2; },
            kNone),
        // #20 and #21.
        all("FileNameTyped", {}, [](SheetValues& v) { v.fileName = "a.bin"; }, {{20, "a.bin"}}),
        all("FileNameEmptiedRemoves", {{20, "n.bin"}}, [](SheetValues& v) { v.fileName = ""; },
            {{20, std::nullopt}}),
        all("BufferTyped", {}, [](SheetValues& v) { v.bufferSize = "128"; }, {{21, "128"}}),
        all("BufferEmptiedRemoves", {{21, "32"}}, [](SheetValues& v) { v.bufferSize = ""; },
            {{21, std::nullopt}}),
        // #23, the POST body behind its check box.
        all("PostTickedBody", {}, [](SheetValues& v) { v.postBody = "a=1\rb=2"; },
            {{23, "a=1\rb=2"}}),
        all("PostUntickedKeeps", {{23, "p=1"}},
            [](SheetValues& v) {
                v.post = false;
                v.postBody = "a=1";
            },
            kNone),
        all("PostUntickedEmptyKeeps", {{23, "p=1"}},
            [](SheetValues& v) {
                v.post = false;
                v.postBody = "";
            },
            kNone),
        each("PostTickedEmpty", {{23, "p=1"}}, [](SheetValues& v) { v.postBody = ""; }, kNone,
             {{23, ""}}, {{23, ""}}),
    };
    return cases;
}

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteBackFieldTest : public ::testing::TestWithParam<std::tuple<FieldCase, Mode>> {};

// The item under test ("7") is written; in the rows modes the unselected row
// above it ("8", with the same fields) must stay exactly as it was.
TEST_P(WriteBackFieldTest, GivesTheExpectedRecord) {
    const auto& [c, mode] = GetParam();
    FakeTarget t;
    if (mode != Mode::CurrentItem)
        t.add(mode, "8", c.held, false);
    t.add(mode, "7", c.held, true);
    SheetValues v = allMixed();
    c.sheet(v);

    Fields expected = t.record("7");
    for (const auto& [n, value] : c.expected(mode)) {
        if (value)
            expected[n] = *value;
        else
            expected.erase(n);
    }
    const Fields untouched = t.record("8");

    EXPECT_EQ(WriteBack::Run(t, mode, v, "7"), "");
    EXPECT_EQ(t.record("7"), expected);
    EXPECT_EQ(t.record("8"), untouched);
    const std::string url = t.record("7")[0];
    const bool urlWritten = v.url != "---";
    if (mode == Mode::CurrentItem) {
        EXPECT_EQ(t.currentURL, urlWritten ? std::optional<std::string>(url) : std::nullopt);
    } else {
        const int column =
            mode == Mode::MultiRows ? WriteBack::kMultiKeyColumn : WriteBack::kSingleKeyColumn;
        EXPECT_EQ(t.Cell(t.rowOf("7", column), 0), url);
        EXPECT_EQ(t.Cell(t.rowOf("8", column), 0), kURL);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, WriteBackFieldTest,
                         ::testing::Combine(::testing::ValuesIn(fieldCases()),
                                            ::testing::Values(Mode::MultiRows, Mode::SingleRows,
                                                              Mode::CurrentItem)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    modeName(std::get<1>(info.param));
                         });

// ----------------------------------------------------------------- refusals

struct RefusalCase {
    const char* name;
    Mode mode;
    std::function<void(SheetValues&)> sheet;
    bool refused;
};

const std::vector<RefusalCase>& refusalCases() {
    static const std::vector<RefusalCase> cases = {
        {"EmptyUrlMulti", Mode::MultiRows, [](SheetValues& v) { v.url = ""; }, true},
        {"EmptyUrlSingle", Mode::SingleRows, [](SheetValues& v) { v.url = ""; }, true},
        {"EmptyUrlCurrent", Mode::CurrentItem, [](SheetValues& v) { v.url = ""; }, true},
        {"SizeLimitLetters", Mode::MultiRows, [](SheetValues& v) { v.sizeLimit = "12a"; }, true},
        {"SizeLimitGrouped", Mode::SingleRows, [](SheetValues& v) { v.sizeLimit = "1,024"; }, true},
        {"SizeLimitFraction", Mode::CurrentItem, [](SheetValues& v) { v.sizeLimit = "1.5"; }, true},
        {"SizeLimitZero", Mode::MultiRows, [](SheetValues& v) { v.sizeLimit = "0"; }, false},
        {"TimeOutLetters", Mode::SingleRows, [](SheetValues& v) { v.timeOut = "abc"; }, true},
        {"TimeOutBlank", Mode::MultiRows, [](SheetValues& v) { v.timeOut = " 5"; }, true},
        {"RetryIntervalLettersMulti", Mode::MultiRows,
         [](SheetValues& v) { v.retryInterval = "abc"; }, true},
        {"RetryIntervalZeroMulti", Mode::MultiRows, [](SheetValues& v) { v.retryInterval = "0"; },
         true},
        {"RetryIntervalBelowOneMs", Mode::MultiRows,
         [](SheetValues& v) { v.retryInterval = "0.0001"; }, true},
        {"RetryIntervalHalfSecond", Mode::MultiRows,
         [](SheetValues& v) { v.retryInterval = "0.5"; }, false},
        {"RetryIntervalLettersSingleNotWritten", Mode::SingleRows,
         [](SheetValues& v) { v.retryInterval = "abc"; }, false},
        {"RetryLimitLettersMulti", Mode::MultiRows, [](SheetValues& v) { v.retryLimit = "x"; },
         true},
        {"RetryLimitLettersCurrentNotWritten", Mode::CurrentItem,
         [](SheetValues& v) { v.retryLimit = "x"; }, false},
        // Times past what the engines hold in milliseconds.
        {"RetryIntervalPastTheTimerRange", Mode::MultiRows,
         [](SheetValues& v) { v.retryInterval = "2147484"; }, true},
        {"RetryIntervalAtTheTimerRange", Mode::MultiRows,
         [](SheetValues& v) { v.retryInterval = "2147483"; }, false},
        {"TimeOutPastTheRange", Mode::SingleRows, [](SheetValues& v) { v.timeOut = "2147484"; },
         true},
        {"BufferZero", Mode::CurrentItem, [](SheetValues& v) { v.bufferSize = "0"; }, true},
        {"BufferLetters", Mode::MultiRows, [](SheetValues& v) { v.bufferSize = "6k"; }, true},
        {"BufferPastTheMost", Mode::SingleRows, [](SheetValues& v) { v.bufferSize = "1000"; },
         true},
        {"BufferAtTheMost", Mode::MultiRows, [](SheetValues& v) { v.bufferSize = "999"; }, false},
        {"NumbersEmptiedAccepted", Mode::MultiRows,
         [](SheetValues& v) {
             v.sizeLimit = v.timeOut = v.retryInterval = v.retryLimit = v.bufferSize = "";
         },
         false},
    };
    return cases;
}

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteBackRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// A refused sheet writes nothing at all; an accepted one is written.
TEST_P(WriteBackRefusalTest, RefusesBeforeWriting) {
    const RefusalCase& c = GetParam();
    FakeTarget t;
    t.add(c.mode, "7", kFullRecord, true);
    SheetValues v = allMixed();
    v.userAgent = "NewAgent";
    c.sheet(v);
    const Fields before = t.record("7");

    const std::string message = WriteBack::Run(t, c.mode, v, "7");

    EXPECT_EQ(!message.empty(), c.refused) << message;
    if (c.refused) {
        EXPECT_EQ(t.record("7"), before);
        EXPECT_FALSE(t.currentURL);
    } else {
        EXPECT_EQ(t.record("7")[8], "NewAgent");
    }
}

INSTANTIATE_TEST_SUITE_P(Values, WriteBackRefusalTest, ::testing::ValuesIn(refusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- the targets

class WriteBackTargetTest : public ::testing::Test {
protected:
    // Rows "1" to n in the multi list; marks: 'x' selected, 'd' selected and
    // downloading, '.' not selected.
    void fill(const std::string& marks) {
        for (std::size_t i = 0; i < marks.size(); ++i)
            t.add(Mode::MultiRows, std::to_string(i + 1), {}, marks[i] != '.',
                  marks[i] == 'd' ? "1" : "0");
    }
    std::string url(const std::string& key) const { return t.records.Value(key + "#0"); }
    SheetValues sheet(const std::string& url) const {
        SheetValues v = allMixed();
        v.url = url;
        return v;
    }

    FakeTarget t;
};

TEST_F(WriteBackTargetTest, DownloadingAndUnselectedRowsAreLeftAlone) {
    fill("xdx.");
    EXPECT_EQ(WriteBack::Run(t, Mode::MultiRows, sheet("*#s")), "");
    EXPECT_EQ(url("1"), "http://h/a.zip#s");
    EXPECT_EQ(url("2"), kURL);
    EXPECT_EQ(url("3"), "http://h/a.zip#s");
    EXPECT_EQ(url("4"), kURL);
    EXPECT_EQ(t.Cell(2, 0), "http://h/a.zip#s");
    EXPECT_EQ(t.Cell(1, 0), kURL);
}

// With nothing to write there is nothing to refuse: the sheet closes.
TEST_F(WriteBackTargetTest, NothingToWriteClosesEvenWithAnEmptyURL) {
    fill(".d.");
    EXPECT_EQ(WriteBack::Run(t, Mode::MultiRows, sheet("")), "");
    EXPECT_EQ(url("1"), kURL);
}

// Rows removed or started between two items are skipped; the rows after
// them are still found by their keys, also after they moved up.
TEST_F(WriteBackTargetTest, RowsChangedMeanwhileAreSkipped) {
    fill("xxxx");
    int calls = 0;
    t.between = [&] {
        if (++calls != 1)
            return;
        t.rows.erase(t.rows.begin() + 1); // item "2" leaves the list; its record stays
        t.records["3#4"] = "1";           // item "3" starts downloading
    };
    EXPECT_EQ(WriteBack::Run(t, Mode::MultiRows, sheet("http://n/")), "");
    EXPECT_EQ(url("1"), "http://n/");
    EXPECT_EQ(url("2"), kURL);
    EXPECT_EQ(url("3"), kURL);
    EXPECT_EQ(url("4"), "http://n/");
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.Cell(1, 0), kURL);
    EXPECT_EQ(t.Cell(2, 0), "http://n/");
}

// Every selected row is written, so a list cleared of all its rows (the
// records stay) ends the write after the first item.
TEST_F(WriteBackTargetTest, ListClearedMeanwhileEndsTheWrite) {
    fill("xxx");
    t.between = [&] {
        t.rows.clear();
    };
    EXPECT_EQ(WriteBack::Run(t, Mode::MultiRows, sheet("http://n/")), "");
    EXPECT_EQ(url("1"), "http://n/");
    EXPECT_EQ(url("2"), kURL);
    EXPECT_EQ(url("3"), kURL);
}

TEST_F(WriteBackTargetTest, SingleRowsUseTheIdColumn) {
    t.add(Mode::SingleRows, "5", {}, true);
    t.add(Mode::SingleRows, "6", {}, false);
    EXPECT_EQ(WriteBack::Run(t, Mode::SingleRows, sheet("http://n/")), "");
    EXPECT_EQ(url("5"), "http://n/");
    EXPECT_EQ(url("6"), kURL);
    EXPECT_EQ(t.Cell(0, 0), "http://n/");
}

struct CurrentCase {
    const char* name;
    std::string currentNow; // the key current when "設定" is pressed
    bool recordGone;
    std::string status;
    bool written;
};

void PrintTo(const CurrentCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteBackCurrentTest : public ::testing::TestWithParam<CurrentCase> {};

// The current item is written only while it is the one the sheet was opened
// for, also while it downloads.
TEST_P(WriteBackCurrentTest, WritesOnlyTheItemOpenedFor) {
    const CurrentCase& c = GetParam();
    FakeTarget t;
    t.add(Mode::CurrentItem, "4", {}, true, c.status);
    t.add(Mode::CurrentItem, "9", {}, true);
    t.current = c.currentNow;
    if (c.recordGone)
        for (int n : {0, 3, 4})
            t.records.Remove("4#" + std::to_string(n));
    SheetValues v = allMixed();
    v.url = "*?s";

    const std::string message = WriteBack::Run(t, Mode::CurrentItem, v, "4");

    if (c.written) {
        EXPECT_EQ(message, "");
        EXPECT_EQ(t.records.Value("4#0"), "http://h/a.zip?s");
        EXPECT_EQ(t.currentURL, "http://h/a.zip?s");
    } else {
        EXPECT_EQ(message, WriteBack::kCurrentItemChanged);
        EXPECT_FALSE(t.currentURL);
        EXPECT_FALSE(t.records.HasKey("4#0") && t.records.Value("4#0") != kURL);
    }
    EXPECT_EQ(t.records.Value("9#0"), kURL);
}

INSTANTIATE_TEST_SUITE_P(Items, WriteBackCurrentTest,
                         ::testing::Values(CurrentCase{"Same", "4", false, "0", true},
                                           CurrentCase{"SameDownloading", "4", false, "1", true},
                                           CurrentCase{"AnotherItem", "9", false, "0", false},
                                           CurrentCase{"NoneCurrent", "", false, "0", false},
                                           CurrentCase{"RecordGone", "4", true, "0", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
