// The curl engine sends the custom header set's credential lines
// (Authorization, Proxy-Authorization, Cookie), and the item's own account
// and cookies, only to the origin the item began at: a redirect to another
// port, another host name or from https to http reaches the target without
// them, whether the probe met the redirect, the download met it after a
// probe that did not, or a form was posted. Without credential lines in the
// set curl follows the download's redirect itself.
#include "support/LoopbackName.h"
#include "support/RedirectOrigins.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "transfer/CurlRecorder.h"
#include "transfer/curlShell.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace curl_header_set_test {

using bm::test::Hop;
using bm::test::ScriptedServer;
using bm::test::ServerCase;

// Where the redirect is met: the probe's HEAD, the download's GET after a
// probe answered 200, or a posted form (which has no probe).
enum class Met { Probe, Download, Form };

// What the item carries that belongs to its first origin: the header set's
// credential lines, or its own account and cookie (the set then holding no
// credential line).
enum class Carried { SetLines, AccountAndCookie };

const char* const kAccountLine = "Authorization: Basic dXNlcjpwdw==";
const char* const kOwnCookie = "own=1";

struct Row {
    std::string name;
    Hop hop;
    Met met;
    Carried carried = Carried::SetLines;
};

std::vector<Row> rows() {
    const std::pair<const char*, Hop> hops[] = {{"SameOrigin", Hop::SameOrigin},
                                                {"OtherPort", Hop::OtherPort},
                                                {"OtherHostName", Hop::OtherHostName},
                                                {"HttpsToHttp", Hop::HttpsToHttp}};
    const std::pair<const char*, Met> mets[] = {
        {"AtTheProbe", Met::Probe}, {"AtTheDownload", Met::Download}, {"AfterAForm", Met::Form}};
    std::vector<Row> out;
    const std::pair<const char*, Carried> carried[] = {
        {"", Carried::SetLines}, {"_AccountAndCookie", Carried::AccountAndCookie}};
    for (const auto& [carriedName, what] : carried)
        for (const auto& [hopName, hop] : hops)
            for (const auto& [metName, met] : mets)
                out.push_back({std::string(hopName) + metName + carriedName, hop, met, what});
    return out;
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

std::string methodOf(const std::string& request) {
    return request.substr(0, request.find(' '));
}

// A redirects its file to `target` for the requests `met` names and serves
// it to the others; B serves the file.
ServerCase redirecting(Met met, const std::string& target) {
    ServerCase c;
    c.name = "redirecting";
    c.respond = [met, target](const std::string& request) -> std::vector<std::string> {
        const std::string method = methodOf(request);
        const bool redirect = (met == Met::Probe && method == "HEAD") ||
                              (met == Met::Download && method == "GET") ||
                              (met == Met::Form && method == "POST");
        if (redirect)
            return {"HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n"};
        return {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n" +
                std::string(method == "HEAD" ? "" : "x")};
    };
    return c;
}

ServerCase serving() {
    ServerCase c;
    c.name = "serving";
    c.respond = [](const std::string& request) -> std::vector<std::string> {
        return {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n" +
                std::string(methodOf(request) == "HEAD" ? "" : "x")};
    };
    return c;
}

class CurlHeaderSet : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() { certs_ = std::make_unique<bm::test::TestCertificates>(); }
    static void TearDownTestSuite() { certs_.reset(); }

    std::string folder() const { return dir_.path().toStdString(); }

    static inline std::unique_ptr<bm::test::TestCertificates> certs_;
    QTemporaryDir dir_;
    bm::test::ScopedPref pref_;
};

TEST_P(CurlHeaderSet, CredentialsStayWithTheOriginTheItemBeganAt) {
    const Row& row = GetParam();
    ASSERT_TRUE(certs_->ok()) << certs_->error();
    if (row.hop == Hop::OtherHostName && !bm::test::LocalhostIsLoopback())
        GTEST_SKIP() << "the name localhost does not lead to 127.0.0.1 on this system";
    bm::test::RedirectOrigins origins(*certs_);
    ASSERT_TRUE(origins.ok());
    const bm::test::RedirectOrigins::Route route = origins.For(row.hop, "/a.bin", "/b.bin");
    route.a->setRoute("/a.bin", redirecting(row.met, route.target));
    route.b->setRoute("/b.bin", serving());

    curlShell e;
    bm::test::CurlEvents ev;
    bm::test::record(e, ev);
    e.Environment["CURL_CA_BUNDLE"] = certs_->caPem();
    e.CustomHeaderCheck = true;
    e.CustomHeaderUse[7] = true;
    std::vector<std::string> firstOrigins;
    if (row.carried == Carried::SetLines) {
        e.CustomHeader[7] = bm::test::kCredentialFreeText;
        firstOrigins.assign(std::begin(bm::test::kSetCredentialLines),
                            std::end(bm::test::kSetCredentialLines));
    } else {
        e.CustomHeader[7] = bm::test::kSetOtherLine;
        e.AuthorizationID = "user";
        e.AuthorizationPass = "pw";
        e.AuthorizationOption = 1;
        e.SetCookie = {kOwnCookie};
        firstOrigins = {kAccountLine, kOwnCookie};
    }
    if (row.met == Met::Form)
        e.FormSendText = "q=1";
    e.MP_DownloadStart(route.start, rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(bm::test::waitForEnd(ev));
    EXPECT_TRUE(ev.completed) << ev.error;

    std::vector<std::string> atA;
    std::vector<std::string> atB;
    for (ScriptedServer* s : {&origins.plain, &origins.other, &origins.secure})
        for (const std::string& r : s->requests())
            (r.find(" /a.bin ") != std::string::npos ? atA : atB).push_back(r);
    ASSERT_FALSE(atA.empty());
    ASSERT_FALSE(atB.empty()) << "the redirect was not followed";
    for (const std::string& r : atA) {
        for (const std::string& line : firstOrigins)
            EXPECT_NE(r.find(line), std::string::npos) << line << "\n" << r;
        EXPECT_FALSE(bm::test::Carries(r, bm::test::kSetProxyLine)) << r;
    }
    const bool stays = row.hop == Hop::SameOrigin;
    for (const std::string& r : atB) {
        EXPECT_TRUE(bm::test::Carries(r, bm::test::kSetOtherLine)) << r;
        for (const std::string& line : firstOrigins)
            EXPECT_EQ(r.find(line) != std::string::npos, stays) << line << "\n" << r;
        EXPECT_FALSE(bm::test::Carries(r, bm::test::kSetProxyLine)) << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Redirects, CurlHeaderSet, ::testing::ValuesIn(rows()), rowName);

} // namespace curl_header_set_test
