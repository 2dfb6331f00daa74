/*
 * Lays out a small fixed-size dialog in its constructor, with margins that centre each control: 20
 * + 280 + 20 and 120 + 80 + 120 both make the width of 320.
 */
#include "app/ui/AboutWindow.h"

namespace app {

AboutWindow::AboutWindow() : PortWindow(320, 150, FrameModelessDialog) {
    SetTitle("Brackenmoore");
    SetResizable(false);
    SetPlacement(PlacementMainScreen);
    name_ = std::make_unique<rt::StaticText>(*this, 20, 20, 280, 30, "Brackenmoore");
    name_->SetTextSize(20);
    name_->SetBold(true);
    name_->SetTextAlign(2);
    description_ =
        std::make_unique<rt::StaticText>(*this, 20, 60, 280, 40, "ダウンロードマネージャ");
    description_->SetMultiline(true);
    description_->SetTextAlign(2);
    ok_ = std::make_unique<rt::PushButton>(*this, 120, 110, 80, 24, "OK");
    ok_->SetDefault(true);
    ok_->SetCancel(true);
    // Capturing this is sound because the window owns the button that holds the callback.
    ok_->Action = [this] {
        Close();
    };
}

} // namespace app
