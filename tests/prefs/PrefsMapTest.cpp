/*
 * Checks the mapping between the stored settings and the preferences form in both directions,
 * without touching files. Load turns settings and lists into operations for a form, Store writes
 * the form's state back into a prefa, and Validate names the control whose value must be refused.
 * Many tests open and confirm with no edit between: values the controls can show must come back
 * equal, others in the normal form that the tables give. Load can also alter the prefa it is
 * given, so the helpers work on copies where the original is needed.
 */
#include "PrefsTestValues.h"

#include "prefs/PrefsMap.h"
#include "settings/PrefProperty.h"
#include "settings/prefa.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using prefs::FormOp;
using prefs::PrefsMap;
using prefs_test::Differences;

// The history folder handed to Load as the default. It reaches the settings when the stored folder
// is empty, and is otherwise not used.
const std::string kHistory = "/home/someone/Documents/Brackenmoore";

// Takes pref by reference to non-const because the opening can write to it, as when it resets a
// CustomHeaderSelect of -1 to 0.
prefs::FormState opened(prefa& pref, const prefs::PrefsLists& lists = prefs_test::TestLists()) {
    prefs::FormState form = prefs_test::MakeForm();
    form.Apply(PrefsMap::Load(pref, lists, kHistory));
    return form;
}

// Opens and confirms without an edit.
prefa confirmedUnchanged(const prefa& stored,
                         const prefs::PrefsLists& lists = prefs_test::TestLists()) {
    prefa loaded = stored;
    const prefs::FormState form = opened(loaded, lists);
    // Starts from loaded, not from stored, so that changes made by the opening and settings that
    // Store leaves alone are both carried into the result.
    prefa out = loaded;
    PrefsMap::Store(form, out);
    return out;
}

TEST(PrefsMap, TheTableNamesEveryHandledSettingOnce) {
    const std::vector<std::string> names = PrefsMap::SettingNames();
    const std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
    // 88 Integer, 16 String and 2 Double settings, the four array elements
    // and the authorisation list.
    EXPECT_EQ(names.size(), 88u + 16u + 2u + 4u + 1u);
    for (const std::string& n : names) {
        // Array elements are listed with their index in brackets, while Find knows the name before
        // it. A name without a bracket stays whole, since substr then runs to the end.
        const std::string base = n.substr(0, n.find('('));
        EXPECT_NE(PrefProperty::Find(base), nullptr) << n;
    }
}

TEST(PrefsMap, OpenThenOKGivesEveryStoredValueBack) {
    prefa stored;
    prefs_test::FillConsistent(stored);
    EXPECT_EQ(Differences(stored, confirmedUnchanged(stored)), std::vector<std::string>{});
    // Every tick the other way round too.
    for (const PrefsMap::Row& r : PrefsMap::Rows())
        if (r.rule != PrefsMap::Rule::Row && r.integer && r.rule != PrefsMap::Rule::Number)
            stored.*r.integer = 1 - stored.*r.integer;
    // The loop above swaps 0 and 1 by taking 1 - x. That suits ticks only, so pop-up rows and
    // typed numbers are skipped, as are table entries with no integer member.
    EXPECT_EQ(Differences(stored, confirmedUnchanged(stored)), std::vector<std::string>{});
}

// What opening and confirming at once does to stored values that the
// controls cannot show as they are.
struct Normalisation {
    const char* name;
    // Applied to settings that are already consistent, so a case changes just the members it is
    // about.
    std::function<void(prefa&)> stored;
    std::function<void(const prefa&)> expect;
};

// The first three cases store 5 in a tick to tell the rules apart. A rule that ticks on exactly 1
// sees 5 as off and stores 0; a rule that ticks on anything but 0 sees it as on and stores 1.
const Normalisation kNormalisations[] = {
    {"Tick1OtherThan1StoresZero", [](prefa& p) { p.Chofuku = 5; },
     [](const prefa& p) {
         EXPECT_EQ(p.Chofuku, 0);
     }},
    {"Tick0OtherThan1StoresZero", [](prefa& p) { p.Kidou_MainWindow = 5; },
     [](const prefa& p) {
         EXPECT_EQ(p.Kidou_MainWindow, 0);
     }},
    {"TickUnless0StoresOne", [](prefa& p) { p.DownloadwindowMkeika = 5; },
     [](const prefa& p) {
         EXPECT_EQ(p.DownloadwindowMkeika, 1);
     }},
    {"ExTimeOutZeroBecomes30", [](prefa& p) { p.ExTimeOut = 0; },
     [](const prefa& p) {
         EXPECT_EQ(p.ExTimeOut, 30);
     }},
    {"NegativeExTimeOutStays", [](prefa& p) { p.ExTimeOut = -3; },
     [](const prefa& p) {
         // Just 0 is replaced by 30 and a negative timeout passes through, unlike ExRetry in the
         // next case, which is raised to 0.
         EXPECT_EQ(p.ExTimeOut, -3);
     }},
    {"NegativeExRetryBecomesZero", [](prefa& p) { p.ExRetry = -2; },
     [](const prefa& p) {
         EXPECT_EQ(p.ExRetry, 0);
     }},
    {"DirectoryDownloadBelowZeroBecomesZero", [](prefa& p) { p.DirectoryDownload = -4; },
     [](const prefa& p) {
         EXPECT_EQ(p.DirectoryDownload, 0);
     }},
    {"DirectoryDownloadThreeIsTheRootRule", [](prefa& p) { p.DirectoryDownload = 3; },
     [](const prefa& p) {
         EXPECT_EQ(p.DirectoryDownload, 3);
     }},
    {"DownloadSizeLosesItsFraction", [](prefa& p) { p.DownloadSize = 1234.7; },
     [](const prefa& p) {
         // Rounded, not cut: the field shows 1235 for 1234.7, and OK stores what the field shows.
         EXPECT_EQ(p.DownloadSize, 1235);
     }},
    {"RetryTicksKeepTheirFraction", [](prefa& p) { p.ReTryTimerTicks = 2501; },
     [](const prefa& p) {
         // The field holds seconds, here 2.501, so the way back to 2501 must not lose the last
         // thousandth to floating point.
         EXPECT_EQ(p.ReTryTimerTicks, 2501);
     }},
    {"QBLKDLtorokuOutOfRangeBecomesZero", [](prefa& p) { p.QBLKDLtoroku = 7; },
     [](const prefa& p) {
         EXPECT_EQ(p.QBLKDLtoroku, 0);
     }},
    {"QBLKDLtorokuTwo", [](prefa& p) { p.QBLKDLtoroku = 2; },
     [](const prefa& p) {
         EXPECT_EQ(p.QBLKDLtoroku, 2);
     }},
    {"RefererRuleOutOfRangeIsServer",
     [](prefa& p) {
         p.RefererSelect = 9;
         p.Referer = "stale";
     },
     [](const prefa& p) {
         // Referer is derived from the rule, so the stale text is replaced: 9 is no rule, the
         // choice falls back to 0, and 0 stores "Server".
         EXPECT_EQ(p.RefererSelect, 0);
         EXPECT_EQ(p.Referer, "Server");
     }},
    {"ScriptRuleCopiesTheScriptName",
     [](prefa& p) {
         p.RefererSelect = 3;
         p.Referer = "";
     },
     [](const prefa& p) {
         EXPECT_EQ(p.Referer, "RefScript");
     }},
    {"ProxyIsTheChosenRow",
     [](prefa& p) {
         p.ProxyListNo = 0;
         p.Proxy = "stale";
     },
     [](const prefa& p) {
         // Proxy repeats the text of the chosen row, so ProxyListNo decides and the stale text is
         // lost.
         EXPECT_EQ(p.Proxy, "ランダム");
     }},
    {"DLFolderCheckOtherThan0IsOne", [](prefa& p) { p.DLFolderCheck = 2; },
     [](const prefa& p) {
         EXPECT_EQ(p.DLFolderCheck, 1);
     }},
    {"DLlistAddWindowOutOfRangeIsZero", [](prefa& p) { p.DLlistAddWindow = 4; },
     [](const prefa& p) {
         EXPECT_EQ(p.DLlistAddWindow, 0);
     }},
    {"DropWindowFormOutOfRangeIsZero", [](prefa& p) { p.DropWindowForm = 3; },
     [](const prefa& p) {
         EXPECT_EQ(p.DropWindowForm, 0);
     }},
    {"FilterIndexPastTheSetsIsNone",
     [](prefa& p) {
         p.FilterPickUp = {1, 7};
     },
     [](const prefa& p) {
         // The test lists hold three sets, rows 0 to 2, so 7 names none and becomes -1. Element 0
         // is no index and keeps its 1.
         EXPECT_EQ(p.FilterPickUp[1], -1);
         EXPECT_EQ(p.FilterPickUp[0], 1);
     }},
    {"ClipboardFilterBelowNoneIsNone", [](prefa& p) { p.ClipboardFilterIndex = -5; },
     [](const prefa& p) {
         EXPECT_EQ(p.ClipboardFilterIndex, -1);
     }},
    {"ScriptChoiceNamingNoScriptIsEmpty", [](prefa& p) { p.ScriptSelReload = "gone"; },
     [](const prefa& p) {
         EXPECT_EQ(p.ScriptSelReload, "");
     }},
    {"ScriptChoiceIgnoresLetterCase", [](prefa& p) { p.ScriptSelReload = "RELOAD1"; },
     [](const prefa& p) {
         // The match ignores case, but what is stored is the spelling in the script list, not the
         // one that was in the settings.
         EXPECT_EQ(p.ScriptSelReload, "Reload1");
     }},
    {"HeaderSetPastTheSetsIsTheFirst", [](prefa& p) { p.CustomHeaderSelect = 5; },
     [](const prefa& p) {
         EXPECT_EQ(p.CustomHeaderSelect, 0);
     }},
    {"EmptyHistoryFolderIsTheDocumentsFolder", [](prefa& p) { p.DownloadRirekiFolder = ""; },
     [](const prefa& p) {
         EXPECT_EQ(p.DownloadRirekiFolder, kHistory);
     }},
    {"MaxDownloadPastTheRowsIsNone", [](prefa& p) { p.MaxDownload = 12; },
     [](const prefa& p) {
         // -1 means that no row is chosen. Store writes it as it is, because this path does not go
         // through Validate.
         EXPECT_EQ(p.MaxDownload, -1);
     }},
    {"EmptyAccountEntryIsDropped",
     [](prefa& p) {
         p.AuthorizationList = {"", "a\tb", "x\ty\tz\textra"};
     },
     [](const prefa& p) {
         // An entry is brought to exactly three fields parted by tabs: the second gains an empty
         // third field, the last loses its fourth, and the empty one is dropped.
         EXPECT_EQ(p.AuthorizationList, (std::vector<std::string>{"a\tb\t", "x\ty\tz"}));
     }},
};

class PrefsMapNormalisation : public ::testing::TestWithParam<Normalisation> {};

TEST_P(PrefsMapNormalisation, OpenThenOK) {
    prefa stored;
    prefs_test::FillConsistent(stored);
    // Has to follow FillConsistent, which would otherwise overwrite the case's value.
    GetParam().stored(stored);
    GetParam().expect(confirmedUnchanged(stored));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefsMapNormalisation, ::testing::ValuesIn(kNormalisations),
                         [](const auto& info) { return std::string(info.param.name); });

// The size limit shows as whole bytes, and no limit as "0", as the
// multi-download window's settings page shows it.
struct SizeLimitText {
    const char* name;
    double stored;
    const char* shown;
};

// The large limit also catches a format with six significant digits, which would show it as
// 1.23457e+08.
const SizeLimitText kSizeLimitTexts[] = {
    {"NoLimitShowsZero", 0, "0"},
    {"FractionRounded", 1234.7, "1235"},
    {"LargeLimitWithoutGrouping", 123456789, "123456789"},
};

class PrefsMapSizeLimit : public ::testing::TestWithParam<SizeLimitText> {};

TEST_P(PrefsMapSizeLimit, ShowsTheLimitInItsField) {
    prefa p;
    prefs_test::FillConsistent(p);
    p.DownloadSize = GetParam().stored;
    EXPECT_EQ(opened(p).Text("EditField2"), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Values, PrefsMapSizeLimit, ::testing::ValuesIn(kSizeLimitTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrefsMap, TheHeaderSetResetStaysInPrefAfterTheOpening) {
    prefa p;
    prefs_test::FillConsistent(p);
    p.CustomHeaderSelect = -1;
    // The form is thrown away and Store is not called, so the 0 checked next can only have been
    // written by the opening.
    opened(p);
    EXPECT_EQ(p.CustomHeaderSelect, 0);
}

// What OK makes of the number fields as the user left them.
struct Typed {
    const char* name;
    const char* field;
    const char* text;
    // Receives the settings after Store has run on the form with the typed text in it.
    std::function<void(const prefa&)> expect;
};

// For ExTimeOut a word counts the same as an empty field: both end as 30. The negative number is
// readable and is therefore kept.
const Typed kTyped[] = {
    {"EmptyExTimeOutIs30", "allEditfield9", "",
     [](const prefa& p) {
         EXPECT_EQ(p.ExTimeOut, 30);
     }},
    {"WordExTimeOutIs30", "allEditfield9", "abc",
     [](const prefa& p) {
         EXPECT_EQ(p.ExTimeOut, 30);
     }},
    {"NegativeExTimeOutKept", "allEditfield9", "-5",
     [](const prefa& p) {
         EXPECT_EQ(p.ExTimeOut, -5);
     }},
    {"EmptyExRetryIsZero", "allEditfield10", "",
     [](const prefa& p) {
         EXPECT_EQ(p.ExRetry, 0);
     }},
    {"EmptyRetryIntervalIs5000", "EditField3", "",
     [](const prefa& p) {
         // The default of 5000 is for an empty field. A word or a 0 typed here is refused by
         // Validate, as kRefused shows.
         EXPECT_EQ(p.ReTryTimerTicks, 5000);
     }},
    {"RetryIntervalInSeconds", "EditField3", "1.5",
     [](const prefa& p) {
         EXPECT_EQ(p.ReTryTimerTicks, 1500);
     }},
    {"EmptyTimeOutIsZero", "allEditfield5", "",
     [](const prefa& p) {
         EXPECT_EQ(p.TimeOut, 0);
     }},
    {"EmptyRetryIsZero", "allEditfield6", "",
     [](const prefa& p) {
         EXPECT_EQ(p.Retry, 0);
     }},
    {"FractionalRetryIsCut", "allEditfield6", "3.9",
     [](const prefa& p) {
         // Typed counts are cut toward zero, so 3.9 gives 3, whereas the size limit is rounded
         // when it is shown.
         EXPECT_EQ(p.Retry, 3);
     }},
    {"EmptyUserAgentKeepsTheStoredOne", "allEditfield7", "",
     [](const prefa& p) {
         // Store leaves the member alone here, so it must be given the settings that still hold
         // the old agent.
         EXPECT_EQ(p.UserAgent, "Brackenmoore test agent");
     }},
    {"SizeLimitIsADouble", "EditField2", "1e3",
     [](const prefa& p) {
         EXPECT_EQ(p.DownloadSize, 1000);
     }},
    {"LimitSpeedIsText", "allEditfield13", "12abc",
     [](const prefa& p) {
         EXPECT_EQ(p.LimitSpeed, "12abc");
     }},
};

class PrefsMapTyped : public ::testing::TestWithParam<Typed> {};

TEST_P(PrefsMapTyped, Store) {
    prefa p;
    prefs_test::FillConsistent(p);
    prefs::FormState form = opened(p);
    form.SetText(GetParam().field, GetParam().text);
    PrefsMap::Store(form, p);
    GetParam().expect(p);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefsMapTyped, ::testing::ValuesIn(kTyped),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrefsMap, TheDisabledFolderModeStoresZeroAndTheTickedOneItsRow) {
    prefa p;
    prefs_test::FillConsistent(p);
    p.DirectoryDownload = 0;
    prefs::FormState form = opened(p);
    EXPECT_FALSE(form.Check("CheckBox7"));
    EXPECT_EQ(form.Row("PopupMenu8"), 0);
    form.SetCheck("CheckBox7", true);
    PrefsMap::Store(form, p);
    // Row 0 is stored as 1, because 0 is taken by the unticked box.
    EXPECT_EQ(p.DirectoryDownload, 1);
    form.SetRow("PopupMenu8", 10);
    // The row stays at 10, which shows that the tick decides: unticked stores 0 whatever row is
    // chosen.
    form.SetCheck("CheckBox7", false);
    PrefsMap::Store(form, p);
    EXPECT_EQ(p.DirectoryDownload, 0);
}

TEST(PrefsMap, TheOpeningFillsTheListsAndShowsTheStoredFolders) {
    prefa p;
    prefs_test::FillConsistent(p);
    // The remembered row and the folder in use are separate settings. The pop-up must show row 0
    // while p_DLFolder and its label still give the path in DLFolder.
    p.DLFolderListNo = 0; // a remembered folder other than DLFolder
    const prefs::FormState form = opened(p);
    EXPECT_EQ(form.Rows("PopupMenu4"),
              (std::vector<std::string>{"ランダム", "proxy1.example:8080", "proxy2.example:3128"}));
    EXPECT_EQ(form.Row("PopupMenu3"), 0);
    EXPECT_EQ(form.Property("p_DLFolder"), "/tmp/保存 先");
    EXPECT_EQ(form.Text("StaticText4"), "場所:/tmp/保存 先");
    EXPECT_EQ(form.Text("StaticText28"), "場所:/tmp/履歴");
    EXPECT_EQ(form.Text("EditField3"), "2.5");
    EXPECT_EQ(form.Text("allEditfield8"), "48.5");
    EXPECT_EQ(form.Rows("PopupMenu8").size(), 11u);
    EXPECT_EQ(form.Rows("PopupMenu8")[9], "FolderA");
    EXPECT_EQ(form.Row("PopupMenu8"), 10);
    EXPECT_EQ(form.Rows("PopupMenu19"), (std::vector<std::string>{"画像", "動画", "文書"}));
    EXPECT_EQ(form.Rows("PopupMenu18"), (std::vector<std::string>{"デフォルト", "二番", "三番"}));
    EXPECT_EQ(form.AuthRows().size(), 2u);
    EXPECT_EQ(form.AuthRows()[1].password, "pw b");
}

TEST(PrefsMap, AnUnnamedHeaderSetKeepsItsRowSoThatRowsAreSetNumbers) {
    prefa p;
    p.CustomHeaderSelect = 2;
    // Chr 1 parts the name from the digit after it. The literals are split there so that the digit
    // is not read as part of the hex escape.
    const auto ops = PrefsMap::HeaderSetup(p, {"デフォルト\x01"
                                               "1",
                                               "\x01"
                                               "0",
                                               "三番\x01"
                                               "1"});
    prefs::FormState form;
    form.Apply(ops);
    // The unnamed set leaves an empty row. If it were dropped, the third set would move to row 1
    // and the stored number 2 would point past the end.
    EXPECT_EQ(form.Rows("PopupMenu18"), (std::vector<std::string>{"デフォルト", "", "三番"}));
    EXPECT_EQ(form.RowText("PopupMenu18"), "三番");
}

TEST(PrefsMap, TheLastScriptOfTheStoredNameIsChosen) {
    // With letter case ignored, rows 1 and 2 both match "b", so the search must go on to the end
    // and return the later one.
    EXPECT_EQ(PrefsMap::ScriptRow({"a", "B", "b"}, "b"), 2);
    EXPECT_EQ(PrefsMap::ScriptRow({"a"}, "c"), -1);
    EXPECT_EQ(PrefsMap::ScriptRow({}, ""), -1);
}

struct Refused {
    const char* name;
    const char* field;
    const char* text;
    // The row put into PopupMenu6 before validating; -1 leaves it with no row, which is refused.
    int maxRow;
    const char* control; // "" when accepted
};

// For the buffer, 0 and below are refused while 0.5 passes, so the lower bound is exclusive. The
// upper bound is held only to lie from 999 up to somewhere under 9e9. 1e400 is too large for a
// double and must be refused, not wrapped or read as a small number. An interval of 0.001 seconds
// is one millisecond and still counts as more than 0.
const Refused kRefused[] = {
    {"Accepted", "allEditfield8", "64", 0, ""},
    {"NoSlot", "allEditfield8", "64", -1, "PopupMenu6"},
    {"ZeroBuffer", "allEditfield8", "0", 0, "allEditfield8"},
    {"EmptyBuffer", "allEditfield8", "", 0, "allEditfield8"},
    {"NegativeBuffer", "allEditfield8", "-1", 0, "allEditfield8"},
    {"SmallBufferAccepted", "allEditfield8", "0.5", 0, ""},
    {"BufferPastTheMost", "allEditfield8", "9e9", 0, "allEditfield8"},
    {"BufferBeyondAnyNumber", "allEditfield8", "1e400", 0, "allEditfield8"},
    {"BufferAtTheMostAccepted", "allEditfield8", "999", 0, ""},
    {"ZeroRetryInterval", "EditField3", "0", 0, "EditField3"},
    {"WordRetryInterval", "EditField3", "abc", 0, "EditField3"},
    {"EmptyRetryIntervalAccepted", "EditField3", "", 0, ""},
    {"MillisecondRetryIntervalAccepted", "EditField3", "0.001", 0, ""},
};

class PrefsMapValidate : public ::testing::TestWithParam<Refused> {};

TEST_P(PrefsMapValidate, Refuses) {
    prefa p;
    prefs_test::FillConsistent(p);
    prefs::FormState form = opened(p);
    form.SetRow("PopupMenu6", GetParam().maxRow);
    form.SetText(GetParam().field, GetParam().text);
    const auto refusal = PrefsMap::Validate(form);
    if (std::string(GetParam().control).empty()) {
        // Reading refusal->message is fine here: GoogleTest evaluates the streamed text only when
        // the check fails, and then refusal holds a value.
        EXPECT_FALSE(refusal) << refusal->message;
    } else {
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->control, GetParam().control);
        EXPECT_EQ(refusal->page, 1);
        EXPECT_FALSE(refusal->message.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefsMapValidate, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrefsMap, NumberTextsReadBackTheSameValue) {
    EXPECT_EQ(PrefsMap::SecondsText(5000), "5");
    EXPECT_EQ(PrefsMap::SecondsText(2500), "2.5");
    EXPECT_EQ(PrefsMap::SecondsText(-1500), "-1.5");
    EXPECT_EQ(PrefsMap::NumberText(32), "32");
    // The sum is not exactly 0.3 in binary. The text needs 17 significant digits to read back as
    // the same double, and a shorter one would change the setting on OK.
    EXPECT_EQ(PrefsMap::NumberText(0.1 + 0.2), "0.30000000000000004");
    // Values beyond 32 bits stop at the largest signed integer, 2147483647, instead of overflowing
    // in the conversion; fractions are cut toward zero, so -2.7 gives -2 and not -3.
    EXPECT_EQ(PrefsMap::WholeNumber(1e12), 2147483647);
    EXPECT_EQ(PrefsMap::WholeNumber(-2.7), -2);
}

} // namespace
