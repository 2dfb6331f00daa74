// The program's multi-download window takes a cookie of server A with its
// own cookie tool; for an item on server B, the item settings sheet's probe,
// cookie tool, form tool, the form sender's "今すぐ送信" and
// "DLウインドウにクッキーを設定", and then the download itself, send none of
// A's cookies to B. A still gets its cookie.
#include "app/IsolatedHome.h"
#include "app/ui/AppWindowFactory.h"
#include "common/ui/allEditfield.h"
#include "forms/ui/FormWindow.h"
#include "items/ui/MItemInfoWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/TestDialogs.h"
#include "settings/prefa.h"
#include "support/LoopbackName.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/ui/FormWindows.h"
#include "transfer/FileCheckHooks.h"

#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sheet_cookie_origin_test {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

ServerCase answer(const std::string& head, const std::string& body = "") {
    ServerCase c;
    c.name = "answer";
    c.reply = {head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
    return c;
}

// Server B goes by another host name than A: a cookie belongs to its host
// whatever the port, so a second port of the same host would receive it.
std::string at(const ScriptedServer& s, const std::string& path,
               const std::string& host = "127.0.0.1") {
    return "http://" + host + ":" + std::to_string(s.port()) + path;
}

class QuietMultiWindow : public DownloadWindowM {
public:
    void MP_ListSave() override {}
};

TEST(SheetCookieOrigin, AWindowsCookieOfOneServerReachesNoOtherFromTheSheetOrTheDownload) {
    transfer::InstallEngineHooks();
    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    app::AppWindowFactory factory;
    ScriptedServer a;
    ScriptedServer b;
    ASSERT_NE(a.port(), 0);
    ASSERT_NE(b.port(), 0);
    if (!bm::test::LocalhostIsLoopback())
        GTEST_SKIP() << "no second host name for the loopback server";
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n";
    a.setRoute("/login", answer(ok + "Set-Cookie: sid=A1; path=/\r\n"));
    a.setRoute("/again", answer(ok));
    for (const char* path : {"/file.bin", "/page"})
        b.setRoute(path, answer(ok, "x"));
    b.setRoute("/form.html", answer(ok, "<form action=\"find\" method=\"get\">"
                                        "<input name=k value=\"v\"><input type=submit></form>"));
    b.setRoute("/find?k=v", answer(ok));

    const std::string folder = home.root + "/downloads";
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    pref->DownloadWindowMWidth = 680;
    pref->CustomHeaderCheck = 0;
    QuietMultiWindow w;
    w.EnsureOpen();
    w.p_DLFolder = folder;
    w.allEditfield3().SetText("0");
    w.p_Retry = 0;

    // The window's own cookie tool takes A's cookie.
    w.EditField5().SetText(at(a, "/login"));
    w.PushButton4().Push();
    ASSERT_TRUE(spinUntil([&] { return !w.p_SetCookie.empty(); }, 20000));

    w.MP_AddDownloadItem(at(b, "/file.bin", "localhost"), "", "", "");
    w.ListBox1().SetSelected(0, true);
    w.MP_SelectItemInfo();
    auto* sheet = dynamic_cast<MItemInfoWindow*>(w.p_ItemInfoWindow.get());
    ASSERT_NE(sheet, nullptr);

    struct Use {
        const char* name;
        std::function<void()> run;
    };
    const Use uses[] = {
        {"the probe",
         [&] {
             sheet->BevelButton1().Action();
         }},
        {"the cookie tool",
         [&] {
             sheet->EditField5().SetText(at(b, "/page", "localhost"));
             sheet->PushButton4().Push();
         }},
        {"the form tool",
         [&] {
             sheet->allEditfield8().SetText(at(b, "/form.html", "localhost"));
             sheet->PushButton7().Push();
         }},
        {"the form sender's send now",
         [&] {
             forms::ui::FormWindow* f = nullptr;
             ASSERT_TRUE(
                 spinUntil([&] { return (f = bm::test::OpenFormWindow()) != nullptr; }, 20000));
             f->PushButton1().Push();
         }},
        {"the download after the sheet's cookies were set for the window",
         [&] {
             sheet->EditField5().SetText(at(b, "/", "localhost"));
             dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
             sheet->PushButton9().Push();
             sheet->PushButton2().Push();
             static_cast<QAbstractButton*>(w.PushButton1().widget())->click();
             ASSERT_TRUE(spinUntil([&] { return !w.p_DownloadStartCheck; }, 30000));
         }},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.name);
        const std::size_t before = b.requests().size();
        use.run();
        ASSERT_TRUE(spinUntil([&] { return b.requests().size() > before; }, 20000));
        const std::vector<std::string> all = b.requests();
        for (std::size_t i = before; i < all.size(); ++i)
            EXPECT_EQ(all[i].find("sid=A1"), std::string::npos) << all[i];
    }

    // A itself still gets it.
    w.EditField5().SetText(at(a, "/again"));
    w.PushButton4().Push();
    ASSERT_TRUE(spinUntil([&] { return a.requests().size() == 2; }, 20000));
    EXPECT_NE(a.requests()[1].find("\r\nCookie: sid=A1; \r\n"), std::string::npos)
        << a.requests()[1];
    if (forms::ui::FormWindow* f = bm::test::OpenFormWindow())
        f->Close();
}

} // namespace sheet_cookie_origin_test
