#pragma once
#include "app/ExtractorWindowPort.h"

namespace app {

// The URL extractor window (MainWindow) as the application reaches it. Every
// call goes through the window's accessor, so it names the window of the
// moment and opens one when none is open.
class ExtractorWindowAdapter : public ExtractorWindowPort {
public:
    ExtractorWindowAdapter();
    ~ExtractorWindowAdapter() override;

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
    void MP_OneTouch() override;
    void mesop_yomikomi() override;
    void ShowWebImport() override;
    void OpenDocument(const std::string& path) override;
    void SetSourceButtonEnabled(bool enabled) override;
    void StartCrawl(std::shared_ptr<URLALL::ExtractRun> run) override;
};

} // namespace app
