/*
 * Builds the sheet's controls in code and ties their actions to the handler methods. The controls
 * live in one owning list, while the named members are plain pointers into it. The handlers take
 * the address from the URL field itself, so whatever ShowURL last put there is what gets replaced
 * or copied. Closing lets go of the download window and then hands the sheet over for its own
 * release.
 */
#include "single/ui/InfoWindow.h"

#include "base/myglobal.h"
#include "common/ui/EditCMenu.h"
#include "common/ui/MG_EditMenu.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TextArea.h"
#include "single/ui/DownloadWindow.h"

InfoWindow* InfoWindow::New() {
    return new InfoWindow;
}

InfoWindow::InfoWindow() : Window(401, kShutHeight, FrameSheet) {
    SetResizable(true);
    SetMinWidth(64);
    SetMinHeight(64);
    SetMaxWidth(32000);
    SetMaxHeight(32000);
    EditCMenu1_ = std::make_unique<EditCMenu>();
    // The raw pointer is taken before the move, which leaves `control` empty. It stays good while
    // controls_ grows, since only the unique_ptrs move, not the controls they own.
    const auto add = [this](auto control, const char* name, double size = 10) {
        auto* raw = control.get();
        raw->SetName(name);
        raw->SetTextFont("Osaka");
        raw->SetTextSize(size);
        controls_.push_back(std::move(control));
        return raw;
    };
    PushButton1_ =
        add(std::make_unique<rt::PushButton>(*this, 312, 110, 69, 20, "OK"), "PushButton1", 12);
    PushButton1_->SetDefault(true);
    EditField1_ = add(std::make_unique<URLField>(*this, 20, 10, 361, 22), "EditField1");
    EditField1_->SetReadOnly(true);
    add(std::make_unique<rt::StaticText>(*this, 20, 57, 78, 20, "ファイル名:"), "StaticText1");
    StaticText2_ = add(std::make_unique<rt::StaticText>(*this, 110, 57, 271, 20), "StaticText2");
    add(std::make_unique<rt::StaticText>(*this, 20, 77, 78, 20, "ファイルサイズ:"), "StaticText3");
    StaticText4_ = add(std::make_unique<rt::StaticText>(*this, 110, 77, 189, 20), "StaticText4");
    add(std::make_unique<rt::StaticText>(*this, 20, 36, 78, 20, "状    況 :"), "StaticText5");
    StaticText6_ = add(std::make_unique<rt::StaticText>(*this, 110, 36, 271, 20), "StaticText6");
    PushButton2_ = add(std::make_unique<rt::PushButton>(*this, 20, 110, 112, 20, "このURLに置換"),
                       "PushButton2");
    // Starts at 178, below the shut height of 160, so it is out of sight until the sheet opens to
    // 300, where its lower edge at 280 fits.
    EditField2_ = add(std::make_unique<rt::TextArea>(*this, 20, 178, 361, 102), "EditField2");
    EditField2_->SetReadOnly(true);
    DisclosureTriangle1_ = add(std::make_unique<rt::DisclosureTriangle>(*this, 20, 139, 12, 12),
                               "DisclosureTriangle1");
    PushButton3_ = add(std::make_unique<rt::PushButton>(*this, 144, 110, 80, 20, "URLをコピー"),
                       "PushButton3");

    PushButton1_->Action = [this] {
        PushButton1_Action();
    };
    PushButton2_->Action = [this] {
        PushButton2_Action();
    };
    PushButton3_->Action = [this] {
        PushButton3_Action();
    };
    DisclosureTriangle1_->Action = [this] {
        DisclosureTriangle1_Action();
    };
    EditField1_->MouseDown = [this](int, int) {
        return myglobal::MG_EditMenu(*EditField1_, *EditCMenu1_);
    };
    EditField2_->MouseDown = [this](int, int) {
        return myglobal::MG_EditMenu(*EditField2_, *EditCMenu1_);
    };
    // Returning false lets the close go on; the handler is here only to drop the pointer, after
    // which windowThere() is false.
    CancelClose = [this](bool) {
        p_Window = nullptr;
        return false;
    };
    // New leaves the sheet with no other owner, so it takes ownership of itself here. The release
    // is put off because deleting at once would destroy this handler while it runs.
    OnClose = [this] {
        DisposeLater(std::unique_ptr<Window>(this));
    };
}

// Defined here because the header only forward-declares the control and menu types, and the
// unique_ptrs need them complete to delete them.
InfoWindow::~InfoWindow() = default;

void InfoWindow::PushButton1_Action() {
    Close();
}

void InfoWindow::PushButton2_Action() {
    if (!windowThere())
        return;
    // The message appears only when the window reports that the item's URL was replaced.
    if (p_Window->MP_ReplaceItemURL(p_ItemID, URL()))
        rt::Dialogs::MsgBox("URLを置き換えました", content());
}

void InfoWindow::PushButton3_Action() {
    if (windowThere())
        rt::Clipboard().SetText(URL());
}

void InfoWindow::ShowURL(const std::string& url) {
    EditField1_->SetURL(url);
}

std::string InfoWindow::URL() const {
    return EditField1_->URL();
}

void InfoWindow::DisclosureTriangle1_Action() {
    SetHeight(DisclosureTriangle1_->Value() ? kOpenHeight : kShutHeight);
}
