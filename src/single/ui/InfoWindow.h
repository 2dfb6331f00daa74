#pragma once
#include "common/ui/URLField.h"
#include "runtime/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

class DownloadWindow;
class EditCMenu;
namespace rt {
class Control;
class DisclosureTriangle;
class PushButton;
class StaticText;
class TextArea;
} // namespace rt

// The URL information sheet: the result of a single-download window's URL
// check (the URL after redirects, the status, the file name, the size and,
// behind the disclosure triangle, the response headers). Its buttons put the
// URL into the download window's current item or on the clipboard.
//
// A new sheet is made for every result (DownloadWindow::MP_Info); it owns
// itself and is released after it has closed.
class InfoWindow : public rt::Window {
public:
    static constexpr int kShutHeight = 160;
    static constexpr int kOpenHeight = 300;

    // A new sheet, hidden; the caller fills and shows it.
    static InfoWindow* New();
    ~InfoWindow() override;

    // The download window that made it; dropped when it closes. The buttons
    // act only while p_WindowLife says that window is still there.
    DownloadWindow* p_Window = nullptr;
    std::weak_ptr<const bool> p_WindowLife;
    // The item that was checked: the replacement goes to it, wherever it
    // stands in the queue by then.
    std::string p_ItemID;
    // Expires when this sheet is released.
    std::weak_ptr<int> Life() const { return alive_; }

    rt::PushButton& PushButton1() const { return *PushButton1_; }
    URLField& EditField1() const { return *EditField1_; }
    rt::StaticText& StaticText2() const { return *StaticText2_; }
    rt::StaticText& StaticText4() const { return *StaticText4_; }
    rt::StaticText& StaticText6() const { return *StaticText6_; }
    rt::PushButton& PushButton2() const { return *PushButton2_; }
    rt::TextArea& EditField2() const { return *EditField2_; }
    rt::DisclosureTriangle& DisclosureTriangle1() const { return *DisclosureTriangle1_; }
    rt::PushButton& PushButton3() const { return *PushButton3_; }

    // The URL field: shows `url` with its password masked; URL gives it back
    // as it was given, which the replace and copy buttons take.
    void ShowURL(const std::string& url);
    std::string URL() const;

    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton3_Action();
    void DisclosureTriangle1_Action();

private:
    InfoWindow();

    bool windowThere() const { return p_Window && !p_WindowLife.expired(); }

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::vector<std::unique_ptr<rt::Control>> controls_;
    std::unique_ptr<EditCMenu> EditCMenu1_;
    rt::PushButton* PushButton1_ = nullptr;
    URLField* EditField1_ = nullptr;
    rt::StaticText* StaticText2_ = nullptr;
    rt::StaticText* StaticText4_ = nullptr;
    rt::StaticText* StaticText6_ = nullptr;
    rt::PushButton* PushButton2_ = nullptr;
    rt::TextArea* EditField2_ = nullptr;
    rt::DisclosureTriangle* DisclosureTriangle1_ = nullptr;
    rt::PushButton* PushButton3_ = nullptr;
};
