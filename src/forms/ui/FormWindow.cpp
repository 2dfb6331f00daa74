/*
 * Shows the forms of a page, lets the user edit the fields of one, and hands the finished request
 * to the owner's hooks. Choosing a form parses its text into list rows, and from then on those
 * rows are the form's data: the editing controls write into the cells, and a request is built by
 * reading them back. A value being typed lives in the edit field until it is committed to its row,
 * so it has to be committed before the selection moves on or a request is built. The address and
 * body are worked out first and delivered only while the owner's window is still open.
 */
#include "forms/ui/FormWindow.h"

#include "common/ui/EditCMenu.h"
#include "common/ui/MG_EditMenu.h"
#include "common/ui/allEditfield.h"
#include "forms/FormParser.h"
#include "forms/FormSubmission.h"
#include "forms/FormTarget.h"
#include "runtime/Text.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"

#include <QtWidgets/QWidget>

#include <stdexcept>

namespace forms::ui {

namespace {

// The order matches the headings, the cells MP_SelectForm adds and the members of FormField that
// Rows fills by position, so a change here has to be made in those places too.
enum Column { Type = 0, Name = 1, Value = 2, Elements = 3 };

// Only the text is lowered, so the word has to be given in lower case.
bool is(const std::string& text, std::string_view word) {
    return rt::Lowercase(text) == word;
}

// Rows for which this is true are edited in EditField1 with the value in clear; password rows use
// the same field but are tested separately.
bool textLike(const std::string& type) {
    return is(type, "text") || is(type, "textarea") || type == "---";
}

std::uint32_t rowColour(const std::string& type) {
    if (is(type, "checkbox"))
        return 0xFFD2C8;
    if (textLike(type) || is(type, "password"))
        return 0xC8F0FF;
    if (is(type, "select"))
        return 0xFFCC66;
    if (is(type, "radio"))
        return 0xC1FFC1;
    return 0xFFFFFF;
}

template <typename T> void place(T& c, double size, bool l, bool t, bool r, bool b) {
    c.SetTextFont("Osaka");
    c.SetTextSize(size);
    c.SetLocks(l, t, r, b);
}

} // namespace

FormWindow::FormWindow() : rt::Window(kWidth, kHeight, FrameTextured) {
    SetTitle("Form Sender");
    SetMinWidth(kWidth);
    SetMinHeight(350);
    SetMaxWidth(32000);
    SetMaxHeight(32000);
    SetResizable(true);

    // The controls are created first, then reset, then given their handlers. MP_FormSyokika
    // dereferences many of them, so it can run only after the last of those has been created.
    editField1_ = std::make_unique<allEditfield>(*this, 20, 187, 270, 22);
    place(*editField1_, 12, true, false, true, true);
    editField1_->SetEnabled(false);
    staticText1_ = std::make_unique<rt::StaticText>(*this, 20, 163, 351, 20, "Text");
    place(*staticText1_, 10, true, false, true, true);
    pushButton1_ = std::make_unique<rt::PushButton>(*this, 134, 326, 107, 20, "今すぐ送信");
    place(*pushButton1_, 12, false, false, true, true);
    pushButton2_ = std::make_unique<rt::PushButton>(*this, 20, 326, 89, 20, "閉じる");
    place(*pushButton2_, 12, false, false, true, true);
    pushButton2_->SetCancel(true);
    popupMenu1_ = std::make_unique<rt::PopupMenu>(*this, 20, 283, 351, 20);
    place(*popupMenu1_, 12, true, false, true, true);
    staticText4_ = std::make_unique<rt::StaticText>(*this, 20, 260, 351, 20, "Select");
    place(*staticText4_, 10, true, false, true, true);
    listBox1_ = std::make_unique<rt::Listbox>(*this, 20, 34, 351, 125, 4);
    place(*listBox1_, 10, true, true, true, true);
    listBox1_->SetColumnWidths("70,*,*,*");
    listBox1_->SetHasHeading(true);
    for (const auto& [column, heading] :
         {std::pair{0, "Type"}, {1, "Name"}, {2, "Value"}, {3, "Elements"}})
        listBox1_->SetHeading(column, heading);
    // Rows are not reordered by dragging: a value typed for a row stays
    // bound to that row's index until it is written.
    listBox1_->SetEnableDragReorder(false);
    checkBox1_ = std::make_unique<rt::CheckBox>(*this, 20, 236, 162, 20, "");
    place(*checkBox1_, 10, false, false, false, true);
    editCMenu1_ = std::make_unique<EditCMenu>();
    staticText2_ = std::make_unique<rt::StaticText>(*this, 20, 214, 162, 20, "CheckBox");
    place(*staticText2_, 10, false, false, false, true);
    pushButton3_ = std::make_unique<rt::PushButton>(*this, 302, 188, 69, 20, "セット");
    place(*pushButton3_, 12, false, false, true, true);
    popupMenu2_ = std::make_unique<rt::PopupMenu>(*this, 194, 236, 177, 20);
    place(*popupMenu2_, 12, true, false, true, true);
    staticText3_ = std::make_unique<rt::StaticText>(*this, 194, 214, 162, 20, "RadioButton");
    place(*staticText3_, 10, true, false, true, true);
    popupMenu3_ = std::make_unique<rt::PopupMenu>(*this, 20, 7, 162, 20);
    place(*popupMenu3_, 10, false, false, false, false);
    pushButton4_ = std::make_unique<rt::PushButton>(*this, 301, 7, 69, 18, "削除");
    place(*pushButton4_, 10, false, false, true, false);
    // Nothing is selected yet; ListBox1_Change enables this button once a row is.
    pushButton4_->SetEnabled(false);
    pushButton5_ = std::make_unique<rt::PushButton>(*this, 258, 326, 112, 20, "DL時に送信");
    place(*pushButton5_, 12, false, false, true, true);
    pushButton5_->SetDefault(true);
    MP_FormSyokika();

    // The handlers capture this. The controls are members of the window, so they are destroyed
    // together with it.
    editField1_->MouseDown = [this](int, int) {
        return myglobal::MG_EditMenu(EditField1(), EditCMenu1());
    };
    // Return and Chr(3) in the edit field act as a press of PushButton3, which writes the value
    // into the selected row; other keys are left to the field.
    editField1_->KeyDown = [this](const std::string& key) {
        if (key != "\r" && key != "\x03")
            return false;
        PushButton3().Push();
        return true;
    };
    listBox1_->Change = [this] {
        ListBox1_Change();
    };
    listBox1_->KeyDown = [this](const std::string& key) {
        return ListBox1_KeyDown(key);
    };
    listBox1_->CellBackgroundPaint = [this](rt::Graphics& g, int row, int column) {
        return ListBox1_CellBackgroundPaint(g, row, column);
    };
    listBox1_->CellTextPaint = [this](rt::Graphics& g, int row, int column, int x, int y) {
        return ListBox1_CellTextPaint(g, row, column, x, y);
    };
    pushButton1_->Action = [this] {
        PushButton1_Action();
    };
    pushButton2_->Action = [this] {
        Close();
    };
    pushButton3_->Action = [this] {
        PushButton3_Action();
    };
    pushButton4_->Action = [this] {
        PushButton4_Action();
    };
    pushButton5_->Action = [this] {
        PushButton5_Action();
    };
    checkBox1_->Action = [this] {
        CheckBox1_Action();
    };
    popupMenu1_->Change = [this] {
        PopupMenu1_Change();
    };
    popupMenu2_->Change = [this] {
        PopupMenu2_Change();
    };
    popupMenu3_->Change = [this] {
        PopupMenu3_Change();
    };
}

// Defined here because the header only forward-declares the control classes, and unique_ptr needs
// their complete types to delete them.
FormWindow::~FormWindow() = default;

void FormWindow::SetOwner(QWidget* ownerWidget, FormOwner owner) {
    // The top-level window is kept, not the widget passed in, so closing that window is what
    // counts. The QPointer turns null by itself when the window is deleted. With a null widget
    // ownerAlive answers false and sends are dropped.
    ownerWidget_ = ownerWidget ? ownerWidget->window() : nullptr;
    hasOwner_ = ownerWidget != nullptr;
    // From here on the hooks have to be read from owner_, as the parameter has been moved from.
    owner_ = std::move(owner);
    // Sending for the download needs the item settings sheet's fields; a
    // default button that only closed the window would lose the user's edits.
    const bool forDownload = static_cast<bool>(owner_.WriteForDownload);
    PushButton5().SetEnabled(forDownload);
    PushButton5().SetDefault(forDownload);
}

bool FormWindow::ownerAlive() const {
    if (!hasOwner_ || ownerWidget_.isNull())
        return false;
    // A widget that belongs to no rt::Window counts as alive for as long as it exists; an
    // rt::Window has to be still open as well, since it can be closed before it is deleted.
    const rt::Window* w = rt::Window::ForWidget(ownerWidget_.data());
    return w == nullptr || !w->IsClosed();
}

// ------------------------------------------------------------- forms and rows

void FormWindow::MP_InSoce(const std::string& forms) {
    // Menu rows and p_FormSoce grow together, so a menu index is also the index of the form's
    // text.
    for (const FormPart& part : SplitForms(forms)) {
        PopupMenu3().AddRow("Form " + std::to_string(part.number));
        p_FormSoce.push_back(part.text);
    }
    // Selecting the first entry is what fills the list, by way of PopupMenu3_Change.
    if (PopupMenu3().ListCount() > 0)
        PopupMenu3().SetListIndex(0);
}

void FormWindow::PopupMenu3_Change() {
    // The size check also covers a menu row whose text is not stored yet, because MP_InSoce adds
    // the row before the text.
    const int i = PopupMenu3().ListIndex();
    if (i >= 0 && static_cast<std::size_t>(i) < p_FormSoce.size())
        MP_SelectForm(p_FormSoce[static_cast<std::size_t>(i)]);
}

void FormWindow::MP_SelectForm(const std::string& text) {
    // The rows are rebuilt from the stored text, so values edited or rows deleted earlier are not
    // kept when the user goes to another form and comes back. Text that does not parse leaves the
    // list empty.
    const std::optional<ParsedForm> form = ParseForm(text);
    ListBox1().DeleteAllRows();
    if (!form)
        return;
    p_GETCheck = form->isGet;
    p_Action = form->action;
    p_AcceptCharset = form->acceptCharset;
    for (const FormField& f : form->rows)
        ListBox1().AddRow({f.type, f.name, f.value, f.elements});
}

std::vector<FormField> FormWindow::Rows() const {
    // Row r of the list becomes element r of the result. The request depends on this when it
    // passes the list's selected index on as an index into these rows.
    std::vector<FormField> rows;
    const rt::Listbox& list = ListBox1();
    for (int r = 0, n = list.ListCount(); r < n; ++r)
        rows.push_back(
            {list.Cell(r, Type), list.Cell(r, Name), list.Cell(r, Value), list.Cell(r, Elements)});
    return rows;
}

void FormWindow::MP_FormSyokika() {
    // Puts the editing controls back to their idle state before the selected row enables the ones
    // it needs. This empties the edit field, so typed text has to be committed first.
    StaticText1().SetText("Text");
    StaticText2().SetText("CheckBox");
    StaticText3().SetText("RadioButton");
    StaticText4().SetText("Select");
    EditField1().SetText("");
    EditField1().SetEnabled(false);
    EditField1().SetPassword(false);
    for (rt::Control* c : std::initializer_list<rt::Control*>{
             checkBox1_.get(), popupMenu1_.get(), popupMenu2_.get(), staticText1_.get(),
             staticText2_.get(), staticText3_.get(), staticText4_.get(), pushButton3_.get()})
        c->SetEnabled(false);
}

// ------------------------------------------------------------- field editing

void FormWindow::commitPending() {
    rt::Listbox& list = ListBox1();
    const std::string pending = EditField1().Text();
    // The text belongs to the row it was typed for, which p_OldSelectIndex remembers, not to the
    // row selected now. An empty field writes nothing, because it is also the state after a value
    // has been written. With no row selected the text is not written either, and the range check
    // covers a remembered row that has since been removed.
    if (!pending.empty() && list.ListIndex() >= 0 && p_OldSelectIndex >= 0 &&
        p_OldSelectIndex < list.ListCount()) {
        list.SetCell(p_OldSelectIndex, Value, pending);
        EditField1().SetText("");
    }
}

void FormWindow::ListBox1_Change() {
    rt::Listbox& list = ListBox1();
    // The order matters: the commit needs the old index and the typed text, and the reset then
    // clears that text. Going from row 2 to row 5 writes the text into row 2, and only then does
    // p_OldSelectIndex become 5.
    commitPending();
    MP_FormSyokika();
    const int row = list.ListIndex();
    p_OldSelectIndex = row;
    PushButton4().SetEnabled(row >= 0);
    if (row < 0)
        return;
    const std::string type = list.Cell(row, Type);
    const std::string name = list.Cell(row, Name);
    if (textLike(type) || is(type, "password")) {
        StaticText1().SetText(name);
        StaticText1().SetEnabled(true);
        // Masking is switched before the text goes in, so a password is not put into a field that
        // shows it in clear.
        EditField1().SetPassword(is(type, "password"));
        EditField1().SetEnabled(true);
        // The field starts with the row's current value, so leaving the row without typing writes
        // the same value back.
        EditField1().SetText(list.Cell(row, Value));
        PushButton3().SetEnabled(true);
        EditField1().SetFocus();
    } else if (is(type, "checkbox")) {
        StaticText2().SetText(name);
        StaticText2().SetEnabled(true);
        CheckBox1().SetEnabled(true);
        // A ticked box has its value in the Value column and an unticked one has that column
        // empty; Elements keeps the value to restore.
        CheckBox1().SetValue(!list.Cell(row, Value).empty());
    } else if (is(type, "select")) {
        StaticText4().SetText(name);
        StaticText4().SetEnabled(true);
        PopupMenu1().SetEnabled(true);
        rt::PopupMenu& popup = PopupMenu1();
        popup.DeleteAllRows();
        std::vector<std::string> options = rt::SplitFieldsB(list.Cell(row, Elements), "\t");
        // The empty text after the last TAB is no option; a select without
        // options (or with every one disabled) has no field at all.
        if (!options.empty())
            options.pop_back();
        popup.AddRows(options);
        // The first option equal to the row's value is chosen. A value that is none of the options
        // falls back to option 0, which PopupMenu1_Change then writes into the row.
        int chosen = 0;
        for (std::size_t i = 0; i < options.size(); ++i)
            if (options[i] == list.Cell(row, Value)) {
                chosen = static_cast<int>(i);
                break;
            }
        if (!options.empty()) {
            // When the menu already stands at the wanted entry, setting the index again would be
            // no change, so the handler is called directly to bring the row in line.
            if (popup.ListIndex() == chosen)
                PopupMenu1_Change();
            else
                popup.SetListIndex(chosen);
        }
    } else if (is(type, "radio")) {
        StaticText3().SetText(name);
        StaticText3().SetEnabled(true);
        PopupMenu2().SetEnabled(true);
        rt::PopupMenu& popup = PopupMenu2();
        popup.DeleteAllRows();
        // The menu lists the values of the radio rows that share this row's name. Names are
        // compared exactly, unlike types.
        int chosen = 0;
        for (int r = 0, n = list.ListCount(); r < n; ++r) {
            if (!is(list.Cell(r, Type), "radio") || list.Cell(r, Name) != name)
                continue;
            // The menu's count before the add is the index this value is about to get: if the
            // second button of the group is the checked one, the count is 1 and so is its index.
            // With none checked, the first button is chosen and becomes checked.
            if (is(list.Cell(r, Elements), "checked"))
                chosen = popup.ListCount();
            popup.AddRow(list.Cell(r, Value));
        }
        if (popup.ListIndex() == chosen)
            PopupMenu2_Change();
        else
            popup.SetListIndex(chosen);
    }
}

// Writes into the row selected now. Emptying the field afterwards leaves commitPending nothing to
// write a second time.
void FormWindow::PushButton3_Action() {
    const std::string pending = EditField1().Text();
    const int row = ListBox1().ListIndex();
    if (pending.empty() || row < 0)
        return;
    ListBox1().SetCell(row, Value, pending);
    EditField1().SetText("");
}

void FormWindow::CheckBox1_Action() {
    const int row = ListBox1().ListIndex();
    if (row < 0)
        return;
    // With Elements "yes", ticking sets Value to "yes" and unticking empties it, while Elements
    // stays for the next tick.
    ListBox1().SetCell(row, Value,
                       CheckBox1().Value() ? ListBox1().Cell(row, Elements) : std::string());
}

void FormWindow::PopupMenu1_Change() {
    const int row = ListBox1().ListIndex();
    // The menu has no current entry while it is being refilled, and the row may be of another type
    // by then; in both cases the cell is left alone.
    if (row >= 0 && is(ListBox1().Cell(row, Type), "select") && PopupMenu1().ListIndex() >= 0)
        ListBox1().SetCell(row, Value, PopupMenu1().Text());
}

void FormWindow::PopupMenu2_Change() {
    rt::Listbox& list = ListBox1();
    const int row = list.ListIndex();
    if (row < 0 || PopupMenu2().ListIndex() < 0)
        return;
    // A radio button keeps its state in Elements and its value in Value, so a choice rewrites
    // Elements across the group: the chosen value's row gets "checked" and the others are emptied.
    const std::string name = list.Cell(row, Name);
    const std::string chosen = PopupMenu2().Text();
    for (int r = 0, n = list.ListCount(); r < n; ++r)
        if (is(list.Cell(r, Type), "radio") && list.Cell(r, Name) == name)
            list.SetCell(r, Elements, list.Cell(r, Value) == chosen ? "checked" : "");
}

void FormWindow::PushButton4_Action() {
    const int row = ListBox1().ListIndex();
    // Takes the field out of the request, since the request is built from the rows left in the
    // list; the form's text in p_FormSoce is untouched.
    if (row >= 0)
        ListBox1().RemoveRow(row);
}

bool FormWindow::ListBox1_KeyDown(const std::string& key) {
    // Chr(8), the backspace key, deletes the selected row just as PushButton4 does.
    if (key != "\x08")
        return false;
    PushButton4_Action();
    return true;
}

bool FormWindow::ListBox1_CellBackgroundPaint(rt::Graphics& g, int row, int) {
    const rt::Listbox& list = ListBox1();
    // Rows are tinted by type only when the list has at least two. The second test keeps cells
    // below the last row from being looked up.
    if (list.ListCount() >= 2 && row < list.ListCount()) {
        g.SetForeColor(rowColour(list.Cell(row, Type)));
        g.FillRect(0, 0, g.Width(), g.Height());
    }
    return false;
}

bool FormWindow::ListBox1_CellTextPaint(rt::Graphics& g, int row, int column, int x, int y) {
    // Only the drawing is masked: the cell still holds the real password, which Rows reads for the
    // request.
    if (column != Value || !is(ListBox1().Cell(row, Type), "password"))
        return false;
    std::string bullets;
    for (std::int64_t i = 0, n = rt::Len(ListBox1().Cell(row, Value)); i < n; ++i)
        bullets += "•";
    g.DrawString(bullets, x, y);
    return true;
}

// ------------------------------------------------------------- sending

bool FormWindow::request(std::string& address, std::string& body) const {
    // The address and body are left untouched when this fails, so callers may use them only after
    // true. Typed text has to be committed beforehand, since Rows does not see the edit field.
    const std::string action =
        FormTarget(p_SendAddress, owner_.PageBase, p_Action, owner_.PageCharset);
    if (action.empty())
        return false;
    const std::vector<FormField> rows = Rows();
    const int submitter = FormSubmission::Submitter(rows, ListBox1().ListIndex());
    // Fields that give no pair (an unnamed button alone, a box unticked)
    // still make a request, as a browser makes it: an empty body or query.
    const std::string data = FormSubmission::Data(
        rows, submitter, FormSubmission::Charset(p_AcceptCharset, owner_.PageCharset));
    if (p_GETCheck) {
        address = FormSubmission::GetAddress(action, data);
        body.clear();
    } else {
        address = action;
        body = data;
    }
    return true;
}

void FormWindow::refuseAction() {
    // A javascript:, mailto: or ftp action, or a page that is no web page:
    // nothing this program can send. The window stays open with the edits.
    rt::Dialogs::MsgBox(kNoWebAction, content());
}

void FormWindow::PushButton1_Action() {
    try {
        // Inside the try, like the owner's Send, so an exception from either is reported and the
        // window is kept.
        commitPending();
        std::string address;
        std::string body;
        if (!request(address, body)) {
            refuseAction();
            return;
        }
        // The owner's window closed meanwhile: the send is dropped.
        if (ownerAlive() && owner_.Send)
            owner_.Send(address, body, p_GETCheck);
    } catch (const std::exception&) {
        // The window stays open with its rows, so the user can try again.
        rt::Dialogs::MsgBox("Error<FormWindow PushButton1>", content());
        return;
    }
    // Reached after a send and also after one dropped because the owner had gone; a refused action
    // or an exception returns earlier.
    Close();
}

void FormWindow::PushButton5_Action() {
    // Committed before the hook is checked, so the typed value reaches its row even when there is
    // nothing to send to.
    commitPending();
    if (!owner_.WriteForDownload)
        return;
    std::string address;
    std::string body;
    if (!request(address, body)) {
        refuseAction();
        return;
    }
    if (ownerAlive())
        owner_.WriteForDownload(address, body);
    Close();
}

// ------------------------------------------------------------- the opener

FormWindow* OpenFormWindow(QWidget* ownerWidget, const std::string& pageAddress,
                           const std::string& formsText, FormOwner owner) {
    // Checked before anything is created, so text without a form opens no window.
    if (SplitForms(formsText).empty())
        return nullptr;
    auto* w = new FormWindow();
    // The window owns itself: closing hands it to DisposeLater, which puts off the deletion
    // because the close call is still running on the object. The caller must not delete the
    // returned pointer or use it after the window has closed.
    w->OnClose = [w] {
        rt::Window::DisposeLater(std::unique_ptr<rt::Window>(w));
    };
    // The hooks and the page address are in place before the window is shown, so a send finds them
    // from the start.
    w->SetOwner(ownerWidget, std::move(owner));
    w->p_SendAddress = pageAddress;
    w->Show();
    w->MP_InSoce(formsText);
    return w;
}

} // namespace forms::ui
