// An item of either download window, in either engine, redirected by server
// A to another origin (another port, or from https to http): the target
// receives none of the header set's credential lines, nor the item's own
// account or cookie rows, which belong to A. The single-download window's
// 2 MB file is split in five, each segment starting at the target itself.
#include "app/IsolatedHome.h"
#include "common/ui/allEditfield.h"
#include "items/ui/MItemInfoWindow.h"
#include "multi/ListInfoRecord.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/SSLSocket.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/PushButton.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindow.h"
#include "support/RedirectOrigins.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "transfer/FileCheckHooks.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace redirected_item_test {

using bm::test::ScriptedServer;
using bm::test::spinUntil;

// What A receives and the target must not, besides the header set's
// credential lines: the item's account (user:pw).
const char* const kAccount = "Authorization: Basic dXNlcjpwdw==";

struct Row {
    std::string name;
    bool single;
    bool curl;
    bool https;
    // The single-download window splits the file (after its probe, which
    // meets the redirect); otherwise it downloads it whole without a probe.
    bool split = true;
};

std::vector<Row> rows() {
    std::vector<Row> out;
    for (const bool single : {false, true})
        for (const bool curl : {false, true})
            for (const bool https : {false, true})
                out.push_back({std::string(single ? "Single" : "Multi") +
                                   (curl ? "Curl" : "Socket") +
                                   (https ? "HttpsToHttp" : "OtherPort"),
                               single, curl, https});
    for (const bool curl : {false, true})
        for (const bool https : {false, true})
            out.push_back({std::string("SingleWhole") + (curl ? "Curl" : "Socket") +
                               (https ? "HttpsToHttp" : "OtherPort"),
                           true, curl, https, false});
    return out;
}

class QuietMultiWindow : public DownloadWindowM {
public:
    void MP_ListSave() override {}
};

class RedirectedItemBase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        transfer::InstallEngineHooks();
        certs_ = std::make_unique<bm::test::TestCertificates>();
        if (certs_->ok()) {
            rt::SSLSocket::AddTrustedCA(certs_->caPem());
            qputenv("CURL_CA_BUNDLE", QByteArray::fromStdString(certs_->caPem()));
        }
    }
    static void TearDownTestSuite() {
        qunsetenv("CURL_CA_BUNDLE");
        rt::SSLSocket::ResetTrustedCAs();
        certs_.reset();
    }
    std::string history() const {
        return bm::test::readFileBytes(home.root + "/logs/backuplog.txt");
    }
    // The settings of every row: the download and history folders, no retry
    // or pause, the row's engine and the header set with credential lines.
    // The download folder, "" when it cannot be made.
    std::string useSettings(const Row& row) {
        const std::string folder = home.root + "/downloads";
        if (!rt::FolderItem(folder).CreateAsFolder())
            return {};
        pref->DLFolder = folder;
        pref->DownloadRirekiFolder = home.root;
        pref->Log_kiroku = 1;
        pref->Retry = 0;
        pref->DownloadInterval = 0;
        pref->bunkatuDL = row.split ? 1 : 0;
        pref->cURLengine = row.curl ? 1 : 0;
        pref->CustomHeaderCheck = 1;
        pref->CustomHeaderUse[7] = 1;
        pref->CustomHeader[7] = bm::test::kCredentialFreeText;
        return folder;
    }

    static inline std::unique_ptr<bm::test::TestCertificates> certs_;
    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
};

class RedirectedItem : public RedirectedItemBase, public ::testing::WithParamInterface<Row> {};

TEST_P(RedirectedItem, CarriesNothingOfTheFirstOriginsToTheTarget) {
    const Row& row = GetParam();
    ASSERT_TRUE(certs_->ok()) << certs_->error();
    bm::test::RedirectOrigins origins(*certs_);
    ASSERT_TRUE(origins.ok());
    const bm::test::RedirectOrigins::Route route = origins.For(
        row.https ? bm::test::Hop::HttpsToHttp : bm::test::Hop::OtherPort, "/from.bin", "/to.bin");
    ScriptedServer& a = *route.a;
    ScriptedServer& target = *route.b;
    const std::string& start = route.start;
    a.setRoute("/from.bin", bm::test::RedirectTo(route.target));
    target.setRoute("/to.bin", bm::test::RangedFile(row.single ? 2u << 20 : 70 * 1024, 5));

    const std::string folder = useSettings(row);
    ASSERT_FALSE(folder.empty());
    pref->DownloadWindowMWidth = 680;
    pref->TimeOut = 10;
    pref->DownloadBufferSize = 64;

    const std::string account = "user\x02pw\x02"
                                "1";
    if (row.single) {
        DownloadWindow* w = DownloadWindow::New();
        w->MP_ReadDownloadList(start, "", false);
        // The first URL read becomes the current item.
        ASSERT_EQ(w->EditField1().Text(), start);
        const std::string index = w->p_StageIndex;
        w->p_ListInfo->SetValue(index + "#9", account);
        w->p_ListInfo->SetValue(index + "#15", "own=1\x02");
        w->PushButton1().Push();
        const bool ended = spinUntil(
            [&] { return history().find("\t" + start + "\t") != std::string::npos; }, 60000);
        const auto life = w->Life();
        w->Close();
        spinUntil([&] { return life.expired(); });
        ASSERT_TRUE(ended);
    } else {
        QuietMultiWindow w;
        w.EnsureOpen();
        w.CheckBox3().SetValue(row.curl);
        w.p_cURLengine = row.curl ? 1 : 0;
        w.allEditfield3().SetText("0");
        w.p_Retry = 0;
        w.p_DLFolder = folder;
        w.MP_AddDownloadItem(start, "", "", "");
        ListInfoRecord item(w.p_ListInfo, w.ListBox1().Cell(0, 3));
        item.Set(ListInfoRecord::Authorization, account);
        item.Set(ListInfoRecord::Cookies, "own=1\x02");
        static_cast<QAbstractButton*>(w.PushButton1().widget())->click();
        ASSERT_TRUE(spinUntil([&] { return !w.p_DownloadStartCheck; }, 60000));
    }
    EXPECT_NE(history().find("\tOK\tto.bin\t"), std::string::npos) << history();

    ASSERT_FALSE(a.requests().empty());
    const std::string atA = a.requests().front();
    // The item's account goes in place of the set's Authorization line: a
    // request carries one Authorization line. The set's other lines go to A.
    for (const char* line : bm::test::kSetCredentialLines) {
        const bool setsAuthorization = std::string(line).starts_with("Authorization:");
        EXPECT_EQ(bm::test::Carries(atA, line), !setsAuthorization) << line << "\n" << atA;
    }
    EXPECT_TRUE(bm::test::Carries(atA, kAccount)) << atA;
    EXPECT_NE(atA.find("own=1"), std::string::npos) << atA;
    std::size_t segments = 0;
    for (const std::string& r : target.requests()) {
        EXPECT_TRUE(bm::test::Carries(r, bm::test::kSetOtherLine)) << r;
        for (const char* line : bm::test::kSetCredentialLines)
            EXPECT_FALSE(bm::test::Carries(r, line)) << line << "\n" << r;
        EXPECT_FALSE(bm::test::Carries(r, kAccount)) << r;
        EXPECT_EQ(r.find("own=1"), std::string::npos) << r;
        const std::string range = bm::test::HeaderOf(r, "Range");
        if (!range.empty() && range != "bytes=0-" && range != "bytes=10240-")
            ++segments;
    }
    if (row.single && row.split) {
        EXPECT_EQ(segments, 5u) << "the file was split in five";
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, RedirectedItem, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// The single-download window's tools for its current item once the probe
// has been redirected (the URL field then shows the target): the URL check,
// and the probe of the item settings sheet opened for the current item, go
// to the target as the item's own requests there do, without the item's
// account, its cookie rows and the header set's credential lines; the item
// keeps the URL they belong to. The target holds the segments until the
// tool's request has come, so the item is still under way.
struct Tool {
    const char* name;
    std::function<void(DownloadWindow&)> use;
};

const Tool kTools[] = {
    {"URLCheck",
     [](DownloadWindow& w) {
         w.BevelButton1_Action(w.BevelButton1());
     }},
    {"CurrentItemSheetProbe",
     [](DownloadWindow& w) {
         // The settings button's second row: the current item.
         QMenu* menu = static_cast<QToolButton*>(w.BevelButton2().widget())->menu();
         ASSERT_NE(menu, nullptr);
         ASSERT_EQ(menu->actions().size(), 2);
         menu->actions().at(1)->trigger();
         auto* sheet = dynamic_cast<MItemInfoWindow*>(w.p_ItemInfoWindow.get());
         ASSERT_NE(sheet, nullptr);
         sheet->BevelButton1().Action();
     }},
};

struct CheckRow {
    Row window;
    Tool tool;
};

std::vector<CheckRow> checkRows() {
    std::vector<CheckRow> out;
    for (const Tool& t : kTools)
        for (const Row& r : rows())
            if (r.single && r.split)
                out.push_back({r, t});
    return out;
}

class RedirectedItemTool : public ::testing::WithParamInterface<CheckRow>,
                           public RedirectedItemBase {};

TEST_P(RedirectedItemTool, CarriesNothingOfTheFirstOriginsToTheTarget) {
    const Row& row = GetParam().window;
    ASSERT_TRUE(certs_->ok()) << certs_->error();
    bm::test::RedirectOrigins origins(*certs_);
    ASSERT_TRUE(origins.ok());
    const bm::test::RedirectOrigins::Route route = origins.For(
        row.https ? bm::test::Hop::HttpsToHttp : bm::test::Hop::OtherPort, "/from.bin", "/to.bin");
    route.a->setRoute("/from.bin", bm::test::RedirectTo(route.target));
    // The item's probe (from the first byte, and its second look) is
    // answered; the segments wait until the tool's request has come: the one
    // GET that asks for no range (curl's probe asks with HEAD).
    const auto release = std::make_shared<std::atomic<bool>>(false);
    bm::test::ServerCase file = bm::test::RangedFile(2u << 20, 5);
    file.holdWhile = [release](const std::string& request) {
        const std::string range = bm::test::HeaderOf(request, "Range");
        return !*release && !range.empty() && range != "bytes=0-" && range != "bytes=10240-";
    };
    route.b->setRoute("/to.bin", file);
    struct Release {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() { *flag = true; }
    } releaseAtEnd{release};

    ASSERT_FALSE(useSettings(row).empty());
    pref->TimeOut = 120;
    pref->HTTP11Connection = 0;

    DownloadWindow* w = DownloadWindow::New();
    const auto life = w->Life();
    w->MP_ReadDownloadList(route.start, "", false);
    const std::string index = w->p_StageIndex;
    w->p_ListInfo->SetValue(index + "#9", "user\x02pw\x02"
                                          "1");
    w->p_ListInfo->SetValue(index + "#15", "own=1\x02");
    w->PushButton1().Push();
    const bool atTarget = spinUntil([&] { return w->EditField1().Text() == route.target; }, 60000);
    if (atTarget)
        GetParam().tool.use(*w);
    const auto toolRequest = [&] {
        for (const std::string& r : route.b->requests())
            if (r.starts_with("GET ") && bm::test::HeaderOf(r, "Range").empty())
                return r;
        return std::string();
    };
    const bool arrived = atTarget && spinUntil([&] { return !toolRequest().empty(); }, 60000);
    const std::string kept = w->p_ListInfo->Value(index + "#0");
    *release = true;
    const bool ended = spinUntil(
        [&] { return history().find("\t" + route.start + "\t") != std::string::npos; }, 60000);
    w->Close();
    spinUntil([&] { return life.expired(); });
    ASSERT_TRUE(atTarget) << "the probe did not move the URL field to the target";
    ASSERT_TRUE(arrived) << "the tool's request did not reach the target";
    EXPECT_TRUE(ended);
    EXPECT_EQ(kept, route.start);

    const std::string sent = toolRequest();
    EXPECT_TRUE(bm::test::Carries(sent, bm::test::kSetOtherLine)) << sent;
    for (const char* line : bm::test::kSetCredentialLines)
        EXPECT_FALSE(bm::test::Carries(sent, line)) << line << "\n" << sent;
    EXPECT_FALSE(bm::test::Carries(sent, kAccount)) << sent;
    EXPECT_EQ(sent.find("own=1"), std::string::npos) << sent;
}

INSTANTIATE_TEST_SUITE_P(Tools, RedirectedItemTool, ::testing::ValuesIn(checkRows()),
                         [](const ::testing::TestParamInfo<CheckRow>& info) {
                             return std::string(info.param.tool.name) + "_" +
                                    info.param.window.name;
                         });

} // namespace redirected_item_test
