/*
 * Builds a fixed-size dialog whose check boxes are filled from the settings once, in the
 * constructor, and written back only by confirm(), which the OK button's Action runs.
 */
#include "app/ui/StartupWindow.h"

#include "base/myglobal.h"
#include "settings/prefa.h"

namespace app {

StartupWindow::StartupWindow() : PortWindow(340, 200, FrameModelessDialog) {
    SetTitle("起動時に開くウインドウ");
    SetResizable(false);
    SetPlacement(PlacementMainScreen);
    prompt_ = std::make_unique<rt::StaticText>(*this, 20, 14, 300, 20,
                                               "起動時に開くウインドウを選んでください。");
    extractor_ = std::make_unique<rt::CheckBox>(*this, 30, 44, 280, 20, "URL抽出ウインドウ");
    single_ =
        std::make_unique<rt::CheckBox>(*this, 30, 68, 280, 20, "シングルダウンロードウインドウ");
    multi_ = std::make_unique<rt::CheckBox>(*this, 30, 92, 280, 20, "マルチダウンロードウインドウ");
    palette_ = std::make_unique<rt::CheckBox>(*this, 30, 116, 280, 20, "ドロップウインドウ");
    ok_ = std::make_unique<rt::PushButton>(*this, 240, 160, 80, 24, "OK");
    ok_->SetDefault(true);
    ok_->Action = [this] {
        confirm();
    };
    // Without settings the boxes keep the state they were made in, and confirm() stores nothing.
    if (const prefa* p = myglobal::Pref) {
        extractor_->SetValue(p->Kidou_MainWindow == 0);
        single_->SetValue(p->Kidou_SpeedDownloadWindow == 1);
        multi_->SetValue(p->Kidou_DownloadWindow == 1);
        palette_->SetValue(p->kidou_DropWindow == 1);
    }
}

void StartupWindow::confirm() {
    if (prefa* p = myglobal::Pref) {
        // This field runs the other way from the three below: a ticked box stores 0, an unticked
        // one 1.
        p->Kidou_MainWindow = extractor_->Value() ? 0 : 1;
        p->Kidou_SpeedDownloadWindow = single_->Value() ? 1 : 0;
        p->Kidou_DownloadWindow = multi_->Value() ? 1 : 0;
        p->kidou_DropWindow = palette_->Value() ? 1 : 0;
    }
    // The settings are already written here, so a handler of Chosen can read the new choice from
    // Pref.
    Close();
    Chosen();
}

} // namespace app
