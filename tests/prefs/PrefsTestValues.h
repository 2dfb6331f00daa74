/*
 * Supplies matching test data for the preferences window: list rows, settings that point into
 * those rows, and a form state with the radio groups and popup rows in place. TestLists and
 * FillConsistent must be changed together, because the settings refer to rows by position and
 * repeat some of their texts. Differences then compares two whole settings objects, so a test can
 * show that a round trip changed nothing.
 */
#pragma once
#include "prefs/PrefsForm.h"
#include "prefs/PrefsMap.h"
#include "prefs/PrefsServices.h"
#include "settings/PrefProperty.h"
#include "settings/prefa.h"

#include <QtCore/QTemporaryDir>

#include <string>
#include <variant>
#include <vector>

namespace prefs_test {

// The lists a test window reads: what the list files and "CustomHeader"
// hold.
inline prefs::PrefsLists TestLists() {
    prefs::PrefsLists l;
    // The blanks at both ends are part of the path; trimming them would show up as a changed row.
    l.Folders = {"/srv/ダウンロード", " /spaced path/ "};
    l.Proxies = {"proxy1.example:8080", "proxy2.example:3128"};
    l.Referers = {"http://ref.example/a", "http://ref.example/b "};
    // Ten fields, each closed by Chr(2). The literal is cut after each \x02 that a digit follows,
    // because a hex escape takes in as many hex digits as it finds: "\x020" would be one escape,
    // not Chr(2) and "0".
    l.FilterSets = {"画像\x02"
                    "0\x02jpg\x02"
                    "0\x02\x02"
                    "0\x02\x02"
                    "0\x02"
                    "0\x02"
                    "0\x02",
                    "動画\x02"
                    "0\x02mp4\x02"
                    "0\x02\x02"
                    "0\x02\x02"
                    "0\x02"
                    "0\x02"
                    "0\x02",
                    "文書\x02"
                    "2\x02\x02"
                    "1\x02pdf\x02"
                    "0\x02\x02"
                    "0\x02"
                    "0\x02"
                    "1\x02"};
    // Cut in the same way, here after Chr(1), so that the digit stays a character of its own.
    l.HeaderSets = {"デフォルト\x01"
                    "1\x01UA",
                    "二番\x01"
                    "0\x01x",
                    "三番\x01"
                    "1\x01y"};
    return l;
}

// Settings that the window gives back unchanged: every value lies in its
// control's range, the texts and choices name existing rows, and the two
// values OK rebuilds (Proxy, Referer) are those the rows give.
inline void FillConsistent(prefa& p) {
    int n = 0;
    for (const prefs::PrefsMap::Row& r : prefs::PrefsMap::Rows()) {
        // Counts all rows, not just the tick rows, so the first row gets 1 if it is a tick, the
        // second 0, and so on. Inserting a row into PrefsMap flips the ticks after it.
        ++n;
        switch (r.rule) {
        case prefs::PrefsMap::Rule::Tick1:
        case prefs::PrefsMap::Rule::Tick0:
        case prefs::PrefsMap::Rule::TickUnless0:
            p.*r.integer = n % 2;
            break;
        default:
            break;
        }
    }
    // The values from here on are set after the loop, so they win over a tick given to the same
    // field.
    p.Kaisou = 42;
    p.ClipboardFilterIndex = 2;
    p.DLFolderListNo = 1;
    p.MaxDownload = 3;
    p.SameFileName = 2;
    p.AuthorizationOption = 1;
    p.ProxyListNo = 2;
    p.Proxy = "proxy2.example:3128";
    p.RefererListNo = 1;
    p.RefererSelect = 2;
    // Equals the second row of TestLists().Referers down to the closing blank; OK rebuilds it from
    // the row, so a trimmed text would count as a difference.
    p.Referer = "http://ref.example/b ";
    p.CustomHeaderSelect = 2;
    p.DefaultBrowser = 8;
    p.URLEncodeCheck = 1;
    p.Retry = 7;
    p.TimeOut = 45;
    p.LimitSpeed = "2500";
    p.AuthorizationName = "https://例え.example/";
    p.AuthorizationID = "someone";
    p.AuthorizationPass = "s3cr:et pass";
    p.AuthorizationList = {"https://a.example/\tann\tpw-a", "https://b.example/\tbob\tpw b"};
    p.DLlistAddWindow = 1;
    p.ExTimeOut = 17;
    p.ExRetry = 4;
    p.FilterLink = {1, 2};
    p.FilterPickUp = {0, 1};
    p.ReTryTimerTicks = 2500;
    p.DLFolderCheck = 1;
    p.DLFolder = "/tmp/保存 先";
    // A script's name is the text between the leading quote and the first semicolon, here FolderA
    // and FolderB.
    p.ScriptDLFolder = {"'FolderA;x", "'FolderB;y"};
    // Nine fixed modes come first, so 10 is FolderA and 11 is FolderB. ScriptSelDLFolder below has
    // to name the same script, or OK would change it.
    p.DirectoryDownload = 11; // the second folder script
    p.ScriptSelDLFolder = "FolderB";
    p.ScriptDLtouroku = {"'RegA;1", "'RegB;2"};
    p.ScriptSelDLtouroku = "RegB";
    p.ScriptReload = {"'Reload1;"};
    p.ScriptSelReload = "Reload1";
    p.ScriptReferer = {"'RefScript;"};
    p.ScriptSelReferer = "RefScript";
    p.ScriptExtractor = {"'Add1;", "'Add2;"};
    p.ScriptSelExtractor = "Add1";
    p.ScriptMainExtractor = {"'Main;"};
    p.ScriptSelMainExtractor = "Main";
    p.AppLaunchPath = "/no/such/application";
    p.DownloadSize = 123456789;
    p.DownloadBufferSize = 48.5;
    p.UserAgent = "Brackenmoore test agent";
    p.DropWindowForm = 1;
    p.QBLKDLtoroku = 3;
    p.DownloadRirekiFolder = "/tmp/履歴";
}

// The form without controls, with the window's radio groups.
inline prefs::FormState MakeForm() {
    prefs::FormState f;
    f.SetRadioGroup({"RadioButton3", "RadioButton4"});
    f.SetRadioGroup({"RadioButton5", "RadioButton6", "RadioButton7", "RadioButton12"});
    f.SetRadioGroup({"RadioButton8", "RadioButton9"});
    f.SetRadioGroup({"RadioButton10", "RadioButton11"});
    // The rows the window's layout gives its fixed popups.
    f.Apply(prefs::RowsOp("PopupMenu7", prefs::PrefsMap::LevelRows()));
    f.Apply(prefs::RowsOp("PopupMenu6", prefs::PrefsMap::MaxDownloadRows()));
    f.Apply(prefs::RowsOp("PopupMenu16", {"resume", "skip", "overwrite", "number"}));
    f.Apply(prefs::RowsOp("PopupMenu25", {"none", "mode 1", "mode 2"}));
    f.Apply(prefs::RowsOp("PopupMenu2", {"asked", "always"}));
    // Nine rows, so that the DefaultBrowser of 8 from FillConsistent has a row. Their texts are
    // equal, so only the index tells them apart.
    f.Apply(prefs::RowsOp("PopupMenu9", std::vector<std::string>(9, "browser")));
    return f;
}

// The names of the settings whose values differ between a and b.
inline std::vector<std::string> Differences(const prefa& a, const prefa& b) {
    std::vector<std::string> names;
    // Each Field holds a pointer to a member of one of several types; visit calls the lambda with
    // the actual type, so values are compared by their own ==. The names come in the order of
    // All(), and a member without an entry there is not compared.
    for (const PrefProperty& p : PrefProperty::All())
        if (!std::visit([&](auto m) { return a.*m == b.*m; }, p.Field))
            names.emplace_back(p.Name);
    return names;
}

} // namespace prefs_test
