// The form sender: a page's forms listed, fields edited, and sent through the
// multi-download window's cookie fetch to a local server that records the
// requests byte for byte.
#include "forms/ui/FormWindow.h"

#include "common/ui/allEditfield.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/ProgressWheel.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TestDialogs.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using forms::ui::FormWindow;
using Strings = std::vector<std::string>;

const std::string kSep("\0\x01", 2);

// Windows seen open, held by pointers that their deletion clears: a window
// made later where a closed one stood in memory is not taken for it.
using Seen = std::vector<QPointer<QMainWindow>>;

// The form windows open now that are not in `seen`.
std::vector<FormWindow*> newFormWindows(const Seen& seen) {
    std::vector<FormWindow*> out;
    for (int i = 0; i < rt::WindowCount(); ++i)
        if (auto* f = dynamic_cast<FormWindow*>(rt::WindowAt(i)))
            if (!f->IsClosed() && std::find(seen.begin(), seen.end(), f->qtWindow()) == seen.end())
                out.push_back(f);
    return out;
}

Seen formWindowsNow() {
    Seen seen;
    for (FormWindow* f : newFormWindows({}))
        seen.emplace_back(f->qtWindow());
    return seen;
}

bm::test::ServerCase page(const std::string& name, const std::string& body,
                          const std::string& charset) {
    bm::test::ServerCase c;
    c.name = name;
    c.reply = {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=" + charset +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
    return c;
}

class FormSendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new bm::test::ScriptedServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(server_->port(), 0);
        server_->clear();
        pref->SetDefaults();
        pref->URLEncodeCheck = 0;
        pref->CustomHeaderCheck = 0;
        pref->AuthorizationCheck = 0;
        w = std::make_unique<DownloadWindowM>();
        w->EnsureOpen();
        w->p_UserAgentCheck = 0;
        w->p_RefererCheck = 1;
    }
    void TearDown() override {
        for (FormWindow* f : newFormWindows({}))
            f->Close();
        w.reset();
        bm::test::spinUntil([] { return newFormWindows({}).empty(); }, 1000);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
    }
    // Fetches the page through the cookie tool and returns its form sender.
    FormWindow* fetchForms(const std::string& path) {
        const Seen before = formWindowsNow();
        w->EditField5().SetText(url(path));
        static_cast<QAbstractButton*>(w->PushButton4().widget())->click();
        std::vector<FormWindow*> opened;
        bm::test::spinUntil([&] { return !(opened = newFormWindows(before)).empty(); });
        return opened.empty() ? nullptr : opened.front();
    }
    std::string lastRequestAfter(std::size_t n) {
        EXPECT_TRUE(bm::test::spinUntil([&] { return server_->requests().size() > n; }));
        bm::test::spinUntil([&] { return !w->ChasingArrows1().Visible(); });
        return server_->requests().size() > n ? server_->requests()[n] : "(none)";
    }
    std::string head(const std::string& requestLine) const {
        return requestLine + "\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) +
               "\r\nConnection: close\r\nAccept-Language: ja,en-us\r\n";
    }

    static bm::test::ScriptedServer* server_;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    std::unique_ptr<DownloadWindowM> w;
};

bm::test::ScriptedServer* FormSendTest::server_ = nullptr;

TEST_F(FormSendTest, PostAndGetFormsGoOutByteForByte) {
    const std::string html =
        "<html><body><FORM ACTION=\"post.cgi\" METHOD=\"POST\">\n"
        "<input\ntype=\"text\" name=\"q\" value=\"a b\">"
        "<input type=hidden name=n value=\"My Name Value\">"
        "<INPUT TYPE=checkbox NAME=c VALUE=1 CHECKED>"
        "<textarea name=t>x&amp;y</textarea>"
        "<input type=submit name=go value=\"Send\"><input type=submit name=del value=Delete>"
        "</FORM>"
        "<form action=\"http://evil.example/steal\" method=post><input name=z value=1></form>"
        "</body></html>";
    server_->setRoute("/dir/page.html", page("utf-8 page", html, "utf-8"));
    server_->setRoute("/dir/post.cgi", page("answer", "done", "utf-8"));
    // A cookie of another site never goes with the form.
    w->p_SetCookie = {"http://other.example/\x01track=1"};

    FormWindow* f = fetchForms("/dir/page.html");
    ASSERT_NE(f, nullptr);
    rt::SaveScreenshot(*f, "FormWindow");
    EXPECT_EQ(f->PopupMenu3().ListCount(), 2);
    EXPECT_EQ(f->PopupMenu3().List(0), "Form 1");
    ASSERT_EQ(f->ListBox1().ListCount(), 6);
    EXPECT_FALSE(f->PushButton5().Enabled());

    const std::size_t n = server_->requests().size();
    f->PushButton1().Push();
    EXPECT_TRUE(f->IsClosed());
    const std::string body = "q=a+b&n=My+Name+Value&c=1&t=x%26y&go=Send";
    EXPECT_EQ(lastRequestAfter(n),
              head("POST /dir/post.cgi HTTP/1.1") +
                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);

    // A Shift_JIS page: its GET form goes in the page's charset, in the URL.
    const std::string sjis =
        "<form action=\"find?old=1\" method=get>"
        "<input name=k value=\"\x93\xFA\x96\x7B\"><input type=submit value=Go>";
    server_->setRoute("/sjis.html", page("sjis page", sjis, "Shift_JIS"));
    FormWindow* g = fetchForms("/sjis.html");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ListBox1().Cell(0, 2), "日本");
    const std::size_t m = server_->requests().size();
    g->PushButton1().Push();
    EXPECT_EQ(lastRequestAfter(m), head("GET /find?k=%93%FA%96%7B HTTP/1.1") + "\r\n");
}

// A relative action goes against the page's base, found as a browser finds
// it (upper case, another attribute first, an "=" in the value).
TEST_F(FormSendTest, ARelativeActionGoesAgainstThePagesBase) {
    server_->setRoute("/dir/page.html",
                      page("page",
                           "<HEAD><BASE TARGET=_top HREF=\"/dir/v=2/\"></HEAD>"
                           "<form action=\"send.cgi\" method=post><input name=n value=v></form>",
                           "utf-8"));
    server_->setRoute("/dir/v=2/send.cgi", page("answer", "done", "utf-8"));
    FormWindow* f = fetchForms("/dir/page.html");
    ASSERT_NE(f, nullptr);
    const std::size_t n = server_->requests().size();
    f->PushButton1().Push();
    const std::string request = lastRequestAfter(n);
    EXPECT_TRUE(request.starts_with("POST /dir/v=2/send.cgi HTTP/1.1\r\n")) << request;
}

// A relative action goes against the address the page came from: after a
// redirect the last target, not the address typed; on the answer to a form,
// the form's own address.
TEST_F(FormSendTest, ARelativeActionGoesAgainstTheAddressThePageCameFrom) {
    bm::test::ServerCase moved;
    moved.name = "moved";
    moved.reply = {"HTTP/1.1 302 Found\r\nLocation: /b/page.html\r\nContent-Length: 0\r\n\r\n"};
    server_->setRoute("/a/", moved);
    server_->setRoute("/b/page.html",
                      page("page",
                           "<form action=\"send.cgi\" method=post><input name=n value=v></form>",
                           "utf-8"));
    server_->setRoute("/b/send.cgi",
                      page("answer",
                           "<form action=\"next.cgi\" method=post><input name=m value=w></form>",
                           "utf-8"));
    server_->setRoute("/b/next.cgi", page("done", "done", "utf-8"));

    FormWindow* f = fetchForms("/a/");
    ASSERT_NE(f, nullptr);
    const Seen before = formWindowsNow();
    std::size_t n = server_->requests().size();
    f->PushButton1().Push();
    std::string request = lastRequestAfter(n);
    EXPECT_TRUE(request.starts_with("POST /b/send.cgi HTTP/1.1\r\n")) << request;

    std::vector<FormWindow*> opened;
    ASSERT_TRUE(bm::test::spinUntil([&] { return !(opened = newFormWindows(before)).empty(); }));
    n = server_->requests().size();
    opened.front()->PushButton1().Push();
    request = lastRequestAfter(n);
    EXPECT_TRUE(request.starts_with("POST /b/next.cgi HTTP/1.1\r\n")) << request;
}

TEST_F(FormSendTest, OnlyThePressedSubmitButtonIsSent) {
    server_->setRoute("/p.html", page("page",
                                      "<form action=/act method=post><input name=t value=1>"
                                      "<input type=submit name=save value=Save>"
                                      "<input type=submit name=delete value=Delete>",
                                      "utf-8"));
    FormWindow* f = fetchForms("/p.html");
    ASSERT_NE(f, nullptr);
    f->ListBox1().SetListIndex(2);
    const std::size_t n = server_->requests().size();
    f->PushButton1().Push();
    const std::string request = lastRequestAfter(n);
    EXPECT_TRUE(request.ends_with("\r\n\r\nt=1&delete=Delete")) << request;
}

// A form with nothing to send goes out as a browser sends it: a POST form
// with an empty body, a GET form with an empty query. The window closes.
TEST_F(FormSendTest, AFormWithNothingToSendGoesOutEmpty) {
    static const struct {
        const char* name;
        const char* form;
        const char* requestLine;
        bool post;
    } cases[] = {
        {"UnnamedSubmitButton",
         "<form method=post action=/logout><input type=submit value=OK></form>",
         "POST /logout HTTP/1.1", true},
        {"UntickedCheckbox",
         "<form method=post action=/logout><input type=checkbox name=c value=1></form>",
         "POST /logout HTTP/1.1", true},
        {"GetForm", "<form method=get action=\"/find?old=1\"><input type=submit value=Go></form>",
         "GET /find? HTTP/1.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->setRoute("/empty.html", page("form page", c.form, "utf-8"));
        FormWindow* f = fetchForms("/empty.html");
        ASSERT_NE(f, nullptr);
        const std::size_t n = server_->requests().size();
        f->PushButton1().Push();
        EXPECT_TRUE(f->IsClosed());
        EXPECT_TRUE(dialogs.Questions().empty());
        EXPECT_EQ(lastRequestAfter(n),
                  head(c.requestLine) + (c.post
                                             ? "Content-Type: application/x-www-form-urlencoded\r\n"
                                               "Content-Length: 0\r\n\r\n"
                                             : "\r\n"));
    }
}

// --- editing, without a server ------------------------------------------------------

struct Sent {
    std::string address;
    std::string body;
    bool isGet = false;
    int calls = 0;
};

class FormEditTest : public ::testing::Test {
protected:
    FormWindow* open(const std::string& form, bool forDownload = true) {
        forms::ui::FormOwner owner;
        owner.Send = [this](const std::string& a, const std::string& b, bool get) {
            sent = {a, b, get, sent.calls + 1};
        };
        if (forDownload)
            owner.WriteForDownload = [this](const std::string& a, const std::string& b) {
                written = {a, b, false, written.calls + 1};
            };
        return forms::ui::OpenFormWindow(ownerWindow->content(), "http://h.example/a/page.html",
                                         form + kSep, std::move(owner));
    }
    void TearDown() override {
        for (FormWindow* f : newFormWindows({}))
            f->Close();
        bm::test::spinUntil([] { return newFormWindows({}).empty(); }, 1000);
    }

    std::unique_ptr<rt::Window> ownerWindow = std::make_unique<rt::Window>(200, 100);
    Sent sent;
    Sent written;
    rt::TestDialogs dialogs;
};

TEST_F(FormEditTest, EditorsWriteTheirRowsAndAPendingValueFollowsItsRow) {
    FormWindow* f = open("<form action=x method=post><input name=a value=1>"
                         "<input type=radio name=r value=p><input type=radio name=r value=q>"
                         "<select name=s><option value=u>U<option value=v selected>V</select>"
                         "<input type=checkbox name=c value=on1>");
    ASSERT_NE(f, nullptr);
    rt::Listbox& list = f->ListBox1();
    ASSERT_EQ(list.ListCount(), 5);

    list.SetListIndex(0);
    EXPECT_TRUE(f->EditField1().Enabled());
    f->EditField1().SetText("typed");
    // Selecting another row writes the typed value into the first.
    list.SetListIndex(1);
    EXPECT_EQ(list.Cell(0, 2), "typed");
    // A radio group without a checked button gets its first one checked.
    EXPECT_EQ(list.Cell(1, 3), "checked");
    f->PopupMenu2().SetListIndex(1);
    EXPECT_EQ(list.Cell(1, 3), "");
    EXPECT_EQ(list.Cell(2, 3), "checked");

    list.SetListIndex(3);
    EXPECT_EQ(f->PopupMenu1().ListCount(), 2);
    EXPECT_EQ(f->PopupMenu1().Text(), "v");
    f->PopupMenu1().SetListIndex(0);
    EXPECT_EQ(list.Cell(3, 2), "u");

    list.SetListIndex(4);
    f->CheckBox1().SetValue(true);
    EXPECT_EQ(list.Cell(4, 2), "on1");

    // Return in the value field commits it and does not send.
    list.SetListIndex(0);
    f->EditField1().SetText("again");
    EXPECT_TRUE(f->EditField1().KeyDown("\r"));
    EXPECT_EQ(list.Cell(0, 2), "again");
    EXPECT_EQ(written.calls, 0);

    f->PushButton1().Push();
    EXPECT_EQ(sent.calls, 1);
    EXPECT_EQ(sent.address, "http://h.example/a/x");
    EXPECT_EQ(sent.body, "a=again&r=q&s=u&c=on1");
    EXPECT_FALSE(sent.isGet);
}

// Names and values are the page's data, compared as written: radio groups
// whose names differ in letter case are two groups (as a browser and the
// server take them), and a select's value chooses the option written alike.
TEST_F(FormEditTest, NamesAndValuesDifferingInLetterCaseStayApart) {
    FormWindow* f =
        open("<form action=x method=post>"
             "<input type=radio name=r value=a checked><input type=radio name=R value=b>"
             "<input type=radio name=r value=A>"
             "<select name=s><option value=B>1<option value=b selected>2</select>");
    ASSERT_NE(f, nullptr);
    rt::Listbox& list = f->ListBox1();
    ASSERT_EQ(list.ListCount(), 4);
    list.SetListIndex(0);
    EXPECT_EQ(f->PopupMenu2().ListCount(), 2) << "r's buttons only";
    f->PopupMenu2().SetListIndex(1);
    EXPECT_EQ(list.Cell(0, 3), "");
    EXPECT_EQ(list.Cell(2, 3), "checked") << "the value A, not a";
    EXPECT_EQ(list.Cell(1, 3), "") << "the group R is left alone";
    list.SetListIndex(3);
    EXPECT_EQ(f->PopupMenu1().Text(), "b");
    EXPECT_EQ(list.Cell(3, 2), "b");
}

// A select without options, or with every option disabled, has nothing to
// offer: its popup stays empty and its value untouched.
TEST_F(FormEditTest, ASelectWithoutOptionsShowsAnEmptyPopup) {
    static const struct {
        const char* name;
        const char* form;
    } cases[] = {
        {"NoOptions", "<form method=post action=x><select name=s></select></form>"},
        {"AllDisabled", "<form method=post action=x><select name=s>"
                        "<option value=a disabled>A<option value=b disabled>B</select></form>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormWindow* f = open(c.form);
        ASSERT_NE(f, nullptr);
        rt::Listbox& list = f->ListBox1();
        ASSERT_EQ(list.ListCount(), 1);
        list.SetListIndex(0);
        EXPECT_TRUE(f->PopupMenu1().Enabled());
        EXPECT_EQ(f->PopupMenu1().ListCount(), 0);
        EXPECT_EQ(list.Cell(0, 2), "");
        f->Close();
    }
}

// A failure anywhere in "送信" is reported and leaves the window open with
// its rows.
TEST_F(FormEditTest, AFailingSendIsReportedAndKeepsTheWindow) {
    forms::ui::FormOwner owner;
    owner.Send = [](const std::string&, const std::string&, bool) {
        throw std::runtime_error("the owner failed");
    };
    FormWindow* f = forms::ui::OpenFormWindow(
        ownerWindow->content(), "http://h.example/a/page.html",
        std::string("<form action=x method=post><input name=a value=1>") + kSep, std::move(owner));
    ASSERT_NE(f, nullptr);
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    f->PushButton1().Push();
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions().back().text, "Error<FormWindow PushButton1>");
    EXPECT_FALSE(f->IsClosed());
    EXPECT_EQ(f->ListBox1().ListCount(), 1);
}

TEST_F(FormEditTest, SendingForTheDownloadPutsAGetFormsDataInTheAddress) {
    FormWindow* f = open("<form action=\"/s?x=1\" method=get><input name=q value=\"a b\">");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->PushButton5().Enabled());
    f->PushButton5().Push();
    EXPECT_EQ(written.calls, 1);
    EXPECT_EQ(written.address, "http://h.example/s?q=a+b");
    EXPECT_EQ(written.body, "");
    EXPECT_TRUE(f->IsClosed());
}

TEST_F(FormEditTest, ASendAfterTheOwnerClosedIsDropped) {
    FormWindow* f = open("<form action=x method=post><input name=a value=1>", false);
    ASSERT_NE(f, nullptr);
    // The multi-download window has no item fields to write into.
    EXPECT_FALSE(f->PushButton5().Enabled());
    ownerWindow->Close();
    ownerWindow.reset();
    f->PushButton1().Push();
    EXPECT_EQ(sent.calls, 0);
    EXPECT_TRUE(f->IsClosed());
}

// Both ways of sending, for a form that gives no pair and for one whose
// action is no web address: the first goes (an empty POST body, an empty GET
// query, an empty POST field for the download), the second is refused with a
// message and the window stays open with its rows.
TEST_F(FormEditTest, EmptyFormsAreSentAndNonWebActionsAreRefusedWithAMessage) {
    static const struct {
        const char* name;
        const char* form;
        bool forDownload;    // "DL時に送信", else "今すぐ送信"
        const char* address; // "" when refused
        bool isGet;
    } cases[] = {
        {"NowUnnamedSubmit", "<form action=/logout method=post><input type=submit value=OK>", false,
         "http://h.example/logout", false},
        {"NowUntickedCheckbox", "<form action=x method=post><input type=checkbox name=c value=1>",
         false, "http://h.example/a/x", false},
        {"NowGetWithoutPairs", "<form action=x method=get><input type=submit value=Go>", false,
         "http://h.example/a/x?", true},
        {"NowJavascript", "<form action=\"javascript:go()\" method=post><input name=a value=1>",
         false, "", false},
        {"NowMailto", "<form action=\"mailto:a@h.example\" method=post><input name=a value=1>",
         false, "", false},
        {"DownloadUnnamedSubmit", "<form action=/logout method=post><input type=submit value=OK>",
         true, "http://h.example/logout", false},
        {"DownloadJavascript",
         "<form action=\"javascript:go()\" method=post><input name=a value=1>", true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sent = {};
        written = {};
        dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
        const std::size_t asked = dialogs.Questions().size();
        FormWindow* f = open(c.form);
        ASSERT_NE(f, nullptr);
        const int rows = f->ListBox1().ListCount();
        (c.forDownload ? f->PushButton5() : f->PushButton1()).Push();
        const Sent& done = c.forDownload ? written : sent;
        if (std::string(c.address).empty()) {
            EXPECT_EQ(sent.calls + written.calls, 0);
            ASSERT_EQ(dialogs.Questions().size(), asked + 1);
            EXPECT_EQ(
                dialogs.Questions().back().text,
                "送信先がhttpまたはhttpsのアドレスではないため、このフォームは送信できません");
            EXPECT_FALSE(f->IsClosed());
            EXPECT_EQ(f->ListBox1().ListCount(), rows);
            f->Close();
        } else {
            EXPECT_EQ(done.calls, 1);
            EXPECT_EQ(done.address, c.address);
            EXPECT_EQ(done.body, "");
            EXPECT_EQ(done.isGet, c.isGet);
            EXPECT_EQ(dialogs.Questions().size(), asked);
            EXPECT_TRUE(f->IsClosed());
        }
    }
}

} // namespace
