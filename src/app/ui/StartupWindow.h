#pragma once
#include "app/WindowPort.h"
#include "app/ui/PortWindow.h"
#include "runtime/Event.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"

#include <memory>

namespace app {

// The first-run question which windows the program opens at start: the URL
// extractor, a single-download window, a multi-download window and the drop
// palette. The boxes start from Pref. OK stores the choice in Pref
// (Kidou_MainWindow, which is 0 for "open", Kidou_SpeedDownloadWindow,
// Kidou_DownloadWindow and kidou_DropWindow), closes the window and raises
// Chosen; closing it otherwise changes nothing.
class StartupWindow : public PortWindow<WindowPort> {
public:
    StartupWindow();

    rt::CheckBox& ExtractorBox() { return *extractor_; }
    rt::CheckBox& SingleBox() { return *single_; }
    rt::CheckBox& MultiBox() { return *multi_; }
    rt::CheckBox& PaletteBox() { return *palette_; }
    rt::PushButton& OKButton() { return *ok_; }

    rt::Event<void()> Chosen;

private:
    void confirm();

    std::unique_ptr<rt::StaticText> prompt_;
    std::unique_ptr<rt::CheckBox> extractor_;
    std::unique_ptr<rt::CheckBox> single_;
    std::unique_ptr<rt::CheckBox> multi_;
    std::unique_ptr<rt::CheckBox> palette_;
    std::unique_ptr<rt::PushButton> ok_;
};

} // namespace app
