// The application joins the item settings sheet's form tool to the form
// sender: a fetched page's form opens a form sender, "今すぐ送信" goes out
// through the sheet's own fetch (a GET form with its data in the URL), and
// "DL時に送信" fills the sheet's URL and POST fields.
#include "app/ui/AppWindowFactory.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "forms/ui/FormWindow.h"
#include "items/ui/MItemInfoWindow.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/TestDialogs.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/ui/FormWindows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

bm::test::ServerCase page(const std::string& body) {
    bm::test::ServerCase c;
    c.name = "page";
    c.reply = {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body};
    return c;
}

class SheetFormSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.port(), 0);
        pref->SetDefaults();
        pref->CustomHeaderCheck = 0;
        sheet = std::make_unique<MItemInfoWindow>();
        sheet->Show();
    }
    void TearDown() override {
        if (forms::ui::FormWindow* f = bm::test::OpenFormWindow())
            f->Close();
        sheet.reset();
        bm::test::spinUntil([] { return bm::test::OpenFormWindow() == nullptr; }, 1000);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    forms::ui::FormWindow* fetchForms(const std::string& path) {
        sheet->allEditfield8().SetText(url(path));
        sheet->PushButton7().Push();
        forms::ui::FormWindow* f = nullptr;
        bm::test::spinUntil([&] { return (f = bm::test::OpenFormWindow()) != nullptr; });
        return f;
    }

    app::AppWindowFactory factory; // installs the sheet's hooks
    bm::test::ScriptedServer server;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    std::unique_ptr<MItemInfoWindow> sheet;
};

TEST_F(SheetFormSenderTest, AGetFormIsSentThroughTheSheetWithItsDataInTheURL) {
    server.setRoute("/form.html", page("<form action=\"find\" method=\"get\">"
                                       "<input name=k value=\"a b\"><input type=submit></form>"));
    server.setRoute("/find?k=a+b", page("<a href=\"http://127.0.0.1/file.zip\">x</a>"));
    forms::ui::FormWindow* f = fetchForms("/form.html");
    ASSERT_NE(f, nullptr);
    const std::size_t n = server.requests().size();
    f->PushButton1().Push();
    ASSERT_TRUE(bm::test::spinUntil([&] { return server.requests().size() > n; }));
    EXPECT_EQ(server.requests()[n].substr(0, server.requests()[n].find("\r\n")),
              "GET /find?k=a+b HTTP/1.1");
    // The answer is a sent form's: its links are listed in the sheet.
    EXPECT_TRUE(bm::test::spinUntil([&] { return sheet->ListBox1().ListCount() > 0; }));
}

TEST_F(SheetFormSenderTest, SendingForTheDownloadFillsTheSheetAndAClosedSheetDropsIt) {
    server.setRoute("/form.html", page("<form action=\"/post.cgi\" method=\"POST\">"
                                       "<input name=q value=1><input type=submit></form>"));
    forms::ui::FormWindow* f = fetchForms("/form.html");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->PushButton5().Enabled());
    f->PushButton5().Push();
    EXPECT_EQ(sheet->EditField1().Text(), url("/post.cgi"));
    EXPECT_EQ(sheet->allEditfield9().Text(), "q=1");

    if (!f->IsClosed())
        f->Close();
    forms::ui::FormWindow* g = fetchForms("/form.html");
    ASSERT_NE(g, nullptr);
    sheet->Close();
    const std::size_t n = server.requests().size();
    g->PushButton1().Push(); // dropped: the sheet is gone
    EXPECT_FALSE(bm::test::spinUntil([&] { return server.requests().size() > n; }, 300));
}

} // namespace
