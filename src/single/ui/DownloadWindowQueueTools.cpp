// The URL tools of the single-download window: the URL check and its
// information sheet, the quick menu (browser URL, link import, translation,
// encoding, cookie clearing, opening in the browser), the URL history,
// background mode, the page-source sockets' busy indicator and communication
// log, the queue list's shading and contextual menu, and the bridge to the
// item settings sheet.

#include "single/ui/DownloadWindow.h"

#include "app/ui/ItemSheetOpener.h"
#include "app/ui/WindowOpeners.h"
#include "base/myglobal.h"
#include "common/Authorization.h"
#include "common/CookieStore.h"
#include "common/InterfaceTexts.h"
#include "common/LogModule.h"
#include "common/LogWindowFeed.h"
#include "common/PlatformServices.h"
#include "common/RandomProxy.h"
#include "common/URIed.h"
#include "common/URLCheckTexts.h"
#include "common/URLPassword.h"
#include "common/ui/ProxyListBox.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "extract/ExtractRun.h"
#include "extract/FilterModule.h"
#include "extract/LinkExtractor.h"
#include "extract/LinkStore.h"
#include "items/SheetFill.h"
#include "net/CertificateRefusal.h"
#include "net/DownloadErrors.h"
#include "net/ExtractorThread.h"
#include "net/InfoDownloadSocket.h"
#include "net/SoceGetHTTPSocket.h"
#include "net/myHttpSocket.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/Timer.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/Canvas.h"
#include "runtime/ui/DesktopServices.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/MenuItem.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/ProgressWheel.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TextArea.h"
#include "scripts/SplitDownloadTarget.h"
#include "scripts/URLTranslationRunners.h"
#include "settings/prefa.h"
#include "single/DownloadWindowItem.h"
#include "single/ItemMerge.h"
#include "single/PageSourceLog.h"
#include "single/ui/InfoWindow.h"
#include "single/ui/SItemSheetOwner.h"

namespace {

constexpr int kHistoryRows = 20;
// The fields the item settings sheet edits, in the order it gathers them.
constexpr int kEditedFields[] = {0, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 19, 20, 21, 22, 23};

std::string key(const std::string& id, int field) {
    return id + "#" + std::to_string(field);
}

bool communicationLogOn() {
    return myglobal::Pref->Debug == 1 && myglobal::Pref->DebugHTTPLog &&
           LogModule::LogWindow() != nullptr;
}

void logEntry(PageSourceLog::Kind kind, const std::string& text) {
    if (communicationLogOn())
        LogModule::LogWindow()->MP_print(PageSourceLog::Entry(kind, text));
}

} // namespace

void DownloadWindow::bindQueueEvents() {
    SelListBox& list = ListBox1();
    list.CellBackgroundPaint = [&list](rt::Graphics& g, int row, int) {
        list.FillStripe(g, row);
        return false;
    };
    list.ConstructContextualMenu = [this](rt::MenuItem& base, int, int) {
        for (const std::string& row : ListBox1_ContextualRows())
            base.Append(row == "-" ? rt::MenuItem::Separator()
                                   : std::make_unique<rt::MenuItem>(row, row));
        return true;
    };
    list.ContextualMenuAction = [this](rt::MenuItem& hit) {
        ListBox1_ContextualMenuAction(hit.Text());
        return true;
    };
    // The window's own menu: the paste rows, returned as shown (true) even
    // when the clipboard holds no text and the menu stays empty.
    ConstructContextualMenu = [this](rt::MenuItem& base, int, int) {
        for (const std::string& row : WindowContextualRows())
            base.Append(std::make_unique<rt::MenuItem>(row, row));
        return true;
    };
    ContextualMenuAction = [this](rt::MenuItem& hit) {
        Event_ContextualMenuAction(hit.Text());
        return true;
    };
    InfoDownloadSocket& check = InfoDownloadSocket2();
    check.DownloadInfo = [this](double size, const std::string& name, int, const std::string& url,
                                const std::string& headers, const std::optional<QDateTime>&) {
        InfoDownloadSocket2_DownloadInfo(size, name, url, headers);
    };
    check.DownloadError = [this](int code, const std::string&, const std::string& url,
                                 const std::string& headers, const std::string& reason) {
        InfoDownloadSocket2_DownloadError(code, url, headers, reason);
    };
    myHttpSocket& page = myHttpSocket1();
    page.Connected = [this] {
        ChasingArrows1().SetVisible(true);
    };
    page.Error = [this] {
        ChasingArrows1().SetVisible(false);
    };
    page.URLkanryou = [this](const std::string& body, const std::string& url,
                             const std::string& cookies) {
        myHttpSocket1_URLkanryou(body, url, cookies);
    };
    for (int i = 0; i < 10; ++i) {
        SoceGetHTTPSocket* s = SoceGetHTTPSocket1(i);
        s->Connected = [this, s] {
            if (!p_BackgroundMode)
                ChasingArrows1().SetVisible(true);
            logEntry(PageSourceLog::Kind::Connected,
                     PageSourceLog::AddressLine(s->Address, s->Port));
        };
        s->Get = [](const std::string& request) {
            logEntry(PageSourceLog::Kind::Send, request);
        };
        s->GotData = [](const std::string& bytes) {
            logEntry(PageSourceLog::Kind::Receive, bytes);
        };
        s->DownloadInfo = [this](double, const std::string&, int, const std::string&,
                                 const std::string&, const std::optional<QDateTime>&) {
            if (!p_BackgroundMode)
                ChasingArrows1().SetVisible(false);
        };
        s->DownloadError = [this](int, const std::string&, const std::string&, const std::string&,
                                  const std::string&) {
            ChasingArrows1().SetVisible(false);
        };
        s->Error = [s] {
            logEntry(PageSourceLog::Kind::DisConnected,
                     PageSourceLog::AddressLine(s->Address, s->Port));
        };
    }
}

// ---------------------------------------------------------------- URL check

// The check takes up the current item as a download does (an empty field
// takes the first row, a damaged scheme is repaired) and sends that item's
// referer; it never asks for a folder and never starts a download, so it can
// run beside the window's transfer.
void DownloadWindow::BevelButton1_Action(rt::BevelButton&) {
    InfoDownloadSocket& socket = InfoDownloadSocket2();
    // Connected and waiting for the answer: the press cancels.
    if (socket.p_ActiveCheck) {
        socket.MP_Initialize();
        ChasingArrows1().SetVisible(false);
        return;
    }
    if (!MP_URLhokan())
        return;
    const std::string url = EditField1().URL();
    const std::string id = p_StageIndex;
    if (rt::StartsWithCI(url, "ftp://")) {
        rt::DesktopServices::Beep();
        return;
    }
    const prefa& pref = *myglobal::Pref;
    const rt::Dictionary& records = *p_ListInfo;
    const auto has = [&](int f) {
        return records.HasKey(key(id, f));
    };
    const auto value = [&](int f) {
        return records.Value(key(id, f));
    };
    const DownloadWindowItem item(records, id, pref);
    const myglobal::ProxyTarget proxy = item.Proxy(ProxyListBox(*this));

    ChasingArrows1().SetVisible(true);
    socket.MP_Initialize();
    const std::string referer = MP_RefererSet(url);
    p_CheckedItem = id;
    // An empty number field counts as missing: a time-out of 0 would never
    // end a check.
    socket.TimeOut = (has(13) && !value(13).empty() ? rt::Val(value(13)) : pref.TimeOut) * 1000;
    socket.DownloadRestriction =
        has(12) && !value(12).empty() ? rt::Val(value(12)) : pref.DownloadSize;
    // The item's account, its cookie rows and the header set's credential
    // lines go with the check as with the item's own requests: only to the
    // origin they belong to, also once a redirect has put its target into
    // the URL field.
    item.ApplyCommon(socket, url, settingsURL(url), p_Cookie);
    if (has(23))
        socket.FormSendText = value(23);
    if (pref.HTTP11Connection == 1) {
        socket.HTTP11Check = true;
        socket.HTTP11ZeroResume = pref.ZeroResume == 1;
    }
    socket.MP_DownloadStart(url, rt::FolderItem(), proxy.host, proxy.port, referer);
}

bool DownloadWindow::StopCanvas_MouseDown(rt::Canvas&, int, int) {
    InfoDownloadSocket2().MP_Initialize();
    ChasingArrows1().SetVisible(false);
    return false;
}

void DownloadWindow::InfoDownloadSocket2_DownloadInfo(double size, const std::string& fileName,
                                                      const std::string& url,
                                                      const std::string& headers) {
    MP_Info(url, 200, URLCheckTexts::SizeText(size), fileName, headers);
    ChasingArrows1().SetVisible(false);
}

void DownloadWindow::InfoDownloadSocket2_DownloadError(int code, const std::string& url,
                                                       const std::string& headers,
                                                       const std::string& reason) {
    MP_Info(EditField1().URL(), code, "None", url, headers, reason);
    ChasingArrows1().SetVisible(false);
}

void DownloadWindow::MP_Info(const std::string& url, int code, const std::string& sizeText,
                             const std::string& fileName, const std::string& headerText,
                             const std::string& reason) {
    InfoWindow* info = InfoWindow::New();
    p_InfoWindow_ = info;
    infoLife_ = info->Life();
    info->Hide();
    info->ShowWithin(*this);
    info->p_Window = this;
    info->p_WindowLife = Life();
    info->p_ItemID = p_CheckedItem;
    info->ShowURL(url);
    info->StaticText2().SetText(fileName);
    info->StaticText4().SetText(sizeText);
    info->EditField2().SetText(headerText);
    // A refused certificate's reasons beside the socket error.
    info->StaticText6().SetText(CertificateRefusal::StatusText(
        URLCheckTexts::StatusText(code), code == DownloadErrors::SocketError ? reason : ""));
}

bool DownloadWindow::MP_ReplaceItemURL(const std::string& id, const std::string& url) {
    if (id.empty())
        return false;
    if (id == p_StageIndex && !EditField1().URL().empty()) {
        EditField1().SetURL(url);
        p_ListInfo->SetValue(key(id, 0), url);
        return true;
    }
    SelListBox& list = ListBox1();
    for (int row = 0; row < list.ListCount(); ++row) {
        if (list.Cell(row, 1) == id) {
            list.SetCell(row, 0, url);
            p_ListInfo->SetValue(key(id, 0), url);
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------- quick menu

void DownloadWindow::BevelButton7_Open(rt::BevelButton& button) {
    button.DeleteAllRows();
    for (const std::string& row :
         {S_WindowText::DownloadWindow_URLImport(), S_WindowText::DownloadWindow_LinkImport(),
          S_WindowText::DownloadWindow_URLTranslation(), S_WindowText::DownloadWindow_URLEncode(),
          S_WindowText::DownloadWindow_URLDecode(), S_WindowText::DownloadWindow_CookieClear(),
          S_Menu::DownloadByBrowser()})
        button.AddRow(row);
}

void DownloadWindow::BevelButton7_Action(rt::BevelButton& button) {
    const int row = button.MenuValue();
    const bool shift = rt::Keyboard::AsyncShiftKey();
    switch (row) {
    case 0: {
        const std::string url = myglobal::MG_BrowserDownloadURL();
        // No answer (no browser page, or no browser query configured) leaves
        // the field be: emptied, it would drop the current item unlogged.
        if (url.empty())
            break;
        if (shift)
            MP_ReadDownloadList(url, "", false);
        else
            EditField1().SetURL(url);
        break;
    }
    case 1: {
        const std::string url = myglobal::MG_BrowserDownloadURL();
        if (!url.empty())
            MP_HTTPGet(url);
        break;
    }
    case 2: {
        const std::string text = EditField1().URL();
        // The item being downloaded keeps its place: taken out of the field,
        // its transfer would end by emptying the field and drop what the
        // translation put there. Its translation is queued behind it.
        if (!p_DownloadStartCheck)
            EditField1().SetURL("");
        MP_ReadDownloadList(text, "", true);
        break;
    }
    case 3:
        EditField1().SetURL(URIed::MG_URLencode_UTF8(EditField1().URL()));
        break;
    case 4:
        EditField1().SetURL(URIed::MG_URLDecode(EditField1().URL()));
        break;
    case 5:
        MP_WindowCookieClear();
        break;
    case 6:
        ShowWebURL(EditField1().URL());
        break;
    default:
        break;
    }
    BevelButton7_Open(button);
}

// ------------------------------------------------------------ link import

void DownloadWindow::MP_HTTPGet(const std::string& url) {
    const prefa& pref = *myglobal::Pref;
    myHttpSocket& page = myHttpSocket1();
    if (pref.UserAgentCheck == 1)
        page.UserAgent = pref.UserAgent;
    page.Referer = page.MP_RefererSet(url);
    if (pref.AuthorizationCheck == 1) {
        myglobal::MG_Authorization(url, page.AuthorizationID, page.AuthorizationPass);
        page.AuthorizationOption = pref.AuthorizationOption;
    }
    page.RedirectKinsi = pref.RedirectCheck;
    page.CustomHeaderCheck = pref.CustomHeaderCheck == 1;
    for (std::size_t i = 0; i < 8; ++i) {
        page.CustomHeaderUse[i] = pref.CustomHeaderUse[i] == 1;
        page.CustomHeader[i] = pref.CustomHeader[i];
    }
    const myglobal::ProxyTarget proxy =
        myglobal::SwitchedProxy(pref.ProxyCheck == 1, pref.Proxy, ProxyListBox(*this));
    page.meso_HttpGet(url, proxy.port, proxy.host);
}

void DownloadWindow::myHttpSocket1_URLkanryou(const std::string& body, const std::string& url,
                                              const std::string& cookies) {
    ExtractorThread& thread = ExtractorThread1();
    thread.inURL = url;
    thread.inHTMLSource = body;
    thread.inCookie = cookies;
    if (thread.State() == rt::Thread::NotRunning)
        thread.Run();
}

// The link import runs with its own stop flag and link store: it changes no
// setting (duplicates are always removed) and never stops an extraction of
// the URL extractor window.
void DownloadWindow::ExtractorThread1_Run(ExtractorThread& thread) {
    const std::string page = thread.inURL;
    std::vector<std::string> list;
    URLALL::ExtractRun run;
    URLALL::LinkStore store;
    const myglobal::PageText text = myglobal::MG_PageText(thread.inHTMLSource);
    URLALL::MG_URLlink(text, page, thread.inCookie, list, run, store);
    URLALL::MG_linkfile(text, page, thread.inCookie, list, run, store);
    const auto life = Life();
    for (const std::string& link : list) {
        const prefa& pref = *myglobal::Pref;
        if (!link.empty() && (pref.QuickURLFilter != 1 ||
                              !FilterModule::MG_Filtering(link, pref.QuickURLFilterNo).empty()))
            MP_ReadDownloadList(link, page, false);
        rt::yieldToLoop();
        if (life.expired())
            return;
    }
}

// --------------------------------------------------------- background mode

// Only web and ftp addresses go to the desktop's URL opener: the current-URL
// field may hold text from the clipboard, a chat peer or a drop.
void DownloadWindow::ShowWebURL(const std::string& url) {
    if (rt::StartsWithCI(url, "http://") || rt::StartsWithCI(url, "https://") ||
        rt::StartsWithCI(url, "ftp://"))
        rt::DesktopServices::OpenWebPage(url);
}

void DownloadWindow::MP_BackgrowndMode(const std::string& url) {
    p_BackgroundMode = true;
    BackgroundTimer().SetMode(rt::Timer::ModeSingle);
    MP_ReadDownloadList(url, "", true);
}

void DownloadWindow::BackgroundTimer_Action(rt::Timer&) {
    p_BackgroundMode = false;
    EditField1().SetURL("");
    ListBox1().DeleteAllRows();
    Close();
}

// ------------------------------------------------------------ URL history

void DownloadWindow::MP_MemURL(const std::string& url) {
    rt::PopupMenu& history = PopupMenu1();
    int n = history.ListCount();
    if (n >= kHistoryRows) {
        history.RemoveRow(0);
        --n;
    }
    // A row shows its URL's password masked and keeps the URL in its tag.
    if (n == 0 || !rt::EqualsCI(history.RowTag(n - 1), url)) {
        history.AddRow(URLPassword::Masked(url));
        history.SetRowTag(history.ListCount() - 1, url);
    }
    history.SetEnabled(history.ListCount() > 0);
}

void DownloadWindow::PopupMenu1_Change(rt::PopupMenu& history) {
    const int row = history.ListIndex();
    if (row < 0)
        return;
    if (rt::Keyboard::AsyncShiftKey()) {
        history.RemoveRow(row);
    } else {
        EditField1().SetURL(history.RowTag(row));
        EditField1().SetSelStart(static_cast<int>(rt::Len(EditField1().Text())));
    }
    history.SetListIndex(-1);
    history.SetEnabled(history.ListCount() > 0);
}

// ---------------------------------------------------- item settings bridge

std::string DownloadWindow::MP_ItemChofukuCheck(const std::string& common, int field,
                                                const std::string& id) {
    return ItemMerge::Fold(common, field, id, *p_ListInfo, ListBox1().SelCount() > 1);
}

namespace {

// Shows the item settings sheet over the window for the merged values (an
// empty one shows the settings' default in force, never their password).
void openItemInfo(DownloadWindow& window, std::map<int, std::string> common, bool currentItem) {
    for (int field : kEditedFields)
        if (common[field].empty() && myglobal::Pref)
            common[field] = ItemMerge::Default(field).value_or("");
    auto owner = std::make_unique<SItemSheetOwner>(window, currentItem,
                                                   currentItem ? window.p_StageIndex : "");
    app::OpenItemSheet(window, window.p_ItemInfoWindow, std::move(owner),
                       items::FillFromItems(common, {}, false), false);
}

} // namespace

void DownloadWindow::MP_SelectItemInfo() {
    SelListBox& list = ListBox1();
    if (list.SelCount() == 0)
        return;
    std::map<int, std::string> common;
    for (int row = 0; row < list.ListCount(); ++row) {
        if (!list.Selected(row))
            continue;
        const std::string id = list.Cell(row, 1);
        if (p_ListInfo->Value(key(id, 4)) == "1")
            continue;
        for (int field : kEditedFields)
            common[field] = MP_ItemChofukuCheck(common[field], field, id);
        rt::yieldToLoop();
    }
    openItemInfo(*this, std::move(common), false);
}

void DownloadWindow::BevelButton2_Open(rt::BevelButton& button) {
    button.DeleteAllRows();
    button.AddRow(S_Menu::Preference());
    button.AddRow(S_Menu::IndividualPreference());
}

void DownloadWindow::BevelButton2_Action(rt::BevelButton& button) {
    if (button.MenuValue() == 0)
        app::windows::ShowPreferences();
    else if (button.MenuValue() == 1 && !EditField1().URL().empty()) {
        if (!p_ListInfo->HasKey(key(p_StageIndex, 0))) {
            const std::string text = EditField1().URL();
            EditField1().SetURL("");
            MP_AddDownloadItem(text, "", "", "");
        }
        // A target the probe's redirect put into the URL field is not the
        // item's URL: its account, cookie rows and header set lines belong
        // to the URL before it, which the item keeps.
        p_ListInfo->SetValue(key(p_StageIndex, 0), settingsURL(EditField1().URL()));
        std::map<int, std::string> common;
        if (p_ListInfo->Value(key(p_StageIndex, 4)) != "1")
            for (int field : kEditedFields)
                common[field] = ItemMerge::Fold("", field, p_StageIndex, *p_ListInfo, false);
        openItemInfo(*this, std::move(common), true);
    }
    BevelButton2_Open(button);
}
