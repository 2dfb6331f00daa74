// One URL, one reading: whatever a site or a person writes, every consumer of
// an item's URL on the way to its request derives the same server from it as
// the request itself goes to. The Host line and the connection, the account
// and cookie look-ups of both windows' item set-up, the curl engine's origin
// and the save-folder host folder are compared row by row; a consumer that
// reads another host than the request goes to hands that host's account or
// cookies to the wrong server.
#include "common/URIed.h"
#include "multi/ListInfoRecord.h"
#include "multi/MItemRequest.h"
#include "multi/MultiWindowState.h"
#include "net/DownloadTarget.h"
#include "net/HttpExchange.h"
#include "net/SaveFolderRules.h"
#include "single/DownloadWindowItem.h"
#include "support/ItemSettingsSink.h"
#include "support/ScopedPref.h"
#include "transfer/CurlURL.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace url_consumers_test {

// The servers the rows' URLs name, written or hidden: each has an account
// and a cookie of its own, so that what a consumer picks names the server it
// read.
struct Server {
    const char* origin; // as an account prefix names it
    const char* cookieHost;
    const char* id;
};
const Server kServers[] = {
    {"http://good.example/", "good.example", "good"},
    {"http://evil.example/", "evil.example", "evil"},
    {"http://good.example:8080/", "", "good-8080"},
    {"https://good.example/", "", "good-tls"},
    {"http://xn--fsq.jp/", "xn--fsq.jp", "idn"},
    {"http://127.0.0.1/", "127.0.0.1", "loopback"},
    {"http://[::1]:8080/", "[::1]", "ipv6"},
};

using FakeEngine = bm::test::ItemSettingsSink;

struct Row {
    const char* name;
    const char* url;
    // Where the request goes ("http://host:port", the host in ASCII), and
    // its Host line.
    const char* origin;
    const char* hostLine;
    // The id of the account kept for that origin, the host of the cookies
    // that go there ("" for none), and the host folder of the save-folder
    // rules.
    const char* account;
    const char* cookieHost;
    const char* folder;
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

const Row kRows[] = {
    {"Plain", "http://good.example/f.zip", "http://good.example:80", "good.example", "good",
     "good.example", "good.example"},
    {"LetterCase", "HTTP://GOOD.Example/f.zip", "http://good.example:80", "good.example", "good",
     "good.example", "GOOD.Example"},
    {"DefaultPort", "http://good.example:80/f.zip", "http://good.example:80", "good.example",
     "good", "good.example", "good.example"},
    {"DefaultPortWithZeros", "http://good.example:00080/f.zip", "http://good.example:80",
     "good.example", "good", "good.example", "good.example"},
    {"EmptyPort", "http://good.example:/f.zip", "http://good.example:80", "good.example", "good",
     "good.example", "good.example"},
    {"OtherPort", "http://good.example:8080/f.zip", "http://good.example:8080", "good.example:8080",
     "good-8080", "good.example", "good.example_8080"},
    {"Https", "https://good.example/f.zip", "https://good.example:443", "good.example", "good-tls",
     "good.example", "good.example"},
    {"UserInfo", "http://someone:pw@good.example/f.zip", "http://good.example:80", "good.example",
     "good", "good.example", "good.example"},
    {"AtInTheFragment", "http://good.example/f.zip#@evil.example", "http://good.example:80",
     "good.example", "good", "good.example", "good.example"},
    {"AtInTheQuery", "http://good.example/f.zip?@evil.example/", "http://good.example:80",
     "good.example", "good", "good.example", "good.example"},
    // A backslash is a "/": it ends the host, whatever stands after it.
    {"BackslashEndsTheHost", "http://evil.example\\@good.example/f.zip", "http://evil.example:80",
     "evil.example", "evil", "evil.example", "evil.example"},
    {"BackslashBeforeTheHost", "http://\\evil.example\\@good.example/f.zip",
     "http://evil.example:80", "evil.example", "evil", "evil.example", "evil.example"},
    {"PortBeforeABackslash", "http://evil.example:80\\@good.example/f.zip",
     "http://evil.example:80", "evil.example", "evil", "evil.example", "evil.example"},
    {"ThreeSlashes", "http:///good.example/f.zip", "http://good.example:80", "good.example", "good",
     "good.example", "good.example"},
    {"TabInTheHost", "http://good.exam\tple/f.zip", "http://good.example:80", "good.example",
     "good", "good.example", "good.example"},
    // Hosts as browsers map them.
    {"JapaneseHost", "http://例.jp/f.zip", "http://xn--fsq.jp:80", "xn--fsq.jp", "idn",
     "xn--fsq.jp", "例.jp"},
    {"FullWidthHost", "http://例。ＪＰ/f.zip", "http://xn--fsq.jp:80", "xn--fsq.jp", "idn",
     "xn--fsq.jp", "例。ＪＰ"},
    {"PercentEscapedHost", "http://good%2Eexample/f.zip", "http://good.example:80", "good.example",
     "good", "good.example", "good%2Eexample"},
    {"HexadecimalAddress", "http://0x7f.1/f.zip", "http://127.0.0.1:80", "127.0.0.1", "loopback",
     "127.0.0.1", "0x7f.1"},
    {"IPv6Address", "http://[::1]:8080/f.zip", "http://[::1]:8080", "[::1]:8080", "ipv6", "[::1]",
     "[__1]_8080"},
};

std::vector<std::string> accountList() {
    std::vector<std::string> list;
    for (const Server& s : kServers)
        list.push_back(std::string(s.origin) + "\t" + s.id + "\tpw-" + s.id);
    return list;
}

std::vector<std::string> windowCookies() {
    std::vector<std::string> list;
    for (const Server& s : kServers)
        if (*s.cookieHost)
            list.push_back(std::string(s.origin) + "\x01" + "c-" + s.cookieHost + "=1; path=/");
    return list;
}

// The item's own cookie rows (#15), each keeping the page that set it.
std::string itemCookies() {
    std::string rows;
    for (const Server& s : kServers) {
        if (!*s.cookieHost)
            continue;
        if (!rows.empty())
            rows += '\x02';
        rows += std::string(s.origin) + "\x01" + "own-" + s.cookieHost + "=1; path=/";
    }
    return rows;
}

// What goes to `host`: its item row, then its window cookie.
std::vector<std::string> cookiesOf(const char* host) {
    if (!*host)
        return {};
    return {std::string("own-") + host + "=1", std::string("c-") + host + "=1"};
}

class URLConsumers : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        pref_->AuthorizationCheck = 1;
        pref_->AuthorizationList = accountList();
    }
    bm::test::ScopedPref pref_;
};

TEST_P(URLConsumers, EachReadsTheServerTheRequestGoesTo) {
    const Row& row = GetParam();

    // The request: the connection and its Host line.
    const DownloadTarget::Split s = DownloadTarget::Parse(row.url, "", 0, false);
    ASSERT_EQ(s.error, 0);
    EXPECT_EQ(HttpExchange::Origin(s.secure, s.trueHost, s.truePort), row.origin);
    EXPECT_EQ(HttpExchange::HostLine(s.secure, s.trueHost, s.truePort), row.hostLine);

    // The curl engine's origin, which scopes its credentials and cookies.
    EXPECT_EQ(CurlURL::Origin(row.url), row.origin) << "curl";

    // The single window's item set-up.
    rt::Dictionary records;
    records.SetValue("1#15", itemCookies());
    const DownloadWindowItem item(records, "1", *pref_);
    FakeEngine e;
    item.ApplyCommon(e, row.url, row.url, windowCookies());
    EXPECT_EQ(e.AuthorizationID, row.account) << "single window account";
    EXPECT_EQ(e.SetCookie, cookiesOf(row.cookieHost)) << "single window cookies";

    // The multi window's.
    MultiWindowState w;
    w.p_SetCookie = windowCookies();
    ListInfoRecord record(w.p_ListInfo, "1");
    record.Set(ListInfoRecord::Field::Cookies, itemCookies());
    const MItemRequest r = MItemRequest::Build(
        w, record, row.url, [](int) { return std::optional<std::string>(""); }, 0);
    EXPECT_EQ(r.AuthorizationID.value_or(""), row.account) << "multi window account";
    EXPECT_EQ(r.SetCookie, cookiesOf(row.cookieHost)) << "multi window cookies";

    // The host folder of the save-folder rules.
    EXPECT_EQ(SaveFolderRules::DirectoryRootName(row.url), row.folder) << "host folder";
}

INSTANTIATE_TEST_SUITE_P(Table, URLConsumers, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace url_consumers_test
