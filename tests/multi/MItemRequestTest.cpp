/*
 * Checks how MItemRequest::Build turns a window's settings and one item's fields into a request,
 * and how ApplyTo hands that request to either download engine. SetUp fills a MultiWindowState;
 * build() then writes the fields into p_ListInfo as record "1" and passes window, item and URL to
 * Build. A large table takes that path with one row per rule: what an empty field means, which
 * cookies fit, where numbers are held. Separate tests cover what needs more set-up, such as a
 * proxy list on disk, and the last one compares the units the two engines receive.
 */
#include "multi/MItemRequest.h"

#include "app/IsolatedHome.h"
#include "base/myglobal.h"
#include "common/RandomProxy.h"
#include "multi/ListInfoRecord.h"
#include "multi/MultiWindowState.h"
#include "net/DownloadSocket.h"
#include "support/ScopedPref.h"
#include "transfer/curlShell.h"

#include <gtest/gtest.h>

#include <limits>

#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace {

using Field = ListInfoRecord::Field;

// A window whose own settings all differ from an engine's reset values, so
// that every row shows where a value came from.
class MItemRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        w.p_DLFolder = home.root + "/window";
        w.p_TimeOut = 5;
        w.p_DownloadSize = 100;
        w.p_RedirectCheck = 1;
        // In KB: with no field of its own, an item's request gets 64 * 1024 = 65536 bytes.
        w.p_DownloadBufferSize = 64;
        w.p_UserAgentCheck = 1;
        w.p_UserAgent = "WindowAgent";
        w.p_RefererCheck = 0;
        // "Server" works as a keyword here: the referer becomes the download URL up to its last
        // slash, without the user:pw@ part.
        w.p_Referer = "Server";
        w.p_ProxyCheck = 1;
        w.p_Proxy = "wproxy:3128";
        w.p_SameFileName = 2;
        w.p_DirectoryDownload = 1;
        // An origin, the byte \x01, then the cookie row. The first origin fits the default URL and
        // the second names another host, so w=1 is sent and x=9 is not.
        w.p_SetCookie = {"http://example.com/a/\x01w=1; path=/", "http://other/\x01x=9; path=/"};
    }

    // The default URL carries user:pw@ so that the table can show it reaching neither Referer nor
    // AuthorizationPass.
    MItemRequest build(const std::map<int, std::string>& fields,
                       const std::string& url = "http://user:pw@example.com/a/b.jpg") {
        // The table calls build() repeatedly on one fixture, so the records are emptied first;
        // otherwise a field set for one row would still be there for the next.
        w.p_ListInfo.Clear();
        ListInfoRecord item(w.p_ListInfo, "1");
        for (const auto& [field, value] : fields)
            item.Set(field, value);
        // Plays the folder popup: rows 0 to 10 have a text and any other row gives nullopt, which
        // is how a rule such as 12 turns out to be unknown.
        const auto rows = [](int row) -> std::optional<std::string> {
            if (row < 0 || row > 10)
                return std::nullopt;
            return "row" + std::to_string(row);
        };
        // The 4 is the popup row used when the item has no rule of its own: the first case gets
        // "row4" although DirectorySave is 1, while an item with rule 3 gets "row3".
        return MItemRequest::Build(w, item, url, rows, 4);
    }

    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    MultiWindowState w;
};

// The checks are lambdas that capture nothing, so the home's root, needed for the expected folder,
// is passed in.
struct RequestCase {
    const char* name;
    std::map<int, std::string> fields;
    std::function<void(const MItemRequest&, const std::string& root)> check;
};

TEST_F(MItemRequestTest, EachSettingComesFromTheItemElseFromTheWindow) {
    const RequestCase cases[] = {
        {"no item fields: the window's settings",
         {},
         [](const MItemRequest& r, const std::string& root) {
             EXPECT_EQ(r.Folder.Path().string(), root + "/window");
             EXPECT_FALSE(r.UseCurl);
             EXPECT_EQ(r.ProxyHost, "wproxy");
             EXPECT_EQ(r.ProxyPort, 3128);
             EXPECT_EQ(r.Referer, "http://example.com/a/");
             EXPECT_EQ(r.TimeOutSeconds, 5);
             EXPECT_EQ(r.DownloadRestriction, 100);
             EXPECT_EQ(r.RedirectKinsi, 1);
             EXPECT_EQ(r.FileBufferSize, 65536);
             EXPECT_EQ(r.UserAgent, "WindowAgent");
             EXPECT_EQ(r.SameFileName, 2);
             EXPECT_EQ(r.DirectorySave, 1);
             EXPECT_EQ(r.ScriptSelDLFolder, "row4");
             // The origin and "; path=/" are stripped; what is sent is the bare name=value pair.
             EXPECT_EQ(r.SetCookie, (std::vector<std::string>{"w=1"}));
             // No value at all, which is different from an empty password: see the credentials row
             // further down.
             EXPECT_FALSE(r.AuthorizationPass.has_value());
             EXPECT_FALSE(r.SaveName.has_value());
         }},
        {"empty proxy, referer and agent mean none",
         {{Field::Proxy, ""}, {Field::Referer, ""}, {Field::UserAgent, ""}},
         [](const MItemRequest& r, const std::string&) {
             // A field that is present but empty still overrides the window, so wproxy:3128, the
             // derived referer and WindowAgent must not come through.
             EXPECT_EQ(r.ProxyHost, "");
             EXPECT_EQ(r.ProxyPort, 0);
             EXPECT_EQ(r.Referer, "");
             EXPECT_EQ(r.UserAgent, "");
         }},
        {"empty folder, time-out, floor and rule mean the window's",
         {{Field::SaveFolder, ""},
          {Field::TimeOut, ""},
          {Field::MinimumSize, ""},
          {Field::NoRedirect, ""},
          {Field::FolderCreation, ""}},
         [](const MItemRequest& r, const std::string& root) {
             // For these five fields an empty text counts as an absent one, so the values from
             // SetUp come back. A 0 would mean that the empty text had been read as a number.
             EXPECT_EQ(r.Folder.Path().string(), root + "/window");
             EXPECT_EQ(r.TimeOutSeconds, 5);
             EXPECT_EQ(r.DownloadRestriction, 100);
             EXPECT_EQ(r.RedirectKinsi, 1);
             EXPECT_EQ(r.DirectorySave, 1);
         }},
        {"empty buffer and same-name policy read as 0",
         {{Field::BufferSize, ""}, {Field::SameName, ""}},
         [](const MItemRequest& r, const std::string&) {
             // No fallback here: the window's 64 KB and policy 2 are passed over, because an empty
             // text is read as the number 0.
             EXPECT_EQ(r.FileBufferSize, 0);
             EXPECT_EQ(r.SameFileName, 0);
         }},
        {"the item's own values",
         {{Field::SaveFolder, "/tmp/own"},
          {Field::Proxy, "host:8080"},
          {Field::Referer, "index.html"},
          {Field::TimeOut, "30"},
          {Field::BufferSize, "128"},
          {Field::FolderCreation, "3"},
          {Field::SaveName, "named.bin"},
          {Field::Checksum, "0123abcd"},
          {Field::RequestBody, "a=b"}},
         [](const MItemRequest& r, const std::string&) {
             EXPECT_EQ(r.Folder.Path().string(), "/tmp/own");
             EXPECT_EQ(r.ProxyHost, "host");
             EXPECT_EQ(r.ProxyPort, 8080);
             // A relative referer is resolved against the directory of the download URL, again
             // without its credentials.
             EXPECT_EQ(r.Referer, "http://example.com/a/index.html");
             EXPECT_EQ(r.TimeOutSeconds, 30);
             EXPECT_EQ(r.FileBufferSize, 131072);
             EXPECT_EQ(r.DirectorySave, 3);
             EXPECT_EQ(r.ScriptSelDLFolder, "row3");
             EXPECT_EQ(r.SaveName, "named.bin");
             EXPECT_EQ(r.CRCHash, "0123abcd");
             EXPECT_EQ(r.FormSendText, "a=b");
         }},
        {"a proxy host alone goes to port 80",
         {{Field::Proxy, "host"}},
         [](const MItemRequest& r, const std::string&) {
             EXPECT_EQ(r.ProxyHost, "host");
             EXPECT_EQ(r.ProxyPort, 80);
         }},
        {"a port without host stays half given",
         {{Field::Proxy, ":8080"}},
         [](const MItemRequest& r, const std::string&) {
             // The port is kept although there is no host to go with it, and no default host is
             // filled in.
             EXPECT_EQ(r.ProxyHost, "");
             EXPECT_EQ(r.ProxyPort, 8080);
         }},
        {"own cookies first, empty ones dropped, then the window's that fit",
         {{Field::Cookies, "a=1\x02\x02"
                           "b=2"}},
         [](const MItemRequest& r, const std::string&) {
             // The field is split at \x02, so two in a row leave an empty entry to drop. The
             // literal is broken before b=2 because b is a hex digit and would otherwise be read
             // as part of the escape.
             EXPECT_EQ(r.SetCookie, (std::vector<std::string>{"a=1", "b=2", "w=1"}));
         }},
        {"a row with attributes sends its name=value only",
         {{Field::Cookies, "a=1; path=/; HttpOnly"}},
         [](const MItemRequest& r, const std::string&) {
             EXPECT_EQ(r.SetCookie, (std::vector<std::string>{"a=1", "w=1"}));
         }},
        {"a secure row never goes over plain http",
         {{Field::Cookies, "sid=1; path=/; secure"}},
         [](const MItemRequest& r, const std::string&) {
             // The default URL is http, so sid=1 is held back and the window's w=1 is left alone
             // in the list.
             EXPECT_EQ(r.SetCookie, (std::vector<std::string>{"w=1"}));
         }},
        {"a row that keeps its origin goes only to a host it matches",
         {{Field::Cookies, "http://other/\x01o=1; path=/\x02http://example.com/\x01m=2; path=/"}},
         [](const MItemRequest& r, const std::string&) {
             // The origin before \x01 decides: o=1 belongs to the host "other" and is dropped, m=2
             // belongs to example.com and is sent.
             EXPECT_EQ(r.SetCookie, (std::vector<std::string>{"m=2", "w=1"}));
         }},
        {"numbers past the range of a whole number are clamped, not wrapped",
         {{Field::TimeOut, "3000000000"},
          {Field::NoRedirect, "-3000000000"},
          {Field::SameName, "1e12"}},
         [](const MItemRequest& r, const std::string&) {
             // 3000000000 is above the int maximum of 2147483647 and would turn negative if it
             // wrapped. The time-out is checked in the engine's own field, after ApplyTo has
             // filled it.
             curlShell shell;
             r.ApplyTo(shell);
             EXPECT_EQ(shell.TimeOut, std::numeric_limits<int>::max());
             EXPECT_EQ(r.RedirectKinsi, std::numeric_limits<int>::min());
             EXPECT_EQ(r.SameFileName, std::numeric_limits<int>::max());
         }},
        {"a buffer past the most a field takes is held at the most",
         {{Field::BufferSize, "9e9"}},
         [](const MItemRequest& r, const std::string&) {
             // The cap is 999 KB, or 1022976 bytes, and the 9e9 is in KB like any other buffer
             // setting.
             EXPECT_EQ(r.FileBufferSize, 999 * 1024);
         }},
        {"a buffer beyond any number is held at the most",
         {{Field::BufferSize, "1e400"}},
         [](const MItemRequest& r, const std::string&) {
             // 1e400 is beyond the largest double, about 1.8e308, so the conversion itself
             // overflows; the result must still be the cap and not the 0 of an unreadable text.
             EXPECT_EQ(r.FileBufferSize, 999 * 1024);
         }},
        {"credentials with an empty password are still written",
         {{Field::Authorization, "id\x02\x02"
                                 "1"}},
         [](const MItemRequest& r, const std::string&) {
             // The field holds id, password and option separated by \x02. The empty middle part
             // gives a password that is set but empty, not nullopt.
             EXPECT_EQ(r.AuthorizationID, "id");
             EXPECT_EQ(r.AuthorizationPass, "");
             EXPECT_EQ(r.AuthorizationOption, 1);
         }},
        {"a folder rule past the popup's rows is unknown",
         {{Field::FolderCreation, "12"}},
         [](const MItemRequest& r, const std::string&) {
             EXPECT_FALSE(r.FolderRuleKnown);
         }},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The name traced above is what tells a failing row from the others, since the checks
        // share one loop.
        c.check(build(c.fields), home.root);
    }
}

// A window's buffer from a preset or saved state that was edited by hand.
TEST_F(MItemRequestTest, TheWindowsBufferPastTheMostIsHeldAtTheMost) {
    // The cap has to hold for the window's number as well as for an item's text, since the two
    // reach Build by different ways.
    w.p_DownloadBufferSize = 1e12;
    EXPECT_EQ(build({}).FileBufferSize, 999 * 1024);
}

// A proxy switched on for the window is used or the item fails; it never
// becomes a direct connection. An item's own empty proxy asks for none.
TEST_F(MItemRequestTest, ASwitchedOnProxyThatLeadsNowhereIsMissing) {
    // ProxyMissing tells "a proxy was wanted but none came out" from "none was wanted", two cases
    // that both leave the host empty. SetUp has switched the window's proxy on for the four rows.
    const struct {
        const char* name;
        std::string windowProxy;
        std::map<int, std::string> fields;
        bool missing;
    } rows[] = {
        {"the window's proxy", "wproxy:3128", {}, false},
        {"an empty choice", "", {}, true},
        {"a random one without a list", "ランダム", {}, true},
        {"the item's own empty proxy", "", {{Field::Proxy, ""}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        w.p_Proxy = row.windowProxy;
        EXPECT_EQ(build(row.fields).ProxyMissing, row.missing);
    }
    // With the switch off, the same empty choice that counted as missing above is an ordinary
    // direct connection.
    w.p_ProxyCheck = 0;
    w.p_Proxy = "";
    EXPECT_FALSE(build({}).ProxyMissing);
}

TEST_F(MItemRequestTest, ARandomProxyIsOneLineOfTheProxyListWithItsOwnPort) {
    const rt::FolderItem folder = home.SettingsFolder();
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    // The temporary stream is closed at the end of this statement, so the lines are on disk before
    // build() reads them.
    std::ofstream(folder.Child("ProxyList").Path()) << "p1:8001\np2:8002\n";
    // The source is shared by the whole process, so it is fixed for one draw and put back before
    // the checks. With 0.1 the draw takes the second of the two lines.
    const auto saved = myglobal::SetRandomSource([] { return 0.1; });
    const MItemRequest drawn = build({{Field::Proxy, "ランダム"}});
    myglobal::SetRandomSource(saved);
    EXPECT_EQ(drawn.ProxyHost, "p2");
    EXPECT_EQ(drawn.ProxyPort, 8002);

    // An emptied list leaves no host, the same as a list that cannot be read.
    std::ofstream(folder.Child("ProxyList").Path(), std::ios::trunc) << "";
    EXPECT_EQ(build({{Field::Proxy, "ランダム"}}).ProxyHost, "");
}

// The multi-download window names itself in the error log when its proxy
// list cannot be read.
TEST_F(MItemRequestTest, AnUnreadableProxyListIsReportedAsTheMultiWindowsError) {
    const rt::FolderItem folder = home.SettingsFolder();
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    // A folder under the list's name exists but cannot be read as a text file, which forces the
    // error without touching permissions.
    ASSERT_TRUE(folder.Child("ProxyList").CreateAsFolder());
    pref->ErrorLogCheck = 1;
    // The log is a global, so text left by an earlier test could otherwise satisfy the search
    // below.
    myglobal::g_ErrorLog.clear();
    EXPECT_EQ(build({{Field::Proxy, "ランダム"}}).ProxyHost, "");
    EXPECT_NE(myglobal::g_ErrorLog.find("Error<MP_RandomProxyM>"), std::string::npos)
        << myglobal::g_ErrorLog;
}

// The capital "FTP" shows that the scheme is matched without regard to case. It is tested before
// the switch is set, because after that an http URL takes curl too.
TEST_F(MItemRequestTest, AnFtpURLOrTheWindowsSwitchTakesCurl) {
    EXPECT_TRUE(build({}, "FTP://h/a.bin").UseCurl);
    w.p_cURLengine = 1;
    EXPECT_TRUE(build({}, "http://h/a.bin").UseCurl);
}

TEST_F(MItemRequestTest, TheEnginesGetTheirOwnUnits) {
    pref->LimitSpeedCheck = 1;
    pref->LimitSpeed = "50";
    pref->HTTP11Connection = 1;
    // The literal is broken before the 1 because that digit would otherwise become part of the
    // \x02 escape.
    const MItemRequest r = build({{Field::Authorization, "id\x02pw\x02"
                                                         "1"}});
    DownloadSocket socket;
    r.ApplyTo(socket);
    // One window setting of 5 seconds reaches the socket as 5000 milliseconds and curl as 5
    // seconds; ApplyTo does the conversion, so the request itself stays in seconds.
    EXPECT_EQ(socket.TimeOut, 5000);
    EXPECT_EQ(socket.FileBufferSize, 65536);
    EXPECT_TRUE(socket.HTTP11Check);
    EXPECT_EQ(socket.AuthorizationPass, "pw");
    EXPECT_EQ(socket.UserAgent, "WindowAgent");
    curlShell shell;
    r.ApplyTo(shell);
    EXPECT_EQ(shell.TimeOut, 5);
    EXPECT_EQ(shell.LimitSpeed, "50");
    EXPECT_EQ(shell.AuthorizationOption, 1);
    EXPECT_EQ(shell.SameFileName, 2);
}

} // namespace
