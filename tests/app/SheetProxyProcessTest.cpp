// The built program with its windows worked as a user works them (the window
// driver): the item settings sheet of each download window, its proxy field
// emptied while the window's proxy is switched on, probes through that proxy
// (tinyproxy) and never straight at the site (nginx), as the item's download
// goes once the sheet is set.
#include "app/DriverClient.h"
#include "app/ProgramProcess.h"
#include "support/NginxServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "support/TinyproxyServer.h"

#include <gtest/gtest.h>

#include <string>

namespace sheet_proxy_process_test {

using bm::test::spinUntil;

// The sheet is the window that holds the probe's busy wheel.
constexpr const char* kSheet = "#ChasingArrows2";

class SheetProxyProcess : public app_test::ProgramProcessTest,
                          public ::testing::WithParamInterface<app_test::DriverWindow> {};

TEST_P(SheetProxyProcess, AnEmptiedProxyFieldProbesThroughTheWindowsProxy) {
    const app_test::DriverWindow& w = GetParam();
    bm::test::NginxServer nginx;
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    bm::test::writeTestFile(nginx.root(), "probe.bin", 4096, 17);
    bm::test::TinyproxyServer proxy;
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    const std::string choice = "127.0.0.1:" + std::to_string(proxy.port());

    // The proxy of the settings, which the multi window takes as its own
    // (list row 0 stands for the typed one).
    app_test::DriverClient driver;
    ASSERT_NO_FATAL_FAILURE(
        startDriven(driver, "ProxyCheck=1\nProxy=" + choice + "\nProxyListNo=0\n"));

    QStringList urls;
    for (int i = 0; i < w.beforeList; ++i)
        urls << QString::fromStdString(nginx.url("/current" + std::to_string(i) + ".bin"));
    const std::string url = nginx.url("/probe.bin");
    urls << QString::fromStdString(url);
    const Run handed = run(QStringList{w.verb} + urls);
    ASSERT_EQ(handed.exitCode, 0) << handed.errors;
    ASSERT_TRUE(driver({"wait-window", w.title}).ok) << firstErrors.toStdString();
    ASSERT_TRUE(spinUntil([&] { return driver({"rows", w.title, "ListBox1"}).text == "1"; }));
    ASSERT_EQ(driver({"row", w.title, "ListBox1", "0"}).text, url);
    ASSERT_TRUE(w.ShowList(driver));

    // The sheet opens on the item with the window's proxy, which the user
    // empties before probing.
    ASSERT_TRUE(driver({"dclick", w.title, "ListBox1", "0"}).ok);
    ASSERT_TRUE(driver({"wait-window", kSheet}).ok) << "no sheet";
    EXPECT_EQ(driver({"text", kSheet, "EditField2"}).text, choice);
    ASSERT_TRUE(driver({"set", kSheet, "EditField2", ""}).ok);
    ASSERT_TRUE(driver({"press", kSheet, "BevelButton1"}).ok);
    const app_test::DriverClient::Answer result = driver({"wait-text", kSheet, "StaticText3"});
    ASSERT_TRUE(result.ok) << result.text;
    EXPECT_NE(result.text.find("ダウンロード可能"), std::string::npos) << result.text;

    bool throughProxy = false;
    for (const std::string& line : proxy.requests())
        throughProxy = throughProxy || line.find(" " + url + " ") != std::string::npos;
    EXPECT_TRUE(throughProxy) << "the proxy saw no probe:\n" << proxy.log();
    ASSERT_TRUE(nginx.waitForAccessLogLines(1));
    for (const bm::test::NginxAccessEntry& e : nginx.accessLog())
        EXPECT_NE(e.header("via").find("tinyproxy"), std::string::npos)
            << "the site was asked directly: " << e.line;

    ASSERT_TRUE(driver({"press", kSheet, "PushButton2"}).ok);
    EXPECT_TRUE(driver({"wait-gone", kSheet}).ok);
}

INSTANTIATE_TEST_SUITE_P(Windows, SheetProxyProcess, ::testing::ValuesIn(app_test::kDriverWindows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace sheet_proxy_process_test
