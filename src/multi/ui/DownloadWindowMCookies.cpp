// The cookie page of DownloadWindowM: the fetch of a page's cookies with the
// window's request settings, the window's cookie list and its forms.
#include "multi/ui/DownloadWindowM.h"

#include "app/ui/WindowOpeners.h"
#include "base/myglobal.h"
#include "common/Authorization.h"
#include "common/CookieStore.h"
#include "common/MultiCookies.h"
#include "common/RandomProxy.h"
#include "common/ui/ProxyListBox.h"
#include "net/RefererRule.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/ui/Dialogs.h"
#include "scripts/ScriptLoader.h"
#include "scripts/SimpleScriptRunners.h"
#include "settings/prefa.h"

// Keeps the window's cookies in p_SetCookie, shows them in ListBox2 and fetches new ones from a
// page. MP_GetCookie loads the socket with the window's request settings and starts it; the
// socket's events then bring back cookies, forms or an error. Received cookies are merged and the
// list is redrawn. An offered form opens a form window, whose Send leads back into MP_GetCookie.
// List and vector must change together, since a row is removed by its text.
void DownloadWindowM::showCookies() {
    rt::Listbox& list = ListBox2();
    list.DeleteAllRows();
    for (const std::string& entry : p_SetCookie)
        list.AddRow({MultiCookies::Origin(entry), MultiCookies::Text(entry)});
}

// Adds the entries as they are, with no merging, and appends only the new rows instead of
// redrawing the list.
void DownloadWindowM::appendCookies(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        p_SetCookie.push_back(entry);
        ListBox2().AddRow({MultiCookies::Origin(entry), MultiCookies::Text(entry)});
        rt::yieldToLoop();
    }
}

// The whole list is rebuilt, so it matches whatever the merge left in p_SetCookie.
void DownloadWindowM::MP_CookieAppend(const std::string& entry) {
    myglobal::MG_CookieAppend(p_SetCookie, entry);
    showCookies();
}

// An empty url means the page named in EditField5; a given url means a form being sent. body and
// isGet count only in the second case.
void DownloadWindowM::MP_GetCookie(const std::string& url, const std::string& body, bool isGet) {
    if (EditField5().Text().empty()) {
        rt::Dialogs::MsgBox("クッキー取得先URLを入力してください", content());
        return;
    }
    const std::string target = url.empty() ? EditField5().Text() : url;
    CookieSocket& socket = CookieSocket1();
    // A fetch still under way gives way to the new one.
    socket.MP_Initialize();

    const myglobal::ProxyTarget proxy =
        myglobal::SwitchedProxy(p_ProxyCheck == 1, p_Proxy, ProxyListBox(*this));
    // Only cookies that MG_Cookie accepts for the target are sent, as the window may hold cookies
    // of several origins. The socket is filled after MP_Initialize so that the reset cannot undo
    // these settings.
    for (const std::string& entry : p_SetCookie) {
        if (myglobal::MG_Cookie(target, entry))
            socket.SetCookie.push_back(myglobal::CookiePair(entry));
        rt::yieldToLoop();
    }
    if (p_UserAgentCheck == 1)
        socket.UserAgent = p_UserAgent;
    const prefa* pref = myglobal::Pref;
    if (pref && pref->AuthorizationCheck == 1) {
        std::string id;
        std::string pass;
        // The account is set only on a match, but the option and SavedAccounts are set either way.
        if (myglobal::MG_Authorization(target, id, pass)) {
            socket.AuthorizationID = id;
            socket.AuthorizationPass = pass;
        }
        socket.AuthorizationOption = pref->AuthorizationOption;
        socket.SavedAccounts = true;
    }
    // This switch works the other way round from those above: 0 applies the window's referer rule,
    // and other values give an empty one.
    const std::string rule = p_RefererCheck == 0 ? p_Referer : std::string();
    socket.RedirectKinsi = p_RedirectCheck;
    if (pref) {
        socket.CustomHeaderCheck = pref->CustomHeaderCheck == 1;
        // The socket's header count sets the bound, so the arrays in the settings must be at least
        // as long.
        for (std::size_t i = 0; i < socket.CustomHeader.size(); ++i) {
            socket.CustomHeaderUse[i] = pref->CustomHeaderUse[i] == 1;
            socket.CustomHeader[i] = pref->CustomHeader[i];
            rt::yieldToLoop();
        }
    }
    // Shown before the start, so that an error reported during the start still hides the arrows
    // last.
    ChasingArrows1().SetVisible(true);
    if (!url.empty()) {
        // A form: posted also when its fields give nothing to send.
        socket.FormSendText = body;
        socket.GETCheck = isGet;
        socket.PostCheck = !isGet;
    }
    socket.MP_DownloadStart(target, proxy.host, proxy.port, MP_RefererSet(rule, target));
}

void DownloadWindowM::PushButton4_Action() {
    MP_GetCookie("", "", false);
}

// Removes only the first selected row and then returns, so the row count taken at the start is
// never used after a removal.
void DownloadWindowM::PushButton5_Action() {
    rt::Listbox& list = ListBox2();
    for (int row = 0, n = list.ListCount(); row < n; ++row) {
        if (!list.Selected(row))
            continue;
        // The row goes only if the cookie was really removed, which keeps the list and p_SetCookie
        // alike.
        if (MultiCookies::Remove(p_SetCookie, list.Cell(row, 1)))
            list.RemoveRow(row);
        return;
    }
}

// The address the fetch began with is handed over along with the cookies, to split them into
// entries.
void DownloadWindowM::CookieSocket1_GetCookie(const std::string& cookies) {
    for (const std::string& entry : MultiCookies::Received(CookieSocket1().ORiginalURL, cookies)) {
        MP_CookieAppend(entry);
        rt::yieldToLoop();
    }
}

void DownloadWindowM::CookieSocket1_HTMLform(const std::string& forms) {
    ChasingArrows1().SetVisible(false);
    // The form sender reads the page as it came: the lower-cased markup words
    // serve the check alone, and would change values that hold such words.
    if (MultiCookies::OffersForm(MultiCookies::NormaliseForms(forms)))
        MP_OpenFormWindow(CookieSocket1().PageAddress(EditField5().Text()), forms);
}

void DownloadWindowM::MP_OpenFormWindow(const std::string& address, const std::string& forms) {
    forms::FormOwner owner;
    // Taken from the socket now, because the next fetch resets it.
    owner.PageCharset = CookieSocket1().PageCharset;
    owner.PageBase = CookieSocket1().PageBase;
    // The form sender calls this only while the window is open.
    owner.Send = [this](const std::string& url, const std::string& body, bool isGet) {
        MP_GetCookie(url, body, isGet);
    };
    app::windows::OpenFormWindow(content(), address, forms, std::move(owner));
}

// An error only hides the arrows; cookies already merged stay.
void DownloadWindowM::CookieSocket1_DownloadError(int, const std::string&) {
    ChasingArrows1().SetVisible(false);
}

void DownloadWindowM::CookieSocket1_Error() {
    ChasingArrows1().SetVisible(false);
}
