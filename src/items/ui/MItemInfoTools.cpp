// The item settings sheet's network tools: the URL probe, the cookie fetch
// and the form fetch with its hand-off to a form sender.
#include "items/ui/MItemInfoWindow.h"

#include "base/myglobal.h"
#include "common/CookieStore.h"
#include "common/MultiCookies.h"
#include "common/RandomProxy.h"
#include "common/ui/ProxyListBox.h"
#include "items/SheetTexts.h"
#include "net/CertificateRefusal.h"
#include "net/DownloadErrors.h"
#include "runtime/Text.h"
#include "runtime/ui/DesktopServices.h"
#include "runtime/ui/Dialogs.h"
#include "settings/prefa.h"
#include "transfer/CurlURL.h"

namespace {

// The request settings every tool takes from the settings: the custom
// header set.
template <typename Socket> void customHeaders(Socket& socket) {
    const prefa* pref = myglobal::Pref;
    if (!pref)
        return;
    socket.CustomHeaderCheck = pref->CustomHeaderCheck == 1;
    for (std::size_t i = 0; i < socket.CustomHeader.size(); ++i) {
        socket.CustomHeaderUse[i] = pref->CustomHeaderUse[i] == 1;
        socket.CustomHeader[i] = pref->CustomHeader[i];
    }
}

// "---" where the items differ is kept as it stands in every other field,
// but no request is probed for it.
constexpr const char* kMixed = "---";

} // namespace

std::string MItemInfoWindow::MP_RefererSet(const std::string& url) const {
    return items::SheetTexts::MP_RefererSet(EditField6().Text(), url);
}

void MItemInfoWindow::MP_Info(const std::string& url, int code, const std::string& text1,
                              const std::string& text2) {
    p_URL = url;
    StaticText3().SetText(items::SheetTexts::InfoLine(code, text1, text2));
}

// The field as the write-back stores it: its text becomes the items' own
// proxy, while an emptied field takes theirs away, so that they follow the
// owner's setting as it stands when they start, which the owner is asked for
// now rather than at the opening.
myglobal::ProxyTarget MItemInfoWindow::toolProxy() {
    const std::string text = EditField2().Text();
    return myglobal::ItemProxy(text.empty() ? std::nullopt : std::optional(text),
                               p_Owner ? p_Owner->ItemsProxy() : myglobal::ProxySetting{},
                               ProxyListBox(*this));
}

// ------------------------------------------------------------------ probe

// The probe never creates the download folder: it saves nothing, and the
// folder may be "---" or a place that is gone.
void MItemInfoWindow::BevelButton1_Action() {
    const std::string url = URL();
    if (rt::StartsWithCI(url, "ftp://") || url.empty() || url == kMixed) {
        rt::DesktopServices::Beep();
        return;
    }
    const myglobal::ProxyTarget proxy = toolProxy();
    ChasingArrows2().SetVisible(true);
    InfoDownloadSocket& socket = infoDownloadSocket2_;
    socket.MP_Initialize();
    const std::string referer = MP_RefererSet(url);
    socket.TimeOut = rt::Val(allEditfield4().Text()) * 1000;
    socket.DownloadRestriction = rt::Val(allEditfield5().Text());
    socket.RedirectKinsi = CheckBox8().Value() ? 1 : 0;
    socket.SetCookie = cookiesFor(url);
    if (!EditField3().Text().empty())
        socket.UserAgent = EditField3().Text();
    useAccount(socket, url);
    if (CheckBox1().Value() && !allEditfield9().Text().empty())
        socket.FormSendText = allEditfield9().Text();
    customHeaders(socket);
    if (const prefa* pref = myglobal::Pref; pref && pref->HTTP11Connection == 1) {
        socket.HTTP11Check = true;
        socket.HTTP11ZeroResume = pref->ZeroResume == 1;
    }
    probing_ = true;
    socket.MP_DownloadStart(url, rt::FolderItem(), proxy.host, proxy.port, referer);
}

void MItemInfoWindow::finishProbe() {
    probing_ = false;
    ChasingArrows2().SetVisible(false);
}

void MItemInfoWindow::InfoDownloadSocket2_DownloadInfo(double size, const std::string& fileName,
                                                       const std::string& url) {
    MP_Info(url, 200, items::SheetTexts::SizeText(size), fileName);
    finishProbe();
}

void MItemInfoWindow::InfoDownloadSocket2_DownloadError(int code, const std::string& reason) {
    MP_Info(URL(), code, "None", "None");
    // A refused certificate's reasons beside the socket error.
    if (code == DownloadErrors::SocketError && !reason.empty())
        StaticText3().SetText(CertificateRefusal::StatusText(StaticText3().Text(), reason));
    finishProbe();
}

void MItemInfoWindow::PushButton6_Action() {
    if (!p_URL.empty())
        ShowURL(p_URL);
}

// ---------------------------------------------------------- cookie tool

// The sheet's cookie rows that match url, user agent, account and redirect
// switch.
void MItemInfoWindow::fetchSettings(CookieSocket& socket, const std::string& url) {
    socket.SetCookie = cookiesFor(url);
    if (!EditField3().Text().empty())
        socket.UserAgent = EditField3().Text();
    useAccount(socket, url);
    socket.RedirectKinsi = CheckBox8().Value() ? 1 : 0;
}

void MItemInfoWindow::addCookieRow(const std::string& row, bool owners) {
    SelListBox& list = ListBox2();
    const bool entry = row.find('\x01') != std::string::npos;
    const std::string shown =
        entry ? items::SheetTexts::CookieRowText(MultiCookies::Text(row)) : row;
    if (shown.empty())
        return;
    list.AddRow(shown);
    const int added = list.ListCount() - 1;
    list.SetRowTag(added, entry ? row : std::string());
    list.SetCellTag(added, 0, owners ? "owner" : "");
}

std::string MItemInfoWindow::cookieRow(int row) const {
    const std::string entry = ListBox2().RowTag(row);
    return entry.empty() ? ListBox2().Cell(row, 0) : entry;
}

bool MItemInfoWindow::ownersCookieRow(int row) const {
    return ListBox2().CellTag(row, 0) == "owner";
}

std::vector<std::string> MItemInfoWindow::cookiesFor(const std::string& url) const {
    std::vector<std::string> pairs;
    for (int row = 0; row < ListBox2().ListCount(); ++row) {
        if (ListBox2().Cell(row, 0) == kMixed)
            continue;
        std::string pair = myglobal::OwnCookiePair(url, cookieRow(row), URL());
        if (!pair.empty())
            pairs.push_back(std::move(pair));
    }
    return pairs;
}

bool MItemInfoWindow::account(const std::string& url, std::string& id, std::string& pass,
                              int& mode) const {
    id = allEditfield1().Text();
    pass = allEditfield2().Text();
    mode = PopupMenu13().ListIndex();
    // The items' own password, which the sheet never shows, belongs to the
    // items' origin: a cookie or form page elsewhere does not get it. A
    // password typed into the sheet goes wherever its tools fetch.
    if (pass.empty() && id != kMixed && CurlURL::Origin(url) == CurlURL::Origin(URL()))
        pass = authPassHeld_;
    return !pass.empty() && pass != kMixed;
}

template <typename Socket>
void MItemInfoWindow::useAccount(Socket& socket, const std::string& url) const {
    std::string id;
    std::string pass;
    int mode = 0;
    if (!account(url, id, pass, mode))
        return;
    socket.AuthorizationID = id;
    socket.AuthorizationPass = pass;
    socket.AuthorizationOption = mode;
}

void MItemInfoWindow::MP_GetCookie(const std::string& url, const std::string& body, bool isGet) {
    if (EditField5().Text().empty()) {
        rt::Dialogs::MsgBox("クッキー取得先URLを入力してください", content());
        return;
    }
    CookieSocket& socket = cookieSocket1_;
    // A fetch still under way gives way to the new one instead of having the
    // cookie rows appended to it a second time.
    socket.MP_Initialize();
    const myglobal::ProxyTarget proxy = toolProxy();
    const std::string target = url.empty() ? EditField5().Text() : url;
    fetchSettings(socket, target);
    socket.GETCheck = isGet;
    customHeaders(socket);
    if (!url.empty()) {
        // A form: posted also when its fields give nothing to send.
        socket.FormSendText = body;
        socket.PostCheck = !isGet;
    }
    ChasingArrows1().SetVisible(true);
    socket.MP_DownloadStart(target, proxy.host, proxy.port, MP_RefererSet(target));
}

void MItemInfoWindow::PushButton4_Action() {
    MP_GetCookie("", "", false);
}

void MItemInfoWindow::PushButton5_Action() {
    SelListBox& list = ListBox2();
    if (list.ListCount() > 0 && list.ListIndex() >= 0)
        list.RemoveRow(list.ListIndex());
}

// Each cookie keeps the page whose answer set it (a redirect's among them),
// so that it goes only where that page's cookies go.
void MItemInfoWindow::CookieSocket1_GetCookie(const std::string& cookies) {
    for (const std::string& entry : MultiCookies::Received(cookieSocket1_.ORiginalURL, cookies))
        addCookieRow(entry, false);
}

// Every cookie goes to the window with the page that set it; only a row that
// keeps none (an item's own, stored without it) takes the origin of the
// source URL: a source that names no host is then refused. The mark "---" is
// no cookie.
void MItemInfoWindow::PushButton9_Action() {
    SelListBox& list = ListBox2();
    if (list.ListCount() == 0 || !p_Owner)
        return;
    const std::string origin = items::SheetTexts::CookieOrigin(EditField5().Text());
    std::vector<std::string> entries;
    for (int row = 0; row < list.ListCount(); ++row) {
        if (list.Cell(row, 0) == kMixed)
            continue;
        const std::string text = cookieRow(row);
        if (text.find('\x01') != std::string::npos) {
            entries.push_back(text);
            continue;
        }
        if (origin.empty()) {
            rt::Dialogs::MsgBox("クッキー取得先URLを入力してください", content());
            return;
        }
        entries.push_back(origin + "\x01" + text);
    }
    p_Owner->SetCookies(entries);
    rt::Dialogs::MsgBox("ウインドウのダウンロードアイテム全てににクッキーを設定しました",
                        content());
}

void MItemInfoWindow::CookieSocket1_HTMLform(const std::string& forms) {
    ChasingArrows1().SetVisible(false);
    MP_OpenFormWindow(cookieSocket1_.PageAddress(EditField5().Text()), forms, false);
}

// ------------------------------------------------------------ form tool

void MItemInfoWindow::MP_GetForm(const std::string& url, const std::string& body, bool isGet) {
    if (allEditfield8().Text().empty()) {
        rt::Dialogs::MsgBox("フォーム取得先URLを入力してください", content());
        return;
    }
    CookieSocket& socket = cookieSocket2_;
    socket.MP_Initialize();
    const myglobal::ProxyTarget proxy = toolProxy();
    const std::string target = url.empty() ? allEditfield8().Text() : url;
    fetchSettings(socket, target);
    // A sent form's answer is listed, also a GET form's, whose data is in
    // the URL, and one whose fields gave nothing to send.
    socket.FormURLCheck = !url.empty();
    socket.GETCheck = isGet;
    customHeaders(socket);
    if (!url.empty()) {
        socket.FormSendText = body;
        socket.PostCheck = !isGet;
    }
    ChasingArrows3().SetVisible(true);
    socket.MP_DownloadStart(target, proxy.host, proxy.port, MP_RefererSet(target));
}

void MItemInfoWindow::PushButton7_Action() {
    PushButton8().SetEnabled(false);
    MP_GetForm("", "", false);
}

void MItemInfoWindow::CookieSocket2_HTMLform(const std::string& forms) {
    ChasingArrows3().SetVisible(false);
    MP_OpenFormWindow(cookieSocket2_.PageAddress(allEditfield8().Text()),
                      items::SheetTexts::RemoveComments(forms), true);
}

void MItemInfoWindow::MP_OpenFormWindow(const std::string& address, const std::string& forms,
                                        bool redirectForm) {
    // The form sender reads the page as it came: the lower-cased markup words
    // serve the check alone, and would change values that hold such words.
    if (!MultiCookies::OffersForm(MultiCookies::NormaliseForms(forms)) || !NewFormWindow)
        return;
    NewFormWindow(MakeFormSenderLink(address, redirectForm), address, forms);
}

items::FormSenderLink MItemInfoWindow::MakeFormSenderLink(const std::string& address,
                                                          bool redirectForm) {
    items::FormSenderLink link;
    link.sheet_ = self_;
    link.redirectForm_ = redirectForm;
    link.sendAddress_ = address;
    const CookieSocket& socket = redirectForm ? cookieSocket2_ : cookieSocket1_;
    link.pageCharset_ = socket.PageCharset;
    link.pageBase_ = socket.PageBase;
    return link;
}

void MItemInfoWindow::CookieSocket2_FormRedirect(const std::string& text, bool redirected) {
    ChasingArrows3().SetVisible(false);
    if (redirected) {
        ListBox1().DeleteAllRows();
        ListBox1().AddRow(text);
        return;
    }
    const std::size_t body = text.find("\r\n\r\n");
    p_FormRedirectHTML = body == std::string::npos ? std::string() : text.substr(body + 4);
    BevelButton2().SetEnabled(true);
    ListBox1().DeleteAllRows();
    MP_URLFormListup(text);
}

void MItemInfoWindow::MP_URLFormListup(const std::string& text) {
    for (const std::string& link : items::SheetTexts::MP_URLFormListup(text))
        ListBox1().AddRow(link);
}

void MItemInfoWindow::ListBox1_Change() {
    PushButton8().SetEnabled(ListBox1().SelCount() > 0);
}

void MItemInfoWindow::PushButton8_Action() {
    const int row = ListBox1().ListIndex();
    if (row < 0)
        return;
    ShowURL(ListBox1().Cell(row, 0));
    rt::Dialogs::MsgBox("URLを置き換えました", content());
}

void MItemInfoWindow::BevelButton2_Open() {
    BevelButton2().DeleteAllRows();
    BevelButton2().AddRow("抽出ウインドウに出力");
    BevelButton2().AddRow("スクラップウインドウに出力");
}

void MItemInfoWindow::BevelButton2_Action() {
    const int row = BevelButton2().MenuValue();
    if (row == 0 && ToExtractor)
        ToExtractor(p_FormRedirectHTML);
    else if (row == 1 && ToScrapWindow)
        ToScrapWindow(p_FormRedirectHTML);
}
