#pragma once
#include "forms/FormField.h"
#include "forms/FormOwner.h"
#include "runtime/ui/Window.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class EditCMenu;
class allEditfield;
class QWidget;

namespace rt {
class CheckBox;
class Graphics;
class Listbox;
class PopupMenu;
class PushButton;
class StaticText;
} // namespace rt

namespace forms::ui {

// What the window that opened a form sender does for it.
using FormOwner = forms::FormOwner;

// Said when a form's action is no http or https address.
inline constexpr const char* kNoWebAction =
    "送信先がhttpまたはhttpsのアドレスではないため、このフォームは送信できません";

// The form sender ("Form Sender"): the forms of a fetched page in PopupMenu3,
// the fields of the chosen form in ListBox1 (Type, Name, Value, Elements; see
// FormField), an editor for the selected field, and the two ways to send.
// Only the pressed submit button goes with the form: the selected row when it
// is a submit button, else the form's first one.
class FormWindow : public rt::Window {
public:
    FormWindow();
    ~FormWindow() override;

    static constexpr int kWidth = 390;
    static constexpr int kHeight = 370;

    allEditfield& EditField1() const { return *editField1_; }
    rt::StaticText& StaticText1() const { return *staticText1_; }
    rt::PushButton& PushButton1() const { return *pushButton1_; }
    rt::PushButton& PushButton2() const { return *pushButton2_; }
    rt::PopupMenu& PopupMenu1() const { return *popupMenu1_; }
    rt::StaticText& StaticText4() const { return *staticText4_; }
    rt::Listbox& ListBox1() const { return *listBox1_; }
    rt::CheckBox& CheckBox1() const { return *checkBox1_; }
    EditCMenu& EditCMenu1() const { return *editCMenu1_; }
    rt::StaticText& StaticText2() const { return *staticText2_; }
    rt::PushButton& PushButton3() const { return *pushButton3_; }
    rt::PopupMenu& PopupMenu2() const { return *popupMenu2_; }
    rt::StaticText& StaticText3() const { return *staticText3_; }
    rt::PopupMenu& PopupMenu3() const { return *popupMenu3_; }
    rt::PushButton& PushButton4() const { return *pushButton4_; }
    rt::PushButton& PushButton5() const { return *pushButton5_; }

    // The page whose forms are shown; base of relative actions.
    std::string p_SendAddress;
    // The action of the form shown, as the page wrote it (references decoded).
    std::string p_Action;
    bool p_GETCheck = false;
    std::string p_AcceptCharset;
    std::vector<std::string> p_FormSoce;
    int p_OldSelectIndex = 0;

    // The owner's hooks, and any widget of the owner's window: once that
    // window has closed, a send is dropped.
    void SetOwner(QWidget* ownerWidget, FormOwner owner);

    void MP_InSoce(const std::string& forms);
    void MP_SelectForm(const std::string& form);
    void MP_FormSyokika();
    // The rows as they stand, the pending value of EditField1 not included.
    std::vector<FormField> Rows() const;

    void PushButton1_Action();
    void PushButton5_Action();

private:
    void ListBox1_Change();
    bool ListBox1_KeyDown(const std::string& key);
    bool ListBox1_CellBackgroundPaint(rt::Graphics& g, int row, int column);
    bool ListBox1_CellTextPaint(rt::Graphics& g, int row, int column, int x, int y);
    void PushButton3_Action();
    void PushButton4_Action();
    void CheckBox1_Action();
    void PopupMenu1_Change();
    void PopupMenu2_Change();
    void PopupMenu3_Change();
    void commitPending();
    bool ownerAlive() const;
    // The request of the form as it stands, also when its fields give no
    // pair; false when its action (or the page) is no web address.
    bool request(std::string& address, std::string& body) const;
    void refuseAction();

    FormOwner owner_;
    QPointer<QWidget> ownerWidget_;
    bool hasOwner_ = false;

    std::unique_ptr<allEditfield> editField1_;
    std::unique_ptr<rt::StaticText> staticText1_;
    std::unique_ptr<rt::PushButton> pushButton1_;
    std::unique_ptr<rt::PushButton> pushButton2_;
    std::unique_ptr<rt::PopupMenu> popupMenu1_;
    std::unique_ptr<rt::StaticText> staticText4_;
    std::unique_ptr<rt::Listbox> listBox1_;
    std::unique_ptr<rt::CheckBox> checkBox1_;
    std::unique_ptr<EditCMenu> editCMenu1_;
    std::unique_ptr<rt::StaticText> staticText2_;
    std::unique_ptr<rt::PushButton> pushButton3_;
    std::unique_ptr<rt::PopupMenu> popupMenu2_;
    std::unique_ptr<rt::StaticText> staticText3_;
    std::unique_ptr<rt::PopupMenu> popupMenu3_;
    std::unique_ptr<rt::PushButton> pushButton4_;
    std::unique_ptr<rt::PushButton> pushButton5_;
};

// Opens a new form sender for the forms text of a page fetch (each
// "<form" part followed by Chr(0) Chr(1)) fetched from pageAddress, on
// behalf of the window of ownerWidget. The window shows the first form at
// once, releases itself after it has closed, and outlives its owner safely:
// a send after the owner's window has closed is dropped. Returns the window,
// or nullptr when the text holds no form.
FormWindow* OpenFormWindow(QWidget* ownerWidget, const std::string& pageAddress,
                           const std::string& formsText, FormOwner owner);

} // namespace forms::ui
