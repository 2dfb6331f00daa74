#pragma once
#include "common/RandomProxy.h"
#include "common/ui/EditCMenu.h"
#include "common/ui/SelListBox.h"
#include "common/ui/URLField.h"
#include "common/ui/allEditfield.h"
#include "items/SheetFill.h"
#include "items/SheetOwner.h"
#include "items/SheetValues.h"
#include "net/CookieSocket.h"
#include "net/InfoDownloadSocket.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/ProgressWheel.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class MItemInfoWindow;

namespace rt {
class Graphics;
}

namespace items {

// What a form sender window opened from the item settings sheet holds of it.
// The sheet may close while the form sender stays open: every call then does
// nothing, so a late send is dropped instead of reaching a sheet that is
// gone. Copyable; all copies follow the same sheet.
class FormSenderLink {
public:
    FormSenderLink() = default;

    // The sheet is still open.
    bool Alive() const;
    // The sheet's widget while it is open (the form sender's owner), else
    // nullptr.
    QWidget* Widget() const;
    // True when the forms came from the form tool (the form sender's
    // p_RedirectForm), false when from the cookie tool.
    bool RedirectForm() const { return redirectForm_; }
    // The page the forms came from (p_SendAddress): the base of relative
    // action URLs.
    const std::string& SendAddress() const { return sendAddress_; }
    // The charset the page declared, in which the form data is encoded.
    const std::string& PageCharset() const { return pageCharset_; }
    // The href of the page's first base element, "" without one.
    const std::string& PageBase() const { return pageBase_; }

    // "今すぐ送信": the form goes through the tool that found it (the form
    // tool's MP_GetForm or the cookie tool's MP_GetCookie). A GET form's data
    // is already in actionURL; an empty POST goes with an empty body.
    void SendNow(const std::string& actionURL, const std::string& data, bool isGet) const;
    // "DL時に送信": the action URL into the sheet's URL field and the data into
    // its POST field (which ticks "POSTで送信" when it holds text).
    void SendAtDownload(const std::string& actionURL, const std::string& data) const;

private:
    friend class ::MItemInfoWindow;
    std::shared_ptr<MItemInfoWindow*> sheet_;
    bool redirectForm_ = false;
    std::string sendAddress_;
    std::string pageCharset_;
    std::string pageBase_;
};

} // namespace items

// The item settings sheet: the per-item settings (record fields #0 and #7 to
// #23) of the chosen items of a download window, on three tabs, with a URL
// probe, a cookie tool and a form tool of its own. A new sheet is made for
// every use by an opener, which gives it its owner (p_Owner, the download
// window as the sheet sees it), fills it (Fill) and keeps it
// (p_ItemInfoWindow) while it is shown as a sheet of the window. "設定" checks
// the numeric fields, then hands the controls' values to the owner's
// write-back and closes unless that answers a message, which it shows;
// "キャンセル" closes.
//
// The controls are made from one layout table and reached by accessors named
// as the controls. The sockets belong to the sheet and go with it.
class MItemInfoWindow : public rt::Window {
public:
    MItemInfoWindow();
    ~MItemInfoWindow() override;

    // --- Properties (see the class comment).
    std::unique_ptr<items::SheetOwner> p_Owner;
    std::string p_DownloadFolder;
    std::vector<std::string> p_Authorization;
    std::string p_RedirectCheck;
    std::string p_DirectoryDownload;
    std::string p_SameFileName;
    std::string p_URL;
    std::string p_FormRedirectHTML;

    // How a form sender window is opened for the forms a tool found at
    // `address` (installed by the program; without it nothing opens).
    static std::function<void(const items::FormSenderLink& link, const std::string& address,
                              const std::string& forms)>
        NewFormWindow;
    // How the result page's text reaches the URL extractor (row 0 of
    // "HTMLソース解析") and a new scrap pad (row 1); installed by the program.
    static std::function<void(const std::string& text)> ToExtractor;
    static std::function<void(const std::string& text)> ToScrapWindow;

    // --- Accessors: "設定1".
    rt::TabPanel& TabPanel1() const;
    rt::BevelButton& BevelButton1() const;
    URLField& EditField1() const;
    rt::ProgressWheel& ChasingArrows2() const;
    rt::StaticText& StaticText3() const;
    rt::PushButton& PushButton6() const;
    allEditfield& EditField2() const;
    rt::PopupMenu& PopupMenu3() const;
    allEditfield& EditField6() const;
    rt::PopupMenu& PopupMenu5() const;
    rt::PopupMenu& PopupMenu13() const;
    rt::PopupMenu& PopupMenu7() const;
    allEditfield& allEditfield1() const;
    allEditfield& allEditfield2() const;
    allEditfield& EditField7() const;
    rt::PopupMenu& PopupMenu1() const;
    rt::PushButton& PushButton3() const;
    rt::PopupMenu& PopupMenu4() const;
    rt::PopupMenu& PopupMenu6() const;
    rt::StaticText& StaticText6() const;
    // "設定2".
    allEditfield& allEditfield5() const;
    rt::CheckBox& CheckBox8() const;
    allEditfield& allEditfield6() const;
    allEditfield& allEditfield3() const;
    allEditfield& EditField4() const;
    allEditfield& allEditfield4() const;
    allEditfield& EditField3() const;
    rt::PopupMenu& PopupMenu2() const;
    allEditfield& allEditfield7() const;
    rt::CheckBox& CheckBox1() const;
    allEditfield& allEditfield9() const;
    // "設定3".
    rt::PushButton& PushButton4() const;
    rt::PushButton& PushButton5() const;
    rt::ProgressWheel& ChasingArrows1() const;
    allEditfield& EditField5() const;
    SelListBox& ListBox2() const;
    rt::PushButton& PushButton9() const;
    rt::PushButton& PushButton7() const;
    rt::ProgressWheel& ChasingArrows3() const;
    allEditfield& allEditfield8() const;
    SelListBox& ListBox1() const;
    rt::BevelButton& BevelButton2() const;
    rt::PushButton& PushButton8() const;
    // Below the tabs.
    rt::PushButton& PushButton2() const;
    rt::PushButton& PushButton1() const;
    // Without a place.
    CookieSocket& CookieSocket1() { return cookieSocket1_; }
    CookieSocket& CookieSocket2() { return cookieSocket2_; }
    InfoDownloadSocket& InfoDownloadSocket2() { return infoDownloadSocket2_; }
    EditCMenu& EditCMenu1() { return editCMenu1_; }

    // --- Filling (the openers): the list loaders, then the controls.
    void MP_ProxyRead();
    void MP_RefererRead();
    void MP_AuthorizationListRead();
    void MP_DLfolderRead();
    // Loads the lists and shows `fill`; `withRetries` false disables the
    // retry count and interval (the single-download window's sheet). Gives
    // the URL field the focus with the insertion point at its end.
    void Fill(const items::SheetFill& fill, bool withRetries);
    // The controls' values as the write-back reads them.
    items::SheetValues Values() const;
    // The URL field: shows `url` with its password masked; URL gives it back
    // as the user typed it, the password in place while the mask stays.
    void ShowURL(const std::string& url);
    std::string URL() const;

    // --- Sheet methods.
    std::string MP_RefererSet(const std::string& url) const;
    void MP_Info(const std::string& url, int code, const std::string& text1,
                 const std::string& text2);
    void MP_GetCookie(const std::string& url, const std::string& body, bool isGet);
    void MP_GetForm(const std::string& url, const std::string& body, bool isGet);
    void MP_URLFormListup(const std::string& text);
    // The forms a tool found: opens a form sender when they offer a form.
    virtual void MP_OpenFormWindow(const std::string& address, const std::string& forms,
                                   bool redirectForm);
    // The guard a form sender keeps of this sheet.
    items::FormSenderLink MakeFormSenderLink(const std::string& address, bool redirectForm);
    // What the cookie and the form tool send alike for a request to `url`.
    void fetchSettings(CookieSocket& socket, const std::string& url);

    // --- Handlers.
    void PopupMenu2_Change();
    void PopupMenu3_Change();
    void PopupMenu5_Change();
    void PopupMenu4_Change();
    void PopupMenu6_Change();
    void PopupMenu1_Change();
    void PopupMenu7_Change();
    void PushButton3_Action();
    void allEditfield9_TextChange();
    void PushButton1_Action();
    void PushButton2_Action();
    void BevelButton1_Action();
    void PushButton6_Action();
    void InfoDownloadSocket2_DownloadInfo(double size, const std::string& fileName,
                                          const std::string& url);
    // `reason`: the probe's cause (a refused certificate's reasons).
    void InfoDownloadSocket2_DownloadError(int code, const std::string& reason = {});
    void PushButton4_Action();
    void PushButton5_Action();
    void PushButton9_Action();
    void CookieSocket1_GetCookie(const std::string& cookies);
    void CookieSocket1_HTMLform(const std::string& forms);
    void PushButton7_Action();
    void CookieSocket2_HTMLform(const std::string& forms);
    void CookieSocket2_FormRedirect(const std::string& text, bool redirected);
    void ListBox1_Change();
    void PushButton8_Action();
    void BevelButton2_Open();
    void BevelButton2_Action();
    void Event_EnableMenuItems();
    bool _EditCopy_Action();

private:
    template <typename T> T& ctl(const char* name) const {
        return static_cast<T&>(*FindControl(name));
    }
    void wire();
    void finishProbe();
    void showFolder(const std::string& path);
    // A row of the cookie list: its name=value pair is shown; one kept with
    // the page that set it (origin URL, Chr(1), Set-Cookie text) keeps that
    // entry in its tag, so that the origin goes wherever the row goes.
    // `owners`: the owner's cookie, which stays the owner's.
    void addCookieRow(const std::string& row, bool owners);
    // The row as it is stored: its entry, or the text shown for a row
    // without an origin.
    std::string cookieRow(int row) const;
    bool ownersCookieRow(int row) const;
    // The pairs of the rows that go with a request to url (the rows without
    // an origin belong to the items' URL): myglobal::OwnCookiePair.
    std::vector<std::string> cookiesFor(const std::string& url) const;
    // The account the tools send to `url`: a typed password with the ID and
    // send mode shown, else the password the items share, unseen, when `url`
    // is at the items' origin. False for none.
    bool account(const std::string& url, std::string& id, std::string& pass, int& mode) const;
    template <typename Socket> void useAccount(Socket& socket, const std::string& url) const;

    std::vector<std::unique_ptr<rt::Control>> controls_;
    // #9 as filled: the items' shared password (never shown), and the ID and
    // send mode shown, which tell an edit of either.
    std::string authPassHeld_;
    std::string authIdShown_;
    int authSendModeShown_ = 0;
    CookieSocket cookieSocket1_;
    CookieSocket cookieSocket2_;
    InfoDownloadSocket infoDownloadSocket2_;
    EditCMenu editCMenu1_;
    // Follows this sheet for the form senders it opened: null once closed.
    std::shared_ptr<MItemInfoWindow*> self_ = std::make_shared<MItemInfoWindow*>(this);
    bool probing_ = false;
    bool withRetries_ = true;
    // Where the tools' requests go: where the items' downloads go once the
    // sheet is set (myglobal::ItemProxy).
    myglobal::ProxyTarget toolProxy();
};
