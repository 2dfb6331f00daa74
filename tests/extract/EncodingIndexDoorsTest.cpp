// Every code of the Encoding Standard's Shift_JIS, EUC-JP and ISO-2022-JP
// indexes (src/runtime/indexes/, public data) written on a page in that
// encoding as a link's path and query, through the link import, a crawl
// against a scripted server (the requests it received checked), the refresh
// reader and the form client with its sender: each must ask for the path in
// UTF-8 and send the query and the form's data in the page's encoding, as the
// Encoding Standard's encoder writes them.
#include "extract/CrawlOwner.h"
#include "extract/Crawler.h"
#include "extract/ExtractRun.h"
#include "extract/LinkExtractor.h"
#include "forms/FormParser.h"
#include "forms/FormSubmission.h"
#include "forms/FormTarget.h"
#include "net/CookieSocket.h"
#include "net/MetaRefresh.h"
#include "runtime/Text.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include "LinkTestWorld.h"
#include "SilentCrawlOwner.h"

#include "support/EncodingIndex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace encoding_index_doors {

using bm::test::ScriptedServer;
using bm::test::spinUntil;

using Entry = bm::test::IndexEntry;

const std::vector<Entry>& jis0208() {
    static const std::vector<Entry> index = bm::test::ReadEncodingIndex("jis0208");
    return index;
}
const std::vector<Entry>& jis0212() {
    static const std::vector<Entry> index = bm::test::ReadEncodingIndex("jis0212");
    return index;
}

std::string utf8(char32_t c) {
    return rt::Chr(static_cast<std::int64_t>(c));
}

std::string hexEscaped(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// The encodings, each with what the Encoding Standard's encoder writes for a
// code point: the bytes of its first pointer in jis0208 (Shift_JIS leaves
// out pointers 8272 to 8835, the NEC-selected IBM extensions), nothing for one
// the encoder cannot write.
enum class Encoding { ShiftJis, EucJp, Iso2022Jp };

std::string leadTrail(Encoding e, unsigned p) {
    std::string b;
    if (e == Encoding::ShiftJis) {
        const unsigned lead = p / 188, trail = p % 188;
        b += static_cast<char>(lead + (lead < 0x1F ? 0x81 : 0xC1));
        b += static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x41));
    } else {
        const unsigned base = e == Encoding::EucJp ? 0xA1 : 0x21;
        b += static_cast<char>(p / 94 + base);
        b += static_cast<char>(p % 94 + base);
    }
    return b;
}

// The page's bytes of one index entry.
std::string pageBytes(Encoding e, const Entry& entry, bool fromJis0212) {
    if (fromJis0212)
        return "\x8F" + leadTrail(Encoding::EucJp, entry.pointer);
    if (e == Encoding::Iso2022Jp)
        return "\x1B$B" + leadTrail(e, entry.pointer) + "\x1B(B";
    return leadTrail(e, entry.pointer);
}

struct Expected {
    bool encodable = false;
    std::string bytes; // as the encoder writes them
};

Expected encoded(Encoding e, char32_t code) {
    static std::map<char32_t, unsigned> first;
    static std::map<char32_t, unsigned> firstShiftJis;
    if (first.empty())
        for (const Entry& x : jis0208()) {
            first.emplace(x.code, x.pointer);
            if (x.pointer < 8272 || x.pointer > 8835)
                firstShiftJis.emplace(x.code, x.pointer);
        }
    const auto& table = e == Encoding::ShiftJis ? firstShiftJis : first;
    const auto it = table.find(code);
    if (it == table.end())
        return {};
    if (e == Encoding::Iso2022Jp)
        return {true, "\x1B$B" + leadTrail(e, it->second) + "\x1B(B"};
    return {true, leadTrail(e, it->second)};
}

std::string reference(char32_t c) {
    return "%26%23" + std::to_string(static_cast<unsigned long>(c)) + "%3B";
}

// A query's bytes as a browser sends them: controls, the space, quotes, "#",
// "<", ">" and every byte past ASCII percent-encoded.
std::string queryEscaped(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || ch == '"' || ch == '#' || ch == '<' || ch == '>' ||
            ch == '\'')
            out += hexEscaped(std::string_view(&ch, 1));
        else
            out += ch;
    }
    return out;
}

// Form data: all but ASCII letters, digits and "*-._" percent-encoded.
std::string formEscaped(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            ch == '*' || ch == '-' || ch == '.' || ch == '_')
            out += ch;
        else
            out += hexEscaped(std::string_view(&ch, 1));
    }
    return out;
}

std::string queryOf(Encoding e, char32_t code) {
    const Expected x = encoded(e, code);
    return x.encodable ? queryEscaped(x.bytes) : reference(code);
}

std::string formDataOf(Encoding e, char32_t code) {
    const Expected x = encoded(e, code);
    return "n=" + (x.encodable ? formEscaped(x.bytes) : reference(code));
}

struct IndexRow {
    const char* name;
    Encoding encoding;
    const char* charset;
    bool jis0212;
};

// Rows print by their name.
void PrintTo(const IndexRow& row, std::ostream* os) {
    *os << row.name;
}

const IndexRow kIndexRows[] = {
    {"ShiftJis", Encoding::ShiftJis, "Shift_JIS", false},
    {"EucJp", Encoding::EucJp, "EUC-JP", false},
    {"EucJpJis0212", Encoding::EucJp, "EUC-JP", true},
    {"Iso2022Jp", Encoding::Iso2022Jp, "ISO-2022-JP", false},
};

// The entries an encoding can write on a page: EUC-JP and ISO-2022-JP reach
// 94 rows of jis0208, Shift_JIS all of them.
std::vector<Entry> entriesOf(const IndexRow& row) {
    std::vector<Entry> out;
    if (row.jis0212)
        out = jis0212();
    else
        for (const Entry& e : jis0208())
            if (row.encoding == Encoding::ShiftJis || e.pointer < 94 * 94)
                out.push_back(e);
    // The whole index: 7,724 codes of jis0208 (6,879 within 94 rows), 6,067
    // of jis0212.
    EXPECT_GT(out.size(), 6000u);
    return out;
}

constexpr const char* kSiteDir = "/dir/";

class EncodingIndexDoors : public ::testing::TestWithParam<IndexRow> {
protected:
    static void SetUpTestSuite() { server_ = new ScriptedServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(server_->port(), 0);
        server_->clear();
        world.pref->ExTimeOut = 60;
        world.pref->ExRetry = 0;
        world.pref->RefererCheck = 1;
        world.pref->SameHostCheck = 1;
    }
    static std::string site() { return "http://127.0.0.1:" + std::to_string(server_->port()); }
    static std::string pageURL() { return site() + "/dir/page.html"; }

    static std::string meta(const IndexRow& row) {
        return std::string("<meta charset=\"") + row.charset + "\">\n";
    }
    // What the link of an entry is asked as: its path in UTF-8, its query in
    // the page's encoding.
    static std::string listed(const IndexRow& row, char32_t code) {
        return site() + kSiteDir + utf8(code) + ".html?q=" + queryOf(row.encoding, code);
    }
    static std::string target(const IndexRow& row, char32_t code) {
        return kSiteDir + hexEscaped(utf8(code)) + ".html?q=" + queryOf(row.encoding, code);
    }
    static std::string linksPage(const IndexRow& row) {
        std::string page = meta(row);
        for (const Entry& e : entriesOf(row)) {
            const std::string b = pageBytes(row.encoding, e, row.jis0212);
            page += "<a href=\"" + b + ".html?q=" + b + "\">x</a>\n";
        }
        return page;
    }
    static void serve(const std::string& page) { bm::test::ServeLinkPage(*server_, page); }

    static ScriptedServer* server_;
    bm::test::LinkTestWorld world;
};

ScriptedServer* EncodingIndexDoors::server_ = nullptr;

TEST_P(EncodingIndexDoors, TheLinkImportListsEveryCode) {
    const IndexRow& row = GetParam();
    std::vector<std::string> list;
    URLALL::ExtractRun run;
    URLALL::MG_URLlink(linksPage(row), pageURL(), "", list, run, world.store);
    std::set<std::string> want;
    for (const Entry& e : entriesOf(row))
        want.insert(listed(row, e.code));
    const std::set<std::string> got(list.begin(), list.end());
    std::size_t wrong = 0;
    for (const std::string& u : want)
        if (!got.count(u) && ++wrong <= 5)
            ADD_FAILURE() << "not listed: " << u;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(got.size(), want.size());
}

TEST_P(EncodingIndexDoors, ACrawlAsksForEveryCode) {
    const IndexRow& row = GetParam();
    extract_test::SilentCrawlOwner owner;
    Crawler crawler{owner, world.store};
    world.pref->LinkChosa = 1;
    world.pref->Kaisou = 0;
    world.pref->SrcCheck = 1;
    const std::string page = linksPage(row);
    ASSERT_LT(page.size(), 300u * 1024u) << "the page client reads 300 KB of a page";
    serve(page);
    world.pref->URLsave = pageURL();
    world.store.g_hajimeteget = true;
    crawler.Start(std::make_shared<URLALL::ExtractRun>());
    ASSERT_TRUE(spinUntil([&] { return owner.ended > 0; }, 240000));
    std::set<std::string> got;
    for (const std::string& r : server_->requests()) {
        const std::size_t a = r.find(' ');
        got.insert(r.substr(a + 1, r.find(' ', a + 1) - a - 1));
    }
    std::set<std::string> want{"/dir/page.html"};
    for (const Entry& e : entriesOf(row))
        want.insert(target(row, e.code));
    std::size_t wrong = 0;
    for (const std::string& t : want)
        if (!got.count(t) && ++wrong <= 5)
            ADD_FAILURE() << "not asked: " << t;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(got.size(), want.size());
}

TEST_P(EncodingIndexDoors, TheRefreshReaderGoesWhereABrowserGoes) {
    const IndexRow& row = GetParam();
    const std::string page = "http://h.test/dir/page.html";
    std::size_t wrong = 0;
    for (const Entry& e : entriesOf(row)) {
        const std::string b = pageBytes(row.encoding, e, row.jis0212);
        const std::string got =
            MetaRefresh::Resolved(meta(row) + "<meta http-equiv=\"refresh\" content=\"0; url=" + b +
                                      ".html?q=" + b + "\">",
                                  page, false);
        const std::string want = "http://h.test" + target(row, e.code);
        if (got != want && ++wrong <= 5)
            ADD_FAILURE() << "pointer " << e.pointer << ": " << got << " for " << want;
    }
    EXPECT_EQ(wrong, 0u);
}

// The form client fetches one page holding a form per code; the sender
// sends each form's action and data as a browser does.
TEST_P(EncodingIndexDoors, TheFormSenderSendsEveryCode) {
    const IndexRow& row = GetParam();
    const std::vector<Entry> entries = entriesOf(row);
    std::string page = meta(row);
    for (const Entry& e : entries) {
        const std::string b = pageBytes(row.encoding, e, row.jis0212);
        page += "<form action=\"" + b + ".html?q=" + b + "\"><input name=n value=\"" + b +
                "\"></form>\n";
    }
    serve(page);
    CookieSocket sock;
    std::string forms;
    std::string base;
    std::string charset;
    bool ended = false;
    sock.HTMLform = [&](const std::string& f) {
        forms = f;
        base = sock.PageBase;
        charset = sock.PageCharset;
        ended = true;
    };
    sock.DownloadError = [&](int, const std::string&) {
        ended = true;
    };
    sock.MP_DownloadStart(pageURL(), "", 0, "");
    ASSERT_TRUE(spinUntil([&] { return ended; }, 60000));
    const std::vector<forms::FormPart> parts = forms::SplitForms(forms);
    ASSERT_EQ(parts.size(), entries.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::optional<forms::ParsedForm> form = forms::ParseForm(parts[i].text);
        ASSERT_TRUE(form);
        const std::string action = forms::FormTarget(pageURL(), base, form->action, charset);
        const std::string data = forms::FormSubmission::Data(form->rows, -1, charset);
        const std::string wantAction = site() + target(row, entries[i].code);
        const std::string wantData = formDataOf(row.encoding, entries[i].code);
        if ((action != wantAction || data != wantData) && ++wrong <= 5)
            ADD_FAILURE() << "pointer " << entries[i].pointer << ": " << action << " " << data
                          << " for " << wantAction << " " << wantData;
    }
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Indexes, EncodingIndexDoors, ::testing::ValuesIn(kIndexRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace encoding_index_doors
