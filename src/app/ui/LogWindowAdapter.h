#pragma once
#include "app/LogWindowPort.h"

namespace app {

// The log window (LogWindow) as the application's log menu commands reach
// it. Every call goes through the window's accessor, so it always names the
// window of the moment: a closed log window is released, and the next
// command makes a new one.
class LogWindowAdapter : public LogWindowPort {
public:
    void Show() override;
    void Hide() override;
    bool Close() override;
    bool IsClosed() const override;
    void SetVisible(bool visible) override;
    void SetLeft(int left) override;
    void SetTop(int top) override;
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    void SetBounds(int left, int top, int width, int height) override;
    int Tab() const override;
    void SetTab(int tab) override;
    void SetErrorText(const std::string& text) override;
    void DeleteAllRows() override;
    void MP_LogRead() override;
    void MP_LogRead2() override;
};

} // namespace app
