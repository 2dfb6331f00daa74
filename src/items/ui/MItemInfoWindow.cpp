// The item settings sheet: construction, filling, the field editors, Set and
// Cancel, the Edit menu's copy and the link kept by form senders.
#include "items/ui/MItemInfoWindow.h"

#include "base/myglobal.h"
#include "common/ui/MG_EditMenu.h"
#include "items/SheetChoices.h"
#include "items/SheetTexts.h"
#include "items/ui/MItemInfoLayout.h"
#include "net/DownloadErrors.h"
#include "runtime/Text.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/MenuItem.h"
#include "settings/AuthorizationListFile.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"

#include <QtCore/QTimer>

#include <algorithm>

namespace {

constexpr const char* kPlace = "場所:";
// The label as the openers fill it, with a full-width colon; the sheet's own
// folder controls write it with the ASCII one.
constexpr const char* kPlaceAtFill = "場所：";

// The pointer to member lets one helper read whichever script list the caller names. Without
// loaded settings it gives an empty list, so the popups still get the rows that come from
// elsewhere.
std::vector<std::string> scripts(std::vector<std::string> prefa::*list) {
    return myglobal::Pref ? myglobal::Pref->*list : std::vector<std::string>();
}

// The old rows go first, so filling the same popup again replaces its list instead of doubling it.
void fillRows(rt::PopupMenu& popup, const std::vector<std::string>& rows) {
    popup.DeleteAllRows();
    popup.AddRows(rows);
}

} // namespace

// --------------------------------------------------------------- the link

namespace items {

// The link holds the sheet's self_, which points to a slot with the sheet's address. The first
// test covers a link that was never tied to a sheet, the second a slot emptied by OnClose or the
// destructor. Every other method of the link asks here before it follows the pointer.
bool FormSenderLink::Alive() const {
    return sheet_ && *sheet_;
}

QWidget* FormSenderLink::Widget() const {
    return Alive() ? (*sheet_)->content() : nullptr;
}

// The form goes back through the tool that fetched its page: redirectForm_ is true for pages of
// the form tool and false for those of the cookie tool. Both tools take a non-empty actionURL as
// the sign of a sent form; with an empty one they would fetch the page named in their own URL
// field. That field must still be filled, or the tool only shows its message.
void FormSenderLink::SendNow(const std::string& actionURL, const std::string& data,
                             bool isGet) const {
    // A GET form's data is already in the action URL; a POST form whose
    // fields give nothing to send is posted with an empty body.
    if (!Alive())
        return;
    MItemInfoWindow& sheet = **sheet_;
    if (redirectForm_)
        sheet.MP_GetForm(actionURL, data, isGet);
    else
        sheet.MP_GetCookie(actionURL, data, isGet);
}

// Nothing is sent here. The action URL replaces the sheet's URL and the data becomes the post
// body, so both reach the items only when Values collects them for Set.
void FormSenderLink::SendAtDownload(const std::string& actionURL, const std::string& data) const {
    if (!Alive())
        return;
    MItemInfoWindow& sheet = **sheet_;
    sheet.ShowURL(actionURL);
    sheet.allEditfield9().SetText(data);
}

} // namespace items

// These hooks are static, so one assignment serves all sheets. Each may stay unset: the callers in
// the tools test them first and then simply do nothing.
std::function<void(const items::FormSenderLink&, const std::string&, const std::string&)>
    MItemInfoWindow::NewFormWindow;
std::function<void(const std::string&)> MItemInfoWindow::ToExtractor;
std::function<void(const std::string&)> MItemInfoWindow::ToScrapWindow;

// ------------------------------------------------------------ construction

MItemInfoWindow::MItemInfoWindow() : Window(469, 457, FrameSheet) {
    SetResizable(false);
    SetTitle("");
    // The controls must exist before anything below, since each accessor looks its control up by
    // name.
    controls_ = items::layout::Build(*this);
    PopupMenu13().AddRows(items::SheetChoices::SendModeRows());
    PopupMenu13().SetListIndex(0);
    PopupMenu1().AddRows(items::SheetChoices::SameNameRows());
    PopupMenu1().SetListIndex(0);
    PopupMenu6().AddRows(items::SheetChoices::FolderModeRows());
    PopupMenu6().SetListIndex(0);
    // No row is selected here, unlike in the popups above: a choice in this popup means copying
    // its text into the user agent field.
    PopupMenu2().AddRows(items::SheetChoices::UserAgentRows());
    // The handlers are attached after the default selections, so selecting row 0 above cannot run
    // PopupMenu1_Change or PopupMenu6_Change and write "0" into the values they keep.
    wire();
    BevelButton2_Open();
}

// The slot is emptied here as well as in OnClose, for a sheet that is destroyed without having
// been closed. Form sender links and a queued probe check may still hold self_ at that point.
MItemInfoWindow::~MItemInfoWindow() {
    *self_ = nullptr;
}

// The handlers capture the bare this, because they belong to the sheet's own controls and sockets.
// Only the probe's postponed check can run after the event that started it, so it takes self_
// along as well.
void MItemInfoWindow::wire() {
    OnClose = [this] {
        // Form senders opened from this sheet drop their sends from now on,
        // and no reply of a tool reaches the closed sheet.
        *self_ = nullptr;
        cookieSocket1_.MP_Initialize();
        cookieSocket2_.MP_Initialize();
        infoDownloadSocket2_.MP_Initialize();
    };
    EnableMenuItems = [this] {
        Event_EnableMenuItems();
    };
    // The name is compared without regard to case, and the copy runs only when it matches. The
    // result is true only if one of the sheet's lists did the copying.
    MenuHandler = [this](const std::string& name) {
        return rt::EqualsCI(name, "EditCopy") && _EditCopy_Action();
    };
    // The cast gives the list one element type, since EditField1 is a URLField and the others are
    // allEditfield. The handler captures the field pointer by value, so each keeps its own field
    // after the loop variable has moved on.
    for (allEditfield* field :
         {static_cast<allEditfield*>(&EditField1()), &EditField2(), &EditField3(), &EditField4(),
          &EditField5(), &EditField6(), &EditField7(), &allEditfield1(), &allEditfield2(),
          &allEditfield3(), &allEditfield4(), &allEditfield5(), &allEditfield6(), &allEditfield7(),
          &allEditfield8()})
        field->MouseDown = [this, field](int, int) {
            return myglobal::MG_EditMenu(*field, editCMenu1_);
        };
    PopupMenu2().Change = [this] {
        PopupMenu2_Change();
    };
    PopupMenu3().Change = [this] {
        PopupMenu3_Change();
    };
    PopupMenu5().Change = [this] {
        PopupMenu5_Change();
    };
    PopupMenu4().Change = [this] {
        PopupMenu4_Change();
    };
    PopupMenu6().Change = [this] {
        PopupMenu6_Change();
    };
    PopupMenu1().Change = [this] {
        PopupMenu1_Change();
    };
    PopupMenu7().Change = [this] {
        PopupMenu7_Change();
    };
    PushButton3().Action = [this] {
        PushButton3_Action();
    };
    allEditfield9().TextChange = [this] {
        allEditfield9_TextChange();
    };
    PushButton1().Action = [this] {
        PushButton1_Action();
    };
    PushButton2().Action = [this] {
        PushButton2_Action();
    };
    BevelButton1().Action = [this] {
        BevelButton1_Action();
    };
    PushButton6().Action = [this] {
        PushButton6_Action();
    };
    PushButton4().Action = [this] {
        PushButton4_Action();
    };
    PushButton5().Action = [this] {
        PushButton5_Action();
    };
    PushButton9().Action = [this] {
        PushButton9_Action();
    };
    PushButton7().Action = [this] {
        PushButton7_Action();
    };
    PushButton8().Action = [this] {
        PushButton8_Action();
    };
    BevelButton2().Action = [this] {
        BevelButton2_Action();
    };
    ListBox1().Change = [this] {
        ListBox1_Change();
    };
    for (SelListBox* list : {&ListBox1(), &ListBox2()})
        list->CellBackgroundPaint = [list](rt::Graphics& g, int row, int) {
            list->FillStripe(g, row);
            return false;
        };
    InfoDownloadSocket& probe = infoDownloadSocket2_;
    probe.DownloadInfo = [this](double size, const std::string& name, int, const std::string& url,
                                const std::string&, const std::optional<QDateTime>&) {
        InfoDownloadSocket2_DownloadInfo(size, name, url);
    };
    probe.DownloadError = [this](int code, const std::string&, const std::string&,
                                 const std::string&, const std::string& reason) {
        InfoDownloadSocket2_DownloadError(code, reason);
    };
    // A server that closes before it answers raises only Error, after which
    // the socket resets itself: the probe then ends as a failure instead of
    // leaving the wheel spinning.
    probe.Error = [this] {
        if (!probing_)
            return;
        InfoDownloadSocket& socket = infoDownloadSocket2_;
        // A zero delay runs the check from the event loop, once the socket's own handling of the
        // error has returned. Qt drops the call if content() is gone, and alive covers a sheet
        // already closed. A probe that ended through another event has cleared probing_, and a
        // socket that is active again is left alone, so no failure is reported over either.
        QTimer::singleShot(0, content(), [this, alive = self_, &socket] {
            if (*alive && probing_ && !socket.p_ActiveCheck)
                InfoDownloadSocket2_DownloadError(DownloadErrors::BadStatus);
        });
    };
    cookieSocket1_.GetCookie = [this](const std::string& cookies) {
        CookieSocket1_GetCookie(cookies);
    };
    cookieSocket1_.HTMLform = [this](const std::string& forms) {
        CookieSocket1_HTMLform(forms);
    };
    // A failed cookie fetch only stops its wheel; the rows already listed stay as they are.
    cookieSocket1_.DownloadError = [this](int, const std::string&) {
        ChasingArrows1().SetVisible(false);
    };
    cookieSocket1_.Error = [this] {
        ChasingArrows1().SetVisible(false);
    };
    cookieSocket2_.HTMLform = [this](const std::string& forms) {
        CookieSocket2_HTMLform(forms);
    };
    cookieSocket2_.FormRedirect = [this](const std::string& text, bool redirected) {
        CookieSocket2_FormRedirect(text, redirected);
    };
    cookieSocket2_.DownloadError = [this](int, const std::string&) {
        ChasingArrows3().SetVisible(false);
    };
    cookieSocket2_.Error = [this] {
        ChasingArrows3().SetVisible(false);
    };
}

// --------------------------------------------------------------- accessors

#define BM_SHEET_ACCESSOR(Type, Name)                                                              \
    Type& MItemInfoWindow::Name() const {                                                          \
        return ctl<Type>(#Name);                                                                   \
    }
// The accessor's name, turned into a string by the macro, is the lookup key. It must therefore
// match the control's name in the layout table, and the type must be the class built for that row.
BM_SHEET_ACCESSOR(rt::TabPanel, TabPanel1)
BM_SHEET_ACCESSOR(rt::BevelButton, BevelButton1)
BM_SHEET_ACCESSOR(URLField, EditField1)
BM_SHEET_ACCESSOR(rt::ProgressWheel, ChasingArrows2)
BM_SHEET_ACCESSOR(rt::StaticText, StaticText3)
BM_SHEET_ACCESSOR(rt::PushButton, PushButton6)
BM_SHEET_ACCESSOR(allEditfield, EditField2)
BM_SHEET_ACCESSOR(rt::PopupMenu, PopupMenu3)
BM_SHEET_ACCESSOR(allEditfield, EditField6)
BM_SHEET_ACCESSOR(rt::PopupMenu, PopupMenu5)
BM_SHEET_ACCESSOR(rt::PopupMenu, PopupMenu13)
BM_SHEET_ACCESSOR(rt::PopupMenu, PopupMenu7)
BM_SHEET_ACCESSOR(allEditfield, allEditfield1)
BM_SHEET_ACCESSOR(allEditfield, allEditfield2)
BM_SHEET_ACCESSOR(allEditfield, EditField7)
BM_SHEET_ACCESSOR(rt::PopupMenu, PopupMenu1)
BM_SHEET_ACCESSOR(rt::PushButton, PushButton3)
BM_SHEET_ACCESSOR(rt::PopupMenu, PopupMenu4)
BM_SHEET_ACCESSOR(rt::PopupMenu, PopupMenu6)
BM_SHEET_ACCESSOR(rt::StaticText, StaticText6)
BM_SHEET_ACCESSOR(allEditfield, allEditfield5)
BM_SHEET_ACCESSOR(rt::CheckBox, CheckBox8)
BM_SHEET_ACCESSOR(allEditfield, allEditfield6)
BM_SHEET_ACCESSOR(allEditfield, allEditfield3)
BM_SHEET_ACCESSOR(allEditfield, EditField4)
BM_SHEET_ACCESSOR(allEditfield, allEditfield4)
BM_SHEET_ACCESSOR(allEditfield, EditField3)
BM_SHEET_ACCESSOR(rt::PopupMenu, PopupMenu2)
BM_SHEET_ACCESSOR(allEditfield, allEditfield7)
BM_SHEET_ACCESSOR(rt::CheckBox, CheckBox1)
BM_SHEET_ACCESSOR(allEditfield, allEditfield9)
BM_SHEET_ACCESSOR(rt::PushButton, PushButton4)
BM_SHEET_ACCESSOR(rt::PushButton, PushButton5)
BM_SHEET_ACCESSOR(rt::ProgressWheel, ChasingArrows1)
BM_SHEET_ACCESSOR(allEditfield, EditField5)
BM_SHEET_ACCESSOR(SelListBox, ListBox2)
BM_SHEET_ACCESSOR(rt::PushButton, PushButton9)
BM_SHEET_ACCESSOR(rt::PushButton, PushButton7)
BM_SHEET_ACCESSOR(rt::ProgressWheel, ChasingArrows3)
BM_SHEET_ACCESSOR(allEditfield, allEditfield8)
BM_SHEET_ACCESSOR(SelListBox, ListBox1)
BM_SHEET_ACCESSOR(rt::BevelButton, BevelButton2)
BM_SHEET_ACCESSOR(rt::PushButton, PushButton8)
BM_SHEET_ACCESSOR(rt::PushButton, PushButton2)
BM_SHEET_ACCESSOR(rt::PushButton, PushButton1)
#undef BM_SHEET_ACCESSOR

// ----------------------------------------------------------------- filling

void MItemInfoWindow::MP_ProxyRead() {
    fillRows(PopupMenu3(), items::SheetChoices::ProxyRows(SettingsFolder::Resolve().Folder));
}

void MItemInfoWindow::MP_RefererRead() {
    fillRows(PopupMenu5(), items::SheetChoices::RefererRows(SettingsFolder::Resolve().Folder,
                                                            scripts(&prefa::ScriptReferer)));
}

// The accounts come through the settings store's reader, which fills in the
// passwords kept in the credential store.
void MItemInfoWindow::MP_AuthorizationListRead() {
    const std::vector<std::string> lines = AuthorizationListFile::ReadLines();
    fillRows(PopupMenu7(), items::SheetChoices::AccountRows(lines));
    // The popup shows rows made from these lines, while the lines themselves are kept here for
    // PopupMenu7_Change, which finds the picked account in them by the popup's text.
    for (const std::string& line : lines)
        if (!line.empty())
            p_Authorization.push_back(line);
}

void MItemInfoWindow::MP_DLfolderRead() {
    fillRows(PopupMenu4(), items::SheetChoices::FolderRows(SettingsFolder::Resolve().Folder));
    const std::vector<std::string> modes =
        items::SheetChoices::FolderModeRowsWith(scripts(&prefa::ScriptDLFolder));
    rt::PopupMenu& popup = PopupMenu6();
    const int index = popup.ListIndex();
    // The constructor has already put the fixed rows in, so only the rows past the present count
    // are added. With 3 rows shown and 5 in modes, i takes 3 and 4; on a later fill with the same
    // scripts the count is already 5 and nothing is added. This relies on modes beginning with the
    // rows already shown.
    for (std::size_t i = static_cast<std::size_t>(popup.ListCount()); i < modes.size(); ++i)
        popup.AddRow(modes[i]);
    popup.SetListIndex(index);
}

// This changes the label alone. The folder that Values reports is p_DownloadFolder, which the
// callers set themselves.
void MItemInfoWindow::showFolder(const std::string& path) {
    StaticText6().SetText(kPlace + path);
}

void MItemInfoWindow::Fill(const items::SheetFill& f, bool withRetries) {
    withRetries_ = withRetries;
    ShowURL(f.url);
    MP_ProxyRead();
    EditField2().SetText(f.proxy);
    allEditfield3().SetText(f.retryLimit);
    EditField4().SetText(f.retryInterval);
    // Disabled retry fields still show their text, and Values still reads it.
    allEditfield3().SetEnabled(withRetries);
    EditField4().SetEnabled(withRetries);
    allEditfield4().SetText(f.timeOut);
    MP_RefererRead();
    EditField6().SetText(f.referer);
    MP_AuthorizationListRead();
    allEditfield1().SetText(f.authId);
    // The password field starts empty even when the items have a password. That one is kept in
    // authPassHeld_, from where account() uses it for the items' own origin and Values passes it
    // on.
    allEditfield2().SetText("");
    PopupMenu13().SetListIndex(f.authSendMode);
    authPassHeld_ = f.authPassHeld;
    // The account name and send mode are remembered as filled in, and Values returns them beside
    // the present ones, so that an edited field can be told from an untouched one.
    authIdShown_ = f.authId;
    authSendModeShown_ = f.authSendMode;
    MP_DLfolderRead();
    EditField7().SetText(f.fileName);
    // The index first: its change handler would set the gate.
    PopupMenu6().SetListIndex(f.directoryIndex);
    p_DirectoryDownload = f.directoryDownload;
    PopupMenu1().SetListIndex(f.sameNameIndex);
    // The same order matters here: PopupMenu1_Change writes the row number as text, such as "0",
    // which must not replace the stored value.
    p_SameFileName = f.sameFileName;
    p_DownloadFolder = f.downloadFolder;
    StaticText6().SetText(kPlaceAtFill + f.downloadFolder);
    allEditfield5().SetText(f.sizeLimit);
    p_RedirectCheck = f.redirectCheck;
    CheckBox8().SetValue(f.noRedirect);
    allEditfield6().SetText(f.bufferSize);
    EditField3().SetText(f.userAgent);
    allEditfield7().SetText(f.checksum);
    // addCookieRow only appends, so the list is emptied first. The second argument marks rows that
    // came from the owner, which Values later leaves out.
    ListBox2().DeleteAllRows();
    for (const std::string& row : f.cookieRows)
        addCookieRow(row, f.cookieRowsFromOwner);
    allEditfield9().SetText(f.postBody);
    // The switch is set after the body, because allEditfield9_TextChange ties it to whether the
    // body is empty. Items with the body "a=1" and posting turned off thus keep it off.
    CheckBox1().SetValue(f.post);
    EditField1().SetFocus();
    EditField1().SetSelStart(static_cast<int>(rt::Len(EditField1().Text())));
}

void MItemInfoWindow::ShowURL(const std::string& url) {
    EditField1().SetURL(url);
}

std::string MItemInfoWindow::URL() const {
    return EditField1().URL();
}

items::SheetValues MItemInfoWindow::Values() const {
    items::SheetValues v;
    v.url = URL();
    v.referer = EditField6().Text();
    v.userAgent = EditField3().Text();
    v.authId = allEditfield1().Text();
    v.authPass = allEditfield2().Text();
    v.authSendMode = PopupMenu13().ListIndex();
    v.authIdShown = authIdShown_;
    v.authSendModeShown = authSendModeShown_;
    v.authPassHeld = authPassHeld_;
    v.proxy = EditField2().Text();
    // The folder comes from the member and not from the label, whose text carries a prefix.
    v.downloadFolder = p_DownloadFolder;
    v.sizeLimit = allEditfield5().Text();
    v.timeOut = allEditfield4().Text();
    v.retryInterval = EditField4().Text();
    // Rows marked as the owner's are skipped, as they would otherwise be handed back as the items'
    // own cookies. For the rest cookieRow gives the full entry with its page where one was kept,
    // and the shown text where not.
    for (int row = 0; row < ListBox2().ListCount(); ++row)
        if (!ownersCookieRow(row))
            v.cookieRows.push_back(cookieRow(row));
    v.noRedirect = CheckBox8().Value();
    v.redirectCheck = p_RedirectCheck;
    v.checksum = allEditfield7().Text();
    v.retryLimit = allEditfield3().Text();
    v.directoryIndex = PopupMenu6().ListIndex();
    // The row and the stored value are returned separately. After a choice in the popup they
    // agree, row 2 giving "2"; until then the value is the one Fill received.
    v.directoryDownload = p_DirectoryDownload;
    v.fileName = EditField7().Text();
    v.bufferSize = allEditfield6().Text();
    v.sameNameIndex = PopupMenu1().ListIndex();
    v.sameFileName = p_SameFileName;
    v.post = CheckBox1().Value();
    v.postBody = allEditfield9().Text();
    return v;
}

// ----------------------------------------------------------- field editors

void MItemInfoWindow::PopupMenu2_Change() {
    // A negative index means that no row is selected, and the field then keeps its text. The proxy
    // and referer popups below follow the same rule.
    if (PopupMenu2().ListIndex() >= 0)
        EditField3().SetText(PopupMenu2().Text());
}

void MItemInfoWindow::PopupMenu3_Change() {
    if (PopupMenu3().ListIndex() >= 0)
        EditField2().SetText(PopupMenu3().Text());
}

void MItemInfoWindow::PopupMenu5_Change() {
    if (PopupMenu5().ListIndex() >= 0)
        EditField6().SetText(PopupMenu5().Text());
}

void MItemInfoWindow::PopupMenu4_Change() {
    if (PopupMenu4().ListIndex() < 0)
        return;
    // The folder has no edit field of its own, so the choice is kept in the member and the label
    // is only updated to show it.
    p_DownloadFolder = PopupMenu4().Text();
    showFolder(p_DownloadFolder);
}

void MItemInfoWindow::PopupMenu6_Change() {
    p_DirectoryDownload = std::to_string(PopupMenu6().ListIndex());
}

void MItemInfoWindow::PopupMenu1_Change() {
    p_SameFileName = std::to_string(PopupMenu1().ListIndex());
}

void MItemInfoWindow::PopupMenu7_Change() {
    if (PopupMenu7().ListIndex() < 0)
        return;
    std::string id = allEditfield1().Text();
    std::string pass = allEditfield2().Text();
    // The lookup works on local copies of both texts, and the fields are written only when it
    // succeeds. An account that is not found leaves the typed name and password alone.
    if (items::SheetChoices::PickAccount(p_Authorization, PopupMenu7().Text(), id, pass)) {
        allEditfield1().SetText(id);
        allEditfield2().SetText(pass);
    }
}

void MItemInfoWindow::PushButton3_Action() {
    const std::optional<rt::FolderItem> folder =
        rt::Dialogs::SelectFolder("", {}, {}, {}, content());
    // A cancelled dialog gives no folder, and the earlier choice stands.
    if (!folder)
        return;
    p_DownloadFolder = folder->AbsolutePath();
    showFolder(p_DownloadFolder);
    rt::PopupMenu& list = PopupMenu4();
    const int index = list.ListIndex();
    list.AddRow(p_DownloadFolder);
    list.SetListIndex(index);
}

// Each edit of the body sets the post switch anew: any text turns it on and an emptied body turns
// it off. A switch changed by hand holds until the next edit.
void MItemInfoWindow::allEditfield9_TextChange() {
    CheckBox1().SetValue(!allEditfield9().Text().empty());
}

// --------------------------------------------------------- Set and Cancel

void MItemInfoWindow::PushButton1_Action() {
    if (!p_Owner)
        return;
    const items::SheetValues values = Values();
    // Numbers are checked before anything is written: a time-out or buffer
    // size that is no number would otherwise reach every chosen item. With
    // nothing to write (no row chosen) the sheet just closes.
    const bool multi = p_Owner->Multi();
    // The check is handed to Write as a function, so the owner decides when it runs. It refers to
    // the local values and is valid only during this call.
    const auto numbers = [&values, multi] {
        return items::SheetTexts::NumberProblem(values, multi);
    };
    const std::string message = p_Owner->Write(values, numbers);
    // A message means that the write was refused; the sheet then stays open with its entries so
    // that they can be corrected.
    if (!message.empty()) {
        rt::Dialogs::MsgBox(message, content());
        return;
    }
    Close();
}

// Values and Write are not called, so edits in the fields are dropped. Cookies already handed to
// the owner by PushButton9_Action are not taken back.
void MItemInfoWindow::PushButton2_Action() {
    Close();
}

// ------------------------------------------------------------- Edit menu

namespace {

// The focused list of the two and the text of its selected row.
SelListBox* focusedList(SelListBox& urls, SelListBox& cookies) {
    if (urls.ForcusCheck)
        return &urls;
    if (cookies.ForcusCheck)
        return &cookies;
    return nullptr;
}

} // namespace

void MItemInfoWindow::Event_EnableMenuItems() {
    SelListBox* list = focusedList(ListBox1(), ListBox2());
    rt::MenuBar* bar = rt::MenuBar::Current();
    // The item is only ever enabled here. Without a focused list or any text to copy it is left in
    // whatever state it has.
    if (!list || !bar || list->ListCount() == 0 || list->Text().empty())
        return;
    if (rt::MenuItem* copy = bar->Item("EditCopy"))
        copy->SetEnabled(true);
}

bool MItemInfoWindow::_EditCopy_Action() {
    // A copy made here is the command's whole work: the window under the
    // sheet would put its own selection on the clipboard over it.
    SelListBox* list = focusedList(ListBox1(), ListBox2());
    // Without a focused list the result is false, and MenuHandler reports the command as not
    // handled.
    if (!list)
        return false;
    rt::Clipboard().SetText(list->Text());
    return true;
}
